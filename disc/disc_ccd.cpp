// CloneCD sheets: track modes and INDEX 1 positions over one raw .img of 2352-byte sectors.
#include <climits>
#include <cstdio>
#include <cstring>

#include "disc/disc.h"
#include "disc/path_utf8.h"

#include <sys/stat.h>

// Turns a CloneCD sheet into spans and table-of-contents entries over a single raw image. The
// sheet is first read whole into a local track list. The image beside it, found by swapping the
// sheet's extension, is then opened through disc_open_file. Its size in sectors gives the last
// track its end and the disc its lead-out. Positions are checked track by track as the spans are
// added, so a failure partway leaves the earlier tracks' entries in the shared disc state.
bool disc_ccd_companion(const char* sheet, const char* ext, char* out, size_t out_size)
{
    const char* dot = strrchr(sheet, '.');
    const char* slash = strrchr(sheet, '/');
    // A dot counts as the extension only when it follows the last slash: "/a.b/disc" keeps its
    // whole length as the stem.
    const int stem = dot && (!slash || dot > slash) ? (int)(dot - sheet) : (int)strlen(sheet);
    char upper[8] = {0};
    for (size_t i = 0; ext[i] && i + 1 < sizeof upper; i++)
        upper[i] = ext[i] >= 'a' && ext[i] <= 'z' ? char(ext[i] - 'a' + 'A') : ext[i];
    if (snprintf(out, out_size, "%.*s%s", stem, sheet, ext) >= (int)out_size) return false;
    struct stat st;
    if (stat(out, &st) == 0) return true;
    char other[1024];
    // The upper-case spelling replaces the lower-case one only if that file exists and its name
    // fits. With neither present, out keeps the lower-case name, and opening it reports the
    // failure.
    if (snprintf(other, sizeof other, "%.*s%s", stem, sheet, upper) < (int)sizeof other && stat(other, &st) == 0 &&
        strlen(other) < out_size)
        strcpy(out, other);
    return true;
}

bool disc_open_ccd(const char* path, char* err, size_t err_size)
{
    char why[128];
    input_status status;
    FILE* fp = sheet_open(path, sheet_max_bytes, "CloneCD sheet", why, sizeof why, &status);
    if (!fp) {
        disc_open_failed(err, err_size, path, status, why);
        return false;
    }
    struct ccd_track { int32_t mode; int32_t lba; };
    ccd_track tracks[99];
    int count = 0;
    bool in_track = false;
    char line[256];
    sheet_reader sheet = {fp, false};
    while (sheet_next_line(sheet, line, sizeof line)) {
        int value;
        // The number in the heading only has to parse; tracks are numbered by their order in the
        // sheet.
        if (sscanf(line, "[TRACK %d]", &value) == 1) {
            // Past 99 tracks in_track goes false, so the MODE and INDEX lines that follow cannot
            // overwrite track 99.
            in_track = count < 99;
            if (in_track) tracks[count++] = {1, 0};
        } else if (in_track && sscanf(line, "MODE=%d", &value) == 1) {
            tracks[count - 1].mode = value == 0 ? 0 : value == 1 ? 1 : 2;
        } else if (in_track && sscanf(line, "INDEX 1=%d", &value) == 1) {
            tracks[count - 1].lba = value;
        }
    }
    fclose(fp);

    char image[1024];
    if (!disc_ccd_companion(path, ".img", image, sizeof image)) {
        disc_error(err, err_size, "can't open %s", path);
        return false;
    }
    int index = disc_open_file(image, err, err_size);
    if (index < 0) return false;
    // disc_open_file looks at the content too: an .img that begins with a RIFF/WAVE header becomes
    // a WAV, whose length counts sample frames, not bytes.
    if (disc.files[index].kind != disc_kind_raw) {
        disc_error(err, err_size, "%s is an audio file, not a CloneCD image", image);
        return false;
    }
    int64_t sectors = disc.files[index].length / 2352;
    if (sectors > cd_max_sectors) {
        disc_error(err, err_size, "%s holds %lld sectors, more than a CD holds (at most %d, %d minutes)", image,
                   (long long)sectors, cd_max_sectors, cd_max_minutes);
        return false;
    }
    // The image's first sector is the disc's first: a data track's file system
    // counts from there, so a first track that starts later would move every
    // sector of the disc away from where the file system says it is.
    if (count > 0 && tracks[0].lba != 0) {
        disc_error(err, err_size, "bad CloneCD sheet %s: track 1 starts at INDEX 1=%d; the first track must start at 0",
                   path, tracks[0].lba);
        return false;
    }
    for (int i = 0; i < count; i++) {
        int64_t start = i == 0 ? 0 : tracks[i].lba;
        int64_t end = i + 1 < count ? tracks[i + 1].lba : sectors;
        if (tracks[i].lba < 0 || tracks[i].lba > sectors) {
            disc_error(err, err_size, "bad CloneCD sheet %s: track %d starts outside the image", path, i + 1);
            return false;
        }
        if (end < start) {
            disc_error(err, err_size, "bad CloneCD sheet %s: INDEX 1 values go down at track %d", path, i + 2);
            return false;
        }
        if (end == start) {
            disc_error(err, err_size, "bad CloneCD sheet %s: track %d has no sectors", path, i + 1);
            return false;
        }
        // With tracks at 0 and 1000 in a 5000-sector image, the second span starts at 1000, has
        // 4000 sectors and begins at byte 2,352,000.
        disc_add_span((int32_t)start, (int32_t)(end - start), index, start * 2352, 2352, (uint8_t)tracks[i].mode);
        disc_toc_add(tracks[i].mode, tracks[i].lba);
    }
    disc.toc.lead_out = (int32_t)sectors;
    return true;
}
