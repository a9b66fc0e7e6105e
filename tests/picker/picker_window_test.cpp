// A first start of the game program for real, on a private X display: the
// picker's window opens at the size the desktop gives it, the user (played
// through the X test extension) browses with the desktop's file chooser (a
// fake one on PATH), uses the disc, and the copied disc reaches the windowed
// program. Pictures of the window are in build/pictures/picker_window_*.png.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>

#include "tests/picker/program_rig.h"
#include "tests/platform/x_window_rig.h"

namespace {

using namespace xwin;

void save(const char* name, const frame_grab& g) { xwin::save(CK_PICTURE_DIR, name, g); }

// One first start: images, a fake chooser, the program running on this display.
struct first_start {
    rig::scratch root;
    std::string data = root.file("xdg"), images = root.file("images"), bin = root.file("bin");
    std::string err = root.file("stderr.txt");
    rig::program program;

    bool start()
    {
        std::filesystem::create_directories(data);
        std::filesystem::create_directories(bin);
        rig::install_chooser(bin, "zenity");
        std::vector<std::string> env =
            rig::environment_with({{"XDG_DATA_HOME", data.c_str()}, {"PATH", bin.c_str()}, {"XDG_CURRENT_DESKTOP", nullptr}});
        return program.start({CK_PROGRAM}, env, err);
    }

    std::string disc_folder() const { return data + "/copperkettle/disc"; }
};

constexpr const char* title = "Copper Kettle";   // the picker
constexpr const char* game_title = "Vasko CD";     // the game's own window

TEST(picker_window, a_first_start_picks_copies_and_starts_the_game)
{
    x_display x;
    ASSERT_NE(x.d, nullptr);
    first_start s;
    // The test disc with the game's header texts, as a cue sheet with an audio track.
    ASSERT_TRUE(rig::make_disc(s.images + "/vasko.iso", rig::game_title));
    rig::write_file(s.images + "/tone.bin", rig::pattern(30 * 2352, 5));
    rig::write_file(s.images + "/Vasko CD.cue",
                    "FILE \"" + s.images + "/vasko.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                    "FILE \"tone.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
    rig::chooser_answer(s.bin, "zenity", s.images + "/Vasko CD.cue");
    ASSERT_TRUE(s.start());

    Window w = 0;
    ASSERT_TRUE(within(20, [&] { return (w = find_window(x.d, DefaultRootWindow(x.d), title)) != 0; }))
        << rig::read_file(s.err);
    // A 1080-high screen gives factor 3: 960 x 480, centred on the 1920 x 1080 screen.
    frame_grab g;
    ASSERT_TRUE(within(10, [&] { return grab(x.d, title, g) && at(g, 316, 60) == 0xFFFFFFFF; }));
    EXPECT_EQ(g.w, 960);
    EXPECT_EQ(g.h, 480);
    EXPECT_EQ(g.x, (1920 - 960) / 2);
    EXPECT_EQ(g.y, (1080 - 480) / 2);
    save("picker_window_pick.png", g);
    EXPECT_EQ(at(g, 2, 10), 0xFFFFDD00u);     // the kit's yellow circle
    EXPECT_EQ(at(g, 314, 154), 0xFF0B4FCFu);  // the panel's shadow
    EXPECT_EQ(at(g, 21, 137), 0xFF000000u);   // Browse..., focused
    EXPECT_EQ(at(g, 111, 137), 0xFFFFFFFFu);  // Quit, not focused

    // Browse...: the chooser answers; the disc is the game's but not a known release.
    click(x.d, g.x + 60 * 3, g.y + 137 * 3);
    frame_grab offer;
    ASSERT_TRUE(within(20, [&] { return grab(x.d, title, offer) && offer.pixels != g.pixels; }));
    // The page settles on "That's not a known Vasko CD release." (the pointer rests on Use it).
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(grab(x.d, title, offer));
    save("picker_window_unknown_release.png", offer);
    EXPECT_EQ(rig::chooser_args(s.bin, "zenity").at(0), "--file-selection");

    // Use it: the copy runs, the picker closes and the game's window opens on the copy.
    click(x.d, g.x + 60 * 3, g.y + 137 * 3);
    frame_grab menu;
    ASSERT_TRUE(within(30, [&] { return grab(x.d, game_title, menu) && at(menu, 0, 0) == 0xFFFFFFFF; }))
        << rig::read_file(s.err);
    EXPECT_EQ(find_window(x.d, DefaultRootWindow(x.d), title), 0u) << "the picker is gone";
    EXPECT_EQ(menu.w, 1280);
    EXPECT_EQ(menu.h, 800);
    save("picker_window_then_menu.png", menu);
    EXPECT_EQ(rig::read_file(s.disc_folder() + "/disc.txt"), "Vasko CD.cue\n");
    EXPECT_EQ(rig::read_file(s.disc_folder() + "/vasko.iso"), rig::read_file(s.images + "/vasko.iso"));
    EXPECT_EQ(rig::read_file(s.disc_folder() + "/tone.bin"), rig::read_file(s.images + "/tone.bin"));
    EXPECT_EQ(rig::read_file(s.disc_folder() + "/Vasko CD.cue").find(s.images), std::string::npos);
    // Closing the game's window ends the program normally, in the data folder
    // (once the first run's preview capture has stored its file: a close
    // before that stops the capture instead).
    const std::string cache = s.data + "/copperkettle/preview_cache.bin";
    ASSERT_TRUE(within(300, [&] { return std::filesystem::exists(cache); })) << rig::read_file(s.err);
    ask_to_close(x.d, find_window(x.d, DefaultRootWindow(x.d), game_title));
    EXPECT_EQ(s.program.wait(60), 0) << rig::read_file(s.err);
    const std::string home = s.data + "/copperkettle";
    EXPECT_TRUE(std::filesystem::exists(home + "/copperkettle.ini"));
    EXPECT_TRUE(std::filesystem::exists(home + "/preview_cache.bin")) << "the previews were taken from the copy";

    // The next start finds the copy and opens no picker.
    rig::program again;
    std::vector<std::string> env = rig::environment_with({{"XDG_DATA_HOME", s.data.c_str()}, {"PATH", s.bin.c_str()}});
    ASSERT_TRUE(again.start({CK_PROGRAM}, env, s.err));
    ASSERT_TRUE(within(30, [&] { return find_window(x.d, DefaultRootWindow(x.d), game_title) != 0; }));
    EXPECT_EQ(find_window(x.d, DefaultRootWindow(x.d), title), 0u);
    ask_to_close(x.d, find_window(x.d, DefaultRootWindow(x.d), game_title));
    EXPECT_EQ(again.wait(60), 0);
}

// A disc image whose name is as long as a name may be (250 bytes: 82
// Japanese letters) is copied like any other and the game starts on it.
TEST(picker_window, a_disc_with_a_250_byte_name_is_copied)
{
    x_display x;
    ASSERT_NE(x.d, nullptr);
    first_start s;
    std::string name;
    while (name.size() < 246) name += "\xe3\x83\xb4";   // 82 letters
    name += ".iso";
    ASSERT_EQ(name.size(), 250u);
    ASSERT_TRUE(rig::make_disc(s.images + "/" + name, rig::game_title));
    rig::chooser_answer(s.bin, "zenity", s.images + "/" + name);
    ASSERT_TRUE(s.start());

    frame_grab g;
    ASSERT_TRUE(within(20, [&] { return grab(x.d, title, g) && at(g, 316, 60) == 0xFFFFFFFF; })) << rig::read_file(s.err);
    click(x.d, g.x + 60 * 3, g.y + 137 * 3);   // Browse...
    frame_grab offer;
    ASSERT_TRUE(within(20, [&] { return grab(x.d, title, offer) && offer.pixels != g.pixels; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    click(x.d, g.x + 60 * 3, g.y + 137 * 3);   // Use it
    frame_grab menu;
    const bool started = within(30, [&] { return grab(x.d, game_title, menu) && at(menu, 0, 0) == 0xFFFFFFFF; });
    if (!started && grab(x.d, title, offer)) save("picker_window_long_name_failed.png", offer);
    ASSERT_TRUE(started) << rig::read_file(s.err);
    save("picker_window_long_name_menu.png", menu);
    EXPECT_EQ(rig::read_file(s.disc_folder() + "/disc.txt"), name + "\n");
    EXPECT_EQ(rig::read_file(s.disc_folder() + "/" + name), rig::read_file(s.images + "/" + name));
    EXPECT_EQ(rig::names_in(s.disc_folder()), (std::vector<std::string>{"disc.txt", name})) << "no temporary file left";
    ask_to_close(x.d, find_window(x.d, DefaultRootWindow(x.d), game_title));
    EXPECT_EQ(s.program.wait(60), 0) << rig::read_file(s.err);
}

// A data folder that cannot be used is said in a box naming it and the
// reason; closing the box ends the program with 1, and nothing was written,
// in the folder it was started from or anywhere else.
TEST(picker_window, an_unusable_data_folder_is_said_in_a_box)
{
    x_display x;
    ASSERT_NE(x.d, nullptr);
    rig::scratch root;
    const std::string xdg = root.file("not_a_folder"), start = root.file("start"), err = root.file("stderr.txt");
    rig::write_file(xdg, "the user's file");
    std::filesystem::create_directories(start);
    const std::vector<std::string> before = rig::names_in(root.path);
    rig::program p;
    ASSERT_TRUE(p.start({CK_PROGRAM}, rig::environment_with({{"XDG_DATA_HOME", xdg.c_str()}}), err, start));
    Window box = 0;
    ASSERT_TRUE(within(30, [&] { return find_box(x.d, DefaultRootWindow(x.d), game_title, 1280, box); })) << rig::read_file(err);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    frame_grab b;
    if (grab_window(x.d, box, b)) save("picker_window_data_folder_box.png", b);
    EXPECT_TRUE(p.running()) << "the box waits for the user";
    EXPECT_EQ(find_window(x.d, DefaultRootWindow(x.d), title), 0u) << "no picker behind it";
    ask_to_close(x.d, box);
    EXPECT_EQ(p.wait(30), 1);
    EXPECT_NE(rig::read_file(err).find("Copper Kettle can't use its data folder " + xdg + "/copperkettle: Not a directory.\n"),
              std::string::npos)
        << rig::read_file(err);
    EXPECT_TRUE(rig::names_in(start).empty()) << "nothing in the folder it started from";
    std::vector<std::string> after = rig::names_in(root.path);
    after.erase(std::remove(after.begin(), after.end(), "stderr.txt"), after.end());
    EXPECT_EQ(after, before);
    EXPECT_EQ(rig::read_file(xdg), "the user's file");
}

TEST(picker_window, leaving_the_picker_ends_the_program_with_0)
{
    x_display x;
    ASSERT_NE(x.d, nullptr);
    for (const char* how : {"the close box", "Esc", "Quit"}) {
        SCOPED_TRACE(how);
        first_start s;
        ASSERT_TRUE(s.start());
        Window w = 0;
        ASSERT_TRUE(within(20, [&] { return (w = find_window(x.d, DefaultRootWindow(x.d), title)) != 0; }));
        frame_grab g;
        ASSERT_TRUE(within(10, [&] { return grab(x.d, title, g) && at(g, 316, 60) == 0xFFFFFFFF; }));
        w = find_window(x.d, DefaultRootWindow(x.d), title);
        if (strcmp(how, "the close box") == 0) {
            ask_to_close(x.d, w);
        } else if (strcmp(how, "Esc") == 0) {
            XSetInputFocus(x.d, w, RevertToParent, CurrentTime);
            XTestFakeMotionEvent(x.d, -1, g.x + 300, g.y + 200, 0);
            press_key(x.d, XK_Escape);
        } else {
            click(x.d, g.x + 150 * 3, g.y + 137 * 3);
        }
        EXPECT_EQ(s.program.wait(20), 0);
        EXPECT_FALSE(std::filesystem::exists(s.disc_folder() + "/disc.txt"));
        EXPECT_TRUE(within(5, [&] { return find_window(x.d, DefaultRootWindow(x.d), title) == 0; }));
    }
}

}  // namespace
