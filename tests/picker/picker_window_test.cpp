// A first start of the game program for real, on a private X display: the
// picker's window opens at the size the desktop gives it, the user (played
// through the X test extension) browses with the desktop's file chooser (a
// fake one on PATH), uses the disc, and the copied disc reaches the windowed
// program. Pictures of the window are in build/pictures/picker_window_*.png.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "tests/picker/program_rig.h"
#include "ui/png_write.h"

namespace {

// Windows come and go while the test looks at them: a request about one that
// went away fails, and the test carries on.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

struct x_display {
    Display* d = (XSetErrorHandler(ignore_x_errors), XOpenDisplay(nullptr));
    ~x_display()
    {
        if (d) XCloseDisplay(d);
    }
};

bool window_named(Display* d, Window w, const char* name)
{
    char* got = nullptr;
    bool same = XFetchName(d, w, &got) && got && strcmp(got, name) == 0;
    if (got) XFree(got);
    return same;
}

// A mapped window of that name anywhere under the root, or 0.
Window find_window(Display* d, Window parent, const char* name)
{
    Window root, up, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; i++) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && window_named(d, children[i], name))
            found = children[i];
        else
            found = find_window(d, children[i], name);
    }
    if (children) XFree(children);
    return found;
}

struct frame_grab {
    int x = 0, y = 0, w = 0, h = 0;       // on the screen
    std::vector<uint32_t> pixels;         // 0xFFRRGGBB
};

// The window of that name as it shows on the screen (a window may be made
// anew while it opens, so it is looked up each time).
bool grab(Display* d, const char* name, frame_grab& g)
{
    Window win = find_window(d, DefaultRootWindow(d), name);
    if (!win) return false;
    XWindowAttributes a;
    Window child;
    if (!XGetWindowAttributes(d, win, &a) || !XTranslateCoordinates(d, win, DefaultRootWindow(d), 0, 0, &g.x, &g.y, &child))
        return false;
    g.w = a.width;
    g.h = a.height;
    // Read from the screen, as the user sees it.
    XImage* img = XGetImage(d, DefaultRootWindow(d), g.x, g.y, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!img) return false;
    g.pixels.resize(size_t(g.w) * size_t(g.h));
    for (int y = 0; y < g.h; y++)
        for (int x = 0; x < g.w; x++) g.pixels[size_t(y) * size_t(g.w) + size_t(x)] = 0xFF000000u | uint32_t(XGetPixel(img, x, y));
    XDestroyImage(img);
    return true;
}

uint32_t at(const frame_grab& g, int lx, int ly) { return g.pixels[size_t(ly * 3 + 1) * size_t(g.w) + size_t(lx * 3 + 1)]; }

void save(const char* name, const frame_grab& g)
{
    std::filesystem::create_directories(CK_PICTURE_DIR);
    std::string path = std::string(CK_PICTURE_DIR) + "/" + name;
    char err[256];
    EXPECT_TRUE(png_write(path.c_str(), g.pixels.data(), g.w, g.h, err, sizeof err)) << err;
}

void click(Display* d, int x, int y)
{
    // A person's pointer arrives before the button goes down; SDL ignores a
    // click that comes within a few milliseconds of the window taking the
    // focus (which it does when the pointer enters it while no window holds
    // the focus, as after an earlier program's window closed).
    XTestFakeMotionEvent(d, -1, x, y, 0);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    XFlush(d);
}

void press_key(Display* d, KeySym key)
{
    KeyCode code = XKeysymToKeycode(d, key);
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    XFlush(d);
}

// What a window manager sends when its close box is pressed.
void ask_to_close(Display* d, Window w)
{
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
}

// Polls until the condition holds or the limit passes.
template <typename F>
bool within(double seconds, F condition)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return condition();
}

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
    // Closing the game's window ends the program normally, in the data folder.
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
