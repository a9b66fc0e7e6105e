// CHD images: the track metadata becomes spans over the CHD's frames and the TOC.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "disc/chd.h"
#include "disc/disc.h"
#include "disc/path_utf8.h"

namespace {

// Lays out a CHD's tracks on the disc from its text metadata. The opened CHD, its file handle and
// a buffer for one hunk go into disc.chd, and one entry in the file table stands for the whole
// image. The loop over the tracks then moves two positions: cursor counts sectors on the disc,
// frame counts frames stored in the CHD. They drift apart because silent gaps take disc sectors
// but no frames, while padding between tracks takes frames but no sectors.
struct chd_type_row { const char* type; uint16_t sector_size; uint8_t mode; };
const chd_type_row chd_track_types[] = {
    {"AUDIO", 2352, 0}, {"MODE1", 2048, 1}, {"MODE1_RAW", 2352, 1}, {"MODE2_FORM1", 2048, 2},
};

}  // namespace

bool disc_open_chd(const char* path, char* err, size_t err_size)
{
    char why[128];
    input_status status;
    FILE* fp = fopen_input_utf8(path, why, sizeof why, &status);
    if (!fp) {
        disc_open_failed(err, err_size, path, status, why);
        return false;
    }
    chd_file* chd = nullptr;
    chd_error e = chd_open_file(fp, &chd);
    if (e != CHDERR_NONE) {
        // No reader owns the handle yet, so this path closes it itself.
        fclose(fp);
        disc_error(err, err_size, "not a valid CHD: %s", chd_error_string(e));
        return false;
    }
    chd_reader& r = disc.chd;
    r.chd = chd;
    r.fp = fp;  // from here disc_close releases both
    const chd_header* h = chd_get_header(chd);
    r.frames_per_hunk = h->hunk_bytes / chd_cd_frame_bytes;
    // A hunk smaller than one CD frame divides to 0.
    if (r.frames_per_hunk == 0) {
        disc_error(err, err_size, "not a CD CHD");
        return false;
    }
    r.hunk_buffer = (uint8_t*)malloc(h->hunk_bytes);
    if (!r.hunk_buffer || disc.file_count >= disc_max_files) {
        disc_error(err, err_size, "out of memory opening %s", path);
        return false;
    }
    // Hunk 0 is a real hunk, so -1 stands for none yet.
    r.cached_hunk = -1;
    r.reported_hunk = -1;
    int file = disc.file_count++;
    memset(&disc.files[file], 0, sizeof disc.files[file]);
    disc.files[file].kind = disc_kind_chd;
    // Frames the CHD holds; a track reaching beyond them is a broken file.
    uint64_t total_frames = (uint64_t)h->hunk_count * r.frames_per_hunk;

    int64_t cursor = 0, frame = 0;
    for (uint32_t j = 0; j < 99; j++) {
        char text[256];
        // For each track index the newer metadata tag is tried first, then the older one; the
        // first index with neither ends the list.
        if (chd_get_metadata(chd, CDROM_TRACK_METADATA2_TAG, j, text, sizeof text, nullptr) != CHDERR_NONE &&
            chd_get_metadata(chd, CDROM_TRACK_METADATA_TAG, j, text, sizeof text, nullptr) != CHDERR_NONE)
            break;
        int number = 0, frames = 0, pregap = 0, postgap = 0;
        char type[32] = "", subtype[32] = "", pgtype[32] = "", pgsub[32] = "";
        // Text that stops after FRAMES yields four fields, which is enough: the gaps stay 0 and
        // pgtype stays empty.
        int fields = sscanf(text, "TRACK:%d TYPE:%31s SUBTYPE:%31s FRAMES:%d PREGAP:%d PGTYPE:%31s PGSUB:%31s POSTGAP:%d",
                            &number, type, subtype, &frames, &pregap, pgtype, pgsub, &postgap);
        if (fields < 4) {
            number = frames = pregap = postgap = 0;
            type[0] = subtype[0] = pgtype[0] = 0;
            sscanf(text, "TRACK:%d TYPE:%31s SUBTYPE:%31s FRAMES:%d", &number, type, subtype, &frames);
        }
        // A type missing from the table is taken as mode 2 with 2352-byte sectors.
        uint16_t size = 2352;
        uint8_t mode = 2;
        for (const chd_type_row& row : chd_track_types) {
            if (strcmp(type, row.type) == 0) {
                size = row.sector_size;
                mode = row.mode;
                break;
            }
        }
        // The signs are tested first, so a negative count is refused before the unsigned casts
        // could turn it into a huge one.
        if (frames < 0 || pregap < 0 || postgap < 0 || (uint64_t)frame + (uint64_t)frames > total_frames) {
            disc_error(err, err_size, "not a valid CHD: track %u lies outside the data", j + 1);
            return false;
        }
        // Gaps are silence no frame holds: only the layout bounds them.
        if (cursor + (int64_t)pregap + frames + postgap > cd_max_sectors) {
            disc_error(err, err_size, "not a valid CHD: track %u and its gaps end past %d minutes, more than a CD holds (at most %d sectors)",
                       j + 1, cd_max_minutes, cd_max_sectors);
            return false;
        }
        // A pregap type starting with V means the pregap is part of FRAMES. With PREGAP 150 and
        // FRAMES 1000, one span of 1000 sectors starts at cursor and the TOC entry points 150
        // sectors into it. Otherwise 150 silent sectors come first and the TOC entry points just
        // after them, except on the first track, whose pregap is left out of the layout.
        bool in_data = pgtype[0] == 'V';
        int64_t start = cursor;
        if (pregap != 0 && !in_data && j > 0) {
            disc_add_span((int32_t)cursor, pregap, silence_file_index(), 0, 2352, mode);
            start = cursor + pregap;
        }
        if (frames != 0) disc_add_span((int32_t)start, frames, file, frame, size, mode);
        disc_toc_add(mode, (int32_t)(in_data ? start + pregap : start));
        // Tracks are padded to a multiple of four frames in the CHD: after 1001 frames the next
        // track begins 1004 further on. The cursor moves by the unpadded count.
        frame += (frames + 3) & ~3;
        cursor = start + frames;
        if (postgap != 0) {
            disc_add_span((int32_t)cursor, postgap, silence_file_index(), 0, 2352, mode);
            cursor += postgap;
        }
    }
    disc.toc.lead_out = (int32_t)cursor;
    if (disc.toc.track_count == 0) {
        disc_error(err, err_size, "CHD has no CD track metadata");
        return false;
    }
    return true;
}
