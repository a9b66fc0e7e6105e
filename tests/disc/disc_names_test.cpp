// A disc is read through the files that belong to it, by whatever name it is
// given: through a link, as the IMG of a CloneCD sheet, as a track a sheet of
// another name claims, and never through a sheet beside it that names other
// files. Each row's disc must read sector for sector as its sheet does, music
// included, and list every file that sheet reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "disc/disc.h"
#include "disc_fixtures.h"

namespace {

// Data sectors whose bytes tell where they came from, in 2352-byte mode-1 form.
std::string data_sectors(int n)
{
    std::string s;
    for (int i = 0; i < n; i++) {
        std::string sector(2352, 0);
        sector[0] = 0;
        for (int b = 1; b < 11; b++) sector[b] = char(0xFF);
        sector[15] = 1;
        for (int b = 16; b < 2064; b++) sector[b] = char(i * 7 + b);
        s += sector;
    }
    return s;
}

std::string music_sectors(int n, int seed)
{
    std::string s(size_t(n) * 2352, 0);
    for (size_t i = 0; i < s.size(); i++) s[i] = char(i * 13 + seed + (i >> 9));
    return s;
}

// Everything a player of the disc gets from it: the TOC and every sector as
// data and as sound, or why it did not open.
std::string whole_disc(const std::string& path)
{
    char err[512] = "";
    if (!disc_open(path.c_str(), err, sizeof err)) return std::string("no disc: ") + err;
    const disc_toc& toc = disc_get_toc();
    std::string s = std::to_string(toc.track_count) + " tracks, lead-out " + std::to_string(toc.lead_out) + ":";
    for (int i = 0; i < toc.track_count; i++) s += " " + std::to_string(toc.tracks[i].mode) + "@" + std::to_string(toc.tracks[i].lba);
    for (int32_t lba = 0; lba < toc.lead_out; lba++) {
        uint8_t data[2048], sound[2352];
        s += disc_read_data(lba, data) ? std::string(reinterpret_cast<char*>(data), sizeof data) : "-";
        s += disc_read_audio(lba, sound) ? std::string(reinterpret_cast<char*>(sound), sizeof sound) : "-";
    }
    disc_close();
    return s;
}

// The second track's first sector, the music the disc plays first.
std::string first_music(const std::string& path)
{
    char err[512] = "";
    if (!disc_open(path.c_str(), err, sizeof err)) return std::string("no disc: ") + err;
    const disc_toc& toc = disc_get_toc();
    std::string got = "no music";
    uint8_t sound[2352];
    if (toc.track_count >= 2 && toc.tracks[1].mode == 0 && disc_read_audio(toc.tracks[1].lba, sound))
        got.assign(reinterpret_cast<char*>(sound), sizeof sound);
    disc_close();
    return got;
}

struct file_id {
    dev_t dev;
    ino_t ino;
    bool operator==(const file_id& o) const { return dev == o.dev && ino == o.ino; }
};

std::vector<file_id> files_read(const std::string& path)
{
    static char names[16][1024];
    std::vector<file_id> ids;
    int n = disc_list_open_files(path.c_str(), names, 16);
    for (int i = 0; i < n; i++) {
        struct stat st;
        if (stat(names[i], &st) == 0) ids.push_back({st.st_dev, st.st_ino});
    }
    return ids;
}

struct name_case {
    const char* name;
    const char* given;       // the name the user gives
    const char* as_read_by;  // the image it must read as (its sheet, or itself alone)
    const char* music;       // the file whose first bytes play first as music, or null for none
};

TEST(disc_names, a_disc_reads_through_the_files_that_belong_to_it)
{
    scratch_dir d;
    namespace fs = std::filesystem;
    const std::string data = data_sectors(20), music = music_sectors(10, 3), other_music = music_sectors(10, 9);
    const std::string cue_two = "  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
    const std::string audio_two = "  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n";
    // A disc behind a link, its sheet beside the real files only.
    fs::create_directories(d.file("real"));
    fs::create_directories(d.file("links"));
    d.text("real/game.bin", data);
    d.text("real/music.bin", music);
    d.text("real/game.cue", "FILE \"game.bin\" BINARY\n" + cue_two + "FILE \"music.bin\" BINARY\n" + audio_two);
    fs::create_symlink("../real/game.bin", d.file("links/link.bin"));
    fs::create_symlink("link.bin", d.file("links/chain.bin"));
    fs::create_symlink(d.file("real/game.bin"), d.file("links/GAME.IMG"));
    // A CloneCD disc: its IMG holds the data and the music, its sheet lays them out.
    fs::create_directories(d.file("clone"));
    d.text("clone/x.img", data + music);
    d.text("clone/x.sub", std::string(96 * 30, 0));
    d.text("clone/x.ccd", "[CloneCD]\nVersion=3\n[TRACK 1]\nMODE=1\nINDEX 1=0\n[TRACK 2]\nMODE=0\nINDEX 1=20\n");
    fs::create_symlink("../clone/x.img", d.file("links/clone.img"));
    // The same rip as made on a system that names its files in capitals.
    fs::create_directories(d.file("caps"));
    d.text("caps/X.IMG", data + music);
    d.text("caps/X.SUB", std::string(96 * 30, 0));
    d.text("caps/X.CCD", "[CloneCD]\nVersion=3\n[TRACK 1]\nMODE=1\nINDEX 1=0\n[TRACK 2]\nMODE=0\nINDEX 1=20\n");
    // A single-bin rip beside the multi-bin sheet of another rip of the game.
    fs::create_directories(d.file("rips"));
    d.text("rips/Game.bin", data + other_music);
    d.text("rips/Game (Track 1).bin", data);
    d.text("rips/Game (Track 2).bin", music);
    d.text("rips/Game.cue", "FILE \"Game (Track 1).bin\" BINARY\n" + cue_two + "FILE \"Game (Track 2).bin\" BINARY\n" + audio_two);
    // A single BIN beside a sheet of its name naming files that are not there.
    fs::create_directories(d.file("lone"));
    d.text("lone/x.bin", data);
    d.text("lone/x.cue", "FILE \"elsewhere.iso\" BINARY\n" + cue_two);
    // A BIN beside a sheet of its name far larger than any sheet: refused unread, it names nothing.
    fs::create_directories(d.file("huge"));
    d.text("huge/x.bin", data);
    d.text("huge/x.cue", "FILE \"x.bin\" BINARY\n" + cue_two + "FILE \"music.bin\" BINARY\n" + audio_two);
    fs::resize_file(d.file("huge/x.cue"), uintmax_t(4) << 30);
    fs::create_directories(d.file("alone"));
    d.text("alone/Game.bin", data + other_music);
    d.text("alone/x.bin", data);

    const name_case cases[] = {
        {"a link to the data track", "links/link.bin", "real/game.cue", "real/music.bin"},
        {"a link to a link", "links/chain.bin", "real/game.cue", "real/music.bin"},
        {"a link named otherwise than its file", "links/GAME.IMG", "real/game.cue", "real/music.bin"},
        {"the IMG of a CloneCD sheet", "clone/x.img", "clone/x.ccd", nullptr},
        {"a link to the IMG of a CloneCD sheet", "links/clone.img", "clone/x.ccd", nullptr},
        {"the IMG of a CloneCD sheet, all in capitals", "caps/X.IMG", "caps/X.CCD", nullptr},
        {"a single-bin rip beside another rip's sheet", "rips/Game.bin", "alone/Game.bin", nullptr},
        {"a track of a sheet of another name", "rips/Game (Track 1).bin", "rips/Game.cue", "rips/Game (Track 2).bin"},
        {"a BIN beside a sheet of its name that names other files", "lone/x.bin", "alone/x.bin", nullptr},
        {"a BIN beside a sheet of its name too large to read", "huge/x.bin", "alone/x.bin", nullptr},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string given = d.file(c.given), reference = d.file(c.as_read_by);
        const std::string want = whole_disc(reference);
        ASSERT_EQ(want.find("no disc"), std::string::npos) << want;
        EXPECT_TRUE(whole_disc(given) == want) << "reads otherwise than " << c.as_read_by << ": "
                                               << whole_disc(given).substr(0, 80);
        if (c.music) {
            EXPECT_EQ(first_music(given), read_bytes_text(d.file(c.music)).substr(0, 2352));
        } else if (disc_ext_is(c.as_read_by, "ccd")) {
            EXPECT_EQ(first_music(given), music.substr(0, 2352));
        }
        // Every file its sheet reads is an input of a run on it; a file read
        // alone is its only input.
        std::vector<file_id> got = files_read(given);
        if (std::string(c.as_read_by).rfind("alone/", 0) == 0) {
            EXPECT_EQ(got.size(), 1u) << "read alone";
            continue;
        }
        for (const file_id& f : files_read(reference))
            EXPECT_NE(std::find(got.begin(), got.end(), f), got.end()) << "a file of the disc is not listed";
    }
}

// Opening, the outputs' check and the picker ask one question: which sheet
// a file belongs to.
TEST(disc_names, the_sheet_a_file_belongs_to_names_it)
{
    scratch_dir d;
    namespace fs = std::filesystem;
    d.text("game.bin", "b");
    d.text("game.cue", "FILE \"other.bin\" BINARY\n");
    d.text("x.img", "i");
    d.text("x.ccd", "[CloneCD]\n");
    d.text("y.IMG", "i");
    d.text("y.ccd", "[CloneCD]\n");
    d.text("z.iso", "i");
    d.text("z.cue", "FILE \"z.iso\" BINARY\n");
    fs::create_symlink("x.img", d.file("w.bin"));
    char sheet[1200];
    EXPECT_FALSE(disc_sheet_beside(d.file("game.bin").c_str(), sheet, sizeof sheet)) << "its sheet names other files";
    EXPECT_FALSE(disc_sheet_for(d.file("game.bin").c_str(), sheet, sizeof sheet));
    ASSERT_TRUE(disc_sheet_beside(d.file("x.img").c_str(), sheet, sizeof sheet));
    EXPECT_EQ(d.file("x.ccd"), sheet);
    ASSERT_TRUE(disc_sheet_beside(d.file("w.bin").c_str(), sheet, sizeof sheet)) << "through a link";
    EXPECT_EQ(d.file("x.ccd"), sheet);
    ASSERT_TRUE(disc_sheet_beside(d.file("y.IMG").c_str(), sheet, sizeof sheet)) << "an image named in capitals";
    EXPECT_EQ(d.file("y.ccd"), sheet);
    d.text("y.img", "i");
    EXPECT_FALSE(disc_sheet_beside(d.file("y.IMG").c_str(), sheet, sizeof sheet))
        << "the CloneCD sheet reads y.img, which is not this file";
    EXPECT_FALSE(disc_sheet_beside(d.file("z.iso").c_str(), sheet, sizeof sheet)) << "an ISO is read alone";
    EXPECT_TRUE(disc_sheet_for(d.file("z.iso").c_str(), sheet, sizeof sheet)) << "but a pick of it means its disc";
    EXPECT_FALSE(disc_sheet_for(d.file("game.cue").c_str(), sheet, sizeof sheet));
    EXPECT_FALSE(disc_sheet_for(d.file("missing.bin").c_str(), sheet, sizeof sheet));
}

}  // namespace

namespace {

// A name that is not UTF-8 is no name the layer can open: the text says so
// and shows the byte, which a window's text would drop.
TEST(disc_names, a_name_that_is_not_utf8_is_refused_with_its_reason_and_shown_whole)
{
    scratch_dir d;
    d.text("x\xE9.iso", data_sectors(4));
    for (const char* name : {"x\xE9.iso", "gone\xFF\xFE.bin"}) {
        char err[512] = "";
        EXPECT_FALSE(disc_open(d.file(name).c_str(), err, sizeof err));
        char shown[64];
        utf8_shown(name, shown, sizeof shown);
        EXPECT_EQ(std::string(err), "can't open " + d.path + "/" + shown + ": its file name is not UTF-8 text");
    }
    char shown[64];
    utf8_shown("Ünï\xE9\xC3(\xF0\x9F\x8E\xB5)", shown, sizeof shown);
    EXPECT_EQ(std::string(shown), "Ünï\\xE9\\xC3(\xF0\x9F\x8E\xB5)") << "valid letters stay, each stray byte is named";
    utf8_shown("ab\xE9", shown, 6);
    EXPECT_EQ(std::string(shown), "ab") << "an escape is shown whole or not at all";
}

}  // namespace
