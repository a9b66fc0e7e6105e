// The Zstandard hunk codecs, fed hunks built here by hand, apart from the writer.
// A CD hunk is: a bitmap of frames whose sync and ECC were stripped, the length of the
// compressed sector area (2 bytes, 3 from 64 KiB hunks up), the sector area, the subchannel area.
#include <gtest/gtest.h>
#include <zstd.h>

#include <cstring>
#include <string>
#include <vector>

#include "disc/cd_sector.h"
#include "disc/chd.h"

namespace {

std::vector<uint8_t> zstd_pack(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> out(ZSTD_compressBound(size));
    size_t n = ZSTD_compress(out.data(), out.size(), data, size, 3);
    EXPECT_FALSE(ZSTD_isError(n));
    out.resize(ZSTD_isError(n) ? 0 : n);
    return out;
}

// Frames of a hunk: even frames Mode 1 sectors (stored stripped), odd frames audio; every
// frame with its own subchannel bytes.
struct cd_hunk {
    uint32_t frames;
    std::vector<uint8_t> expected;  // frames x 2448, as the reader must give them back
    std::vector<uint8_t> packed;    // the compressed hunk
    size_t sub_at;                  // where the subchannel stream starts in packed
};

cd_hunk make_cd_hunk(uint32_t frames)
{
    cd_hunk h{frames, std::vector<uint8_t>((size_t)frames * chd_cd_frame_bytes), {}, 0};
    std::vector<uint8_t> sectors((size_t)frames * 2352), sub((size_t)frames * 96);
    std::vector<uint8_t> bitmap((frames + 7) / 8, 0);
    for (uint32_t f = 0; f < frames; f++) {
        uint8_t* s = &sectors[(size_t)f * 2352];
        if (f % 2 == 0) {
            uint8_t user[2048];
            for (int i = 0; i < 2048; i++) user[i] = (uint8_t)(i * 31 + f * 7 + (i >> 5));
            cd_build_mode1_sector((int32_t)(100 + f), user, s);
            bitmap[f / 8] |= (uint8_t)(1u << (f % 8));
        } else {
            for (int i = 0; i < 2352; i++) s[i] = (uint8_t)(i * 3 + f);
        }
        for (int i = 0; i < 96; i++) sub[(size_t)f * 96 + i] = (uint8_t)(f * 96 + i);
        memcpy(&h.expected[(size_t)f * chd_cd_frame_bytes], s, 2352);
        memcpy(&h.expected[(size_t)f * chd_cd_frame_bytes + 2352], &sub[(size_t)f * 96], 96);
        if (f % 2 == 0) {
            memset(s, 0, 12);                // sync and ECC are left out, to be rebuilt
            memset(s + 2076, 0, 2352 - 2076);
        }
    }
    std::vector<uint8_t> base = zstd_pack(sectors.data(), sectors.size());
    std::vector<uint8_t> subs = zstd_pack(sub.data(), sub.size());
    h.packed = bitmap;
    if (frames * chd_cd_frame_bytes >= 65536) h.packed.push_back((uint8_t)(base.size() >> 16));
    h.packed.push_back((uint8_t)(base.size() >> 8));
    h.packed.push_back((uint8_t)base.size());
    h.packed.insert(h.packed.end(), base.begin(), base.end());
    h.sub_at = h.packed.size();
    h.packed.insert(h.packed.end(), subs.begin(), subs.end());
    return h;
}

struct codecs_holder {
    chd_codecs* c;
    explicit codecs_holder(uint32_t hunk_bytes) : c(chd_codecs_create(hunk_bytes)) {}
    ~codecs_holder() { chd_codecs_destroy(c); }
};

bool decode(const std::vector<uint8_t>& src, uint32_t codec, uint32_t hunk_bytes, std::vector<uint8_t>& out)
{
    codecs_holder h(hunk_bytes);
    if (!h.c) return false;
    out.assign(hunk_bytes, 0xEE);
    return chd_decompress(h.c, codec, src.data(), (uint32_t)src.size(), out.data(), hunk_bytes);
}

TEST(chd_zstd, cd_hunk_decodes_to_its_frames_with_sync_and_ecc_rebuilt)
{
    // 8 frames: a two-byte length; 27 frames (66096 bytes): a three-byte length and a 4-byte bitmap.
    for (uint32_t frames : {8u, 27u}) {
        SCOPED_TRACE(frames);
        cd_hunk h = make_cd_hunk(frames);
        std::vector<uint8_t> out;
        ASSERT_TRUE(decode(h.packed, CHD_CODEC_CD_ZSTD, frames * chd_cd_frame_bytes, out));
        for (uint32_t f = 0; f < frames; f++)
            EXPECT_EQ(0, memcmp(&out[(size_t)f * 2448], &h.expected[(size_t)f * 2448], 2448)) << "frame " << f;
    }
}

TEST(chd_zstd, cd_hunk_damage_is_an_error_not_a_crash)
{
    const uint32_t frames = 8, hunk_bytes = frames * chd_cd_frame_bytes;
    const cd_hunk h = make_cd_hunk(frames);
    const size_t header = 1 + 2;
    struct damage { const char* name; std::vector<uint8_t> (*make)(const cd_hunk& h); };
    const damage cases[] = {
        {"empty", [](const cd_hunk&) { return std::vector<uint8_t>(); }},
        {"bitmap only", [](const cd_hunk& h) { return std::vector<uint8_t>(h.packed.begin(), h.packed.begin() + 1); }},
        {"cut inside the sector area", [](const cd_hunk& h) { return std::vector<uint8_t>(h.packed.begin(), h.packed.begin() + h.sub_at / 2); }},
        {"subchannel area missing", [](const cd_hunk& h) { return std::vector<uint8_t>(h.packed.begin(), h.packed.begin() + h.sub_at); }},
        {"cut inside the subchannel area", [](const cd_hunk& h) { return std::vector<uint8_t>(h.packed.begin(), h.packed.end() - 3); }},
        {"length past the end", [](const cd_hunk& h) { std::vector<uint8_t> p = h.packed; p[1] = 0xFF; p[2] = 0xFF; return p; }},
        {"length one short", [](const cd_hunk& h) { std::vector<uint8_t> p = h.packed; uint32_t n = p[1] << 8 | p[2];
                                                    p[1] = (uint8_t)((n - 1) >> 8); p[2] = (uint8_t)(n - 1); return p; }},
        {"sector stream magic broken", [](const cd_hunk& h) { std::vector<uint8_t> p = h.packed; p[header] ^= 0xFF; return p; }},
        {"subchannel stream magic broken", [](const cd_hunk& h) { std::vector<uint8_t> p = h.packed; p[h.sub_at] ^= 0xFF; return p; }},
    };
    for (const damage& d : cases) {
        SCOPED_TRACE(d.name);
        std::vector<uint8_t> out;
        EXPECT_FALSE(decode(d.make(h), CHD_CODEC_CD_ZSTD, hunk_bytes, out));
    }
    // A subchannel area one frame short decodes cleanly but to the wrong size.
    std::vector<uint8_t> sub(96 * (frames - 1), 5), p(h.packed.begin(), h.packed.begin() + h.sub_at);
    std::vector<uint8_t> short_sub = zstd_pack(sub.data(), sub.size());
    p.insert(p.end(), short_sub.begin(), short_sub.end());
    std::vector<uint8_t> out;
    EXPECT_FALSE(decode(p, CHD_CODEC_CD_ZSTD, hunk_bytes, out));
    // A hunk that is no whole number of frames, or bigger than the codecs were made for.
    codecs_holder c(hunk_bytes);
    out.assign(hunk_bytes + 2448, 0);
    EXPECT_FALSE(chd_decompress(c.c, CHD_CODEC_CD_ZSTD, h.packed.data(), (uint32_t)h.packed.size(), out.data(), hunk_bytes - 1));
    EXPECT_FALSE(chd_decompress(c.c, CHD_CODEC_CD_ZSTD, h.packed.data(), (uint32_t)h.packed.size(), out.data(), hunk_bytes + 2448));
    // The same codecs still decode a good hunk after all that.
    ASSERT_TRUE(chd_decompress(c.c, CHD_CODEC_CD_ZSTD, h.packed.data(), (uint32_t)h.packed.size(), out.data(), hunk_bytes));
    EXPECT_EQ(0, memcmp(out.data(), h.expected.data(), hunk_bytes));
}

TEST(chd_zstd, plain_hunk_round_trips_and_damage_fails)
{
    const uint32_t hunk_bytes = 4096;
    EXPECT_TRUE(chd_codec_supported(CHD_CODEC_ZSTD));
    EXPECT_TRUE(chd_codec_supported(CHD_CODEC_CD_ZSTD));
    std::vector<uint8_t> data(hunk_bytes);
    for (size_t i = 0; i < data.size(); i++) data[i] = (uint8_t)(i * i >> 3);
    std::vector<uint8_t> packed = zstd_pack(data.data(), data.size()), out;
    ASSERT_TRUE(decode(packed, CHD_CODEC_ZSTD, hunk_bytes, out));
    EXPECT_EQ(data, out);

    std::vector<uint8_t> half(data.begin(), data.begin() + hunk_bytes / 2);
    const std::vector<uint8_t> bad[] = {
        {},
        std::vector<uint8_t>(packed.begin(), packed.end() - 4),   // cut short
        std::vector<uint8_t>(packed.begin(), packed.begin() + 5),  // cut inside the frame header
        zstd_pack(half.data(), half.size()),                       // too little data for the hunk
    };
    for (size_t i = 0; i < sizeof bad / sizeof *bad; i++) EXPECT_FALSE(decode(bad[i], CHD_CODEC_ZSTD, hunk_bytes, out)) << i;
    std::vector<uint8_t> flipped = packed;
    flipped[0] ^= 0xFF;
    EXPECT_FALSE(decode(flipped, CHD_CODEC_ZSTD, hunk_bytes, out));
}

}  // namespace
