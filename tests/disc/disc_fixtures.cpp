/*
 * Builds a small mixed-mode CD for the disc tests, one data track and two audio tracks, and writes
 * it out in many image and audio formats. disc_fixture_get builds it once per process:
 * disc_fixture_write makes the volume and audio in memory, derives every track position from their
 * sizes, then optionally writes the files. Later files are made from earlier ones, so the order of
 * the writes matters. A stamp written last marks a folder as complete and reusable. Any failure to
 * write a file or run a tool aborts the process, so tests never see a half-made fixture.
 */
#include "disc_fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "disc/cd_sector.h"
#include "tools/chd_writer/chd_writer.h"

// Every CD codec of the writer, alone and mixed (its default), the generic Huffman and
// FLAC codecs on CD audio (FLAC stores the random data hunks as they are), and no compression.
const chd_form chd_codec_forms[] = {
    {"cdzl", "cdzl"}, {"cdlz", "cdlz"}, {"cdfl", "cdfl"}, {"mixed", "cdlz,cdzl,cdfl"}, {"huff", "huff"},
    {"flac", "flac"}, {"none", "none"}, {nullptr, nullptr},
};

// ISO 9660 stores many numbers twice, little-endian and then big-endian. 2048 (0x0800) becomes 00
// 08 08 00.
static void both16(uint8_t* p, uint16_t v) { p[0] = (uint8_t)v; p[1] = (uint8_t)(v >> 8); p[2] = (uint8_t)(v >> 8); p[3] = (uint8_t)v; }
// The 32-bit form fills eight bytes from both ends inward: 20 becomes 14 00 00 00 00 00 00 14.
static void both32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; i++) {
        p[i] = (uint8_t)(v >> (8 * i));
        p[7 - i] = (uint8_t)(v >> (8 * i));
    }
}

// A directory record is 33 fixed bytes plus the name, rounded up to an even length: a 1-byte name
// gives 34, a 12-byte name 46.
static size_t record_length(size_t name_len) { return (33 + name_len + 1) & ~size_t(1); }

// The length is kept in a single byte, so a name may have at most 221 bytes, any ";1" included.
// The caller must have record_length(name.size()) bytes free at p.
static void put_record(uint8_t* p, const std::string& name, uint32_t lba, uint32_t size, bool dir)
{
    size_t len = record_length(name.size());
    memset(p, 0, len);
    p[0] = (uint8_t)len;
    both32(p + 2, lba);
    both32(p + 10, size);
    p[18] = 126; p[19] = 12; p[20] = 16; // 2026-12-16
    // Flag 2 marks a directory, 0 a plain file.
    p[25] = dir ? 2 : 0;
    both16(p + 28, 1);
    p[32] = (uint8_t)name.size();
    memcpy(p + 33, name.data(), name.size());
}

std::vector<uint8_t> build_iso_volume(const std::vector<fixture_file>& files, uint32_t min_sectors)
{
    // Lay the root out first: records never cross a sector boundary.
    std::vector<std::pair<uint32_t, uint32_t>> place;  // sector within the root, byte
    uint32_t sector = 0, pos = 2 * 34;                   // "." and ".." come first
    for (const auto& f : files) {
        // The 2 extra bytes are the ";1" added to each name when the records are written below;
        // the two places must agree.
        size_t len = record_length(f.name.size() + 2);
        // A record that ends exactly at 2048 still fits. Otherwise it starts the next sector and
        // the rest of the old one stays zero, which a reader sees as a record length of 0.
        if (pos + len > 2048) { sector++; pos = 0; }
        place.push_back({sector, pos});
        pos += (uint32_t)len;
    }
    uint32_t root_sectors = sector + 1;
    const uint32_t root_lba = 20;
    // File contents follow the root directory directly, in list order.
    uint32_t next = root_lba + root_sectors;
    std::vector<uint32_t> file_lba;
    for (const auto& f : files) {
        file_lba.push_back(next);
        // Rounds up to whole sectors: 5000 bytes take 3. An empty file takes none, so the next
        // file gets the same start sector.
        next += (uint32_t)((f.data.size() + 2047) / 2048);
    }
    // min_sectors is a lower limit only; a larger set of files makes a larger volume.
    uint32_t total = next > min_sectors ? next : min_sectors;
    std::vector<uint8_t> v((size_t)total * 2048, 0);
    // The i * 7 part repeats every 256 bytes, so adding the sector number is what makes the 16
    // sectors differ: sector 0 starts with 0, sector 1 with 1.
    for (uint32_t i = 0; i < 16 * 2048; i++) v[i] = (uint8_t)(i * 7 + (i >> 11));  // system area, recognisable

    // ISO 9660 volume descriptors start at sector 16: type 1 is the primary one, and type 255 in
    // the next sector ends the list.
    uint8_t* pvd = &v[16 * 2048];
    pvd[0] = 1;
    memcpy(pvd + 1, "CD001", 5);
    pvd[6] = 1;
    memset(pvd + 8, ' ', 64);
    memcpy(pvd + 40, "CK_TEST_DISC", 12);
    both32(pvd + 80, total);
    both16(pvd + 120, 1);
    both16(pvd + 124, 1);
    both16(pvd + 128, 2048);
    // Path table size in bytes: the root is its only entry, with 8 fixed bytes, a 1-byte name and
    // 1 byte of padding.
    both32(pvd + 132, 10);
    pvd[140] = 18;
    pvd[151] = 19;  // big-endian table at 19
    // The root's name is one zero byte. It needs the count constructor, since a "\0" literal would
    // give an empty string. The record takes 34 bytes.
    put_record(pvd + 156, std::string(1, '\0'), root_lba, root_sectors * 2048, true);
    pvd[881] = 1;

    uint8_t* term = &v[17 * 2048];
    term[0] = 255;
    memcpy(term + 1, "CD001", 5);
    term[6] = 1;
    uint8_t* lpath = &v[18 * 2048];
    // The root's sector number is written as one byte in both path tables, so root_lba must stay
    // below 256. The little-endian table has its low byte first, at 2, the big-endian one last, at
    // 5.
    lpath[0] = 1; lpath[2] = (uint8_t)root_lba; lpath[6] = 1;
    uint8_t* mpath = &v[19 * 2048];
    mpath[0] = 1; mpath[5] = (uint8_t)root_lba; mpath[7] = 1;

    uint8_t* root = &v[root_lba * 2048];
    put_record(root, std::string(1, '\0'), root_lba, root_sectors * 2048, true);
    // A name of one byte 1 means "..". The root is its own parent, so both records point to the
    // same place.
    put_record(root + 34, std::string(1, '\1'), root_lba, root_sectors * 2048, true);
    for (size_t i = 0; i < files.size(); i++) {
        put_record(root + place[i].first * 2048 + place[i].second, files[i].name + ";1", file_lba[i],
                   (uint32_t)files[i].data.size(), false);
        memcpy(&v[(size_t)file_lba[i] * 2048], files[i].data.data(), files[i].data.size());
    }
    return v;
}

// Appends 2352-byte raw sectors to out, keeping what it already holds. Sector numbers count from 0
// at the start of the volume, whatever out held before; a last partial 2048-byte block would be
// dropped.
void build_mode1_sectors(const std::vector<uint8_t>& volume, std::vector<uint8_t>& out)
{
    size_t n = volume.size() / 2048;
    size_t base = out.size();
    out.resize(base + n * 2352);
    for (size_t i = 0; i < n; i++) cd_build_mode1_sector((int32_t)i, &volume[i * 2048], &out[base + i * 2352]);
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& data)
{
    FILE* fp = fopen(path.c_str(), "wb");
    if (!fp || fwrite(data.data(), 1, data.size(), fp) != data.size()) {
        fprintf(stderr, "disc fixtures: cannot write %s\n", path.c_str());
        abort();
    }
    fclose(fp);
}

// Returns an empty vector for a file that can't be opened, so the caller can't tell a missing file
// from an empty one.
std::vector<uint8_t> read_bytes(const std::string& path)
{
    std::vector<uint8_t> data;
    FILE* fp = fopen(path.c_str(), "rb");
    if (!fp) return data;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0) data.insert(data.end(), buf, buf + n);
    fclose(fp);
    return data;
}

// Writes 16-bit PCM with the plain 44-byte header. samples is interleaved and must hold frames *
// channels values.
void write_wav(const std::string& path, const int16_t* samples, int64_t frames, int channels, uint32_t rate)
{
    uint32_t bytes = (uint32_t)(frames * channels * 2);
    std::vector<uint8_t> w(44 + bytes);
    auto le32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; i++) w[at + i] = (uint8_t)(v >> (8 * i)); };
    memcpy(&w[0], "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, hence 36 and not 44.
    le32(4, 36 + bytes);
    memcpy(&w[8], "WAVEfmt ", 8);
    le32(16, 16);
    w[20] = 1;
    w[22] = (uint8_t)channels;
    le32(24, rate);
    le32(28, rate * (uint32_t)channels * 2);
    w[32] = (uint8_t)(channels * 2);
    w[34] = 16;
    memcpy(&w[36], "data", 4);
    le32(40, bytes);
    for (int64_t i = 0; i < frames * channels; i++) {
        w[44 + 2 * i] = (uint8_t)samples[i];
        w[45 + 2 * i] = (uint8_t)((uint16_t)samples[i] >> 8);
    }
    write_bytes(path, w);
}

// Samples are interleaved and given on the 16-bit scale whatever the output format, so the same
// input gives the same loudness in each. 12000 becomes 3072000 in 24 bits and about 0.366 as a
// float.
void write_wav_as(const std::string& path, const std::vector<double>& samples, int channels, uint32_t rate,
                  const wav_layout& layout)
{
    std::vector<uint8_t> w;
    auto put = [&](uint64_t v, int bytes) { for (int i = 0; i < bytes; i++) w.push_back((uint8_t)(v >> (8 * i))); };
    auto text = [&](const char* s) { w.insert(w.end(), s, s + 4); };
    int bytes = (layout.bits + 7) / 8;
    // The extensible form adds a 2-byte size field and the 22 bytes it counts to the basic 16.
    uint32_t fmt_size = layout.extensible ? 40 : 16;
    uint32_t data_size = (uint32_t)(samples.size() * bytes);
    text("RIFF");
    put(4 + 8 + fmt_size + 8 + data_size, 4);
    text("WAVE");
    text("fmt ");
    put(fmt_size, 4);
    // 0xFFFE announces the extensible form; the real format tag then moves to the first two bytes
    // of the GUID further down.
    put(layout.extensible ? 0xFFFE : layout.tag, 2);
    put(channels, 2);
    put(rate, 4);
    put(rate * (uint32_t)(channels * bytes), 4);
    // A nonzero block_align changes this header field only. The samples stay packed at channels *
    // bytes, so a test can make the header disagree with the data.
    put(layout.block_align ? layout.block_align : channels * bytes, 2);
    put(layout.bits, 2);
    if (layout.extensible) {
        const uint8_t guid_tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        put(22, 2);
        put(layout.bits, 2);                           // valid bits
        // Mono is front centre (4); otherwise the lowest bits are set, one for each channel: 3 for
        // stereo, 63 for six channels.
        put(channels == 1 ? 4 : (1u << channels) - 1, 4);  // speaker mask
        put(layout.tag, 2);
        w.insert(w.end(), guid_tail, guid_tail + 14);
    }
    text("data");
    put(data_size, 4);
    // The value's place in the sample: PCM of an odd width keeps its sound in the upper bits.
    double scale = layout.tag == 3 ? 1.0 / 32768 : std::ldexp(1.0, bytes * 8 - 16);
    for (double s : samples) {
        double v = s * scale;
        // Tag 3 is floating point and needs bits of 32 or 64: anything but 32 is written as 8
        // bytes, while data_size counts by bits.
        if (layout.tag == 3 && layout.bits == 32) {
            float f = (float)v;
            uint32_t u;
            memcpy(&u, &f, 4);
            put(u, 4);
        } else if (layout.tag == 3) {
            uint64_t u;
            memcpy(&u, &v, 8);
            put(u, 8);
        } else {
            double top = std::ldexp(1.0, bytes * 8 - 1);
            // Clamps before rounding so that loud input saturates instead of wrapping: 40000 in 16
            // bits becomes 32767. The upper limit is one less than the lower one's size, as in
            // two's complement.
            int64_t q = std::llround(std::min(std::max(v, -top), top - 1));
            if (bytes == 1) q += 128;  // 8-bit samples are unsigned
            put((uint64_t)q, bytes);
        }
    }
    write_bytes(path, w);
}

// The command goes through the shell, so callers put paths in single quotes. The tool's own output
// is thrown away; only the exit status counts.
void run_tool(const std::string& command)
{
    std::string full = command + " >/dev/null 2>&1";
    if (system(full.c_str()) != 0) {
        fprintf(stderr, "disc fixtures: command failed (is the tool installed?): %s\n", command.c_str());
        abort();
    }
}

static void check_chd_made(bool ok, const std::string& chd_path, const char* codecs, const char* why)
{
    if (!ok) {
        fprintf(stderr, "disc fixtures: can't make %s with codecs \"%s\": %s\n", chd_path.c_str(), codecs, why);
        abort();
    }
}

void make_chd(const std::string& cue_path, const std::string& chd_path, const char* codecs, uint32_t hunk_bytes,
              bool older_track_tag)
{
    char err[512] = "";
    chd_write_options o = {{}, hunk_bytes, 0};
    // The codec list must be parsed first, as it fills o.codecs for the writer. If it fails the
    // writer isn't called, and err holds the reason to report.
    bool ok = chd_codec_list(codecs, o.codecs, err, sizeof err) &&
              chd_write_cd_cue(cue_path.c_str(), chd_path.c_str(), o, older_track_tag, err, sizeof err);
    check_chd_made(ok, chd_path, codecs, err);
}

void make_raw_chd(const std::vector<uint8_t>& data, const std::string& chd_path, const char* codecs, uint32_t hunk_bytes,
                  uint32_t unit_bytes)
{
    char err[512] = "";
    chd_write_options o = {{}, hunk_bytes, unit_bytes};
    bool ok = chd_codec_list(codecs, o.codecs, err, sizeof err) &&
              chd_write(chd_path.c_str(), o, data, {}, err, sizeof err);
    check_chd_made(ok, chd_path, codecs, err);
}

// Creates a new, uniquely named folder that the caller must remove. An empty TMPDIR counts as
// unset.
std::string make_temp_dir(const char* tag)
{
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ck_disc_" + tag + "_XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, zero-terminated copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) {
        fprintf(stderr, "disc fixtures: cannot make a temp folder\n");
        abort();
    }
    return buf.data();
}

// A linear congruential generator on wrapping 32-bit arithmetic: the same seed gives the same
// bytes in every run, which lets a reused folder match the data rebuilt in memory.
static std::vector<uint8_t> pattern_bytes(size_t n, uint32_t seed)
{
    std::vector<uint8_t> d(n);
    uint32_t x = seed;
    for (auto& b : d) {
        x = x * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat after short periods.
        // Seeds 1 to 4 all give 60 as the first byte, so one byte doesn't tell the files apart.
        b = (uint8_t)(x >> 24);
    }
    return d;
}

// Appends interleaved stereo at 44100 Hz after whatever out already holds; the phase starts at
// zero on each call.
static void tone(std::vector<int16_t>& out, int64_t frames, double left_hz, double right_hz)
{
    for (int64_t i = 0; i < frames; i++) {
        double t = (double)i / 44100.0;
        out.push_back((int16_t)std::lround(12000.0 * std::sin(2 * M_PI * left_hz * t)));
        out.push_back((int16_t)std::lround(12000.0 * std::sin(2 * M_PI * right_hz * t)));
    }
}

// A CD has 75 sectors a second and so 4500 a minute: 601 sectors give 00:08:01.
static std::string msf(int32_t sectors)
{
    char b[16];
    snprintf(b, sizeof b, "%02d:%02d:%02d", sectors / 4500, sectors / 75 % 60, sectors % 75);
    return b;
}

static void write_text(const std::string& path, const std::string& text)
{
    write_bytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Fills f completely in either case; files_too only decides whether the files are written to dir
// as well.
void disc_fixture_write(disc_fixture& f, const std::string& dir, bool files_too)
{
    f.dir = dir;
    f.files = {
        {"README.TXT", {}},
        {"OPN.STM", pattern_bytes(5000, 1)},
        {"DATA.BIN", pattern_bytes(20000, 2)},
        {"A_VERY_LONG_FILE_NAME_OF_FORTY_CHARS.DAT", pattern_bytes(3000, 3)},
        {"FILLER.DAT", pattern_bytes(250 * 2048, 4)},
    };
    std::string readme = "Copper Kettle disc layer test volume.\n";
    f.files[0].data.assign(readme.begin(), readme.end());
    f.data_sectors = 300;
    f.volume = build_iso_volume(f.files, (uint32_t)f.data_sectors);
    // Read back from the volume, since 300 was only a minimum. The present files end at sector
    // 287, so it stays 300; larger ones would shift every later track position.
    f.data_sectors = (int32_t)(f.volume.size() / 2048);

    // Track 2: a two-second pregap of silence, then 440/660 Hz; track 3: 1 kHz on both sides.
    f.track2_tone_frames = 88500;
    f.track3_tone_frames = 66150;
    std::vector<int16_t> t2_file(150 * 588 * 2, 0), t3_file;
    // Follows the 150 sectors of silence already in t2_file, at 588 stereo frames a sector.
    tone(t2_file, f.track2_tone_frames, 440, 660);
    tone(t3_file, f.track3_tone_frames, 1000, 1000);
    // Rounds up to whole sectors: 88200 + 88500 frames take 301 and track 3's 66150 take 113.
    // Track 3 thus starts at sector 601 and the lead-out is at 714.
    int32_t t2_sectors = (int32_t)((t2_file.size() / 2 + 587) / 588);
    int32_t t3_sectors = (int32_t)((t3_file.size() / 2 + 587) / 588);
    f.track2_index0 = f.data_sectors;
    f.track2_index1 = f.data_sectors + 150;
    f.track3_index1 = f.data_sectors + t2_sectors;
    f.lead_out = f.track3_index1 + t3_sectors;
    // Zero-filled first, so the part of each track's last sector that its tone doesn't reach is
    // silence.
    f.audio.assign((size_t)(f.lead_out - f.data_sectors) * 588 * 2, 0);
    std::copy(t2_file.begin(), t2_file.end(), f.audio.begin());
    std::copy(t3_file.begin(), t3_file.end(), f.audio.begin() + (size_t)t2_sectors * 588 * 2);

    if (!files_too) return;
    std::string d = dir + "/";
    write_bytes(d + "volume.iso", f.volume);
    std::vector<uint8_t> raw;
    build_mode1_sectors(f.volume, raw);
    write_bytes(d + "data.bin", raw);
    // Both data-only files must be written before the loop below appends the audio to raw.
    write_bytes(d + "rawdata.bin", raw);
    for (int16_t s : f.audio) {
        raw.push_back((uint8_t)s);
        raw.push_back((uint8_t)((uint16_t)s >> 8));
    }
    write_bytes(d + "image.bin", raw);
    write_bytes(d + "image.img", raw);
    // One file holds the whole disc, so these times count from its start: with 300 data sectors,
    // track 2 has its indexes at 00:04:00 and 00:06:00.
    write_text(d + "image.cue",
               "FILE \"image.bin\" BINARY\n"
               "  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
               "  TRACK 02 AUDIO\n    INDEX 00 " + msf(f.track2_index0) + "\n    INDEX 01 " + msf(f.track2_index1) + "\n"
               "  TRACK 03 AUDIO\n    INDEX 01 " + msf(f.track3_index1) + "\n");
    // The same positions as in the cue sheet, but as plain sector numbers.
    write_text(d + "image.ccd",
               "[CloneCD]\nVersion=3\n[Disc]\nTocEntries=6\nSessions=1\n"
               "[TRACK 1]\nMODE=1\nINDEX 1=0\n"
               "[TRACK 2]\nMODE=0\nINDEX 0=" + std::to_string(f.track2_index0) + "\nINDEX 1=" + std::to_string(f.track2_index1) + "\n"
               "[TRACK 3]\nMODE=0\nINDEX 1=" + std::to_string(f.track3_index1) + "\n");

    // Unlike image.bin, the track files end with the last tone frame and not on a sector boundary:
    // track 2 has 176700 frames, 300 more than 300 full sectors.
    write_wav(d + "track2.wav", t2_file.data(), (int64_t)t2_file.size() / 2, 2);
    write_wav(d + "track3.wav", t3_file.data(), (int64_t)t3_file.size() / 2, 2);
    run_tool("flac --silent -f -o '" + d + "track2.flac' '" + d + "track2.wav'");
    run_tool("flac --silent -f -o '" + d + "track3.flac' '" + d + "track3.wav'");
    run_tool("lame --quiet -b 256 '" + d + "track2.wav' '" + d + "track2.mp3'");
    run_tool("lame --quiet -b 256 '" + d + "track3.wav' '" + d + "track3.mp3'");
    run_tool("oggenc -Q -q 8 -o '" + d + "track2.ogg' '" + d + "track2.wav'");
    run_tool("oggenc -Q -q 8 -o '" + d + "track3.ogg' '" + d + "track3.wav'");
    // A twentieth of a second of tone in each track format: small seeds for the track fuzzing.
    std::vector<int16_t> short_file;
    tone(short_file, 2205, 440, 550);
    write_wav(d + "short.wav", short_file.data(), 2205, 2);
    write_wav(d + "short22k.wav", short_file.data(), 2205, 2, 22050);  // converted to the CD's rate as it is read
    // Six channels of 24-bit samples in the extensible form at 48 kHz: every step of a WAV's reading.
    std::vector<double> wide(2205 * 6);
    // Spreads the stereo tone over six channels: even ones get the left side, odd ones the right,
    // and all after the first two at half level. Value 9 is frame 1, channel 3, and takes
    // short_file[3] at half.
    for (size_t i = 0; i < wide.size(); i++) wide[i] = short_file[i / 6 * 2 + i % 2] * (i % 6 < 2 ? 1.0 : 0.5);
    write_wav_as(d + "short24x6.wav", wide, 6, 48000, {1, 24, true, 0});
    run_tool("flac --silent -f -o '" + d + "short.flac' '" + d + "short.wav'");
    run_tool("lame --quiet -b 128 '" + d + "short.wav' '" + d + "short.mp3'");
    run_tool("oggenc -Q -q 4 -c 'TITLE=short tone' -o '" + d + "short.ogg' '" + d + "short.wav'");
    for (const char* ext : {"wav", "flac", "mp3", "ogg"}) {
        std::string e = ext;
        // Times restart with each FILE here, so track 2's two-second pregap is 00:00:00 to
        // 00:02:00 within its own file.
        write_text(d + e + ".cue",
                   "FILE \"data.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                   "FILE \"track2." + e + "\" WAVE\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n"
                   "FILE \"track3." + e + "\" WAVE\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n");
    }
    // Runs up to the entry with a null label. The CHDs are made from image.cue, which must be on
    // disk by now.
    for (int i = 0; chd_codec_forms[i].label; i++) {
        const chd_form& c = chd_codec_forms[i];
        make_chd(d + "image.cue", d + "image_" + c.label + ".chd", c.option);
    }
    // Must stay the last write: disc_fixture_get takes this file as proof that all the others are
    // there.
    write_text(d + "complete.stamp", "ok\n");
}

// The first call does all the work and later ones return the same object, so tests share one
// fixture.
const disc_fixture& disc_fixture_get()
{
    static disc_fixture f;
    static bool ready = false;
    if (!ready) {
        // A folder made by the fixture-setup test is reused; run alone, the tests make their own.
        const char* dir = getenv("CK_DISC_FIXTURES");
        bool made = dir && *dir && access((std::string(dir) + "/complete.stamp").c_str(), R_OK) == 0;
        std::string where = made ? std::string(dir) : make_temp_dir("fixtures");
        if (!made) {
            // Static because atexit takes a plain function, which can't capture where. It is
            // constructed before the handler is registered, so it is destroyed only after the
            // handler has run.
            static std::string cleanup;
            cleanup = where;
            // Only a folder made here is removed; a reused one is left alone. abort() skips atexit
            // handlers, so a failed build leaves its folder behind.
            atexit([] { std::filesystem::remove_all(cleanup); });
        }
        // A reused folder still needs this call, to rebuild the in-memory half that the tests
        // compare against.
        disc_fixture_write(f, where, !made);
        ready = true;
    }
    return f;
}

scratch_dir::scratch_dir() : path(make_temp_dir("scratch")) {}
// The folder lives exactly as long as the object, and everything a test put in it goes too.
scratch_dir::~scratch_dir() { std::filesystem::remove_all(path); }
void scratch_dir::text(const std::string& name, const std::string& content) const { write_text(file(name), content); }

// Reads the whole file before cutting it. A shorter file comes back in full, and one that can't be
// opened as an empty string.
std::string file_prefix(const std::string& path, size_t bytes)
{
    std::vector<uint8_t> d = read_bytes(path);
    if (d.size() > bytes) d.resize(bytes);
    return std::string(d.begin(), d.end());
}

// Keeps zero bytes, so it suits binary files too; compare by size and content, not as a C string.
std::string read_bytes_text(const std::string& path)
{
    std::vector<uint8_t> d = read_bytes(path);
    return std::string(d.begin(), d.end());
}
