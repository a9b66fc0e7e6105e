// disc/disc.h — the disc image layer: one open image, read by LBA.
// Any image form (cue sheet, CloneCD, CHD, single ISO/BIN/IMG) becomes a file
// table, a span table mapping LBA ranges onto those files, and a TOC.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "disc/cd_bounds.h"
#include "disc/path_utf8.h"

constexpr int disc_max_files = 100;
constexpr int disc_max_spans = 256;
constexpr int disc_max_tracks = 100;
constexpr int disc_frames_per_sector = 588;

enum disc_file_kind : int32_t {
    disc_kind_raw = 0, disc_kind_silence = 1, disc_kind_wav = 2,
    disc_kind_flac = 3, disc_kind_mp3 = 4, disc_kind_vorbis = 5, disc_kind_chd = 6,
};

// The sample forms a WAV track may have; each is played as signed 16-bit.
enum wav_sample_form : int32_t {
    wav_s16 = 0, wav_u8 = 1, wav_s24 = 2, wav_s32 = 3, wav_f32 = 4, wav_f64 = 5, wav_alaw = 6, wav_mulaw = 7,
};

struct flac_track;
struct mp3_track;
struct ogg_track;
struct cd_rate_track;

struct disc_file {
    int32_t kind;
    FILE* fp;             // raw, WAV, FLAC: owned
    int64_t data_offset;  // WAV: first sample byte
    int64_t length;       // raw: bytes; audio: PCM frames at 44,100 Hz
    int64_t decoder_pos;  // FLAC, MP3, Ogg: frame the decoder stands at
    flac_track* flac;
    mp3_track* mp3;
    ogg_track* vorbis;
    int32_t channels;     // 0 means 2
    int32_t wav_sample;   // WAV: how one sample is stored (wav_sample_form)
    int32_t frame_bytes;  // WAV: bytes from one frame to the next
    int32_t rate;         // audio: the file's own sample rate in Hz
    cd_rate_track* resampled;  // audio not at 44,100 Hz: its frames converted to the CD's rate; owned
};

struct track_span {
    int32_t start_lba;
    int32_t sector_count;
    int32_t file;
    int64_t offset;       // raw: byte; audio: PCM frame; CHD: frame index
    uint16_t sector_size; // 2048, 2336 or 2352
    uint8_t mode;         // 0 audio, 1 mode 1, 2 mode 2
};

struct disc_toc_track { int32_t mode; int32_t lba; };
struct disc_toc {
    int32_t track_count;
    disc_toc_track tracks[disc_max_tracks];
    int32_t lead_out;
};

struct chd_file;
struct chd_reader {
    chd_file* chd;
    FILE* fp;
    uint8_t* hunk_buffer;
    uint32_t frames_per_hunk;
    int64_t cached_hunk;
    int64_t reported_hunk;  // the unreadable hunk last named on stderr, -1 none
};

struct disc_image {
    disc_file files[disc_max_files];
    int32_t file_count;
    track_span spans[disc_max_spans];
    int32_t span_count;
    disc_toc toc;
    int32_t silence_file;
    chd_reader chd;
};
extern disc_image disc;  // the one open image

// The file of the image the last failed disc_open could not use (a track file
// a sheet names that is missing, unreadable or refused by its decoder) and why
// ("missing", "not a readable Ogg Vorbis file"), so that a page can name the
// track at fault. Both empty when the open failed elsewhere.
struct disc_open_fault {
    char path[1024];
    char why[256];
};
extern disc_open_fault disc_fault;

// Public calls.
bool disc_open(const char* path, char* err, size_t err_size);  // false + text; leaves the layer closed
void disc_close();                                             // releases files, decoders, the CHD
bool disc_read_data(int32_t lba, uint8_t* out2048);            // user data; false + zeros where none or unreadable
// Why a data read gave zeros: the image has no data there (a gap, an audio
// track, past the end), or it has but the sector could not be read (a damaged
// CHD hunk, an I/O error): a drive reports the second kind as a bad sector.
enum disc_read_status : int32_t { disc_read_ok = 0, disc_read_no_data, disc_read_failed };
disc_read_status disc_read_data_status(int32_t lba, uint8_t* out2048);
bool disc_read_audio(int32_t lba, uint8_t* out2352);           // 588 LE stereo frames; false + zeros where none
const disc_toc& disc_get_toc();                                // TOC of the open image
int disc_list_files(const char* path, char (*names)[1024], int max_count);  // files a copy must hold
// The sheet disc_open reads in place of a .bin or .img given alone: its
// disc_sheet_for. False for other kinds (an ISO is always read alone).
bool disc_sheet_beside(const char* path, char* out, size_t out_size);
// Every file disc_open reads for path: the path itself, then, when a sheet
// beside it is read in its place, that sheet and each file it names.
int disc_list_open_files(const char* path, char (*names)[1024], int max_count);
// The sheet beside a track file that makes it part of a disc, looked for beside
// the file its links lead to: a cue sheet in that folder whose FILE lines name
// it (the one of its own name first, else the first by name), or the .ccd whose
// image or subchannel file it is. False for a sheet or CHD, and for a file no
// sheet claims.
bool disc_sheet_for(const char* path, char* out, size_t out_size);

// For the format readers.
void disc_add_span(int32_t start_lba, int32_t sector_count, int32_t file, int64_t offset,
                   uint16_t sector_size, uint8_t mode);        // ignores empty spans and a full table
int silence_file_index();                                      // the one silence file, made on first use; -1 when full
int disc_open_file(const char* path, char* err, size_t err_size);  // new file index or -1 (disc_audio_file.cpp)
bool span_read(const track_span& span, int32_t lba, uint8_t* out, uint32_t byte_offset, uint32_t count);  // the one sector read all reads use
const track_span* disc_find_span(int32_t lba);                 // first span holding the LBA, or null
bool disc_read_decoded_sector(disc_file& f, int64_t frame, uint8_t* out2352);  // audio kinds 2-5
void disc_toc_add(int32_t mode, int32_t lba);                  // appends a TOC track while room is left

bool disc_open_cue(const char* path, char* err, size_t err_size);
// A FILE line's resolved name; an empty one when it does not fit out (never a cut name).
bool cue_file_line(const char* line, const char* sheet_path, char* out, size_t out_size);
bool cue_file_name(const char* line, const char** name, size_t* length, const char** rest);  // a FILE line's name as written, and what follows it
bool disc_open_ccd(const char* path, char* err, size_t err_size);
// A CloneCD sheet's image or subchannel file (ext ".img" or ".sub"): the file of the
// sheet's stem with that extension, or in capitals when only that one is there, as
// rips made on other systems name them. False when the name does not fit out.
bool disc_ccd_companion(const char* sheet, const char* ext, char* out, size_t out_size);
bool disc_open_chd(const char* path, char* err, size_t err_size);

// The kinds of image disc_open takes by extension, named once for every text
// that lists them (its error, the file chooser's filter, the picker's pages).
extern const char* const disc_image_kinds[];   // "cue", "chd", ... then null
// The kinds as one text: each after prefix, separated by sep, the last by last_sep
// ("." ", " " or " gives ".cue, .chd, ... or .img").
void disc_image_kinds_text(char* out, size_t out_size, const char* prefix, const char* sep, const char* last_sep);

// Shared text helpers of the readers.
void disc_error(char* err, size_t err_size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
const char* disc_extension(const char* path);                  // text after the last '.', "" when none
bool disc_ext_is(const char* path, const char* ext);           // extension equals ext ignoring case
int disc_folder_length(const char* path);                      // length up to and including the last '/' or '\'
// "can't open PATH" for a missing file, "can't open PATH: why" for one refused or unreadable.
void disc_open_failed(char* err, size_t err_size, const char* path, input_status status, const char* why);

// Sheets are read in pieces of at most a buffer's length that know whether
// they begin a line; only a line's first piece is parsed, so text deep inside
// an over-long line (a TRACK in a long comment) never becomes a command.
struct sheet_reader {
    FILE* fp;
    bool in_line;   // the last piece did not end its line
};
// Sheets and scripts are read to their end, so one far longer than any real one is
// refused unread: its size is looked at when it opens. A 99-track cue sheet takes a
// few kilobytes.
constexpr uint64_t sheet_max_bytes = 1u << 20;
// fopen_input_utf8, and a file of more than max_bytes refused with input_too_large
// and why "larger than any WHAT (over N MiB)".
FILE* sheet_open(const char* path, uint64_t max_bytes, const char* what, char* why, size_t why_size,
                 input_status* status = nullptr);
size_t sheet_next(sheet_reader& r, char* buf, size_t size, bool* line_start);  // bytes stored, 0 at the end
bool sheet_next_line(sheet_reader& r, char* buf, size_t size);                 // the next line's first piece
