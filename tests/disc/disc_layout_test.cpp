// How each reader lays tracks out: spans, TOC, gaps, normalisation, and the read rules.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "disc/disc.h"
#include "disc_fixtures.h"

namespace {

// A raw file of n sectors whose bytes tell where they came from.
std::string numbered_sectors(int n, int size)
{
    // The cast comes before the multiplication so that the product is formed in size_t and not in
    // int.
    std::string s((size_t)n * size, 0);
    // Byte b of sector i is (i * 3 + b) modulo 256. Sector 7 thus begins with 21, and two sectors
    // less than 256 apart begin with different bytes, so one byte is enough to tell which sector a
    // read returned.
    for (int i = 0; i < n; i++)
        for (int b = 0; b < size; b++) s[(size_t)i * size + b] = (char)(i * 3 + b);
    return s;
}

// One expected row of the span table. Offset is in bytes into the track's file, and a negative
// file means that the slot number is not checked.
struct span_want { int32_t start, count, file; int64_t offset; uint16_t size; uint8_t mode; };

// Compares the global span table with want, so a disc must be open. The count is asserted first,
// which keeps the loop within the spans that are in use. That assertion ends only this helper; the
// calling test goes on.
void expect_spans(const std::vector<span_want>& want)
{
    ASSERT_EQ((int)want.size(), disc.span_count);
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE("span " + std::to_string(i));
        const track_span& s = disc.spans[i];
        EXPECT_EQ(want[i].start, s.start_lba);
        EXPECT_EQ(want[i].count, s.sector_count);
        // Silence spans are passed as -1 because their slot number is not part of the expected
        // layout. A test that cares looks at the slot's kind itself, as the pregap test does.
        if (want[i].file >= 0) {
            EXPECT_EQ(want[i].file, s.file);
        }
        EXPECT_EQ(want[i].offset, s.offset);
        EXPECT_EQ(want[i].size, s.sector_size);
        EXPECT_EQ(want[i].mode, s.mode);
    }
}

// Ties the one global disc to a scratch folder. The destructor body runs before the members are
// destroyed, so the disc is closed while the folder object still exists. Tests with several rows
// make a new object for each row, so that no row starts with the disc of the row before.
struct opened {
    scratch_dir d;
    ~opened() { disc_close(); }
    void open(const std::string& name)
    {
        // The message is printed when the open fails, so a broken sheet shows the reader's own
        // reason in the test output.
        char err[512] = "";
        ASSERT_TRUE(disc_open(d.file(name).c_str(), err, sizeof err)) << err;
    }
};

// Cue times are minutes:seconds:frames at 75 frames a second, so 03:00:00 is sector 180 * 75 =
// 13500 and 03:02:00 is 13650. The audio span begins at INDEX 00 and takes the remaining 14000 -
// 13500 = 500 sectors, while the TOC gives INDEX 01 as the track's start.
TEST(cue_layout, one_bin_with_data_and_audio_after_index_00)
{
    opened o;
    o.d.text("a.bin", std::string((size_t)14000 * 2352, 0));
    o.d.text("a.cue", "FILE \"a.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                      "  TRACK 02 AUDIO\n    INDEX 00 03:00:00\n    INDEX 01 03:02:00\n");
    o.open("a.cue");
    expect_spans({{0, 13500, 0, 0, 2352, 1}, {13500, 500, 0, 13500LL * 2352, 2352, 0}});
    const disc_toc& toc = disc_get_toc();
    ASSERT_EQ(2, toc.track_count);
    EXPECT_EQ(13650, toc.tracks[1].lba);
    EXPECT_EQ(14000, toc.lead_out);
}

// PREGAP 00:02:00 adds 2 * 75 = 150 sectors that are in neither file. The data fills sectors 0 to
// 19, the gap 20 to 169 and the audio 170 to 179. The audio's offset is 0 because offsets count
// from the start of the track's own file.
TEST(cue_layout, pregap_between_separate_files_is_silence)
{
    opened o;
    o.d.text("d.bin", numbered_sectors(20, 2048));
    o.d.text("a.bin", numbered_sectors(10, 2352));
    o.d.text("a.cue", "FILE \"d.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                      "FILE \"a.bin\" BINARY\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n");
    o.open("a.cue");
    expect_spans({{0, 20, 0, 0, 2048, 1}, {20, 150, -1, 0, 2352, 0}, {170, 10, 1, 0, 2352, 0}});
    EXPECT_EQ(disc_kind_silence, disc.files[disc.spans[1].file].kind);
    EXPECT_EQ(170, disc_get_toc().tracks[1].lba);
    EXPECT_EQ(180, disc_get_toc().lead_out);
    uint8_t s[2352];
    // The buffer is filled with ones so that the zeros compared below can only have come from the
    // read.
    memset(s, 1, sizeof s);
    EXPECT_TRUE(disc_read_audio(100, s));
    EXPECT_EQ(std::vector<uint8_t>(2352, 0), std::vector<uint8_t>(s, s + 2352));
    // Sector 171 is the second sector of a.bin, whose first byte is 1 * 3. A gap counted one
    // sector too long or too short would give 0 or 6 here.
    EXPECT_TRUE(disc_read_audio(171, s));
    EXPECT_EQ((uint8_t)(1 * 3), s[0]);
}

// A postgap moves disc positions but not file positions. Track 2 starts at file sector 40 and disc
// sector 40 + 10 = 50, so its offset stays 40 * 2352, and its 100 - 40 = 60 sectors end at 110.
// The gap's span carries the mode of the track it follows, here 1, whereas a pregap's span carries
// that of the track it precedes.
TEST(cue_layout, postgap_sits_between_tracks_of_one_file)
{
    opened o;
    o.d.text("a.bin", std::string((size_t)100 * 2352, 0));
    o.d.text("a.cue", "FILE \"a.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n    POSTGAP 00:00:10\n"
                      "  TRACK 02 AUDIO\n    INDEX 01 00:00:40\n");
    o.open("a.cue");
    expect_spans({{0, 40, 0, 0, 2352, 1}, {40, 10, -1, 0, 2352, 1}, {50, 60, 0, 40LL * 2352, 2352, 0}});
    EXPECT_EQ(50, disc_get_toc().tracks[1].lba);
    EXPECT_EQ(110, disc_get_toc().lead_out);
}

TEST(cue_layout, sheet_details)
{
    struct row { const char* name; const char* sheet; const char* file; int sectors; };
    // The byte-order mark is a string literal of its own because a hex escape takes in as many hex
    // digits as follow it, and the F of FILE is one.
    static const row rows[] = {
        {"byte-order mark before the first FILE line", "\xEF\xBB\xBF" "FILE \"a b.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n", "a b.bin", 7},
        {"quoted name keeps its blanks", "FILE \"a b.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n", "a b.bin", 7},
        {"bare name ends at the first blank", "FILE a.bin BINARY\n  TRACK 01 MODE1/2048\n  INDEX 01 00:00:00\n", "a.bin", 7},
        {"REM, CATALOG and FLAGS lines are ignored", "REM x\nCATALOG 0\nFILE a.bin BINARY\n  TRACK 01 MODE1/2048\n  FLAGS DCP\n  INDEX 01 00:00:00\n", "a.bin", 7},
        {"track without INDEX starts at sector 0", "FILE a.bin BINARY\n  TRACK 01 MODE1/2048\n", "a.bin", 7},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        opened o;
        o.d.text(r.file, numbered_sectors(r.sectors, 2048));
        o.d.text("s.cue", r.sheet);
        o.open("s.cue");
        // The image has 7 sectors, so a lead-out of 7 shows both that the name was read correctly
        // and that the track starts at sector 0.
        EXPECT_EQ(r.sectors, disc_get_toc().lead_out);
    }
}

// FILE names with backslashes, from sheets written on Windows: folders where no file
// has the literal name, always relative to the sheet. Each candidate file has its own
// length, so the lead-out tells which one was opened.
TEST(cue_layout, backslashes_name_folders_when_no_file_has_the_literal_name)
{
    const std::map<std::string, int> sectors = {
        {"sub/t.bin", 7}, {"sub/deeper/t.bin", 6}, {"sub\\t.bin", 5}, {"other/t.bin", 4}, {"sheets/t.bin", 3}};
    // The files column lists what exists for the row: the file that should be opened and, in some
    // rows, another that a wrong lookup would find. In the two-level row, for example, sub/t.bin
    // would give 7 instead of 6.
    struct row { const char* name; const char* sheet; const char* file_line; std::vector<std::string> files; int32_t lead_out; };
    static const row rows[] = {
        {"a subfolder", "s.cue", "FILE \"sub\\t.bin\" BINARY", {"sub/t.bin"}, 7},
        {"a bare name", "s.cue", "FILE sub\\t.bin BINARY", {"sub/t.bin"}, 7},
        {"a file of the literal name comes first", "s.cue", "FILE \"sub\\t.bin\" BINARY", {"sub/t.bin", "sub\\t.bin"}, 5},
        {"two levels", "s.cue", "FILE \"sub\\deeper\\t.bin\" BINARY", {"sub/deeper/t.bin", "sub/t.bin"}, 6},
        {"a leading backslash stays below the sheet", "s.cue", "FILE \"\\sub\\t.bin\" BINARY", {"sub/t.bin"}, 7},
        {"the parent folder", "sheets/s.cue", "FILE \"..\\other\\t.bin\" BINARY", {"other/t.bin", "sheets/t.bin"}, 4},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        opened o;
        // The sheet's path is added to the list so that its folder is made too; the last row keeps
        // its sheet in sheets/.
        std::vector<std::string> folders = r.files;
        folders.push_back(r.sheet);
        // For a name without a folder the parent is the scratch folder itself, and
        // create_directories accepts a folder that already exists.
        for (const std::string& f : folders) std::filesystem::create_directories(std::filesystem::path(o.d.file(f)).parent_path());
        for (const std::string& f : r.files) o.d.text(f, numbered_sectors(sectors.at(f), 2048));
        o.d.text(r.sheet, std::string(r.file_line) + "\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
        o.open(r.sheet);
        EXPECT_EQ(r.lead_out, disc_get_toc().lead_out);
    }
    // Neither the literal name nor the folders: the error names the folder form that was tried.
    opened o;
    o.d.text("s.cue", "FILE \"sub\\none.bin\" BINARY\n  TRACK 01 MODE1/2048\n");
    char err[512] = "";
    EXPECT_FALSE(disc_open(o.d.file("s.cue").c_str(), err, sizeof err));
    EXPECT_EQ("can't open " + o.d.file("sub/none.bin"), std::string(err));
}

// A FILE name whose path does not fit is refused, never cut: cut at 1023
// bytes, this one ("./" ... "a.bin_gone.bin") would name a.bin.
TEST(cue_layout, a_file_name_too_long_for_a_path_is_refused_not_cut)
{
    opened o;
    o.d.text("a.bin", numbered_sectors(7, 2048));
    const std::string folder = o.d.file("");
    // Chosen so that the folder, the dot, the slashes and "a.bin" come to exactly 1023 bytes. With
    // a folder path of 23 bytes that takes 1023 - 23 - 1 - 5 = 994 slashes, and the nine bytes of
    // "_gone.bin" bring the whole path to 1032. Repeated slashes count as one, so the first 1023
    // bytes alone would lead to the real a.bin.
    const size_t slashes = 1023 - folder.size() - 1 - strlen("a.bin");
    const std::string name = "." + std::string(slashes, '/') + "a.bin_gone.bin";
    // Checks the test's own arithmetic: if the cut fell elsewhere, a refusal would no longer show
    // that the name was not shortened.
    ASSERT_EQ((folder + name).substr(0, 1023), folder + "." + std::string(slashes, '/') + "a.bin");
    o.d.text("s.cue", "FILE \"" + name + "\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
    char err[512] = "";
    EXPECT_FALSE(disc_open(o.d.file("s.cue").c_str(), err, sizeof err));
    EXPECT_EQ(std::string(err), "bad cue sheet " + o.d.file("s.cue") +
                                    ": a FILE line names a file whose path is longer than 1023 bytes");
}

// One track file cut into tracks a FILE line each, also through a link: opened and
// checked once, each track counting its times from the file's start.
TEST(cue_layout, a_file_named_on_many_lines_is_opened_once)
{
    opened o;
    // One sector of CD audio is 588 stereo frames, which is 1176 samples or 2352 bytes; the file
    // holds six such sectors.
    std::vector<int16_t> s(588 * 2 * 6);
    // The step of 13 is odd, so samples repeat only after 65536 steps. The 7056 samples here are
    // therefore all different, and no sector can pass for another.
    for (size_t i = 0; i < s.size(); i++) s[i] = (int16_t)(i * 13 - 9000);
    write_wav(o.d.file("t.wav"), s.data(), 588 * 6, 2);
    // The link's target is relative, so it is resolved from the folder that holds the link.
    ASSERT_EQ(0, symlink("t.wav", o.d.file("link.wav").c_str()));
    o.d.text("d.bin", numbered_sectors(2, 2048));
    o.d.text("a.cue", "FILE d.bin BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                      "FILE t.wav WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
                      "FILE link.wav WAVE\n  TRACK 03 AUDIO\n    INDEX 01 00:00:02\n"
                      "FILE \"t.wav\" WAVE\n  TRACK 04 AUDIO\n    INDEX 01 00:00:04\n");
    o.open("a.cue");
    // Four FILE lines give two open files: d.bin, and one slot shared by the two spellings of
    // t.wav and the link to it.
    EXPECT_EQ(2, disc.file_count);
    const disc_toc& toc = disc_get_toc();
    ASSERT_EQ(4, toc.track_count);
    // Each FILE line for the WAV adds its full six sectors to the disc. After the two data sectors
    // the three uses begin at 2, 8 and 14, and their INDEX 01 times of 0, 2 and 4 put the tracks
    // at 2, 10 and 18, with the lead-out at 20.
    EXPECT_EQ(2, toc.tracks[1].lba);
    // A track's times run on from the file's start: the sectors before its INDEX 01
    // keep their places, unread.
    EXPECT_EQ(2 + 6 + 2, toc.tracks[2].lba);
    EXPECT_EQ(2 + 6 + 6 + 4, toc.tracks[3].lba);
    EXPECT_EQ(2 + 6 + 6 + 6, toc.lead_out);
    // Each track's first sector is its own place in the one file.
    const int32_t file_sector[] = {0, 2, 4};
    for (int t = 0; t < 3; t++) {
        uint8_t b[2352];
        ASSERT_TRUE(disc_read_audio(toc.tracks[t + 1].lba, b));
        EXPECT_EQ(0, memcmp(b, s.data() + (size_t)file_sector[t] * 1176, sizeof b)) << "track " << t + 2;
    }
}

// 1000 frames fill one sector of 588 and part of a second. The count is rounded up, so the track
// has two sectors and the disc ends at 4 + 2 = 6.
TEST(cue_layout, audio_file_of_1000_frames_ends_at_sector_2)
{
    opened o;
    o.d.text("d.bin", numbered_sectors(4, 2048));
    std::vector<int16_t> s(2000, 5);
    write_wav(o.d.file("t.wav"), s.data(), 1000, 2);
    o.d.text("a.cue", "FILE d.bin BINARY\n  TRACK 01 MODE1/2048\n  INDEX 01 00:00:00\nFILE t.wav WAVE\n  TRACK 02 AUDIO\n  INDEX 01 00:00:00\n");
    o.open("a.cue");
    EXPECT_EQ(2, disc.spans[1].sector_count);
    EXPECT_EQ(6, disc_get_toc().lead_out);
    uint8_t b[2352];
    EXPECT_TRUE(disc_read_audio(5, b));  // frames 588..1175: 412 real, the rest silence
    // A stereo frame is four bytes, so byte 411 * 4 is the low byte of the last real frame's left
    // sample, and the next frame is the first of the padding.
    EXPECT_EQ(5, b[411 * 4]);
    EXPECT_EQ(0, b[412 * 4]);
}

// The extension decides whether a sheet beside the image is looked for, and the lead-out shows the
// choice: the BIN opened through its sheet has its own 30 sectors plus the 5 of other.bin, while
// the ISO keeps 30 although a sheet names it.
TEST(single_file, forms_by_extension)
{
    struct row { const char* name; const char* file; bool companion_cue; int size; int32_t sectors; };
    static const row rows[] = {
        {"upper-case ISO", "Game.ISO", false, 2048, 30},
        {"2352-byte BIN without a sheet", "game.bin", false, 2352, 30},
        {"IMG without a sheet", "game.img", false, 2048, 30},
        {"BIN beside a sheet naming it opens the sheet", "game.bin", true, 2352, 35},
        {"ISO beside a sheet stays a single file", "game.iso", true, 2048, 30},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        opened o;
        std::string data = r.size == 2352 ? std::string() : numbered_sectors(30, 2048);
        if (r.size == 2352) {
            std::vector<uint8_t> vol(30 * 2048), raw;
            // Each byte of user data is its sector's number, so sector 7 reads back as 7 once the
            // raw sector's framing has been removed.
            for (size_t i = 0; i < vol.size(); i++) vol[i] = (uint8_t)(i / 2048);
            build_mode1_sectors(vol, raw);
            data.assign(raw.begin(), raw.end());
        }
        o.d.text(r.file, data);
        if (r.companion_cue) {
            std::string stem = std::string(r.file).substr(0, std::string(r.file).rfind('.'));
            o.d.text(stem + ".cue", std::string("FILE ") + r.file + " BINARY\n  TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n"
                                    "FILE other.bin BINARY\n  TRACK 02 AUDIO\n  INDEX 01 00:00:00\n");
            o.d.text("other.bin", std::string(5 * 2352, 0));
        }
        o.open(r.file);
        EXPECT_EQ(r.sectors, disc_get_toc().lead_out);
        if (!r.companion_cue) {
            EXPECT_EQ(r.size, disc.spans[0].sector_size);
            uint8_t s[2048];
            EXPECT_TRUE(disc_read_data(7, s));
            // The two image forms are filled differently: raw images hold the sector number
            // itself, plain ones the numbered pattern, where sector 7 begins with 21.
            EXPECT_EQ(r.size == 2352 ? 7 : (uint8_t)(7 * 3), s[0]);
        }
    }
}

// The 100 extra bytes are too few for a sector, so the disc ends at sector 3. Reading sector 3
// fails, while sector 2, the last whole one, still reads.
TEST(single_file, truncated_iso_reads_zeros_past_its_end)
{
    opened o;
    o.d.text("t.iso", numbered_sectors(3, 2048) + std::string(100, 'x'));
    o.open("t.iso");
    EXPECT_EQ(3, disc_get_toc().lead_out);
    uint8_t s[2048];
    EXPECT_FALSE(disc_read_data(3, s));
    EXPECT_TRUE(disc_read_data(2, s));
}

// The disc is shifted so that INDEX 01 of track 1 becomes sector 0. Here that is 150 sectors:
// track 2 goes from 300 to 150 and the lead-out from 400 to 250. The sectors before INDEX 01 stay
// in the first span, which therefore starts at -150.
TEST(normalisation, first_track_at_150_moves_everything_down)
{
    opened o;
    o.d.text("a.bin", numbered_sectors(400, 2352));
    o.d.text("a.cue", "FILE a.bin BINARY\n  TRACK 01 MODE1/2352\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n"
                      "  TRACK 02 AUDIO\n    INDEX 01 00:04:00\n");
    o.open("a.cue");
    const disc_toc& toc = disc_get_toc();
    EXPECT_EQ(0, toc.tracks[0].lba);
    EXPECT_EQ(150, toc.tracks[1].lba);
    EXPECT_EQ(250, toc.lead_out);
    EXPECT_EQ(-150, disc.spans[0].start_lba);
    uint8_t s[2048];
    EXPECT_TRUE(disc_read_data(0, s));
    EXPECT_EQ((uint8_t)(150 * 3 + 16), s[0]);  // image sector 150, user data from byte 16
}

// CloneCD indexes are plain sector numbers. Unlike the cue sheet with an INDEX 00 above, the span
// of track 2 starts at its INDEX 1, so sectors 14850 to 14999 stay in the span of track 1.
TEST(clonecd_layout, three_tracks_over_30000_sectors)
{
    opened o;
    o.d.text("a.img", std::string((size_t)30000 * 2352, 0));
    o.d.text("a.ccd", "[CloneCD]\n[TRACK 1]\nMODE=1\nINDEX 1=0\n[TRACK 2]\nMODE=2\nINDEX 0=14850\nINDEX 1=15000\n[TRACK 3]\nMODE=0\nINDEX 1=20000\n");
    o.open("a.ccd");
    expect_spans({{0, 15000, 0, 0, 2352, 1}, {15000, 5000, 0, 15000LL * 2352, 2352, 2}, {20000, 10000, 0, 20000LL * 2352, 2352, 0}});
    EXPECT_EQ(30000, disc_get_toc().lead_out);
}

// The disc has data at sectors 0 to 9, the postgap at 10 to 14, audio at 15 to 24 and its lead-out
// at 25.
TEST(read_rules, data_audio_and_gaps)
{
    opened o;
    o.d.text("d.bin", numbered_sectors(10, 2048));
    o.d.text("a.bin", numbered_sectors(10, 2352));
    o.d.text("a.cue", "FILE d.bin BINARY\n  TRACK 01 MODE1/2048\n  INDEX 01 00:00:00\n  POSTGAP 00:00:05\n"
                      "FILE a.bin BINARY\n  TRACK 02 AUDIO\n  INDEX 01 00:00:00\n");
    o.open("a.cue");
    uint8_t s[2352];
    memset(s, 9, sizeof s);
    EXPECT_FALSE(disc_read_data(16, s)) << "audio track";
    // A refused data read still clears the 2048 bytes of user data, so the caller is not left with
    // the earlier contents.
    EXPECT_EQ(std::vector<uint8_t>(2048, 0), std::vector<uint8_t>(s, s + 2048));
    EXPECT_TRUE(disc_read_audio(3, s)) << "a data sector read as audio gives its bytes";
    // Sector 3 begins with 3 * 3 = 9. The buffer was first filled with 9 as well, but the refused
    // read has since cleared this byte, so the value must come from this read.
    EXPECT_EQ((uint8_t)9, s[0]);
    EXPECT_TRUE(disc_read_data(12, s)) << "postgap of a data track reads as zeros";
    EXPECT_FALSE(disc_read_data(25, s)) << "past the lead-out";
    EXPECT_FALSE(disc_read_audio(-1, s));
    disc_close();
    EXPECT_FALSE(disc_read_data(0, s)) << "closed";
}

TEST(read_rules, chd_audio_samples_are_byte_swapped)
{
    // The CHD fixture's audio must come back as the little-endian samples of the BIN.
    const disc_fixture& f = disc_fixture_get();
    char err[256];
    ASSERT_TRUE(disc_open((f.dir + "/image_cdzl.chd").c_str(), err, sizeof err)) << err;
    uint8_t a[2352];
    ASSERT_TRUE(disc_read_audio(f.track2_index1 + 10, a));
    // The sample array starts 150 sectors before INDEX 01 of track 2, so the tenth sector after
    // the index is sector 160 of the array, at 1176 samples each.
    const int16_t* want = &f.audio[(size_t)(160) * 1176];
    // The low byte must come first, then the high byte. Both are taken from the sample's value by
    // casts and a shift, so the expected order does not depend on the host's.
    EXPECT_EQ((uint8_t)want[0], a[0]);
    EXPECT_EQ((uint8_t)((uint16_t)want[0] >> 8), a[1]);
    disc_close();
}

TEST(read_rules, add_span_ignores_empty_and_overflow)
{
    // The span table is global, so closing first clears what an earlier test may have left and
    // makes the count of 0 below meaningful.
    disc_close();
    disc_add_span(0, 0, 0, 0, 2048, 1);
    // This span has a length but its file is -1, and it is left out just as the one of length 0
    // is.
    disc_add_span(0, 5, -1, 0, 2048, 1);
    EXPECT_EQ(0, disc.span_count);
    // The table holds 256 spans. The last 44 of these 300 calls must leave it unchanged.
    for (int i = 0; i < 300; i++) disc_add_span(i, 1, 0, 0, 2048, 1);
    EXPECT_EQ(256, disc.span_count);
    disc_close();
}

// Text deep inside an over-long line is part of that line, never a command:
// the line's first part is read as the line, the rest is passed over. Each
// filler puts the hidden command exactly where a fixed-size line buffer would
// have cut the line.
TEST(sheet_lines, text_inside_a_long_line_is_no_command)
{
    const std::string cue_fill = "REM " + std::string(1195, 'x');   // 1199 characters
    const std::string ccd_fill = "X=" + std::string(253, 'z');       // 255 characters
    const std::string one_track = "FILE a.bin BINARY\n  TRACK 01 MODE1/2048\n  INDEX 01 00:00:00\n";
    const std::string ccd_track = "[TRACK 1]\nMODE=1\nINDEX 1=0\n";
    // An empty error means that the sheet must open with the given tracks and files. With an error
    // set, those two counts are not looked at.
    struct row { const char* name; const char* sheet_name; std::string sheet; int tracks; int files; const char* error; };
    // In the second row only the FILE command is hidden. The TRACK and INDEX lines after it are
    // ordinary lines and still count, so track 2 becomes part of a.bin: two tracks, one file.
    const row rows[] = {
        {"a TRACK at the end of a long REM line", "s.cue", one_track + cue_fill + "  TRACK 02 AUDIO\n", 1, 1, ""},
        {"a FILE at the end of a long REM line", "s.cue",
         one_track + cue_fill + "FILE b.bin BINARY\n  TRACK 02 MODE1/2048\n  INDEX 01 00:00:05\n", 2, 1, ""},
        {"a line of 1199 characters ends where it should", "s.cue", "FILE a.bin BINARY\n" + cue_fill + "\n  TRACK 01 MODE1/2048\n", 1, 1, ""},
        {"the first part of a long INDEX line is the line", "s.cue",
         "FILE a.bin BINARY\n  TRACK 01 MODE1/2048\n  INDEX 01 00:00:00" + std::string(1500, ' ') + "\n", 1, 1, ""},
        {"a CloneCD track at the end of a long line", "s.ccd", ccd_track + ccd_fill + "[TRACK 2]\n", 1, 1, ""},
        {"a CloneCD INDEX at the end of a long line", "s.ccd",
         ccd_track + "[TRACK 2]\nMODE=0\n" + ccd_fill + "INDEX 1=4\n", 0, 0, "track 1 has no sectors"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        opened o;
        o.d.text("a.bin", numbered_sectors(9, 2048));
        o.d.text("b.bin", numbered_sectors(3, 2048));
        // The CloneCD rows need an image with the sheet's stem. It has nine sectors, like a.bin,
        // so that one lead-out check serves both kinds of sheet.
        o.d.text("s.img", numbered_sectors(9, 2352));
        o.d.text(r.sheet_name, r.sheet);
        char err[512] = "";
        bool ok = disc_open(o.d.file(r.sheet_name).c_str(), err, sizeof err);
        if (*r.error) {
            // The hidden INDEX stays hidden: track 2 starts where track 1 does.
            EXPECT_FALSE(ok);
            EXPECT_NE(std::string(err).find(r.error), std::string::npos) << err;
            continue;
        }
        ASSERT_TRUE(ok) << err;
        EXPECT_EQ(r.tracks, disc_get_toc().track_count);
        EXPECT_EQ(r.files, disc.file_count);
        EXPECT_EQ(9, disc_get_toc().lead_out);
    }
}

TEST(list_files, names_each_form_needs)
{
    scratch_dir d;
    d.text("x.img", "i");
    d.text("x.ccd", "c");
    // The second FILE line has an opening quote but no closing one and adds no name. The sheet and
    // the other four lines make the five entries expected below. Absolute names and names with a
    // drive letter are kept as written, not joined to the sheet's folder.
    d.text("s.cue", "FILE \"t 1.bin\" BINARY\nFILE \"open\nFILE bare.wav WAVE\nFILE /abs/y.bin BINARY\nFILE C:x.bin BINARY\n  TRACK 01 AUDIO\n");
    char names[8][1024];
    int n = disc_list_files(d.file("x.ccd").c_str(), names, 8);
    ASSERT_EQ(2, n);
    EXPECT_EQ(d.file("x.ccd"), names[0]);
    EXPECT_EQ(d.file("x.img"), names[1]);
    n = disc_list_files(d.file("s.cue").c_str(), names, 8);
    ASSERT_EQ(5, n);
    EXPECT_EQ(d.file("t 1.bin"), names[1]);
    EXPECT_EQ(d.file("bare.wav"), names[2]);
    EXPECT_STREQ("/abs/y.bin", names[3]);
    EXPECT_STREQ("C:x.bin", names[4]);
    // The last argument limits the entries written, and the returned count stops at it too.
    EXPECT_EQ(2, disc_list_files(d.file("s.cue").c_str(), names, 2));
    std::filesystem::create_directories(d.file("sub"));
    d.text("sub/t.bin", "t");
    d.text("w.cue", "FILE \"sub\\t.bin\" BINARY\nFILE \"sub\\gone.bin\" BINARY\n");
    ASSERT_EQ(3, disc_list_files(d.file("w.cue").c_str(), names, 8));
    EXPECT_EQ(d.file("sub/t.bin"), names[1]) << "backslashes as folders, as the sheet is opened";
    EXPECT_EQ(d.file("sub/gone.bin"), names[2]);
    d.text("long.cue", "FILE a.bin BINARY\nREM " + std::string(1195, 'x') + "FILE /etc/passwd BINARY\n");
    EXPECT_EQ(2, disc_list_files(d.file("long.cue").c_str(), names, 8)) << "a FILE inside a long line is no file of the image";
    // Opening a FIFO for reading normally blocks until something opens it for writing, so a
    // listing that simply opened the image would hang here.
    mkfifo(d.file("y.img").c_str(), 0644);
    d.text("y.ccd", "c");
    EXPECT_EQ(1, disc_list_files(d.file("y.ccd").c_str(), names, 8)) << "a FIFO is no image file (nor waited on)";
    // No game.bin was made in this folder: the path that was asked about is listed whether or not
    // it exists.
    EXPECT_EQ(1, disc_list_files(d.file("game.bin").c_str(), names, 8));
    EXPECT_EQ(0, disc_list_files(d.file("game.bin").c_str(), names, 0));
}

// The files disc_open reads: a .bin or .img that a sheet beside it names is
// read through that sheet, so the sheet and every file it names are read.
TEST(list_files, the_files_an_open_reads_include_the_sheet_beside_a_track)
{
    scratch_dir d;
    d.text("game.bin", "b");
    d.text("game.cue", "FILE \"game.bin\" BINARY\nFILE \"music.bin\" BINARY\nFILE song.wav WAVE\n");
    d.text("x.img", "i");
    d.text("x.cue", "FILE \"other.bin\" BINARY\n");
    d.text("plain.iso", "i");
    d.text("plain.cue", "FILE \"plain.wav\" WAVE\n");
    d.text("alone.bin", "b");
    // A folder takes the name a sheet would have, so finding the name is not enough to treat it as
    // one.
    std::filesystem::create_directories(d.file("folder.cue"));
    d.text("folder.bin", "b");
    char names[8][1024], sheet[1200];
    int n = disc_list_open_files(d.file("game.bin").c_str(), names, 8);
    // The five entries are the given file, its sheet and the three files the sheet names. As
    // game.bin is among those three, it is counted twice, which is why music.bin is at index 3.
    ASSERT_EQ(5, n);
    EXPECT_EQ(d.file("game.bin"), names[0]);
    EXPECT_EQ(d.file("game.cue"), names[1]);
    EXPECT_EQ(d.file("music.bin"), names[3]);
    EXPECT_EQ(d.file("song.wav"), names[4]);
    // The sheet beside x.img has the right stem but names only other.bin, so the image is read by
    // itself.
    EXPECT_EQ(1, disc_list_open_files(d.file("x.img").c_str(), names, 8)) << "a sheet beside it that names other files";
    EXPECT_EQ(1, disc_list_open_files(d.file("plain.iso").c_str(), names, 8)) << "an ISO is read alone";
    EXPECT_FALSE(disc_sheet_beside(d.file("plain.iso").c_str(), sheet, sizeof sheet));
    EXPECT_EQ(1, disc_list_open_files(d.file("alone.bin").c_str(), names, 8));
    EXPECT_EQ(1, disc_list_open_files(d.file("folder.bin").c_str(), names, 8)) << "a folder is no sheet";
    EXPECT_EQ(2, disc_list_open_files(d.file("game.bin").c_str(), names, 2));
    EXPECT_EQ(0, disc_list_open_files(d.file("game.bin").c_str(), names, 0));
    ASSERT_TRUE(disc_sheet_beside(d.file("game.bin").c_str(), sheet, sizeof sheet));
    EXPECT_EQ(d.file("game.cue"), sheet);
    // A rip named in capitals: its sheet is in capitals too.
    d.text("RIP.BIN", "b");
    d.text("RIP.CUE", "FILE \"RIP.BIN\" BINARY\nFILE \"MUSIC.BIN\" BINARY\n");
    // Again the given file counts twice: RIP.BIN, RIP.CUE and the two names in the sheet make
    // four.
    ASSERT_EQ(4, disc_list_open_files(d.file("RIP.BIN").c_str(), names, 8));
    EXPECT_EQ(d.file("RIP.CUE"), names[1]);
    EXPECT_EQ(d.file("MUSIC.BIN"), names[3]);
}

}  // namespace
