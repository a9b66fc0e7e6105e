// A write the program is killed in the middle of leaves its temporary file
// beside the target ("NAME.tmp-" and six letters or digits) and the earlier
// file whole. The next start, holding the folder, removes the temporary files
// of the program's own files and nothing else: the game program is killed for
// real at the write (the fault library sends SIGKILL at the temporary file's
// flush) and started again, each on a private display.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/test_time.h"

namespace fs = std::filesystem;

namespace {

std::string shq(const std::string& s) { return "'" + s + "'"; }

std::string read_file(const fs::path& path)
{
    std::string bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return "(missing)";
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    fclose(f);
    return bytes;
}

void write_file(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

struct scratch {
    fs::path path;
    scratch()
    {
        std::string t = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/ck_leftovers.XXXXXX";
        if (mkdtemp(t.data())) path = t;
    }
    ~scratch() { fs::remove_all(path); }
};

// The program in folder on a private display; env goes before it (a fault
// rule, the data folder). Stopped if it ever hangs.
int run(const fs::path& folder, const std::string& env, const std::string& args)
{
    std::string cmd = "cd " + shq(folder.string()) + " && sh " + shq(CK_RUN_ON_DISPLAY) + " env " + env + " timeout " +
                      std::to_string(int(test_seconds(120))) + " " + shq(CK_PROGRAM) + " " + args +
                      " >/dev/null 2>" + shq((folder / "stderr.txt").string());
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Names under root matching the temporary form of one name.
std::vector<std::string> temporaries_of(const fs::path& root, const std::string& name)
{
    std::vector<std::string> found;
    const std::regex form(name + R"(\.tmp-[a-z0-9]{6})");
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (std::regex_match(e.path().filename().string(), form)) found.push_back(e.path().string());
    return found;
}

struct planted {
    const char* name;   // under the working folder
    bool ours;          // a temporary of the program's own file: removed at start
};

// Leftovers of each own file, and names only like them, which are a user's.
const planted plants[] = {
    {"saves/slot3.state.tmp-abc123", true},
    {"saves/slot0.state.tmp-000000", true},
    {"screenshots/vasko_20260101_120000.bmp.tmp-zz9zz9", true},
    {"screenshots/vasko_20260101_120000_12.bmp.tmp-zz9zz9", true},  // the twelfth in that second
    {"screenshots/vasko_20260101_120000_.bmp.tmp-zz9zz9", false},
    {"copperkettle.ini.tmp-aaaaaa", true},
    {"backup_ram.bin.tmp-q1w2e3", true},
    {"preview_cache.bin.tmp-9z9z9z", true},
    {"game.iso.tmp-abc123", false},               // not the program's file
    {"saves/mine.state.tmp-abc123", false},       // not a slot
    {"saves/slot10.state.tmp-abc123", false},     // no such slot
    {"backup_ram.bin.tmp-abc12", false},          // a tag of five
    {"backup_ram.bin.tmp-ABCDEF", false},         // capitals are never written
    {"copperkettle.ini.tmp-abcdef.old", false},   // more after the tag
    {"saves/slot3.state.tmp-abc123.bak", false},
    {"screenshots/holiday.bmp.tmp-abc123", false},
    {"slot3.state.tmp-abc123", false},            // a slot's name outside saves/
    {"disc/x.bin.tmp-abcdef", false},             // a "disc" folder of the user's, not the data folder's
};

}  // namespace

TEST(leftovers, a_write_killed_midway_is_cleared_at_the_next_start)
{
    scratch s;
    ASSERT_FALSE(s.path.empty());
    const fs::path dir = s.path;
    fs::copy_file(CK_TEST_DISC, dir / "game.iso");
    const std::string settings = "filter = 0\nscreen = 0\n";
    write_file(dir / "copperkettle.ini", settings);

    // Killed as the menu's preview cache, 3.5 MB, is flushed to the disk.
    int killed = run(dir, "CK_FAULT=fsync:KILL:preview_cache.bin.tmp- LD_PRELOAD=" + shq(CK_FAULT_LIBRARY) +
                              " ASAN_OPTIONS=verify_asan_link_order=0",
                     "--apptest at --frames 30 game.iso");
    EXPECT_EQ(killed, 128 + SIGKILL) << read_file(dir / "stderr.txt");
    const std::vector<std::string> left = temporaries_of(dir, "preview_cache\\.bin");
    ASSERT_EQ(left.size(), 1u) << "the kill left the cache's temporary file";
    EXPECT_GT(fs::file_size(left[0]), 0u);
    EXPECT_FALSE(fs::exists(dir / "preview_cache.bin"));
    EXPECT_EQ(read_file(dir / "copperkettle.ini"), settings);

    for (const planted& p : plants) write_file(dir / p.name, std::string("planted ") + p.name);
    fs::create_directories(dir / "backup_ram.bin.tmp-dddddd");   // a folder of that name is no file of ours

    ASSERT_EQ(run(dir, "", "--apptest at --frames 2 game.iso"), 0) << read_file(dir / "stderr.txt");
    EXPECT_FALSE(fs::exists(left[0])) << "the killed write's temporary file is gone";
    for (const planted& p : plants) {
        SCOPED_TRACE(p.name);
        if (p.ours) {
            EXPECT_FALSE(fs::exists(dir / p.name));
        } else {
            EXPECT_EQ(read_file(dir / p.name), std::string("planted ") + p.name);
        }
    }
    EXPECT_TRUE(fs::is_directory(dir / "backup_ram.bin.tmp-dddddd"));
    EXPECT_EQ(read_file(dir / "copperkettle.ini"), settings) << "the earlier settings stay";
    EXPECT_TRUE(fs::exists(dir / "preview_cache.bin")) << "the start wrote its cache whole this time";
    EXPECT_TRUE(temporaries_of(dir, "preview_cache\\.bin").empty());
}

// Without a disc on the line the program works in its data folder, where
// "disc" holds the picker's copies: a copy's temporary file goes, a file of
// the kept disc stays whatever its name.
TEST(leftovers, the_data_folder_keeps_its_disc_and_loses_a_copys_leftovers)
{
    scratch s;
    ASSERT_FALSE(s.path.empty());
    const fs::path start = s.path / "start", data = s.path / "xdg" / "copperkettle";
    fs::create_directories(start);
    fs::create_directories(data / "disc");
    fs::copy_file(CK_TEST_DISC, data / "disc" / "game.iso");
    const std::string music(2352 * 10, '\x21');
    write_file(data / "disc" / "music.bin.tmp-q1w2e3", music);
    write_file(data / "disc" / "game.cue", "FILE \"game.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                                           "FILE \"music.bin.tmp-q1w2e3\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
    write_file(data / "disc" / "disc.txt", "game.cue\n");
    const char* const gone[] = {"disc/game.iso.tmp-abcdef", "disc/disc.txt.tmp-zzzzzz", "saves/slot1.state.tmp-a1b2c3"};
    for (const char* name : gone) write_file(data / name, "left by a kill");
    write_file(data / "notes.tmp-abcdef", "the user's");

    ASSERT_EQ(run(start, "XDG_DATA_HOME=" + shq((s.path / "xdg").string()), "--uitest u"), 0)
        << read_file(start / "stderr.txt");
    for (const char* name : gone) EXPECT_FALSE(fs::exists(data / name)) << name;
    EXPECT_EQ(read_file(data / "disc" / "music.bin.tmp-q1w2e3"), music) << "a track of the kept disc";
    EXPECT_EQ(read_file(data / "notes.tmp-abcdef"), "the user's");
    EXPECT_EQ(read_file(data / "disc" / "disc.txt"), "game.cue\n");
}
