// CD images: tracks from a cue sheet, laid out as 2448-byte frames with an item of
// track metadata each, as disc_open_chd takes them apart again.
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <utility>

#include "disc/chd.h"
#include "disc/disc.h"
#include "tools/chd_writer/chd_writer.h"

namespace {

// Builds the frames and track metadata of a CD image and hands them to chd_write. chd_read_cue
// first collects the sheet's lines as cue_track records, which hold only times and a file index;
// cut_file then turns them into chd_cd_track entries holding the sectors. chd_write_cd takes such
// entries from any source, so it checks lengths and gaps itself before it lays them out. Failures
// return false with a message in err. Rows of track_kinds give the sector size and both spellings
// of a track type, so reader and writer agree on them.
struct track_kind {
    chd_track_type type;
    const char* cue_word;   // after TRACK nn in a sheet
    const char* chd_word;   // TYPE: in the metadata
    uint32_t sector_bytes;  // in a BIN file and in a frame
};
const track_kind track_kinds[] = {
    {chd_track_audio, "AUDIO", "AUDIO", 2352},
    {chd_track_mode1, "MODE1/2048", "MODE1", 2048},
    {chd_track_mode1_raw, "MODE1/2352", "MODE1_RAW", 2352},
};

// Returns a reference into the static table. A type without a row is treated as audio, the first
// row.
const track_kind& kind_of(chd_track_type type)
{
    for (const track_kind& k : track_kinds)
        if (k.type == type) return k;
    return track_kinds[0];
}

bool read_whole(const char* path, std::vector<uint8_t>& out)
{
    FILE* fp = fopen(path, "rb");
    if (!fp) return false;
    out.clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0) out.insert(out.end(), buf, buf + n);
    // fread returns 0 both at the end and on an error, so only ferror tells a complete file from a
    // broken read.
    bool ok = !ferror(fp);
    fclose(fp);
    return ok;
}

// The word after a keyword at the line's start, or null.
const char* after_keyword(const char* line, const char* word)
{
    size_t n = strlen(word);
    // Whitespace must follow the word, so neither "INDEX01" nor a keyword alone on its line
    // matches. Case matters.
    if (strncmp(line, word, n) != 0 || !isspace((unsigned char)line[n])) return nullptr;
    line += n;
    while (isspace((unsigned char)*line)) line++;
    return line;
}

// mm:ss:ff in sectors.
bool cue_time(const char* text, int32_t* out)
{
    int m, s, f;
    // There are 75 sectors to a second: 00:02:00 is 150 and 01:02:03 is 62 * 75 + 3 = 4653. The
    // largest value accepted, 99:59:74, is 449999. The output is written only on success.
    if (sscanf(text, "%d:%d:%d", &m, &s, &f) != 3 || m < 0 || s < 0 || s >= 60 || f < 0 || f >= 75 || m > 99) return false;
    *out = (m * 60 + s) * 75 + f;
    return true;
}

struct cue_track {
    chd_track_type type;
    // Index into the list of file names in chd_read_cue, where the sheet's latest FILE line before
    // the track is stored.
    size_t file;
    // Times count sectors from the start of the track's file; -1 means the sheet gave no such
    // INDEX.
    int32_t index0 = -1, index1 = -1, pregap = 0, postgap = 0;
};

// Cuts the tracks that share a file out of it, each from its first index to the next
// track's, the last to the end of the file.
bool cut_file(const char* file_name, const std::vector<uint8_t>& bytes, const std::vector<cue_track*>& group,
              std::vector<chd_cd_track>& tracks, char* err, size_t err_size)
{
    // Tracks in one file may have different sector sizes, so a byte position can't be had from a
    // sector number alone. It is summed track by track, each distance times the size of the track
    // it crosses: a 2048-byte track from 0 followed by audio at 100 puts the audio at byte 204800.
    uint64_t byte_pos = 0;
    int32_t prev_start = 0;
    // Needs a group with at least one track; the caller skips files without any.
    uint32_t prev_size = kind_of(group[0]->type).sector_bytes;
    for (size_t i = 0; i < group.size(); i++) {
        const cue_track& t = *group[i];
        // tracks already holds those of earlier files, so the number counts through the whole
        // sheet.
        int number = (int)tracks.size() + 1;
        uint32_t size = kind_of(t.type).sector_bytes;
        int32_t start = t.index0 >= 0 ? t.index0 : t.index1;
        // Keeps the subtraction below from going negative, which the cast to uint64_t would turn
        // into a huge offset.
        if (start < prev_start || t.index1 < start) {
            snprintf(err, err_size, "INDEX values go down at track %d", number);
            return false;
        }
        byte_pos += (uint64_t)(start - prev_start) * prev_size;
        prev_start = start;
        prev_size = size;
        int64_t end;
        if (i + 1 < group.size())
            end = group[i + 1]->index0 >= 0 ? group[i + 1]->index0 : group[i + 1]->index1;
        else
            end = byte_pos > bytes.size() ? start : start + (int64_t)((bytes.size() - byte_pos) / size);
        // Also catches a last track that begins beyond the file, for which end was set to start.
        // For a last track with 5000 bytes of audio left, the division gives 2 sectors and drops
        // the remainder.
        if (end <= start) {
            snprintf(err, err_size, "track %d has no sectors in %s", number, file_name);
            return false;
        }
        uint64_t length = (uint64_t)(end - start) * size;
        // Matters for tracks that are not the last, whose end comes from the sheet and not from
        // the file's size. Without it the copy below could read outside bytes.
        if (byte_pos + length > bytes.size()) {
            snprintf(err, err_size, "track %d lies past the end of %s", number, file_name);
            return false;
        }
        // chd_cd_track has a single pregap count, either inside the sectors or outside them, so
        // the two forms can't be combined.
        if (t.index0 >= 0 && t.index1 > t.index0 && t.pregap != 0) {
            snprintf(err, err_size, "track %d has both a PREGAP and an INDEX 00 before its INDEX 01", number);
            return false;
        }
        chd_cd_track out;
        out.type = t.type;
        out.sectors.assign(bytes.begin() + (ptrdiff_t)byte_pos, bytes.begin() + (ptrdiff_t)(byte_pos + length));
        // With INDEX 00 at 100 and INDEX 01 at 250 the sectors begin at 100 and the first 150 are
        // the pregap. When both are equal there is no gap in the data and a PREGAP line applies.
        out.pregap_in_data = t.index0 >= 0 && t.index1 > t.index0;
        out.pregap = out.pregap_in_data ? t.index1 - t.index0 : t.pregap;
        out.postgap = t.postgap;
        tracks.push_back(std::move(out));
    }
    return true;
}

}  // namespace

// Works in stages: read the lines, check the indexes and file sizes, then load and cut one file
// after another. tracks is filled during the last stage, so after a failure it may hold the tracks
// of earlier files and should not be used.
bool chd_read_cue(const char* cue_path, std::vector<chd_cd_track>& tracks, char* err, size_t err_size)
{
    tracks.clear();
    std::vector<uint8_t> sheet;
    if (!read_whole(cue_path, sheet)) {
        snprintf(err, err_size, "can't read %s", cue_path);
        return false;
    }
    std::vector<std::string> file_names;
    std::vector<cue_track> cue;
    std::string text(sheet.begin(), sheet.end());
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        // The last line may lack a newline; at then passes the end and stops the loop. A carriage
        // return before the newline does no harm to the values, since sscanf's %s stops at
        // whitespace.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        const char* p = line.c_str();
        while (isspace((unsigned char)*p)) p++;
        const char* arg;
        char word[32] = "";
        if (after_keyword(p, "FILE")) {
            char path[4096];
            const char* name;
            const char* rest;
            size_t n;
            if (!cue_file_line(p, cue_path, path, sizeof path) || !cue_file_name(p, &name, &n, &rest) ||
                sscanf(rest, "%31s", word) != 1 || strcmp(word, "BINARY") != 0) {
                snprintf(err, err_size, "%s: only FILE \"name\" BINARY lines are taken: %s", cue_path, p);
                return false;
            }
            file_names.push_back(path);
        } else if ((arg = after_keyword(p, "TRACK"))) {
            int number;
            const track_kind* kind = nullptr;
            // The number must be present but isn't used: tracks are numbered by their order in the
            // sheet.
            if (sscanf(arg, "%d %31s", &number, word) == 2)
                for (const track_kind& k : track_kinds)
                    if (strcmp(word, k.cue_word) == 0) kind = &k;
            if (!kind || file_names.empty()) {
                snprintf(err, err_size, "%s: a track of a kind not taken (AUDIO, MODE1/2048, MODE1/2352) or before any FILE: %s",
                         cue_path, p);
                return false;
            }
            // Belongs to the latest FILE line; the indexes and gaps keep their defaults until
            // later lines set them.
            cue.push_back(cue_track{kind->type, file_names.size() - 1});
        } else if (!cue.empty() && (arg = after_keyword(p, "INDEX"))) {
            int number;
            int32_t time;
            if (sscanf(arg, "%d %31s", &number, word) != 2 || !cue_time(word, &time)) {
                snprintf(err, err_size, "%s: bad INDEX line: %s", cue_path, p);
                return false;
            }
            // Indexes above 1 are checked for form and then dropped, as they don't affect where a
            // track is cut.
            if (number == 0) cue.back().index0 = time;
            if (number == 1) cue.back().index1 = time;
        } else if (!cue.empty() && ((arg = after_keyword(p, "PREGAP")) || (arg = after_keyword(p, "POSTGAP")))) {
            // The second letter tells the keywords apart: R in PREGAP, O in POSTGAP. Lines that
            // match none of the keywords, such as REM or TITLE, are passed over.
            int32_t* gap = p[1] == 'R' ? &cue.back().pregap : &cue.back().postgap;
            if (!cue_time(arg, gap)) {
                snprintf(err, err_size, "%s: bad gap line: %s", cue_path, p);
                return false;
            }
        }
    }
    if (cue.empty()) {
        snprintf(err, err_size, "no tracks in %s", cue_path);
        return false;
    }
    // cut_file relies on this: it falls back to INDEX 01 where INDEX 00 is missing and would
    // otherwise compute with -1.
    for (size_t i = 0; i < cue.size(); i++) {
        if (cue[i].index1 < 0) {
            snprintf(err, err_size, "%s: track %zu has no INDEX 01", cue_path, i + 1);
            return false;
        }
    }
    // Files longer than a whole CD of the largest sectors are refused before any is read.
    const uint64_t cd_max_bytes = (uint64_t)cd_max_sectors * 2352;
    uint64_t file_bytes = 0;
    for (const std::string& name : file_names) {
        struct stat st;
        if (stat(name.c_str(), &st) != 0) continue;  // the read below says it can't
        if ((uint64_t)st.st_size > cd_max_bytes) {
            snprintf(err, err_size, "%s: %llu bytes hold %llu sectors of 2352 bytes, more than a CD holds (at most %d, 100 minutes)",
                     name.c_str(), (unsigned long long)st.st_size, (unsigned long long)st.st_size / 2352, cd_max_sectors);
            return false;
        }
        file_bytes += (uint64_t)st.st_size;
    }
    // Files that fit one by one may still be too much together. A file named on two FILE lines
    // counts twice.
    if (file_bytes > cd_max_bytes) {
        snprintf(err, err_size, "%s: its files hold more than a CD (over %d sectors of 2352 bytes, 100 minutes)", cue_path,
                 cd_max_sectors);
        return false;
    }
    // Each FILE line's tracks are cut together, because a track ends where the next one in the
    // same file starts. The file's bytes are released before the next is loaded.
    for (size_t f = 0; f < file_names.size(); f++) {
        std::vector<cue_track*> group;
        for (cue_track& t : cue)
            if (t.file == f) group.push_back(&t);
        if (group.empty()) continue;
        std::vector<uint8_t> bytes;
        if (!read_whole(file_names[f].c_str(), bytes)) {
            snprintf(err, err_size, "can't read %s", file_names[f].c_str());
            return false;
        }
        if (!cut_file(file_names[f].c_str(), bytes, group, tracks, err, err_size)) return false;
    }
    return true;
}

bool chd_write_cd(const char* path, const std::vector<chd_cd_track>& tracks, const chd_write_options& o,
                  bool older_track_tag, char* err, size_t err_size)
{
    if (tracks.empty() || tracks.size() > 99) {
        snprintf(err, err_size, "a CD holds 1 to 99 tracks, not %zu", tracks.size());
        return false;
    }
    // The options are copied because zeros are replaced by the CD defaults here; chd_write gets
    // the copy.
    chd_write_options w = o;
    if (w.hunk_bytes == 0) w.hunk_bytes = 8 * chd_cd_frame_bytes;
    if (w.unit_bytes == 0) w.unit_bytes = chd_cd_frame_bytes;
    if (w.hunk_bytes % chd_cd_frame_bytes != 0) {
        snprintf(err, err_size, "CD hunks hold whole frames of %u bytes, not %u bytes", chd_cd_frame_bytes, w.hunk_bytes);
        return false;
    }
    // Every track's length first, and the disc's, before any frame is built.
    size_t disc_sectors = 0;
    for (size_t k = 0; k < tracks.size(); k++) {
        const chd_cd_track& t = tracks[k];
        uint32_t sector_bytes = kind_of(t.type).sector_bytes;
        size_t n = t.sectors.size() / sector_bytes;
        if (n == 0 || t.sectors.size() % sector_bytes != 0) {
            snprintf(err, err_size, "track %zu: %zu bytes are no whole number of %u-byte sectors", k + 1,
                     t.sectors.size(), sector_bytes);
            return false;
        }
        // Checked for each track as well as for the sum, so the message can name the track that is
        // too long.
        if (n > (size_t)cd_max_sectors) {
            snprintf(err, err_size, "track %zu: %zu sectors are more than a CD holds (at most %d, 100 minutes)", k + 1,
                     n, cd_max_sectors);
            return false;
        }
        disc_sectors += n;
    }
    if (disc_sectors > (size_t)cd_max_sectors) {
        snprintf(err, err_size, "the tracks hold %zu sectors, more than a CD holds (at most %d, 100 minutes)",
                 disc_sectors, cd_max_sectors);
        return false;
    }
    // Gaps no frame holds are silence the reader lays out all the same: the disc they
    // make must fit a CD too.
    uint64_t laid_out = disc_sectors;
    for (size_t k = 0; k < tracks.size(); k++) {
        const chd_cd_track& t = tracks[k];
        // A pregap inside the data is already part of the track's sectors, and that of the first
        // track is left out of the sum. Negative gaps are skipped here and refused in the loop
        // below.
        if (t.pregap > 0 && !t.pregap_in_data && k > 0) laid_out += (uint64_t)t.pregap;
        if (t.postgap > 0) laid_out += (uint64_t)t.postgap;
    }
    if (laid_out > (uint64_t)cd_max_sectors) {
        snprintf(err, err_size, "the tracks and their gaps last %llu sectors, more than a CD holds (at most %d, 100 minutes)",
                 (unsigned long long)laid_out, cd_max_sectors);
        return false;
    }
    std::vector<uint8_t> frames;
    std::vector<chd_meta_item> meta;
    for (size_t k = 0; k < tracks.size(); k++) {
        const chd_cd_track& t = tracks[k];
        const track_kind& kind = kind_of(t.type);
        int number = (int)k + 1;
        size_t n = t.sectors.size() / kind.sector_bytes;
        // A pregap inside the data can't be longer than the track's own sectors.
        if (t.pregap < 0 || t.postgap < 0 || (t.pregap_in_data && (size_t)t.pregap > n)) {
            snprintf(err, err_size, "track %d: gaps of %d and %d sectors do not fit it", number, t.pregap, t.postgap);
            return false;
        }
        if (older_track_tag && (t.pregap != 0 || t.postgap != 0)) {
            snprintf(err, err_size, "track %d has a gap, which the older track tag can't describe", number);
            return false;
        }
        // Tracks take whole groups of four frames; no subchannel data.
        size_t base = frames.size();
        // Rounds up to a multiple of four: 5 sectors take 8 frames, and 8 stay 8. Filling with
        // zeros covers the padding frames and the bytes of each frame behind its sector, so the
        // loop below copies sector data only.
        frames.resize(base + ((n + 3) & ~(size_t)3) * chd_cd_frame_bytes, 0);
        for (size_t s = 0; s < n; s++) {
            uint8_t* frame = &frames[base + s * chd_cd_frame_bytes];
            memcpy(frame, &t.sectors[s * kind.sector_bytes], kind.sector_bytes);
            if (t.type != chd_track_audio) continue;
            // A BIN file holds samples least significant byte first, so the bytes 34 12 are stored
            // as 12 34. Data sectors have skipped this step and keep their order.
            for (uint32_t i = 0; i < 2352; i += 2) std::swap(frame[i], frame[i + 1]);  // samples stored MSB first
        }
        char item[256];
        if (older_track_tag) {
            snprintf(item, sizeof item, "TRACK:%d TYPE:%s SUBTYPE:NONE FRAMES:%zu", number, kind.chd_word, n);
        } else {
            // FRAMES gives the length before padding. The V in front of PGTYPE marks a pregap
            // whose sectors are in the file: VAUDIO against AUDIO for one that is only silence.
            snprintf(item, sizeof item, "TRACK:%d TYPE:%s SUBTYPE:NONE FRAMES:%zu PREGAP:%d PGTYPE:%s%s PGSUB:NONE POSTGAP:%d",
                     number, kind.chd_word, n, t.pregap, t.pregap_in_data ? "V" : "", kind.chd_word, t.postgap);
        }
        meta.push_back({older_track_tag ? CDROM_TRACK_METADATA_TAG : CDROM_TRACK_METADATA2_TAG, item});
    }
    return chd_write(path, w, frames, meta, err, err_size);
}

// The second step runs only if the sheet was read, so a bad sheet leaves path untouched and its
// message in err.
bool chd_write_cd_cue(const char* cue_path, const char* path, const chd_write_options& o, bool older_track_tag,
                      char* err, size_t err_size)
{
    std::vector<chd_cd_track> tracks;
    return chd_read_cue(cue_path, tracks, err, err_size) && chd_write_cd(path, tracks, o, older_track_tag, err, err_size);
}
