// The test disc: one small ISO 9660 volume and two tone tracks, written out in every
// image form the disc layer reads.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct fixture_file {
    std::string name;          // as stored in the directory, without ";1"
    std::vector<uint8_t> data;
};

// Builds an ISO 9660 volume of at least min_sectors sectors holding the files in its root.
std::vector<uint8_t> build_iso_volume(const std::vector<fixture_file>& files, uint32_t min_sectors);
void build_mode1_sectors(const std::vector<uint8_t>& volume, std::vector<uint8_t>& out);  // 2352-byte raw sectors

struct disc_fixture {
    std::string dir;
    std::vector<fixture_file> files;
    std::vector<uint8_t> volume;      // 2048-byte sectors
    int32_t data_sectors;             // 300
    std::vector<int16_t> audio;       // stereo frames of every sector from data_sectors to the lead-out
    int32_t track2_index0, track2_index1, track3_index1, lead_out;
    int64_t track2_tone_frames, track3_tone_frames;
};

// Writes every form into dir (ISO, cue+BIN, cue with WAV/FLAC/MP3/Ogg tracks, CloneCD,
// CHD in each CD codec), and short.wav/flac/mp3/ogg: 2205 frames of tone, the Ogg with
// one comment (also as short22k.wav at 22,050 Hz and short24x6.wav, six channels of
// 24-bit samples at 48 kHz). Aborts the program with a message when a tool is missing.
const disc_fixture& disc_fixture_get();
void disc_fixture_write(disc_fixture& f, const std::string& dir, bool files_too);  // files_too false: only the expected data
void write_bytes(const std::string& path, const std::vector<uint8_t>& data);
std::vector<uint8_t> read_bytes(const std::string& path);
void write_wav(const std::string& path, const int16_t* samples, int64_t frames, int channels, uint32_t rate = 44100);
// A WAV of another sample form: the format tag (1 PCM, 3 floating point), the bits of a
// sample, the extensible form's header (with that tag in its sub-format GUID), and a
// block align other than the frame's bytes where asked.
struct wav_layout {
    uint16_t tag;
    uint16_t bits;
    bool extensible;
    uint16_t block_align;  // 0: channels × the sample's bytes
};
// samples on the 16-bit scale (±32768), stored in the layout's form rounded to nearest.
void write_wav_as(const std::string& path, const std::vector<double>& samples, int channels, uint32_t rate,
                  const wav_layout& layout);
void run_tool(const std::string& command);       // fails the program loudly when the tool fails
std::string make_temp_dir(const char* tag);

// A CD CHD of the cue sheet's tracks (tools/chd_writer): codecs a list such as
// "cdlz,cdzl", "none" or "" for the default; hunk_bytes 0 for eight frames; the
// older CHTR track items instead of CHT2 where asked. Fails the program loudly.
void make_chd(const std::string& cue_path, const std::string& chd_path, const char* codecs, uint32_t hunk_bytes = 0,
              bool older_track_tag = false);
// A CHD of plain bytes, without metadata. Fails the program loudly.
void make_raw_chd(const std::vector<uint8_t>& data, const std::string& chd_path, const char* codecs, uint32_t hunk_bytes,
                  uint32_t unit_bytes);

struct chd_form { const char* label; const char* option; };
extern const chd_form chd_codec_forms[];         // image_<label>.chd made with the codec list <option>; null-ended

// A temp folder removed with everything in it when the test ends.
struct scratch_dir {
    std::string path;
    scratch_dir();
    ~scratch_dir();
    std::string file(const std::string& name) const { return path + "/" + name; }
    void text(const std::string& name, const std::string& content) const;
};
std::string file_prefix(const std::string& path, size_t bytes);  // first bytes of a file, for truncation cases
std::string read_bytes_text(const std::string& path);            // a whole file as a string
