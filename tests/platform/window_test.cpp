// The main window for real, on a private X display (run_on_display.sh): the
// OpenGL context draws into the window's own pixels, resizing and closing
// reach the registered handlers, full screen covers the monitor and comes back,
// and keys, the pointer and drops arrive as the program expects them.
#include "platform/platform.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/test_time.h"

namespace {

// One call of the key handler. Focus loss comes through the same handler, so kind may be
// WIN_FOCUS_LOST as well as WIN_KEY_DOWN or WIN_KEY_UP.
struct key_seen {
    int kind, vk;
    bool repeat;
};
// One call of the pointer handler, which carries motion, left-button changes and wheel steps
// alike. A wheel step is told apart by a nonzero wheel and arrives with x and y at -1.
struct pointer_seen {
    int x, y;
    bool down;
    int wheel;
};

// Collects what the handlers are called with, in order of arrival, so a test can check both that
// an event arrived and that nothing else did.
struct recorder {
    std::vector<std::pair<int, int>> sizes;
    int closes = 0, toggles = 0;
    std::vector<key_seen> keys;
    std::vector<pointer_seen> pointers;
    std::vector<std::string> drops;
};

// The lambdas capture nothing, so they convert to plain function pointers and reach the recorder
// only through user. That pointer is r's own address: r has to stay where it is for as long as the
// handlers are registered.
win_handlers handlers_for(recorder& r)
{
    win_handlers h = {};
    h.user = &r;
    h.resize = [](void* u, int w, int ht) { static_cast<recorder*>(u)->sizes.push_back({w, ht}); };
    h.close = [](void* u) { static_cast<recorder*>(u)->closes++; };
    h.toggle_fullscreen = [](void* u) { static_cast<recorder*>(u)->toggles++; };
    h.pointer = [](void* u, int x, int y, bool down, int wheel) {
        static_cast<recorder*>(u)->pointers.push_back({x, y, down, wheel});
    };
    h.key = [](void* u, int kind, int vk, bool repeat) { static_cast<recorder*>(u)->keys.push_back({kind, vk, repeat}); };
    h.drop = [](void* u, const char* path) { static_cast<recorder*>(u)->drops.push_back(path); };
    return h;
}

using clear_color_fn = void (*)(GLfloat, GLfloat, GLfloat, GLfloat);
using clear_fn = void (*)(GLbitfield);
using read_pixels_fn = void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
using viewport_fn = void (*)(GLint, GLint, GLsizei, GLsizei);
using get_string_fn = const GLubyte* (*)(GLenum);
using get_integer_fn = void (*)(GLenum, GLint*);
using read_buffer_fn = void (*)(GLenum);

// Pumps until the condition holds or about two seconds (stretched for the
// build and load) have passed: the X server answers a resize or move
// asynchronously.
template <typename F>
bool pump_until(F done)
{
    // The condition is tested before the clock, so an event taken in by the last pump still counts
    // even if that pump ran past the deadline. A condition that already holds returns at once
    // without pumping.
    double end = win_time_seconds() + test_seconds(2.0);
    while (!done()) {
        if (win_time_seconds() > end) return false;
        win_pump_messages();
        SDL_Delay(5);
    }
    return true;
}

// Clears the whole drawable to one colour and reads back the pixel at (x, y)
// of the back buffer, as 0xRRGGBB; pixels outside the real drawable are not
// written, so a sentinel survives there.
uint32_t clear_and_read(float r, float g, float b, int x, int y)
{
    // The entry points are looked up on each call and need the window's context to be current.
    auto viewport = (viewport_fn)win_gl_proc("glViewport");
    auto clear_color = (clear_color_fn)win_gl_proc("glClearColor");
    auto clear = (clear_fn)win_gl_proc("glClear");
    auto read_pixels = (read_pixels_fn)win_gl_proc("glReadPixels");
    auto read_buffer = (read_buffer_fn)win_gl_proc("glReadBuffer");
    int w, h;
    win_client_size(&w, &h);
    win_swap();   // the driver takes a new drawable size at a swap, as a running program's next frame does
    viewport(0, 0, w, h);
    clear_color(r, g, b, 1.0f);
    clear(GL_COLOR_BUFFER_BIT);
    // The read has to come before the next swap, because the back buffer's contents are undefined
    // after one.
    read_buffer(GL_BACK);
    // If the read writes nothing, the result is 0x5A5A5A, which matches none of the colours the
    // tests clear to.
    uint8_t px[4] = {0x5A, 0x5A, 0x5A, 0x5A};
    read_pixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
}

// A 32-bit top-down BMP of a bottom-up RGBA read-back (red, green at the bottom).
void write_bmp(const char* path, const std::vector<uint8_t>& rgba, int w, int h)
{
    // The picture is only an aid: if the file cannot be opened, the function returns quietly and
    // the test goes on.
    FILE* f = fopen(path, "wb");
    if (!f) return;
    uint8_t header[54] = {'B', 'M'};
    // BMP fields are little-endian, so the lowest byte goes first whatever the host's byte order.
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; i++) header[at + i] = uint8_t(v >> (8 * i));
    };
    // The file size is pixels plus headers: 1280 x 800 x 4 + 54 = 4,096,054 bytes. Four-byte
    // pixels keep each row a multiple of four, so no row padding is needed.
    put32(2, uint32_t(w * h * 4 + 54));
    // The pixels start at byte 54, after the 14-byte file header and the 40-byte info header whose
    // size is written next.
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    // A negative height marks the rows as top-down; 800 is stored as 0xFFFFFCE0.
    put32(22, uint32_t(-h));
    header[26] = 1;
    header[28] = 32;
    fwrite(header, 1, 54, f);
    // GL's last row is the top of the picture, so the rows are written from h - 1 down to 0 to
    // match the negative height.
    for (int y = h - 1; y >= 0; y--)
        for (int x = 0; x < w; x++) {
            const uint8_t* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            // BMP stores blue first, so red and blue change places; alpha is forced to opaque.
            uint8_t bgra[4] = {p[2], p[1], p[0], 0xFF};
            fwrite(bgra, 1, 4, f);
        }
    fclose(f);
}

// Gives each test a window of its own with a recorder behind its handlers, and takes both away
// again afterwards.
class window : public testing::Test {
protected:
    recorder seen;
    void SetUp() override
    {
        char err[256] = "";
        ASSERT_TRUE(win_create_window(err, sizeof err)) << err;
        win_set_handlers(handlers_for(seen));
        // Creating the window can queue events of its own. They are pumped into the recorder here
        // and then wiped, so a test's counts start from zero.
        win_pump_messages();
        // Assigning in place keeps the recorder's address, which the registered handlers still
        // hold as user.
        seen = recorder{};
    }
    void TearDown() override
    {
        // The handlers go first, so that nothing reported while the window is destroyed can reach
        // the recorder. GoogleTest calls TearDown even after a fatal failure in SetUp, so this
        // also runs when no window could be created.
        win_set_handlers(win_handlers{});
        win_destroy_window();
    }
};

TEST_F(window, has_a_current_gl_2_1_context_that_draws_into_the_client_area)
{
    int w, h;
    win_client_size(&w, &h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 800);
    auto get_string = (get_string_fn)win_gl_proc("glGetString");
    ASSERT_NE(get_string, nullptr);
    const char* version = (const char*)get_string(GL_VERSION);
    ASSERT_NE(version, nullptr) << "no current context";
    int major = 0, minor = 0;
    ASSERT_EQ(sscanf(version, "%d.%d", &major, &minor), 2) << version;
    EXPECT_TRUE(major > 2 || (major == 2 && minor >= 1)) << version;
    auto get_integer = (get_integer_fn)win_gl_proc("glGetIntegerv");
    // Both start at values that fail the checks below, so a query that writes nothing cannot pass.
    GLint depth = -1, doubled = 0;
    get_integer(GL_DEPTH_BITS, &depth);
    get_integer(GL_DOUBLEBUFFER, &doubled);
    EXPECT_EQ(depth, 0) << "no depth buffer is asked for";
    EXPECT_NE(doubled, 0);
    // (1279, 799) is the top right pixel in GL's coordinates, the farthest from the origin: a
    // drawable smaller than the client area would not reach it.
    EXPECT_EQ(clear_and_read(1, 0, 0, 1279, 799), 0xFF0000u);

    // Four quadrants through the scissor, read back whole: GL's rows start at
    // the bottom of the window. The picture is kept for a person to look at.
    auto enable = (void (*)(GLenum))win_gl_proc("glEnable");
    auto disable = (void (*)(GLenum))win_gl_proc("glDisable");
    auto scissor = (void (*)(GLint, GLint, GLsizei, GLsizei))win_gl_proc("glScissor");
    auto clear_color = (clear_color_fn)win_gl_proc("glClearColor");
    auto clear = (clear_fn)win_gl_proc("glClear");
    auto read_pixels = (read_pixels_fn)win_gl_proc("glReadPixels");
    struct quadrant {
        int x, y;
        float r, g, b;
        uint32_t rgb;
    };
    // With y counted from the bottom, the picture shows blue and white above, red and green below.
    const quadrant quads[4] = {{0, 0, 1, 0, 0, 0xFF0000}, {640, 0, 0, 1, 0, 0x00FF00},
                               {0, 400, 0, 0, 1, 0x0000FF}, {640, 400, 1, 1, 1, 0xFFFFFF}};
    // glClear ignores the viewport but obeys the scissor, so each clear fills just its own 640 x
    // 400 quadrant.
    enable(GL_SCISSOR_TEST);
    for (const quadrant& q : quads) {
        scissor(q.x, q.y, 640, 400);
        clear_color(q.r, q.g, q.b, 1);
        clear(GL_COLOR_BUFFER_BIT);
    }
    disable(GL_SCISSOR_TEST);
    std::vector<uint8_t> rgba(size_t(1280) * 800 * 4);
    // This still reads the back buffer: clear_and_read chose it, and no swap has come since.
    read_pixels(0, 0, 1280, 800, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // Checking the four corners of each quadrant catches an edge that is off by one pixel. The
    // white one, for instance, is read at x 640 and 1279 and at y 400 and 799.
    for (const quadrant& q : quads)
        for (int dy : {0, 399})
            for (int dx : {0, 639}) {
                const uint8_t* p = &rgba[(size_t(q.y + dy) * 1280 + size_t(q.x + dx)) * 4];
                EXPECT_EQ(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2], q.rgb) << q.x + dx << "," << q.y + dy;
            }
    write_bmp("platform_window_quadrants.bmp", rgba, 1280, 800);
    win_set_swap_interval(1);   // a virtual display may refuse; the call must still be safe
}

TEST_F(window, resizing_reaches_the_handler_with_the_new_client_size)
{
    // The window is reached through the current GL context, so this also needs the context to be
    // current on this thread.
    SDL_Window* sdl = SDL_GL_GetCurrentWindow();
    ASSERT_NE(sdl, nullptr);
    SDL_SetWindowSize(sdl, 640, 360);
    // Only the latest size is compared, since other sizes may be reported on the way. The empty
    // check has to come first because back() on an empty vector is undefined.
    ASSERT_TRUE(pump_until([&] { return !seen.sizes.empty() && seen.sizes.back() == std::make_pair(640, 360); }));
    int w, h;
    win_client_size(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
    EXPECT_EQ(clear_and_read(0, 0, 1, 639, 359), 0x0000FFu);
}

TEST_F(window, closing_calls_the_close_handler_and_keeps_the_window)
{
    SDL_Event e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    // SDL copies the event into its queue, so the local may be reused. The event is queued at
    // once, which is why a single pump is enough here, unlike a resize that the X server has to
    // answer.
    SDL_PushEvent(&e);
    win_pump_messages();
    EXPECT_EQ(seen.closes, 1);
    EXPECT_TRUE(win_window_exists());
    EXPECT_EQ(clear_and_read(0, 1, 0, 10, 10), 0x00FF00u) << "the window still draws";
}

TEST_F(window, full_screen_covers_the_monitor_and_returns_to_the_saved_place)
{
    SDL_Window* sdl = SDL_GL_GetCurrentWindow();
    // A place set by the test itself makes the later return to (100, 50) a real check; the pump
    // waits until the move has happened, so that this is the place to be saved.
    SDL_SetWindowPosition(sdl, 100, 50);
    ASSERT_TRUE(pump_until([&] {
        int x, y;
        SDL_GetWindowPosition(sdl, &x, &y);
        return x == 100 && y == 50;
    }));
    ASSERT_TRUE(win_set_fullscreen(true));
    EXPECT_TRUE(win_is_fullscreen());
    // The expected size is the monitor's, so the test needs a 1920 x 1080 display. The full-screen
    // state is reported at once, but the new size arrives later.
    ASSERT_TRUE(pump_until([&] { return !seen.sizes.empty() && seen.sizes.back() == std::make_pair(1920, 1080); }));
    EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_BORDERLESS) << "no frame in full screen";
    EXPECT_EQ(clear_and_read(1, 1, 0, 1919, 1079), 0xFFFF00u) << "the far corner of the monitor is the window's";

    ASSERT_TRUE(win_set_fullscreen(false));
    EXPECT_FALSE(win_is_fullscreen());
    // No empty check is needed: the list already ends with 1920 x 1080, which also means the
    // condition cannot hold before the return to 1280 x 800 is reported.
    ASSERT_TRUE(pump_until([&] { return seen.sizes.back() == std::make_pair(1280, 800); }));
    // Declared outside the lambda so that the failure message can show the last place seen.
    int x, y;
    ASSERT_TRUE(pump_until([&] {
        SDL_GetWindowPosition(sdl, &x, &y);
        return x == 100 && y == 50;
    })) << "at " << x << "," << y;
    EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_BORDERLESS);
    EXPECT_TRUE(win_set_fullscreen(false)) << "already windowed: nothing to do";
}

// Builds a key event as SDL would deliver it, with the pressed state derived from the type.
// Scancode and keysym are given separately so that a test can make them disagree, as they do on
// some layouts.
SDL_Event key_event(Uint32 type, SDL_Scancode sc, SDL_Keycode sym, Uint16 mod = 0, bool repeat = false)
{
    SDL_Event e = {};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

TEST_F(window, keys_arrive_as_virtual_key_codes)
{
    struct key_case {
        const char* name;
        SDL_Scancode sc;
        SDL_Keycode sym;
        int vk;
    };
    // The digit case has the scancode of 1 but the symbol &, as on a French layout, and still has
    // to give '1'. The function keys run on from F1 at 112, so F11 is 122 and F13 is 124.
    static const key_case cases[] = {
        {"letter", SDL_SCANCODE_Z, SDLK_z, 'Z'},
        {"digit by place", SDL_SCANCODE_1, SDLK_AMPERSAND, '1'},
        {"left shift apart", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 160},
        {"right shift apart", SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 161},
        {"both ctrl keys are Ctrl", SDL_SCANCODE_RCTRL, SDLK_RCTRL, 17},
        {"both alt keys are Alt", SDL_SCANCODE_RALT, SDLK_RALT, 18},
        {"keypad enter is Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 13},
        {"escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 27},
        {"arrow up", SDL_SCANCODE_UP, SDLK_UP, 38},
        {"F11", SDL_SCANCODE_F11, SDLK_F11, 122},
        {"F13", SDL_SCANCODE_F13, SDLK_F13, 124},
        {"pause", SDL_SCANCODE_PAUSE, SDLK_PAUSE, 19},
        {"keypad 5", SDL_SCANCODE_KP_5, SDLK_KP_5, 101},
        {"semicolon key", SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, 186},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty list, so the size check below also catches extra calls.
        seen.keys.clear();
        SDL_Event down = key_event(SDL_KEYDOWN, c.sc, c.sym);
        SDL_Event up = key_event(SDL_KEYUP, c.sc, c.sym);
        SDL_PushEvent(&down);
        SDL_PushEvent(&up);
        win_pump_messages();
        ASSERT_EQ(seen.keys.size(), 2u);
        EXPECT_EQ(seen.keys[0].kind, WIN_KEY_DOWN);
        EXPECT_EQ(seen.keys[0].vk, c.vk);
        EXPECT_EQ(seen.keys[1].kind, WIN_KEY_UP);
        EXPECT_EQ(seen.keys[1].vk, c.vk);
    }
    EXPECT_EQ(seen.toggles, 0);
}

TEST_F(window, alt_enter_toggles_full_screen_once_per_press)
{
    // The first and fifth events toggle, making two. The repeat leaves no trace, and the third,
    // fourth and sixth reach the key handler as Enter up, X down and Enter down.
    SDL_Event events[] = {
        key_event(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT),
        key_event(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, true),   // auto-repeat
        key_event(SDL_KEYUP, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT),
        key_event(SDL_KEYDOWN, SDL_SCANCODE_X, SDLK_x, KMOD_LALT),                   // Alt+other key
        key_event(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_RALT),         // the other Alt
        key_event(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN),                    // Enter alone
    };
    for (SDL_Event& e : events) SDL_PushEvent(&e);
    win_pump_messages();
    EXPECT_EQ(seen.toggles, 2);
    // Alt+Enter is not Enter as well (it would choose the menu's row or press
    // Start); its release, Alt+X and Enter alone arrive.
    ASSERT_EQ(seen.keys.size(), 3u);
    EXPECT_EQ(seen.keys[0].kind, WIN_KEY_UP);
    EXPECT_EQ(seen.keys[0].vk, 13);
    EXPECT_EQ(seen.keys[1].kind, WIN_KEY_DOWN);
    EXPECT_EQ(seen.keys[1].vk, 'X');
    EXPECT_EQ(seen.keys[2].kind, WIN_KEY_DOWN);
    EXPECT_EQ(seen.keys[2].vk, 13);
}

TEST_F(window, focus_loss_pointer_and_drops_reach_their_handlers)
{
    Uint32 id = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    SDL_Event e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    e.window.windowID = id;
    SDL_PushEvent(&e);

    e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = id;
    e.motion.x = 300;
    // A point above the window must arrive as it is, not clamped to 0.
    e.motion.y = -4;
    // Motion has no press of its own; down is expected to follow the left button's bit in this
    // mask.
    e.motion.state = SDL_BUTTON_LMASK;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = id;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 10;
    e.button.y = 20;
    SDL_PushEvent(&e);
    // Only the type changes, so the release keeps the button and the position (10, 20) of the
    // press.
    e.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&e);
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;   // only the left button is a pointer press
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = id;
    e.wheel.y = 3;
    SDL_PushEvent(&e);
    e.wheel.y = -1;
    SDL_PushEvent(&e);
    e.wheel.y = 0;   // sideways only
    e.wheel.x = 1;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_DROPFILE;
    e.drop.windowID = id;
    // SDL expects the receiver of a drop event to free the path with SDL_free, so it must be an
    // SDL allocation and not a literal. The space and the non-ASCII letter have to come through
    // unchanged.
    e.drop.file = SDL_strdup("/tmp/disc image ü.cue");
    SDL_PushEvent(&e);
    win_pump_messages();

    ASSERT_EQ(seen.keys.size(), 1u);
    EXPECT_EQ(seen.keys[0].kind, WIN_FOCUS_LOST);
    // Nine pointer events were pushed or fewer calls expected: the motion, the left press, its
    // release and two wheel steps count, while the right press and the sideways wheel add nothing.
    ASSERT_EQ(seen.pointers.size(), 5u);
    const pointer_seen want[] = {{300, -4, true, 0}, {10, 20, true, 0}, {10, 20, false, 0}, {-1, -1, false, 1},
                                 {-1, -1, false, -1}};
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen.pointers[i].x, want[i].x);
        EXPECT_EQ(seen.pointers[i].y, want[i].y);
        EXPECT_EQ(seen.pointers[i].down, want[i].down);
        EXPECT_EQ(seen.pointers[i].wheel, want[i].wheel);
    }
    ASSERT_EQ(seen.drops.size(), 1u);
    EXPECT_EQ(seen.drops[0], "/tmp/disc image ü.cue");
}

TEST_F(window, pump_leaves_gamepad_events_for_the_input_layer)
{
    SDL_Event e = {};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    SDL_PushEvent(&e);
    win_pump_messages();
    SDL_Event left;
    // SDL_PeepEvents does not pump by itself, so it finds the event only if win_pump_messages left
    // it queued. SDL_GETEVENT also removes it, so it does not linger for a later test.
    EXPECT_EQ(SDL_PeepEvents(&left, 1, SDL_GETEVENT, SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONDOWN), 1);
}

TEST_F(window, key_names_come_from_the_layout)
{
    char name[32];
    struct name_case {
        int vk;
        const char* want;
    };
    static const name_case cases[] = {{'Q', "Q"}, {33, "PageUp"}, {101, "Keypad 5"}, {46, "Delete"}};
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.vk);
        ASSERT_TRUE(win_key_display_name(c.vk, name, sizeof name));
        EXPECT_STREQ(name, c.want);
    }
    // Codes without a key name are refused with false, at both ends of the byte range: 255 and 0.
    EXPECT_FALSE(win_key_display_name(255, name, sizeof name));
    EXPECT_FALSE(win_key_display_name(0, name, sizeof name));
}

}  // namespace
