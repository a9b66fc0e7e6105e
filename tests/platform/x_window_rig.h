// tests/platform/x_window_rig.h — a test that plays the user of a program's
// window on a private X display: finds the window by its title, reads it from
// the screen as the user sees it, clicks, presses keys and asks it to close,
// through the X test extension.
#pragma once
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

#include "tests/test_time.h"
#include "tools/png_file.h"

namespace xwin {

// Switches the display's keyboard layout: setxkbmap with these arguments.
inline bool set_layout(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    std::string program = "setxkbmap";
    argv.push_back(program.data());
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "setxkbmap", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Windows come and go while the test looks at them: a request about one that
// went away fails, and the test carries on.
inline int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

struct x_display {
    Display* d = (XSetErrorHandler(ignore_x_errors), XOpenDisplay(nullptr));
    ~x_display()
    {
        if (d) XCloseDisplay(d);
    }
};

inline bool window_named(Display* d, Window w, const char* name)
{
    char* got = nullptr;
    bool same = XFetchName(d, w, &got) && got && strcmp(got, name) == 0;
    if (got) XFree(got);
    return same;
}

// A mapped window of that name anywhere under the root, or 0.
inline Window find_window(Display* d, Window parent, const char* name)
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

// A window as it shows on the screen.
inline bool grab_window(Display* d, Window w, frame_grab& g)
{
    XWindowAttributes a;
    Window child;
    if (!XGetWindowAttributes(d, w, &a) || !XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &g.x, &g.y, &child))
        return false;
    // Read from the screen, as the user sees it.
    XImage* img = XGetImage(d, DefaultRootWindow(d), g.x, g.y, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!img) return false;
    g.w = a.width;
    g.h = a.height;
    g.pixels.resize(size_t(g.w) * size_t(g.h));
    for (int y = 0; y < g.h; y++)
        for (int x = 0; x < g.w; x++) g.pixels[size_t(y) * size_t(g.w) + size_t(x)] = 0xFF000000u | uint32_t(XGetPixel(img, x, y));
    XDestroyImage(img);
    return true;
}

// The window of that name as it shows on the screen (a window may be made
// anew while it opens, so it is looked up each time).
inline bool grab(Display* d, const char* name, frame_grab& g)
{
    Window win = find_window(d, DefaultRootWindow(d), name);
    return win && grab_window(d, win, g);
}

// A window captioned so in UTF-8, which find_window's lookup does not read.
inline bool captioned(Display* d, Window w, const char* caption)
{
    XTextProperty name;
    if (!XGetWMName(d, w, &name) || !name.value) return false;
    bool same = std::string(reinterpret_cast<const char*>(name.value), name.nitems) == caption;
    XFree(name.value);
    return same;
}

// An error box: a mapped window with the program's caption, narrower than the
// program's own window.
inline bool find_box(Display* d, Window parent, const char* caption, int narrower_than, Window& box)
{
    Window root, up, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &n)) return false;
    for (unsigned i = 0; i < n && !box; i++) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.width < narrower_than &&
            captioned(d, children[i], caption))
            box = children[i];
        else
            find_box(d, children[i], caption, narrower_than, box);
    }
    if (children) XFree(children);
    return box != 0;
}

// A page window at factor 3 (the private display's screen is 1080 high): the
// middle pixel of logical point (lx, ly).
inline uint32_t at(const frame_grab& g, int lx, int ly)
{
    return g.pixels[size_t(ly * 3 + 1) * size_t(g.w) + size_t(lx * 3 + 1)];
}

// The grab as a PNG for people to look at.
inline void save(const std::string& folder, const char* name, const frame_grab& g)
{
    std::filesystem::create_directories(folder);
    std::string path = folder + "/" + name;
    char err[256];
    EXPECT_TRUE(png_write(path.c_str(), g.pixels.data(), g.w, g.h, err, sizeof err)) << err;
}

inline void click(Display* d, int x, int y)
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

inline void press_key(Display* d, KeySym key)
{
    KeyCode code = XKeysymToKeycode(d, key);
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    XFlush(d);
}

// What a window manager sends when its close box is pressed.
inline void ask_to_close(Display* d, Window w)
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

// Polls until the condition holds or the limit passes (seconds on an idle
// machine in an optimised build, stretched for this build and load).
template <typename F>
bool within(double seconds, F condition)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(test_seconds(seconds));
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return condition();
}

}  // namespace xwin
