// The disc image layer: the process-wide tables, opening by extension, the span
// lookup and the sector reads every client goes through.
#include "disc/disc.h"

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "disc/audio_tracks.h"
#include "disc/chd.h"
#include "disc/path_utf8.h"

// Maps the sectors of one open disc image, held in the process-wide disc, onto its files.
// disc_open closes the old image, lets a parser chosen by extension fill the file, span and track
// tables, then shifts them so that the first track starts at sector 0. A read finds the span of
// its sector and goes through span_read, except for audio files that need decoding. Nothing here
// takes a lock, so opening, closing and reading must not overlap.
disc_image disc = {{}, 0, {}, 0, {}, -1, {nullptr, nullptr, nullptr, 0, -1, -1}};
disc_open_fault disc_fault;

const char* const disc_image_kinds[] = {"cue", "chd", "iso", "ccd", "bin", "img", nullptr};

// Joins the names until the null entry or a full buffer; the separators disc_open passes give
// "cue, chd, iso, ccd, bin or img".
void disc_image_kinds_text(char* out, size_t out_size, const char* prefix, const char* sep, const char* last_sep)
{
    if (!out || out_size == 0) return;
    out[0] = 0;
    size_t used = 0;
    for (int i = 0; disc_image_kinds[i] && used < out_size; i++) {
        const char* between = i == 0 ? "" : disc_image_kinds[i + 1] ? sep : last_sep;
        int n = snprintf(out + used, out_size - used, "%s%s%s", between, prefix, disc_image_kinds[i]);
        if (n < 0) break;
        // snprintf returns the length it wanted, so used can pass out_size on a cut; the loop test
        // then stops before out_size - used could wrap.
        used += size_t(n);
    }
}

void disc_error(char* err, size_t err_size, const char* fmt, ...)
{
    if (!err || err_size == 0) return;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(err, err_size, fmt, ap);
    va_end(ap);
}

const char* disc_extension(const char* path)
{
    const char* dot = strrchr(path, '.');
    return dot ? dot + 1 : path + strlen(path);
}

bool disc_ext_is(const char* path, const char* ext)
{
    return strcasecmp(disc_extension(path), ext) == 0;
}

int disc_folder_length(const char* path)
{
    const char* a = strrchr(path, '/');
    const char* b = strrchr(path, '\\');
    const char* last = a > b ? a : b;
    return last ? (int)(last - path) + 1 : 0;
}

// A span that is empty, has no file or finds the table full is dropped silently, so the -1 of
// silence_file_index may be passed straight in.
void disc_add_span(int32_t start_lba, int32_t sector_count, int32_t file, int64_t offset,
                   uint16_t sector_size, uint8_t mode)
{
    if (sector_count == 0 || file < 0 || disc.span_count >= disc_max_spans) return;
    disc.spans[disc.span_count++] = {start_lba, sector_count, file, offset, sector_size, mode};
}

void disc_toc_add(int32_t mode, int32_t lba)
{
    if (disc.toc.track_count >= disc_max_tracks) return;
    disc.toc.tracks[disc.toc.track_count++] = {mode, lba};
}

// All silence shares one file entry, made on first use. Its handles stay null, so disc_close has
// nothing to release for it; -1 means the file table is full.
int silence_file_index()
{
    if (disc.silence_file >= 0) return disc.silence_file;
    if (disc.file_count >= disc_max_files) return -1;
    disc_file& f = disc.files[disc.file_count];
    memset(&f, 0, sizeof f);
    f.kind = disc_kind_silence;
    disc.silence_file = disc.file_count++;
    return disc.silence_file;
}

// Runs before each opening and after a failed one, so it must cope with half-filled tables:
// handles are tested for null, then cleared so that a second call finds nothing to release.
void disc_close()
{
    for (int i = 0; i < disc.file_count; i++) {
        disc_file& f = disc.files[i];
        if (f.fp) fclose(f.fp);
        if (f.resampled) cd_rate_close(f.resampled);
        if (f.flac) flac_track_close(f.flac);
        if (f.mp3) mp3_track_close(f.mp3);
        if (f.vorbis) ogg_track_close(f.vorbis);
    }
    memset(disc.files, 0, sizeof disc.files);
    memset(disc.spans, 0, sizeof disc.spans);
    memset(&disc.toc, 0, sizeof disc.toc);
    disc.file_count = 0;
    disc.span_count = 0;
    disc.silence_file = -1;
    if (disc.chd.chd) chd_close(disc.chd.chd);
    if (disc.chd.fp) fclose(disc.chd.fp);
    free(disc.chd.hunk_buffer);
    disc.chd = {nullptr, nullptr, nullptr, 0, -1, -1};
}

static bool open_single_file(const char* path, char* err, size_t err_size)
{
    int index = disc_open_file(path, err, err_size);
    if (index < 0) return false;
    disc_file& f = disc.files[index];
    if (f.kind != disc_kind_raw) {
        // A WAV named .bin or .iso has no data sectors to offer.
        disc_error(err, err_size, "%s is an audio file, not a data track image", path);
        return false;
    }
    static const uint8_t sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    uint8_t head[12];
    uint16_t sector_size = 2048;
    // Raw sectors open with this 12-byte sync pattern; a file without it, or too short to hold it,
    // is taken as bare 2048-byte sectors.
    if (fseek(f.fp, 0, SEEK_SET) == 0 && fread(head, 1, 12, f.fp) == 12 && memcmp(head, sync, 12) == 0)
        sector_size = 2352;
    // A partial last sector is dropped: 5000 bytes make 2 sectors of 2048. The limit is checked
    // before the count is narrowed to 32 bits.
    int64_t sectors = f.length / sector_size;
    if (sectors > cd_max_sectors) {
        disc_error(err, err_size, "%s holds %lld sectors of %u bytes, more than a CD holds (at most %d, %d minutes)", path,
                   (long long)sectors, (unsigned)sector_size, cd_max_sectors, cd_max_minutes);
        return false;
    }
    disc_add_span(0, (int32_t)sectors, index, 0, sector_size, 1);
    disc_toc_add(1, 0);
    disc.toc.lead_out = (int32_t)sectors;
    return true;
}

bool disc_open(const char* path, char* err, size_t err_size)
{
    disc_close();
    disc_fault.path[0] = 0;
    disc_fault.why[0] = 0;
    if (!path) path = "";
    // No file of such a name can be opened here: said with the name readable.
    if (!utf8_path_valid(path, INT_MAX)) {
        char shown[1024];
        utf8_shown(path, shown, sizeof shown);
        disc_error(err, err_size, "can't open %s: its file name is not UTF-8 text", shown);
        return false;
    }
    bool ok;
    if (disc_ext_is(path, "cue")) {
        ok = disc_open_cue(path, err, err_size);
    } else if (disc_ext_is(path, "ccd")) {
        ok = disc_open_ccd(path, err, err_size);
    } else if (disc_ext_is(path, "chd")) {
        ok = disc_open_chd(path, err, err_size);
    } else if (disc_ext_is(path, "iso") || disc_ext_is(path, "bin") || disc_ext_is(path, "img")) {
        // A sheet beside the image is opened in its place; only without one is the file read as a
        // single track.
        char sheet[1200];
        if (!disc_sheet_beside(path, sheet, sizeof sheet)) ok = open_single_file(path, err, err_size);
        else if (disc_ext_is(sheet, "ccd")) ok = disc_open_ccd(sheet, err, err_size);
        else ok = disc_open_cue(sheet, err, err_size);
    } else {
        char kinds[96];
        disc_image_kinds_text(kinds, sizeof kinds, "", ", ", " or ");
        disc_error(err, err_size, "unsupported disc image type .%s (use %s)", disc_extension(path), kinds);
        ok = false;
    }
    if (!ok) {
        disc_close();
        return false;
    }
    disc_toc& toc = disc.toc;
    // Spans, tracks and lead-out must move together or lookups miss. With a first track at 150, a
    // lead-out of 1000 becomes 850; the spans' offsets into their files stay as they are.
    if (toc.track_count > 0 && toc.tracks[0].lba != 0) {
        int32_t shift = toc.tracks[0].lba;
        for (int i = 0; i < disc.span_count; i++) disc.spans[i].start_lba -= shift;
        for (int i = 0; i < toc.track_count; i++) toc.tracks[i].lba -= shift;
        toc.lead_out -= shift;
    }
    if (toc.track_count == 0 || toc.tracks[0].mode == 0) {
        disc_error(err, err_size, "the first track is not a data track");
        disc_close();
        return false;
    }
    return true;
}

const disc_toc& disc_get_toc() { return disc.toc; }

// Spans are searched in the order they were added, so the first match wins. The pointer aims into
// disc.spans and holds only until the image is closed.
const track_span* disc_find_span(int32_t lba)
{
    for (int i = 0; i < disc.span_count; i++) {
        const track_span& s = disc.spans[i];
        // As unsigned, a sector before the span becomes huge, so one comparison checks both ends:
        // for start 100 and count 50, sector 149 gives 49 and passes, 99 gives 4294967295 and
        // fails.
        if ((uint32_t)(lba - s.start_lba) < (uint32_t)s.sector_count) return &s;
    }
    return nullptr;
}

// lba must lie inside span, as disc_find_span ensures. All count bytes of out are written in each
// case, as zeros when the result is false.
bool span_read(const track_span& span, int32_t lba, uint8_t* out, uint32_t byte_offset, uint32_t count)
{
    const disc_file& f = disc.files[span.file];
    if (f.kind == disc_kind_silence) {
        memset(out, 0, count);
        return true;
    }
    if (f.kind == disc_kind_chd) {
        chd_reader& r = disc.chd;
        // For a CHD, span.offset counts frames, not bytes. With 8 frames to a hunk, frame 21 is
        // slot 5 of hunk 2, so its copy starts from 5 * 2448 bytes into the buffer.
        uint32_t frame = (uint32_t)(lba - span.start_lba) + (uint32_t)span.offset;
        int64_t hunk = frame / r.frames_per_hunk;
        // Keeping the last hunk spares a new decompression for each further sector in it.
        if (hunk != r.cached_hunk) {
            if (!chd_read(r.chd, (uint32_t)hunk, r.hunk_buffer)) {
                // The failed read may have left part of this hunk in the buffer.
                r.cached_hunk = -1;
                if (hunk != r.reported_hunk) {
                    fprintf(stderr, "disc image: sector %d is in CHD hunk %lld, which can't be read (%s)\n", lba,
                            (long long)hunk, chd_error_string(chd_last_error(r.chd)));
                    r.reported_hunk = hunk;
                }
                memset(out, 0, count);
                return false;
            }
            r.cached_hunk = hunk;
        }
        memcpy(out, r.hunk_buffer + (frame % r.frames_per_hunk) * 2448 + byte_offset, count);
        return true;
    }
    // Here span.offset is in bytes. Ten sectors into a span of 2352-byte sectors, byte 16 lies
    // 23520 + 16 = 23536 bytes past that offset.
    uint64_t pos = (uint64_t)(uint32_t)(lba - span.start_lba) * span.sector_size + byte_offset + (uint64_t)span.offset;
    size_t got = 0;
    if (f.fp && pos <= (uint64_t)INT64_MAX && fseeko(f.fp, (off_t)pos, SEEK_SET) == 0)
        got = fread(out, 1, count, f.fp);
    if (got < count) memset(out + got, 0, count - got);
    // A file shorter than its span reads as zeros; a read that failed is no sector at all.
    if (f.fp && ferror(f.fp)) {
        // The error flag sticks to the stream; left set, it would fail later good reads of this
        // file too.
        clearerr(f.fp);
        memset(out, 0, count);
        return false;
    }
    return true;
}

// Fills out with 2048 bytes whatever the result, and tells a sector outside the data tracks from
// one that could not be read.
disc_read_status disc_read_data_status(int32_t lba, uint8_t* out)
{
    const track_span* s = disc_find_span(lba);
    if (!s || s->mode == 0) {
        memset(out, 0, 2048);
        return disc_read_no_data;
    }
    // Skips what precedes the user data: nothing in 2048-byte sectors, 12 sync and 4 header bytes
    // in raw mode 1, an 8-byte subheader in 2336-byte sectors, and all 24 in the other raw ones.
    uint32_t offset = s->sector_size == 2048 ? 0 : s->mode == 1 ? 16 : s->sector_size == 2336 ? 8 : 24;
    return span_read(*s, lba, out, offset, 2048) ? disc_read_ok : disc_read_failed;
}

bool disc_read_data(int32_t lba, uint8_t* out)
{
    return disc_read_data_status(lba, out) == disc_read_ok;
}

bool disc_read_audio(int32_t lba, uint8_t* out)
{
    const track_span* s = disc_find_span(lba);
    if (!s) {
        memset(out, 0, 2352);
        return false;
    }
    disc_file& f = disc.files[s->file];
    switch (f.kind) {
    case disc_kind_silence:
        memset(out, 0, 2352);
        return true;
    case disc_kind_raw:
        return span_read(*s, lba, out, 0, 2352);
    case disc_kind_chd: {
        if (!span_read(*s, lba, out, 0, 2352)) return false;
        // CHD keeps audio samples high byte first; each pair is swapped to match the byte order of
        // raw image files.
        for (int i = 0; i < 2352; i += 2) {
            uint8_t t = out[i];
            out[i] = out[i + 1];
            out[i + 1] = t;
        }
        return true;
    }
    default:
        // For decoded files span.offset counts sample frames, so the distance in sectors is
        // converted to them first.
        return disc_read_decoded_sector(f, (int64_t)(lba - s->start_lba) * disc_frames_per_sector + s->offset, out);
    }
}

// Lists path, then the sheet beside it and that sheet's files, so path appears twice when the
// sheet names it.
int disc_list_open_files(const char* path, char (*names)[1024], int max_count)
{
    char sheet[1200];   // as disc_open's
    if (max_count <= 0 || !disc_sheet_beside(path, sheet, sizeof sheet)) return disc_list_files(path, names, max_count);
    snprintf(names[0], 1024, "%s", path);
    return 1 + disc_list_files(sheet, names + 1, max_count - 1);
}

// path comes first even if it can't be opened; a cue sheet that won't open leaves it as the only
// name.
int disc_list_files(const char* path, char (*names)[1024], int max_count)
{
    int count = 0;
    if (count >= max_count) return count;
    snprintf(names[count++], 1024, "%s", path);
    if (disc_ext_is(path, "cue")) {
        FILE* fp = sheet_open(path, sheet_max_bytes, "cue sheet", nullptr, 0);
        if (!fp) return count;
        char line[1200];
        char name[1024];
        sheet_reader sheet = {fp, false};
        while (count < max_count && sheet_next_line(sheet, line, sizeof line)) {
            if (cue_file_line(line, path, name, sizeof name)) snprintf(names[count++], 1024, "%s", name);
        }
        fclose(fp);
    } else if (disc_ext_is(path, "ccd")) {
        static const char* const companions[] = {".img", ".sub"};
        for (const char* ext : companions) {
            char other[1024];
            if (count >= max_count || !disc_ccd_companion(path, ext, other, sizeof other)) break;
            int fd = open_input_utf8(other, nullptr, 0);
            if (fd < 0) continue;
            close(fd);
            snprintf(names[count++], 1024, "%s", other);
        }
    }
    return count;
}
