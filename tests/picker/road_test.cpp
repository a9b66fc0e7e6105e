// The game program's roads to the windowed program, started as a user starts
// it but with no display: a stored disc, a disc on the command line, and a
// first start that has nowhere to show the picker.
#include <gtest/gtest.h>

#include "tests/picker/program_rig.h"

#include <algorithm>

namespace {

// No display and no tools on the path (no chooser, no opener); the data
// folder and run-time folder given.
std::vector<std::string> no_display(const std::string& data, const std::string& root)
{
    return rig::environment_with({{"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"XDG_DATA_HOME", data.c_str()},
                                  {"XDG_RUNTIME_DIR", root.c_str()}, {"PATH", root.c_str()}});
}

struct road_case {
    const char* name;
    std::vector<std::string> args;    // DISC stands for an image outside the data folder
    bool stored_disc;                 // "disc/disc.txt" in the data folder names a copy
    int want_exit;
    const char* want_error;           // a line standard error must hold ("" for nothing at all)
    bool data_folder_made;
};

TEST(road, the_windowed_program_starts_on_the_stored_or_given_disc)
{
    // Without a display the windowed program says which disc it could not show.
    const char* stored = "no window for disc/game.iso: no display";
    const road_case cases[] = {
        {"a stored disc reaches the windowed program", {}, true, 1, stored, true},
        {"--uitest without a disc takes the same road", {"--uitest", "ui"}, true, 1, stored, true},
        {"a disc on the command line leaves the data folder alone", {"DISC"}, false, 1, "no window for DISC: no display", false},
        {"no stored disc and no display: a failure, said", {}, false, 1,
         "No window for the disc picker could be opened.", true},
        {"--apptest without a disc is refused and says so", {"--apptest", "app"}, false, 2,
         "copperkettle: no disc image given\n", false},
    };
    for (const road_case& c : cases) {
        SCOPED_TRACE(c.name);
        rig::scratch root;
        const std::string data = root.file("xdg"), disc = root.file("images/game.iso");
        rig::write_file(disc, "an image");
        if (c.stored_disc) {
            rig::write_file(data + "/copperkettle/disc/game.iso", "an image");
            rig::write_file(data + "/copperkettle/disc/disc.txt", "game.iso\n");
        } else {
            std::filesystem::create_directories(data);
        }
        std::vector<std::string> args = {CK_PROGRAM};
        for (const std::string& a : c.args) args.push_back(a == "DISC" ? disc : a);
        // No display: the roads that need no window must not ask for one.
        std::vector<std::string> env = no_display(data, root.path);
        rig::program p;
        const std::string err = root.file("stderr.txt");
        ASSERT_TRUE(p.start(args, env, err));
        EXPECT_EQ(p.wait(30), c.want_exit);
        std::string want = c.want_error;
        for (size_t at; (at = want.find("DISC")) != std::string::npos;) want.replace(at, 4, disc);
        std::string got = rig::read_file(err);
        if (want.empty()) {
            EXPECT_EQ(got, "");
        } else {
            EXPECT_NE(got.find(want), std::string::npos) << got;
        }
        if (!c.stored_disc) {
            EXPECT_EQ(std::filesystem::exists(data + "/copperkettle"), c.data_folder_made);
        }
    }
}

// A stored disc that no longer opens (its track deleted) is no error of the
// program's: the start goes back to the picker, which says why, instead of a box
// that would come back at every start. Here there is no display for the picker,
// and that is what the start says; "disc/disc.txt" is left as it was.
TEST(road, a_stored_disc_that_no_longer_opens_goes_back_to_the_picker)
{
    // A track of the sheet gone, or the sheet that "disc/disc.txt" names itself.
    const struct {
        const char* name;
        bool sheet;
        const char* said;
    } cases[] = {
        {"its track deleted", true, "can't open disc/music.bin"},
        {"the sheet deleted", false, "can't open disc/game.cue: missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig::scratch root;
        const std::string data = root.file("xdg"), disc = data + "/copperkettle/disc";
        rig::write_file(disc + "/game.iso", std::string(16 * 2048, '\0'));
        if (c.sheet)
            rig::write_file(disc + "/game.cue", "FILE \"game.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                                                "FILE \"music.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
        rig::write_file(disc + "/disc.txt", "game.cue\n");
        std::vector<std::string> env = no_display(data, root.path);
        rig::program p;
        const std::string err = root.file("stderr.txt");
        ASSERT_TRUE(p.start({CK_PROGRAM}, env, err));
        EXPECT_EQ(p.wait(30), 1);
        const std::string said = rig::read_file(err);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_NE(said.find("No window for the disc picker could be opened."), std::string::npos) << said;
        EXPECT_EQ(said.find("no window for disc/game.cue"), std::string::npos) << said;
        EXPECT_EQ(rig::read_file(disc + "/disc.txt"), "game.cue\n");
    }
}

// A data folder the program cannot use is said (here, with no display, on
// standard error; in a window, in a box) and the run ends with 1, having
// written nothing: not in the folder it started from, not beside the folder.
TEST(road, an_unusable_data_folder_is_said_and_nothing_is_written)
{
    const struct {
        const char* name;
        const char* xdg;         // under the scratch folder
        const char* plant;       // a file made there first
        const char* folder;      // the data folder named
        const char* why;
    } cases[] = {
        {"XDG_DATA_HOME names a file", "a_file", "a_file", "a_file/copperkettle", "Not a directory"},
        {"a file holds the data folder's name", "xdg", "xdg/copperkettle", "xdg/copperkettle", "Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig::scratch root;
        rig::write_file(root.file(c.plant), "the user's");
        const std::string start = root.file("start");
        std::filesystem::create_directories(start);
        std::vector<std::string> env = no_display(root.file(c.xdg), root.path);
        const std::vector<std::string> before = rig::names_in(root.path);
        rig::program p;
        const std::string err = root.file("stderr.txt");
        ASSERT_TRUE(p.start({CK_PROGRAM}, env, err, start));
        EXPECT_EQ(p.wait(30), 1);
        const std::string said = rig::read_file(err);
        const std::string want = std::string("Copper Kettle can't use its data folder ") + root.file(c.folder) + ": " + c.why + ".";
        EXPECT_NE(said.find(want), std::string::npos) << said;
        EXPECT_TRUE(rig::names_in(start).empty()) << "nothing in the folder it started from";
        std::vector<std::string> after = rig::names_in(root.path);
        after.erase(std::remove(after.begin(), after.end(), "stderr.txt"), after.end());
        EXPECT_EQ(after, before);
        EXPECT_EQ(rig::read_file(root.file(c.plant)), "the user's");
    }
}

}  // namespace
