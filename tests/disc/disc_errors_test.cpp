// Broken images: each gives one clear error text and leaves the layer closed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "disc/chd.h"
#include "disc/disc.h"
#include "disc_fixtures.h"
#include "ogg_craft.h"

namespace {

// Breaks disc images in known ways, opens each one and checks both the exact error text and that
// nothing stays open. Most of the breakage sits in a table: each entry's function writes its files
// into a fresh scratch folder and returns the text it expects, and one parameterised test runs
// that function before it calls disc_open on the entry's file. Damaged CHD, FLAC and Ogg files
// start from good ones, read into memory, altered there and written to the scratch folder. Checks
// that need several opens, a good file as a control or an odd error buffer are separate tests.
std::string sectors_of(int n, uint8_t fill) { return std::string((size_t)n * 2352, (char)fill); }

// Returns the whole file as a string the caller owns, so a case can cut or patch it freely and the
// shared fixture on disk stays as it was.
std::string fixture(const char* name) { return read_bytes_text(disc_fixture_get().dir + "/" + name); }

// Reads eight bytes, most significant first. The caller must make sure that at + 8 lies within the
// string.
uint64_t be64_at(const std::string& s, size_t at)
{
    uint64_t v = 0;
    // The cast to uint8_t matters where char is signed: a byte such as 0xD0 would otherwise widen
    // to a negative number and set all the higher bits. The bytes 00 00 00 00 00 00 07 D0 give
    // 2000.
    for (int i = 0; i < 8; i++) v = v << 8 | (uint8_t)s[at + i];
    return v;
}

// A copy of the cdzl CHD with one byte of its map flipped.
std::string chd_with_corrupt_map()
{
    std::string chd = fixture("image_cdzl.chd");
    // Byte 40 of the header holds the map's offset. The flipped byte is 19 bytes into the map, and
    // XOR with a nonzero value is sure to change it, whatever the fixture holds there.
    size_t map = (size_t)be64_at(chd, 40);
    chd[map + 16 + 3] ^= 0x5A;
    return chd;
}

// Makes a CHD from plain bytes rather than from a cue sheet and returns its contents. The input is
// four hunks long, so a hunk of 2048 gives 8192 bytes, all 0x11. The file out.chd also stays
// behind in the scratch folder, beside the copy the case writes under its own name.
std::string raw_chd(const scratch_dir& d, int hunk, int unit, const char* codec)
{
    std::vector<uint8_t> raw((size_t)hunk * 4, 0x11);
    make_raw_chd(raw, d.file("out.chd"), codec, (uint32_t)hunk, (uint32_t)unit);
    return read_bytes_text(d.file("out.chd"));
}

// One 8-frame hunk whose track metadata claims 9 frames.
std::string chd_with_frames_past_its_hunks(const scratch_dir& d)
{
    d.text("small.bin", sectors_of(8, 0));
    d.text("small.cue", "FILE \"small.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    make_chd(d.file("small.cue"), d.file("small.chd"), "cdzl");
    std::string chd = read_bytes_text(d.file("small.chd"));
    // The space after the 8 keeps the search from matching a longer number that starts with 8.
    // "FRAMES:" is 7 characters, so at + 7 is the digit itself, and changing one digit for another
    // leaves every length and offset in the file as it was.
    size_t at = chd.find("FRAMES:8 ");
    // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
    // function that returns a string. The test therefore goes on after a failure, and the next
    // line has to guard the write itself.
    EXPECT_NE(std::string::npos, at);
    if (at != std::string::npos) chd[at + 7] = '9';
    return chd;
}

// One broken image. The expected text comes from make and is not a plain field, because most texts
// contain the path of a scratch folder that doesn't exist until the test runs.
struct error_case {
    const char* name;
    const char* open;                                   // file to open, in the scratch folder
    // A captureless lambda converts to this pointer only if it returns exactly std::string. Cases
    // whose text has no path in it therefore wrap the literal in std::string(...); a bare literal
    // would make the lambda return const char* and not compile.
    std::string (*make)(const scratch_dir& d);          // writes the files; returns the expected text
};

// A valid start for a sheet: cases append the lines that break it. Tracks appended without a new
// FILE line still belong to a.bin, and each case must write a.bin itself, with as many sectors as
// it needs.
const char* one_track_bin = "FILE \"a.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";

// A sheet whose first lines are good, made `size` bytes long with a hole (no disk used).
void sparse_sheet(const scratch_dir& d, const char* name, const std::string& head, off_t size)
{
    // The head is written first, then truncate lengthens the file. The added part reads as zeros,
    // so the size must be no smaller than the head or the good lines would be cut.
    d.text(name, head);
    if (truncate(d.file(name).c_str(), size) != 0) ADD_FAILURE() << "can't grow " << name;
}

// Each case runs in its own scratch folder, so names like a.cue can repeat. The case names must
// stay distinct even after case_name has turned their punctuation into underscores, since
// GoogleTest rejects duplicate parameter names.
const error_case cases[] = {
    {"unknown extension", "game.txt",
     [](const scratch_dir& d) { d.text("game.txt", "x"); return std::string("unsupported disc image type .txt (use cue, chd, iso, ccd, bin or img)"); }},
    {"missing cue sheet", "none.cue",
     [](const scratch_dir& d) { return "can't open " + d.file("none.cue"); }},
    {"missing track file", "a.cue",
     [](const scratch_dir& d) { d.text("a.cue", "FILE \"gone.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
                                return "can't open " + d.file("gone.bin"); }},
    {"cue without tracks", "a.cue",
     [](const scratch_dir& d) { d.text("a.bin", sectors_of(4, 0)); d.text("a.cue", "FILE \"a.bin\" BINARY\n");
                                return "no tracks in " + d.file("a.cue"); }},
    {"INDEX values falling between tracks", "a.cue",
     [](const scratch_dir& d) { d.text("a.bin", sectors_of(40, 0));
                                // Tracks 2 and 3 start at sectors 20 and 10 of a 40-sector file.
                                // Both positions exist, so their order is the one thing left to
                                // refuse.
                                d.text("a.cue", std::string(one_track_bin) + "  TRACK 02 MODE1/2352\n    INDEX 01 00:00:20\n"
                                                "  TRACK 03 AUDIO\n    INDEX 01 00:00:10\n");
                                return "bad cue sheet " + d.file("a.cue") + ": INDEX values go down at track 3"; }},
    {"INDEX 01 before INDEX 00", "a.cue",
     [](const scratch_dir& d) { d.text("a.bin", sectors_of(40, 0));
                                d.text("a.cue", std::string(one_track_bin) + "  TRACK 02 AUDIO\n    INDEX 00 00:00:20\n    INDEX 01 00:00:10\n");
                                return "bad cue sheet " + d.file("a.cue") + ": INDEX values go down at track 2"; }},
    {"INDEX seconds out of range", "a.cue",
     [](const scratch_dir& d) { d.text("a.bin", sectors_of(4, 0));
                                d.text("a.cue", "FILE \"a.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:61:00\n");
                                return "bad cue sheet " + d.file("a.cue") + ": INDEX time 00:61:00 is out of range"; }},
    {"negative INDEX", "a.cue",
     [](const scratch_dir& d) { d.text("a.bin", sectors_of(4, 0));
                                d.text("a.cue", "FILE \"a.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 -1:00:00\n");
                                return "bad cue sheet " + d.file("a.cue") + ": INDEX time -1:00:00 is out of range"; }},
    {"INDEX past the end of a truncated file", "a.cue",
     [](const scratch_dir& d) { d.text("a.bin", sectors_of(10, 0));
                                // The file has 10 sectors, 0 to 9, and track 2 asks to start at
                                // sector 20.
                                d.text("a.cue", std::string(one_track_bin) + "  TRACK 02 AUDIO\n    INDEX 01 00:00:20\n");
                                return "bad cue sheet " + d.file("a.cue") + ": track 2 lies past the end of its file"; }},
    {"INDEX past the end of an audio file", "a.cue",
     [](const scratch_dir& d) { std::vector<int16_t> s(588 * 2 * 4, 7);
                                // A CD sector of sound is 588 stereo samples, 2352 bytes at 16
                                // bits, so this WAV lasts 4 sectors. Track 2 at its start is good;
                                // track 3 at 10 seconds would start at sector 750, which is why
                                // the text names track 3.
                                write_wav(d.file("t.wav"), s.data(), 588 * 4, 2);
                                d.text("a.bin", sectors_of(4, 0));
                                d.text("a.cue", std::string(one_track_bin) + "FILE \"t.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
                                                "  TRACK 03 AUDIO\n    INDEX 01 00:10:00\n");
                                return "bad cue sheet " + d.file("a.cue") + ": track 3 lies past the end of its file"; }},
    {"track of zero length", "a.cue",
     [](const scratch_dir& d) { d.text("a.bin", sectors_of(10, 0));
                                // Both tracks start at sector 0, so track 1 gets the length 0 - 0.
                                // The values don't go down, which keeps this apart from the
                                // falling INDEX cases, and the blame falls on the track before the
                                // repeated value.
                                d.text("a.cue", std::string(one_track_bin) + "  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
                                return "bad cue sheet " + d.file("a.cue") + ": track 1 has no sectors"; }},
    {"data track declared on an audio file", "a.cue",
     [](const scratch_dir& d) { std::vector<int16_t> s(588 * 2 * 4, 7);
                                write_wav(d.file("t.wav"), s.data(), 588 * 4, 2);
                                d.text("a.cue", "FILE \"t.wav\" WAVE\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
                                return "bad cue sheet " + d.file("a.cue") + ": track 1 is a data track in an audio file"; }},
    {"WAV without a data chunk", "a.cue",
     [](const scratch_dir& d) { std::vector<int16_t> s(588 * 2, 7);
                                write_wav(d.file("t.wav"), s.data(), 588, 2);
                                // The data chunk's header would start at byte 36: 12 bytes of RIFF
                                // header and 24 of format chunk come first. The cut leaves a
                                // complete format with nothing after it.
                                d.text("t.wav", file_prefix(d.file("t.wav"), 36));
                                d.text("a.cue", std::string(one_track_bin) + "FILE \"t.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
                                d.text("a.bin", sectors_of(4, 0));
                                return "can't read track file " + d.file("t.wav") + ": not a readable WAV file"; }},
    {"WAV cut inside its header", "a.cue",
     [](const scratch_dir& d) { d.text("t.wav", std::string("RIFF\x10\0\0\0WAVEfm", 14));
                                d.text("a.bin", sectors_of(4, 0));
                                d.text("a.cue", std::string(one_track_bin) + "FILE \"t.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
                                return "can't read track file " + d.file("t.wav") + ": not a readable WAV file"; }},
    {"corrupt FLAC track", "a.cue",
     [](const scratch_dir& d) { d.text("t.flac", std::string(5000, 'z')); d.text("a.bin", sectors_of(4, 0));
                                // The sheet says WAVE for all compressed kinds too, yet the
                                // expected text names FLAC. With nothing but junk inside, the
                                // file's extension is what tells the kinds apart.
                                d.text("a.cue", std::string(one_track_bin) + "FILE \"t.flac\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
                                return "can't read track file " + d.file("t.flac") + ": not a readable FLAC file"; }},
    {"corrupt Ogg track", "a.cue",
     [](const scratch_dir& d) { d.text("t.ogg", std::string(5000, 'z')); d.text("a.bin", sectors_of(4, 0));
                                d.text("a.cue", std::string(one_track_bin) + "FILE \"t.ogg\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
                                return "can't read track file " + d.file("t.ogg") + ": not a readable Ogg Vorbis file"; }},
    {"corrupt MP3 track", "a.cue",
     [](const scratch_dir& d) { d.text("t.mp3", std::string(5000, 'z')); d.text("a.bin", sectors_of(4, 0));
                                d.text("a.cue", std::string(one_track_bin) + "FILE \"t.mp3\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
                                return "can't read track file " + d.file("t.mp3") + ": not a readable MP3 file"; }},
    {"MP3 cut inside its first frame", "a.cue",
     [](const scratch_dir& d) { d.text("t.mp3", fixture("track2.mp3").substr(0, 200)); d.text("a.bin", sectors_of(4, 0));
                                d.text("a.cue", std::string(one_track_bin) + "FILE \"t.mp3\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
                                return "can't read track file " + d.file("t.mp3") + ": not a readable MP3 file"; }},
    {"WAV whose data chunk holds no sound", "a.cue",
     [](const scratch_dir& d) { write_wav(d.file("t.wav"), nullptr, 0, 2);
                                d.text("a.bin", sectors_of(4, 0));
                                d.text("a.cue", std::string(one_track_bin) + "FILE \"t.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
                                return "can't read track file " + d.file("t.wav") + ": no sound in it can be decoded"; }},
    {"Ogg whose sound pages are cut off behind sound headers", "a.cue",
     [](const scratch_dir& d) { std::string ogg = fixture("short.ogg");
                                // The headers end where the first page of sound begins: the third page.
                                size_t third = ogg.find("OggS", ogg.find("OggS", 4) + 4);
                                // Without this check a failed search would go unnoticed: substr(0,
                                // npos) keeps the whole file, and the case would be opening a good
                                // Ogg track.
                                EXPECT_NE(std::string::npos, third);
                                d.text("t.ogg", ogg.substr(0, third));
                                d.text("a.bin", sectors_of(4, 0));
                                d.text("a.cue", std::string(one_track_bin) + "FILE \"t.ogg\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
                                return "can't read track file " + d.file("t.ogg") + ": no sound in it can be decoded"; }},
    {"FLAC track of zeros", "a.cue",
     [](const scratch_dir& d) { d.text("t.flac", std::string(70000, '\0')); d.text("a.bin", sectors_of(4, 0));
                                d.text("a.cue", std::string(one_track_bin) + "FILE \"t.flac\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
                                return "can't read track file " + d.file("t.flac") + ": not a readable FLAC file"; }},
    {"FLAC whose ID3v2 tag hides no mark", "a.cue",
     [](const scratch_dir& d) { d.text("t.flac", std::string("ID3\x04\0\0\0\0\0\x08", 10) + "12345678" + fixture("short.flac").substr(4));
                                d.text("a.bin", sectors_of(4, 0));
                                d.text("a.cue", std::string(one_track_bin) + "FILE \"t.flac\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
                                return "can't read track file " + d.file("t.flac") + ": not a readable FLAC file"; }},
    // Layouts longer than any CD: each refused, saying why.
    {"FLAC whose header claims 2^36 samples", "a.cue",
     [](const scratch_dir& d) { std::string flac = fixture("short.flac");
                                // Byte 21 is shared: its upper 4 bits belong to the sample size,
                                // so OR sets the lower 4 and leaves the format valid. With the
                                // next four bytes at 0xFF the count is 2^36 - 1, which at 44100
                                // samples a second is 25971 minutes.
                                flac[21] = (char)((uint8_t)flac[21] | 0x0F);  // the sample count's top 4 of 36 bits, then 32
                                for (int i = 22; i < 26; i++) flac[(size_t)i] = (char)0xFF;
                                d.text("t.flac", flac);
                                d.text("a.bin", sectors_of(4, 0));
                                d.text("a.cue", std::string(one_track_bin) + "FILE \"t.flac\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
                                return "can't read track file " + d.file("t.flac") + ": it lasts 25971 minutes, more than a CD holds (at most 100)"; }},
    {"cue naming one 20-minute track 99 times", "a.cue",
     [](const scratch_dir& d) { write_wav(d.file("t.wav"), nullptr, 0, 2);
                                // Twenty minutes of silence held in a hole: no disk used.
                                std::string w = read_bytes_text(d.file("t.wav"));
                                // 20 minutes of 16-bit stereo sound is 211680000 bytes, which
                                // still fits the int in which the product is worked out.
                                const uint32_t bytes = 20 * 60 * 44100 * 4;
                                // Bytes 40 to 43 are the data chunk's size, least significant byte
                                // first. It is set to the number of bytes the file is about to
                                // grow by, so the header and the real length agree.
                                for (int i = 0; i < 4; i++) w[40 + (size_t)i] = (char)(bytes >> (8 * i));
                                d.text("t.wav", w);
                                if (truncate(d.file("t.wav").c_str(), (off_t)w.size() + bytes) != 0) ADD_FAILURE() << "can't grow t.wav";
                                d.text("a.bin", sectors_of(4, 0));
                                std::string sheet = one_track_bin;
                                // Each of these tracks is 20 x 60 x 75 = 90000 sectors. After the
                                // 4 sectors of track 1, track 5 ends at 360004 and track 6 at
                                // 450004, the first to pass 450000, although the sheet goes on to
                                // track 99.
                                for (int i = 2; i <= 99; i++)
                                    sheet += "FILE \"t.wav\" WAVE\n  TRACK " + std::to_string(i) + " AUDIO\n    INDEX 01 00:00:00\n";
                                d.text("a.cue", sheet);
                                return "bad cue sheet " + d.file("a.cue") + ": track 6 ends past 100 minutes, more than a CD holds (at most 450000 sectors)"; }},
    {"cue whose last gap reaches past 100 minutes", "a.cue",
     [](const scratch_dir& d) { d.text("a.bin", sectors_of(10, 0));
                                std::string sheet = one_track_bin;
                                // Tracks 2 to 5 add four gaps of 90000 sectors to the 10 sectors
                                // of the file, so track 5 ends at 360010, within the limit. The
                                // POSTGAP takes it to 450010, so the text blames the gap and not
                                // the track. The INDEX is written with one digit after a fixed
                                // zero, which holds for these numbers.
                                for (int i = 2; i <= 5; i++)
                                    sheet += "  TRACK " + std::to_string(i) + " MODE1/2352\n    PREGAP 20:00:00\n    INDEX 01 00:00:0" +
                                             std::to_string(i) + "\n";
                                d.text("a.cue", sheet + "    POSTGAP 20:00:00\n");
                                return "bad cue sheet " + d.file("a.cue") + ": the gap after track 5 ends past 100 minutes, more than a CD holds (at most 450000 sectors)"; }},
    {"ISO of more than 100 minutes", "a.iso",
     [](const scratch_dir& d) { sparse_sheet(d, "a.iso", std::string(1, '\0'), (off_t)(cd_max_sectors + 1) * 2048);
                                return d.file("a.iso") + " holds 450001 sectors of 2048 bytes, more than a CD holds (at most 450000, 100 minutes)"; }},
    {"CloneCD image of more than 100 minutes", "a.ccd",
     [](const scratch_dir& d) { sparse_sheet(d, "a.img", std::string(1, '\0'), (off_t)(cd_max_sectors + 1) * 2352);
                                d.text("a.ccd", "[TRACK 1]\nMODE=1\nINDEX 1=0\n");
                                return d.file("a.img") + " holds 450001 sectors, more than a CD holds (at most 450000, 100 minutes)"; }},
    {"CHD whose gap reaches past 100 minutes", "a.chd",
     [](const scratch_dir& d) { d.text("small.bin", sectors_of(8, 0));
                                d.text("small.cue", "FILE \"small.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
                                make_chd(d.file("small.cue"), d.file("small.chd"), "cdzl");
                                std::string chd = read_bytes_text(d.file("small.chd"));
                                const std::string from = "PGTYPE:MODE1_RAW PGSUB:NONE POSTGAP:0";
                                // The new text must be exactly as long as the old, or everything
                                // behind it in the file would move away from its recorded offset.
                                // The shortened type names make room for the ten-digit gap: 35
                                // characters, padded with spaces to 37. The value still fits a
                                // 32-bit int, so it is the gap's length that is refused and not an
                                // overflow in reading it.
                                std::string to = "PGTYPE:M PGSUB:N POSTGAP:1000000000";
                                to.resize(from.size(), ' ');
                                size_t at = chd.find(from);
                                EXPECT_NE(std::string::npos, at);
                                if (at != std::string::npos) chd.replace(at, from.size(), to);
                                d.text("a.chd", chd);
                                return std::string("not a valid CHD: track 1 and its gaps end past 100 minutes, more than a CD holds (at most 450000 sectors)"); }},
    {"PREGAP seconds out of range", "a.cue",
     [](const scratch_dir& d) { d.text("a.bin", sectors_of(4, 0));
                                d.text("a.cue", std::string(one_track_bin) + "  TRACK 02 MODE1/2352\n    PREGAP 00:99:00\n    INDEX 01 00:00:02\n");
                                return "bad cue sheet " + d.file("a.cue") + ": gap time 00:99:00 is out of range"; }},
    {"POSTGAP frames out of range", "a.cue",
     [](const scratch_dir& d) { d.text("a.bin", sectors_of(4, 0));
                                // A second has 75 frames, numbered 0 to 74, so 75 is the first
                                // value out of range.
                                d.text("a.cue", std::string(one_track_bin) + "    POSTGAP 00:00:75\n");
                                return "bad cue sheet " + d.file("a.cue") + ": gap time 00:00:75 is out of range"; }},
    {"more files than the table holds", "a.cue",
     [](const scratch_dir& d) { std::string sheet;
                                // The loop runs up to and including disc_max_files, which makes
                                // one file more than the table has room for. All of them exist and
                                // are whole, so no other error can come first.
                                for (int i = 0; i <= disc_max_files; i++) {
                                    std::string bin = "b" + std::to_string(i) + ".bin";
                                    d.text(bin, sectors_of(4, 0));
                                    sheet += "FILE \"" + bin + "\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
                                }
                                d.text("a.cue", sheet);
                                return "too many files in " + d.file("a.cue"); }},
    {"ISO that is a WAV", "a.iso",
     [](const scratch_dir& d) { std::vector<int16_t> s(588 * 2 * 4, 7); write_wav(d.file("a.iso"), s.data(), 588 * 4, 2);
                                return d.file("a.iso") + " is an audio file, not a data track image"; }},
    {"BIN without a sheet that is a WAV", "a.bin",
     [](const scratch_dir& d) { std::vector<int16_t> s(588 * 2 * 4, 7); write_wav(d.file("a.bin"), s.data(), 588 * 4, 2);
                                return d.file("a.bin") + " is an audio file, not a data track image"; }},
    {"first track is audio", "a.cue",
     [](const scratch_dir& d) { d.text("a.bin", sectors_of(4, 0));
                                d.text("a.cue", "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
                                return std::string("the first track is not a data track"); }},
    {"CloneCD INDEX 1 values falling", "a.ccd",
     [](const scratch_dir& d) { d.text("a.img", sectors_of(200, 0));
                                d.text("a.ccd", "[TRACK 1]\nMODE=1\nINDEX 1=0\n[TRACK 2]\nMODE=0\nINDEX 1=100\n[TRACK 3]\nMODE=0\nINDEX 1=50\n");
                                return "bad CloneCD sheet " + d.file("a.ccd") + ": INDEX 1 values go down at track 3"; }},
    {"CloneCD track beyond the image", "a.ccd",
     [](const scratch_dir& d) { d.text("a.img", sectors_of(20, 0));
                                d.text("a.ccd", "[TRACK 1]\nMODE=1\nINDEX 1=0\n[TRACK 2]\nMODE=0\nINDEX 1=99999\n");
                                return "bad CloneCD sheet " + d.file("a.ccd") + ": track 2 starts outside the image"; }},
    {"CloneCD image that is a WAV", "a.ccd",
     [](const scratch_dir& d) { std::vector<int16_t> s(588 * 2 * 4, 7); write_wav(d.file("a.img"), s.data(), 588 * 4, 2);
                                d.text("a.ccd", "[TRACK 1]\nMODE=1\nINDEX 1=0\n");
                                return d.file("a.img") + " is an audio file, not a CloneCD image"; }},
    {"CloneCD track without sectors", "a.ccd",
     [](const scratch_dir& d) { d.text("a.img", sectors_of(200, 0));
                                // Tracks 2 and 3 both start at 100, which leaves track 2 with a
                                // length of 0. As with cue sheets, equal values count as an empty
                                // track and not as falling ones.
                                d.text("a.ccd", "[TRACK 1]\nMODE=1\nINDEX 1=0\n[TRACK 2]\nMODE=0\nINDEX 1=100\n[TRACK 3]\nMODE=0\nINDEX 1=100\n");
                                return "bad CloneCD sheet " + d.file("a.ccd") + ": track 2 has no sectors"; }},
    {"CloneCD image missing", "a.ccd",
     [](const scratch_dir& d) { d.text("a.ccd", "[TRACK 1]\nMODE=1\nINDEX 1=0\n"); return "can't open " + d.file("a.img"); }},
    {"CloneCD sheet without tracks", "a.ccd",
     [](const scratch_dir& d) { d.text("a.img", sectors_of(20, 0)); d.text("a.ccd", "[CloneCD]\nVersion=3\n");
                                // A CloneCD sheet with no track sections gives the same text as a
                                // disc that starts with sound, unlike a cue sheet without tracks,
                                // which has a text of its own.
                                return std::string("the first track is not a data track"); }},
    {"CloneCD first track after the image's start", "a.ccd",
     [](const scratch_dir& d) { d.text("a.img", sectors_of(400, 0));
                                // Sectors 150 and 300 both lie inside the 400-sector image and
                                // rise in order, so the rule that track 1 starts at 0 is the only
                                // one broken.
                                d.text("a.ccd", "[TRACK 1]\nMODE=1\nINDEX 1=150\n[TRACK 2]\nMODE=0\nINDEX 1=300\n");
                                return "bad CloneCD sheet " + d.file("a.ccd") + ": track 1 starts at INDEX 1=150; the first track must start at 0"; }},
    // Files that are not regular are refused at once: a FIFO without a writer would hang an open.
    {"image that is a FIFO", "a.iso",
     [](const scratch_dir& d) { mkfifo(d.file("a.iso").c_str(), 0644); return "can't open " + d.file("a.iso") + ": not a regular file"; }},
    {"image that is a folder", "a.iso",
     [](const scratch_dir& d) { mkdir(d.file("a.iso").c_str(), 0755); return "can't open " + d.file("a.iso") + ": Is a directory"; }},
    {"image that is a link to a device", "a.bin",
     [](const scratch_dir& d) { symlink("/dev/zero", d.file("a.bin").c_str()); return "can't open " + d.file("a.bin") + ": not a regular file"; }},
    {"cue sheet that is a FIFO", "a.cue",
     [](const scratch_dir& d) { mkfifo(d.file("a.cue").c_str(), 0644); return "can't open " + d.file("a.cue") + ": not a regular file"; }},
    {"CloneCD sheet that is a FIFO", "a.ccd",
     [](const scratch_dir& d) { mkfifo(d.file("a.ccd").c_str(), 0644); return "can't open " + d.file("a.ccd") + ": not a regular file"; }},
    {"CloneCD image that is a FIFO", "a.ccd",
     [](const scratch_dir& d) { mkfifo(d.file("a.img").c_str(), 0644); d.text("a.ccd", "[TRACK 1]\nMODE=1\nINDEX 1=0\n");
                                return "can't open " + d.file("a.img") + ": not a regular file"; }},
    // Sheets far longer than any real one are refused by their size, unread.
    {"cue sheet of 4 GB", "a.cue",
     [](const scratch_dir& d) { d.text("a.bin", sectors_of(20, 0)); sparse_sheet(d, "a.cue", one_track_bin, (off_t)4 << 30);
                                return "can't open " + d.file("a.cue") + ": larger than any cue sheet (over 1 MiB)"; }},
    {"CloneCD sheet of 4 GB", "a.ccd",
     [](const scratch_dir& d) { d.text("a.img", sectors_of(20, 0));
                                sparse_sheet(d, "a.ccd", "[TRACK 1]\nMODE=1\nINDEX 1=0\n", (off_t)4 << 30);
                                return "can't open " + d.file("a.ccd") + ": larger than any CloneCD sheet (over 1 MiB)"; }},
    {"CHD that is a FIFO", "a.chd",
     [](const scratch_dir& d) { mkfifo(d.file("a.chd").c_str(), 0644); return "can't open " + d.file("a.chd") + ": not a regular file"; }},
    {"not a CHD", "a.chd",
     [](const scratch_dir& d) { d.text("a.chd", std::string(4096, 'q')); return std::string("not a valid CHD: invalid file"); }},
    {"CHD cut after its header", "a.chd",
     [](const scratch_dir& d) { d.text("a.chd", fixture("image_cdzl.chd").substr(0, 130));
                                return std::string("not a valid CHD: the file is shorter than its header says"); }},
    {"CHD cut in half", "a.chd",
     [](const scratch_dir& d) { std::string c = fixture("image_cdzl.chd"); d.text("a.chd", c.substr(0, c.size() / 2));
                                return std::string("not a valid CHD: the file is shorter than its header says"); }},
    {"CHD whose map points past its end", "a.chd",
     [](const scratch_dir& d) { std::string c = fixture("image_cdzl.chd");
                                // Keep header, metadata and map; drop hunk data between: offsets now point beyond the file.
                                size_t map = (size_t)be64_at(c, 40);
                                // The first 1000 bytes are joined to everything from 1000 bytes
                                // before the map onward, so the map now starts at 1000 + 1000 =
                                // 2000. The next line writes that into the header, most
                                // significant byte first, so that the map itself is still found.
                                std::string cut = c.substr(0, 1000) + c.substr(map - 1000);
                                for (int i = 0; i < 8; i++) cut[40 + i] = (char)((uint64_t)2000 >> (56 - 8 * i));
                                d.text("a.chd", cut);
                                return std::string("not a valid CHD: invalid data"); }},
    {"CHD with a corrupt map", "a.chd",
     [](const scratch_dir& d) { d.text("a.chd", chd_with_corrupt_map()); return std::string("not a valid CHD: invalid data"); }},
    {"CHD track running past its hunks", "a.chd",
     [](const scratch_dir& d) { d.text("a.chd", chd_with_frames_past_its_hunks(d));
                                return std::string("not a valid CHD: track 1 lies outside the data"); }},
    {"CHD hunks smaller than a CD frame", "a.chd",
     [](const scratch_dir& d) { d.text("a.chd", raw_chd(d, 2048, 512, "zlib")); return std::string("not a CD CHD"); }},
    {"CHD without track metadata", "a.chd",
     [](const scratch_dir& d) { d.text("a.chd", raw_chd(d, 4896, 2448, "none")); return std::string("CHD has no CD track metadata"); }},
};

// A track file of each kind that is a FIFO: every decoder's open refuses it at once.
TEST(disc_errors_misc, track_files_that_are_fifos_are_refused_without_waiting)
{
    // Each name gets a fresh folder. The type word stays WAVE even for t.bin, so the extension is
    // what varies. A reader that opened its FIFO in the usual blocking way would hang here instead
    // of failing.
    for (const char* name : {"t.bin", "t.wav", "t.flac", "t.mp3", "t.ogg"}) {
        SCOPED_TRACE(name);
        scratch_dir d;
        d.text("a.bin", sectors_of(4, 0));
        ASSERT_EQ(0, mkfifo(d.file(name).c_str(), 0644));
        d.text("a.cue", std::string(one_track_bin) + "FILE \"" + name + "\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
        char err[1024] = "";
        EXPECT_FALSE(disc_open(d.file("a.cue").c_str(), err, sizeof err));
        EXPECT_EQ("can't open " + d.file(name) + ": not a regular file", std::string(err));
    }
}

// The kinds the texts name are the kinds that open: each is read by its own
// reader (a missing file is missing, not of an unknown kind), and the refusal
// of any other names them all.
TEST(disc_errors_misc, the_kinds_named_are_the_kinds_that_open)
{
    scratch_dir d;
    char err[1024];
    std::string all;
    // The list ends with a null pointer. Its entries are joined with commas in their own order, so
    // the text checked below must keep that order too.
    for (int i = 0; disc_image_kinds[i]; i++) {
        SCOPED_TRACE(disc_image_kinds[i]);
        const std::string gone = d.file(std::string("gone.") + disc_image_kinds[i]);
        EXPECT_FALSE(disc_open(gone.c_str(), err, sizeof err));
        EXPECT_EQ(std::string(err).find("unsupported"), std::string::npos) << err;
        EXPECT_NE(std::string(err).find(gone), std::string::npos) << err;
        all += std::string(i ? ", " : "") + disc_image_kinds[i];
    }
    // The empty string gives "game.", a name with a dot and nothing behind it, which must be
    // refused in the same words.
    for (const char* other : {"wav", "ogg", "mds", "nrg", ""}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(disc_open(d.file(std::string("game.") + other).c_str(), err, sizeof err));
        std::string text = err;
        const size_t use = text.find("(use ");
        ASSERT_NE(use, std::string::npos) << text;
        // "(use " is 5 characters, so what remains is "cue, chd, iso, ccd, bin or img)". Turning
        // the last " or " into a comma makes it comparable with the joined list; the closing
        // bracket stays and is added on the other side.
        text = text.substr(use + 5);
        const size_t last_or = text.rfind(" or ");
        ASSERT_NE(last_or, std::string::npos) << text;
        EXPECT_EQ(text.replace(last_or, 4, ", "), all + ")");
    }
}

// Ogg tracks whose headers lie, each page's checksum right: refused as any file that
// does not decode, the layer closed, and no crash, leak or giant allocation on the way.
TEST(disc_errors_misc, ogg_tracks_with_lying_headers_are_refused)
{
    const std::vector<uint8_t> sound = read_bytes(disc_fixture_get().dir + "/short.ogg");
    scratch_dir d;
    d.text("a.bin", sectors_of(4, 0));
    d.text("a.cue", std::string(one_track_bin) + "FILE \"t.ogg\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
    char err[1024] = "";
    write_bytes(d.file("t.ogg"), sound);
    // The control: if the undamaged file didn't open with this sheet, the refusals below would
    // prove nothing. This disc is not closed, so the first damaged file also checks that a failed
    // open lets go of the disc opened before it.
    ASSERT_TRUE(disc_open(d.file("a.cue").c_str(), err, sizeof err)) << "the sound file opens: " << err;
    for (int i = 0; i < ogg_craft_count; i++) {
        SCOPED_TRACE(ogg_crafts[i].name);
        std::vector<uint8_t> damaged = ogg_damaged(sound, ogg_crafts[i].damage);
        // The damage changes bytes in place. A file of another length could be refused for being
        // cut short, which is not what is tested here.
        ASSERT_EQ(sound.size(), damaged.size());
        write_bytes(d.file("t.ogg"), damaged);
        EXPECT_FALSE(disc_open(d.file("a.cue").c_str(), err, sizeof err));
        EXPECT_EQ("can't read track file " + d.file("t.ogg") + ": not a readable Ogg Vorbis file", std::string(err));
        EXPECT_EQ(0, disc.file_count);
        EXPECT_EQ(0, disc_get_toc().track_count);
    }
}

// Names instead of bytes in test output.
void PrintTo(const error_case& c, std::ostream* os) { *os << c.name; }

// Has a name of its own, apart from disc_errors_misc, because GoogleTest requires all tests of one
// suite to share one fixture class, and the plain tests have no parameter.
class disc_errors : public ::testing::TestWithParam<error_case> {};

TEST_P(disc_errors, open_fails_with_a_clear_text_and_nothing_open)
{
    scratch_dir d;
    // Must run before disc_open, since it writes the files to be opened. The text is built at the
    // same time, from the same folder.
    std::string want = GetParam().make(d);
    char err[1024] = "";
    EXPECT_FALSE(disc_open(d.file(GetParam().open).c_str(), err, sizeof err));
    EXPECT_EQ(want, err);
    EXPECT_EQ(0, disc_get_toc().track_count);
    EXPECT_EQ(0, disc.file_count);
    EXPECT_EQ(0, disc.span_count);
    // One full raw sector, so a read that wrongly succeeded would still stay within the buffer.
    // Sector 0 is asked for because any open disc would have it.
    uint8_t sector[2352];
    EXPECT_FALSE(disc_read_data(0, sector));
    EXPECT_FALSE(disc_read_audio(0, sector));
}

// GoogleTest allows letters, digits and underscores in a parameter's name, so "not a CHD" becomes
// not_a_CHD and can be used in a test filter. The cast is needed because isalnum is undefined for
// negative char values.
std::string case_name(const ::testing::TestParamInfo<error_case>& info)
{
    std::string n = info.param.name;
    for (char& c : n) if (!isalnum((unsigned char)c)) c = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(bad_input, disc_errors, ::testing::ValuesIn(cases), case_name);

// The size bound is far above any sheet: one of exactly the bound opens, a byte more
// does not. Neither a picked track file nor a copy's file list takes the longer sheet.
TEST(disc_errors_misc, sheets_at_the_size_bound_open_and_longer_ones_are_refused)
{
    scratch_dir d;
    d.text("a.bin", sectors_of(20, 0));
    std::string sheet = one_track_bin;
    // "REM " and the line end take 5 bytes, and the x's fill what is left up to the bound. A REM
    // line is a remark in a cue sheet, so the padding changes the size and not the meaning.
    sheet += "REM " + std::string(sheet_max_bytes - sheet.size() - 5, 'x') + "\n";
    ASSERT_EQ(sheet_max_bytes, sheet.size());
    d.text("a.cue", sheet);
    char err[1024] = "";
    EXPECT_TRUE(disc_open(d.file("a.cue").c_str(), err, sizeof err)) << err;
    disc_close();
    char found[1024];
    EXPECT_TRUE(disc_sheet_for(d.file("a.bin").c_str(), found, sizeof found));
    char names[4][1024];
    // Two names for the sheet at the bound: the sheet and its a.bin. Once the sheet is too long to
    // be read, the same call below returns 1, as the track file can no longer be learnt from it.
    EXPECT_EQ(2, disc_list_files(d.file("a.cue").c_str(), names, 4));

    // The extra byte is an empty line, which adds nothing to the contents, so the size alone turns
    // success into refusal.
    d.text("a.cue", sheet + "\n");
    EXPECT_FALSE(disc_open(d.file("a.cue").c_str(), err, sizeof err));
    EXPECT_EQ("can't open " + d.file("a.cue") + ": larger than any cue sheet (over 1 MiB)", std::string(err));
    EXPECT_FALSE(disc_sheet_for(d.file("a.bin").c_str(), found, sizeof found));
    EXPECT_EQ(1, disc_list_files(d.file("a.cue").c_str(), names, 4));
}

TEST(disc_errors_misc, null_error_buffer_is_left_alone)
{
    EXPECT_FALSE(disc_open("/nonexistent/x.cue", nullptr, 0));
    char err[8] = "keep";
    // A real buffer with size 0 must not even receive a terminating zero, which would turn "keep"
    // into an empty string.
    EXPECT_FALSE(disc_open("x.zip", err, 0));
    EXPECT_STREQ("keep", err);
}

TEST(disc_errors_misc, long_error_is_truncated_to_the_buffer)
{
    char err[12];
    // Filled with x so that no zero is there by chance: strlen stops in the right place only if
    // the error's own terminator was written. Twelve bytes hold 11 characters and that zero, here
    // "can't open " with its space, and the path is lost.
    memset(err, 'x', sizeof err);
    EXPECT_FALSE(disc_open("/nonexistent/folder/with/a/long/name.cue", err, sizeof err));
    EXPECT_EQ(11u, strlen(err));
}

}  // namespace
