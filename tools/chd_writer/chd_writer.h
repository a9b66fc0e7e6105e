// tools/chd_writer/chd_writer.h — writes compressed hunks of data files, version 5,
// in the form disc/chd*.cpp reads: CD images from a cue sheet or a list of tracks,
// and plain (non-CD) images, for the tests, their fixtures and the benchmarks.
//
// Every hunk is packed with each codec of the list and the smallest result is kept;
// a hunk no codec shrinks is stored as it is, and a hunk equal to an earlier one is
// written as a repeat of it. The same input always gives the same bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct chd_write_options {
    uint32_t codecs[4];   // CHD_CODEC_* tags (disc/chd.h) in slot order, 0 for an empty slot; all 0: uncompressed
    uint32_t hunk_bytes;  // CDs: 0 for eight frames
    uint32_t unit_bytes;  // CDs: 0 for one frame
};

struct chd_meta_item {
    uint32_t tag;         // chd_tag('C', 'H', 'T', '2') and the like
    std::string text;     // stored with a closing zero
};

// A codec list by name into slots: "cdlz,cdzl,cdfl"; "none" an uncompressed file;
// "" the CD default (cdlz, cdzl, cdfl). Names: none zlib lzma zstd huff flac cdzl cdlz cdzs cdfl.
bool chd_codec_list(const char* names, uint32_t codecs[4], char* err, size_t err_size);

// A file of data's bytes (zeros pad the last hunk) and the metadata items in their order.
bool chd_write(const char* path, const chd_write_options& o, const std::vector<uint8_t>& data,
               const std::vector<chd_meta_item>& meta, char* err, size_t err_size);

enum chd_track_type : uint8_t { chd_track_audio, chd_track_mode1, chd_track_mode1_raw };

struct chd_cd_track {
    chd_track_type type;
    std::vector<uint8_t> sectors;  // as a BIN file holds them: 2048 bytes a sector for mode1, else 2352 (audio LE)
    int32_t pregap;                // sectors before the track's first: silence, or...
    bool pregap_in_data;           // ...the first sectors of `sectors` (an INDEX 00 in a sheet)
    int32_t postgap;               // sectors of silence after it
};

// The tracks of a cue sheet whose files are BINARY: AUDIO, MODE1/2048 and MODE1/2352
// tracks, INDEX 00 and 01, PREGAP and POSTGAP.
bool chd_read_cue(const char* cue_path, std::vector<chd_cd_track>& tracks, char* err, size_t err_size);
// A CD: one 2448-byte frame a sector (audio stored most significant byte first, no
// subchannel data), each track padded to four frames, an item a track under "CHT2", or
// under the older "CHTR" (which has no room for gaps).
bool chd_write_cd(const char* path, const std::vector<chd_cd_track>& tracks, const chd_write_options& o,
                  bool older_track_tag, char* err, size_t err_size);
bool chd_write_cd_cue(const char* cue_path, const char* path, const chd_write_options& o, bool older_track_tag,
                      char* err, size_t err_size);   // the two above in one
