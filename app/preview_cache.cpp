// app/preview_cache.cpp — "preview_cache.bin": the menu previews stored so
// that only the first run with a disc has to capture them.
//
// Layout, integers 32-bit least significant byte first, pixels 0xAARRGGBB,
// samples signed 16-bit left then right:
//   "CKP5"
//   the disc's identity: 40 hex digits (preview_disc_identify)
//   per scene: width (1-320), 320 x 224 pixel slots, wide width (0 or up to
//              448), x offset, 448 x 224 pixel slots, 240,000 stereo frames
//   title width (1-320), 320 x 224 pixel slots
//   CRC-32 of everything between the magic and itself
// 3,583,052 bytes in all; slots beyond the packed rows hold whatever the
// buffer holds. The widths alone cannot tell a damaged picture or clip from a
// good one; the CRC can, so a file with changed bytes is captured again
// instead of shown. A file taken from another disc holds another identity:
// the pictures would be that disc's, so this one is captured again. Files of
// the earlier layouts ("CKP3" without the CRC, "CKP4" without the identity)
// have another magic and size: they are simply captured again.
#include "app/previews.h"
#include "disc/disc.h"
#include "disc/path_utf8.h"
#include "disc/safe_write.h"
#include "disc/sha1.h"
#include <cstdio>
#include <zlib.h>
#include <cstring>
#include <vector>

namespace {

struct cache_writer {
    std::vector<uint8_t> bytes;
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; i++) bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void pixels(const uint32_t* p, size_t n)
    {
        for (size_t i = 0; i < n; i++) u32(p[i]);
    }
    void frames(const stereo_frame* f, size_t n)
    {
        for (size_t i = 0; i < n; i++) {
            u32(uint32_t(uint16_t(f[i].left)) | uint32_t(uint16_t(f[i].right)) << 16);
        }
    }
};

struct cache_reader {
    const uint8_t* p;
    const uint8_t* end;
    bool ok = true;
    uint32_t u32()
    {
        if (end - p < 4) {
            ok = false;
            return 0;
        }
        uint32_t v = p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
        p += 4;
        return v;
    }
    void pixels(uint32_t* out, size_t n)
    {
        for (size_t i = 0; i < n && ok; i++) out[i] = u32();
    }
    void frames(stereo_frame* out, size_t n)
    {
        for (size_t i = 0; i < n && ok; i++) {
            uint32_t v = u32();
            out[i].left = int16_t(uint16_t(v));
            out[i].right = int16_t(uint16_t(v >> 16));
        }
    }
};

constexpr uint32_t CACHE_MAGIC = 'C' | 'K' << 8 | 'P' << 16 | uint32_t('5') << 24;

// The CRC-32 of the bytes between the magic and the CRC itself.
uint32_t cache_crc(const uint8_t* bytes)
{
    return uint32_t(crc32_z(crc32_z(0, nullptr, 0), bytes + 4, PREVIEW_CACHE_BYTES - 8));
}

bool width_valid(uint32_t w, uint32_t max) { return w >= 1 && w <= max; }

// The sectors at the start of the data track that the identity covers: the
// header with the game's name and version, the volume descriptor with its
// dates and size, and on most discs the root directory (whose entries give
// every file's place and size).
constexpr int32_t IDENTITY_SECTORS = 32;

}  // namespace

bool preview_disc_identify(const char* disc_path)
{
    memset(previews.disc_id, 0, sizeof previews.disc_id);
    char err[512];
    if (!disc_path || !disc_open(disc_path, err, sizeof err)) return false;
    // What tells one disc's content from another's, read in a moment: the
    // track layout and the first sectors of data. Not the path: the same disc
    // copied elsewhere keeps its previews, and another disc put at the same
    // path does not get them.
    sha1_ctx ctx;
    sha1_init(ctx);
    const disc_toc& toc = disc_get_toc();
    int32_t layout[2 + 2 * disc_max_tracks] = {toc.track_count, toc.lead_out};
    for (int32_t t = 0; t < toc.track_count && t < disc_max_tracks; t++) {
        layout[2 + 2 * t] = toc.tracks[t].mode;
        layout[3 + 2 * t] = toc.tracks[t].lba;
    }
    sha1_update(ctx, layout, sizeof layout);
    uint8_t sector[2048];
    for (int32_t lba = 0; lba < IDENTITY_SECTORS; lba++) {
        disc_read_data(lba, sector);   // zeros where there is no data
        sha1_update(ctx, sector, sizeof sector);
    }
    disc_close();
    sha1_final_hex(ctx, previews.disc_id);
    return true;
}

bool preview_cache_load(const char* path)
{
    // A regular file only: a FIFO or device in its place must not hold up the start.
    FILE* f = fopen_input_utf8(path, nullptr, 0);
    if (!f) return false;
    // Only a file of exactly the written size is read: a short one is cut
    // off, a longer one was not written by this program.
    std::vector<uint8_t> bytes(PREVIEW_CACHE_BYTES + 1);
    size_t n = fread(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    if (n != PREVIEW_CACHE_BYTES) return false;

    preview_buffers& b = previews.buf;
    cache_reader r{bytes.data(), bytes.data() + n};
    if (r.u32() != CACHE_MAGIC) return false;
    cache_reader crc{bytes.data() + n - 4, bytes.data() + n};
    if (crc.u32() != cache_crc(bytes.data())) return false;
    // Another disc's pictures are not this one's.
    if (memcmp(r.p, previews.disc_id, PREVIEW_DISC_ID_BYTES) != 0) return false;
    r.p += PREVIEW_DISC_ID_BYTES;
    for (int s = 0; s < 2; s++) {
        uint32_t width = r.u32();
        if (!width_valid(width, PREVIEW_WIDTH)) return false;
        b.scene_width[s] = int32_t(width);
        r.pixels(b.scene[s], PREVIEW_PIXELS);
        b.wide_width[s] = r.u32();
        b.wide_x[s] = int32_t(r.u32());
        if (b.wide_width[s] > uint32_t(PREVIEW_WIDE_WIDTH)) return false;
        r.pixels(b.wide[s], PREVIEW_WIDE_PIXELS);
        r.frames(b.clip[s], PREVIEW_CLIP_FRAMES);
    }
    uint32_t title = r.u32();
    if (!width_valid(title, PREVIEW_WIDTH)) return false;
    b.title_width = int32_t(title);
    r.pixels(b.title, PREVIEW_PIXELS);
    return r.ok;
}

bool preview_cache_save(const char* path, char* err, size_t err_size)
{
    const preview_buffers& b = previews.buf;
    cache_writer w;
    w.bytes.reserve(PREVIEW_CACHE_BYTES);
    w.u32(CACHE_MAGIC);
    w.bytes.insert(w.bytes.end(), previews.disc_id, previews.disc_id + PREVIEW_DISC_ID_BYTES);
    for (int s = 0; s < 2; s++) {
        w.u32(uint32_t(b.scene_width[s]));
        w.pixels(b.scene[s], PREVIEW_PIXELS);
        w.u32(b.wide_width[s]);
        w.u32(uint32_t(b.wide_x[s]));
        w.pixels(b.wide[s], PREVIEW_WIDE_PIXELS);
        w.frames(b.clip[s], PREVIEW_CLIP_FRAMES);
    }
    w.u32(uint32_t(b.title_width));
    w.pixels(b.title, PREVIEW_PIXELS);
    w.u32(cache_crc(w.bytes.data()));

    // A new file beside the old one, complete on disk before it takes the
    // name: a crash leaves either the old cache or the new one.
    return safe_file_write(path, w.bytes.data(), w.bytes.size(), err, err_size);
}
