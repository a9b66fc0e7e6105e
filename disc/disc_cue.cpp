// Cue sheets: track files, INDEX/PREGAP/POSTGAP, laid out as spans and a TOC.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "disc/disc.h"
#include "disc/path_utf8.h"

namespace {

// Reads a cue sheet into a table of tracks, then lays them out on the disc as spans and TOC
// entries. In the first pass FILE lines open the track files, and TRACK, INDEX and gap lines fill
// the table. In the second, tracks that follow the same FILE line form a group, because their
// times count from that file's start, and lay_out_group places one group after another at a shared
// cursor. Layout has to wait for the whole sheet, since a track's end comes from the next track's
// INDEX or from the file's length. An index of -1 means the sheet gave none.
struct cue_track {
    int32_t number;
    uint8_t mode;
    uint16_t sector_size;
    int32_t file;
    int32_t file_line;  // the FILE line the track follows: its times count from that file's start
    int32_t index0, index1;
    int32_t pregap, postgap;
};

constexpr int cue_max_tracks = 99;

const char* skip_blanks(const char* p)
{
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f') p++;
    return p;
}

// Line start after white space and a UTF-8 byte-order mark.
const char* line_body(const char* line)
{
    const char* p = skip_blanks(line);
    if ((uint8_t)p[0] == 0xEF && (uint8_t)p[1] == 0xBB && (uint8_t)p[2] == 0xBF) p += 3;
    return p;
}

// Matches a case-sensitive prefix and moves p past it only on success, so a caller can try one
// word after another on the same p.
bool keyword(const char*& p, const char* word)
{
    size_t n = strlen(word);
    if (strncmp(p, word, n) != 0) return false;
    p += n;
    return true;
}

// m:s:f in sectors; missing parts are 0. False for parts out of range.
bool parse_time(const char* text, int32_t* out)
{
    long part[3] = {0, 0, 0};
    const char* p = text;
    for (int i = 0; i < 3; i++) {
        char* end;
        // strtol would accept blanks and a sign, so a digit is required first. The text may end
        // after any part: "2" and "2:" both give 2 minutes, 9000 sectors.
        if (*p < '0' || *p > '9') {
            if (i == 0 || *p != 0) return false;
            break;
        }
        part[i] = strtol(p, &end, 10);
        p = end;
        if (*p == ':') p++;
        else if (*p != 0) return false;
        else break;
    }
    // This also catches numbers too big for a long, which strtol returns as the largest long.
    if (part[0] > 99 || part[1] >= 60 || part[2] >= 75) return false;
    int64_t sectors = ((int64_t)part[0] * 60 + part[1]) * 75 + part[2];
    if (sectors > cd_max_sectors) return false;
    *out = (int32_t)sectors;
    return true;
}

struct type_row { const char* prefix; uint16_t sector_size; uint8_t mode; };
// Matched by prefix, first hit wins, so "MODE2/2336" has to stand before "MODE2". "MODE2/2352"
// falls through to the shorter entry and gets 2352.
const type_row track_types[] = {
    {"AUDIO", 2352, 0}, {"MODE1/2048", 2048, 1}, {"MODE1/2352", 2352, 1},
    {"MODE2/2336", 2336, 2}, {"MODE2", 2352, 2},
};

// For these kinds a file's length and a span's offset count sample frames; for a raw file they
// count bytes.
bool is_audio_kind(int32_t kind)
{
    return kind == disc_kind_wav || kind == disc_kind_flac || kind == disc_kind_mp3 || kind == disc_kind_vorbis;
}

}  // namespace

// The name is handed back as a pointer into line plus a length, without a terminator, so it lasts
// only as long as line does. An unquoted name ends at the first white space; an opening quote with
// no closing one makes this no FILE line.
bool cue_file_name(const char* line, const char** name, size_t* length, const char** rest)
{
    const char* p = line_body(line);
    if (!keyword(p, "FILE")) return false;
    p = skip_blanks(p);
    size_t n;
    if (*p == '"') {
        const char* close = strchr(p + 1, '"');
        if (!close) return false;
        p++;
        n = (size_t)(close - p);
        *rest = close + 1;
    } else {
        n = 0;
        while (p[n] && p[n] != ' ' && p[n] != '\t' && p[n] != '\r' && p[n] != '\n') n++;
        *rest = p + n;
    }
    *name = p;
    *length = n;
    return true;
}

// True means the line is a FILE line, not that out holds a usable path: a name that does not fit
// leaves out empty. Absolute names and those with a drive letter are kept as they are; others are
// joined to the sheet's folder.
bool cue_file_line(const char* line, const char* sheet_path, char* out, size_t out_size)
{
    const char* start;
    const char* rest;
    size_t n;
    if (!cue_file_name(line, &start, &n, &rest)) return false;
    // A name that does not fit is no name: cut, it could lead to another file.
    if (out_size) out[0] = 0;
    char name[1200];
    if (n >= sizeof name) return true;
    memcpy(name, start, n);
    name[n] = 0;
    bool drive = name[0] && name[1] == ':';
    int len = name[0] == '/' || drive ? snprintf(out, out_size, "%s", name)
                                      : snprintf(out, out_size, "%.*s%s", disc_folder_length(sheet_path), sheet_path, name);
    if (len < 0 || size_t(len) >= out_size) {
        if (out_size) out[0] = 0;
        return true;
    }
    // Sheets written on Windows name "sub\track.bin". Where no file has that
    // literal name, the backslashes are folders, and the name stays relative to
    // the sheet's folder: leading ones are dropped rather than read as the root.
    if (!drive && strchr(name, '\\') && !path_exists_utf8(out)) {
        char* p = name;
        // "\sub\track.bin" becomes "sub/track.bin" in the sheet's folder. A name that starts with
        // a forward slash is already absolute and keeps its start.
        if (name[0] != '/')
            while (*p == '\\') p++;
        for (char* c = p; *c; c++)
            if (*c == '\\') *c = '/';
        len = name[0] == '/' ? snprintf(out, out_size, "%s", p)
                             : snprintf(out, out_size, "%.*s%s", disc_folder_length(sheet_path), sheet_path, p);
        // Clears a path that was cut short, as above.
        if (len < 0 || size_t(len) >= out_size) out[0] = 0;
    }
    return true;
}

// Lays out the tracks [first, last) that share one file, starting at the cursor.
static bool lay_out_group(const char* path, cue_track* tracks, int first, int last, int64_t& cursor,
                          char* err, size_t err_size)
{
    const disc_file& file = disc.files[tracks[first].file];
    bool audio_file = is_audio_kind(file.kind);
    // base is where the group starts on the disc, gaps the silence inserted so far, and byte_pos
    // the current track's offset in a raw file. A file sector s lands on disc sector base + gaps +
    // s.
    int64_t base = cursor, gaps = 0, byte_pos = 0, prev_start = 0;
    int64_t prev_size = tracks[first].sector_size;
    for (int i = first; i < last; i++) {
        cue_track& t = tracks[i];
        int n = i + 1;
        if (audio_file && t.mode != 0) {
            disc_error(err, err_size, "bad cue sheet %s: track %d is a data track in an audio file", path, n);
            return false;
        }
        // A track with only INDEX 0 starts playing there; one with no INDEX at all starts at the
        // beginning of the file.
        if (t.index1 < 0) t.index1 = t.index0 >= 0 ? t.index0 : 0;
        // The track's span begins at INDEX 0 when there is one, so a pregap stored in the file is
        // laid out with it.
        int64_t v = t.index0 >= 0 ? t.index0 : t.index1;
        if (v < prev_start || t.index1 < v) {
            disc_error(err, err_size, "bad cue sheet %s: INDEX values go down at track %d", path, n);
            return false;
        }
        // The stretch since the previous start is measured in the previous track's sector size, as
        // one file can mix sizes. If a 2048-byte track runs from 0 to 1000, the next begins at
        // byte 2,048,000 whatever its own size.
        byte_pos += (v - prev_start) * prev_size;
        prev_start = v;
        prev_size = t.sector_size;
        if (t.pregap != 0) {
            // PREGAP silence is not in the file, so it goes in front of the track and pushes
            // everything after it back. With base 0, no earlier gaps, v 1000 and a pregap of 150,
            // silence fills 1000 to 1149 and the file's sectors start at 1150.
            disc_add_span((int32_t)(base + gaps + v), t.pregap, silence_file_index(), 0, 2352, t.mode);
            gaps += t.pregap;
        }
        int64_t e;
        if (i + 1 < last) {
            const cue_track& next = tracks[i + 1];
            // A next track without any INDEX counts as 0, the same default it would get on its own
            // turn.
            e = next.index0 >= 0 ? next.index0 : next.index1 >= 0 ? next.index1 : 0;
        } else if (audio_file) {
            // A CD sector holds 588 sample frames. Rounding up keeps a partial last sector: 589
            // frames give 2 sectors, and reading pads the second with silence.
            e = (file.length + 587) / 588;
        } else {
            int64_t rest = file.length - byte_pos;
            // When the track starts beyond the file's end, v - 1 makes the e < v test below refuse
            // it. Otherwise only whole sectors count, and leftover bytes are dropped.
            e = rest < 0 ? v - 1 : v + rest / t.sector_size;
        }
        // Here the end came from the next track's INDEX, so the message names that track. The same
        // test below handles the last track, whose end came from the file.
        if (e < v && i + 1 < last) {
            disc_error(err, err_size, "bad cue sheet %s: INDEX values go down at track %d", path, n + 1);
            return false;
        }
        if (e < v) {
            disc_error(err, err_size, "bad cue sheet %s: track %d lies past the end of its file", path, n);
            return false;
        }
        if (e == v) {
            disc_error(err, err_size, "bad cue sheet %s: track %d has no sectors", path, n);
            return false;
        }
        // A track that the next INDEX stretches beyond the end of the file.
        bool beyond = audio_file ? e > (file.length + 587) / 588 : byte_pos + (e - v) * t.sector_size > file.length;
        // The last track cannot get here, since its end was worked out from the file's length. A
        // next track therefore exists, and its INDEX is the one at fault.
        if (beyond) {
            disc_error(err, err_size, "bad cue sheet %s: track %d lies past the end of its file", path, n + 1);
            return false;
        }
        // Checked before the positions are narrowed to 32 bits for the span.
        if (base + gaps + e > cd_max_sectors) {
            disc_error(err, err_size, "bad cue sheet %s: track %d ends past %d minutes, more than a CD holds (at most %d sectors)",
                       path, n, cd_max_minutes, cd_max_sectors);
            return false;
        }
        disc_add_span((int32_t)(base + gaps + v), (int32_t)(e - v), t.file, audio_file ? v * 588 : byte_pos,
                      t.sector_size, t.mode);
        // The TOC points at INDEX 1, which may lie later than the span's start at INDEX 0.
        disc_toc_add(t.mode, (int32_t)(base + gaps + t.index1));
        if (t.postgap != 0) {
            disc_add_span((int32_t)(base + gaps + e), t.postgap, silence_file_index(), 0, 2352, t.mode);
            gaps += t.postgap;
        }
        // gaps already includes this track's POSTGAP, so the next group starts after it.
        if (i + 1 == last) cursor = base + gaps + e;
    }
    // The check in the loop runs before a track's POSTGAP is added. Later tracks cover the earlier
    // gaps, which leaves the one after the last track to test here.
    if (cursor > cd_max_sectors) {
        disc_error(err, err_size, "bad cue sheet %s: the gap after track %d ends past %d minutes, more than a CD holds (at most %d sectors)",
                   path, last, cd_max_minutes, cd_max_sectors);
        return false;
    }
    return true;
}

namespace {

// The files a sheet's FILE lines have opened, by what they lead to: a file named on
// many lines (one track file cut into tracks line by line) is opened and checked once.
struct opened_file {
    dev_t device;
    ino_t inode;
    int32_t index;
};

int open_track_file(const char* name, opened_file* opened, int& opened_count, char* err, size_t err_size)
{
    struct stat st;
    // Comparing device and inode finds a file again under another spelling of its path or through
    // a link. If stat fails, the open below is still tried, so that it supplies the error text.
    bool known = stat(name, &st) == 0;
    if (known)
        for (int i = 0; i < opened_count; i++)
            if (opened[i].device == st.st_dev && opened[i].inode == st.st_ino) return opened[i].index;
    int index = disc_open_file(name, err, err_size);
    if (index >= 0 && known && opened_count < disc_max_files) opened[opened_count++] = {st.st_dev, st.st_ino, index};
    return index;
}

}  // namespace

bool disc_open_cue(const char* path, char* err, size_t err_size)
{
    char why[128];
    input_status status;
    FILE* fp = sheet_open(path, sheet_max_bytes, "cue sheet", why, sizeof why, &status);
    if (!fp) {
        disc_open_failed(err, err_size, path, status, why);
        return false;
    }
    // Static storage is shared between calls, so two sheets must not be parsed at the same time.
    // Nothing carries over from an earlier sheet: the count restarts at 0 and a TRACK line sets
    // every field of its entry.
    static cue_track tracks[cue_max_tracks];
    int track_count = 0;
    int current_file = -1, file_lines = 0;
    opened_file opened[disc_max_files];
    int opened_count = 0;
    char line[1200];
    sheet_reader sheet = {fp, false};
    while (sheet_next_line(sheet, line, sizeof line)) {
        char name[1024];
        if (cue_file_line(line, path, name, sizeof name)) {
            const char* written;
            const char* rest;
            size_t length = 0;
            // An empty path together with a non-empty written name means the name did not fit. The
            // length test keeps an empty name from being reported as too long.
            if (!name[0] && cue_file_name(line, &written, &length, &rest) && length > 0) {
                disc_error(err, err_size, "bad cue sheet %s: a FILE line names a file whose path is longer than %zu bytes",
                           path, sizeof name - 1);
                fclose(fp);
                return false;
            }
            current_file = open_track_file(name, opened, opened_count, err, err_size);
            // Counted even when the file was opened before: a repeated FILE line starts a new
            // group, whose times count from the file's start again.
            file_lines++;
            if (current_file < 0) {
                // disc_open_file returns -1 without any text when the file table is full, so the
                // message is written here.
                if (disc.file_count >= disc_max_files) disc_error(err, err_size, "too many files in %s", path);
                fclose(fp);
                return false;
            }
            continue;
        }
        const char* p = line_body(line);
        char word[32];
        int number;
        if (keyword(p, "TRACK")) {
            // A TRACK before the first FILE has nothing to read from and is skipped.
            if (track_count >= cue_max_tracks || current_file < 0) continue;
            cue_track& t = tracks[track_count++];
            // Without a recognised type the track stays mode 1 with 2352-byte sectors.
            t = {0, 1, 2352, current_file, file_lines, -1, -1, 0, 0};
            word[0] = 0;
            if (sscanf(p, "%d %31s", &number, word) >= 1) t.number = number;
            for (const type_row& row : track_types) {
                if (strncmp(word, row.prefix, strlen(row.prefix)) == 0) {
                    t.sector_size = row.sector_size;
                    t.mode = row.mode;
                    break;
                }
            }
        } else if (keyword(p, "INDEX")) {
            if (track_count == 0) continue;
            int32_t sectors;
            if (sscanf(p, "%d %31s", &number, word) != 2) continue;
            // Only INDEX 0 and 1 affect the layout; higher ones mark points inside a track and are
            // passed over.
            if (number != 0 && number != 1) continue;
            if (!parse_time(word, &sectors)) {
                disc_error(err, err_size, "bad cue sheet %s: INDEX time %s is out of range", path, word);
                fclose(fp);
                return false;
            }
            (number == 0 ? tracks[track_count - 1].index0 : tracks[track_count - 1].index1) = sectors;
        } else if (keyword(p, "PREGAP") || keyword(p, "POSTGAP")) {
            // p has moved past the keyword, so the line is looked at afresh: the second letter
            // tells PREGAP from POSTGAP.
            bool pre = line_body(line)[1] == 'R';
            if (track_count == 0 || sscanf(p, "%31s", word) != 1) continue;
            int32_t sectors;
            if (!parse_time(word, &sectors)) {
                disc_error(err, err_size, "bad cue sheet %s: gap time %s is out of range", path, word);
                fclose(fp);
                return false;
            }
            (pre ? tracks[track_count - 1].pregap : tracks[track_count - 1].postgap) = sectors;
        }
    }
    fclose(fp);
    if (track_count == 0) {
        disc_error(err, err_size, "no tracks in %s", path);
        return false;
    }
    int64_t cursor = 0;
    for (int first = 0; first < track_count;) {
        int last = first + 1;
        while (last < track_count && tracks[last].file_line == tracks[first].file_line) last++;
        if (!lay_out_group(path, tracks, first, last, cursor, err, err_size)) return false;
        first = last;
    }
    // The cursor has passed the last track and its POSTGAP, so the lead-out follows both.
    disc.toc.lead_out = (int32_t)cursor;
    return true;
}
