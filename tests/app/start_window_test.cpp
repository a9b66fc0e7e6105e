// The start of a game as the player sees it, on a private X display.
// A disc image that opens but holds no game (random bytes, an empty image):
// the menu says so in place of "Warming up…" as soon as the preview capture
// finds out, Start shows a box naming the file, and the program exits with 1.
// Start while the first run's capture still runs (held on purpose): the menu
// keeps drawing with "Starting…", and the window's close request ends the
// program without waiting for the capture. The pictures are in
// build/pictures/start_window_*.png.
#include "app/app_run.h"
#include "app/game_boot.h"
#include "app/previews.h"
#include "game/game_attach.h"
#include "host/update_check.h"
#include "platform/platform.h"
#include "screens/menu.h"
#include "screens/menu_draw.h"
#include "fresh_folder.h"
#include "window_keys.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/file_rig.h"
#include "tests/platform/program_run_rig.h"
#include "tests/platform/x_window_rig.h"   // last: X11's macros

namespace {

using namespace xwin;

constexpr const char* game_title = "Vasko CD";
constexpr int32_t window_w = 1280, window_h = 800;

void save(const char* name, const frame_grab& g) { xwin::save(CK_PICTURE_DIR, name, g); }

// The menu's own drawing of the current frame with a note in its preview pane
// (null: the placeholder's "Warming up…"); pane is the pane's picture area.
std::vector<uint32_t> menu_drawn_with(const char* note, gl_rect& pane)
{
    const char* kept = menu.note;
    menu.note = note;
    menu_compose(false);
    menu.note = kept;
    pane = menu_draw.picture;
    return std::vector<uint32_t>(menu_draw.frame, menu_draw.frame + size_t(menu_draw.w) * size_t(menu_draw.h));
}

bool near(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 3) return false;
    return true;
}

// The text of the pane read back from the screen: over the pane's pixels where
// the drawing with want differs from the drawing with other, the share the
// window shows as want draws them. 0 when the window is not the menu's size.
double text_shown(const frame_grab& g, const std::vector<uint32_t>& want, const std::vector<uint32_t>& other, gl_rect pane)
{
    if (g.w != window_w || g.h != window_h) return 0;
    long differ = 0, shown = 0;
    for (int32_t y = pane.y; y < pane.y + pane.height; y++)
        for (int32_t x = pane.x; x < pane.x + pane.width; x++) {
            size_t i = size_t(y) * size_t(window_w) + size_t(x);
            if (near(want[i], other[i])) continue;
            differ++;
            shown += near(g.pixels[i], want[i]);
        }
    return differ > 200 ? double(shown) / double(differ) : 0;
}

}  // namespace

TEST(start_window, a_disc_that_opens_but_holds_no_game)
{
    x_display x;
    ASSERT_NE(x.d, nullptr);
    // What the pane shows with each text, drawn by the menu itself here.
    menu.now = [] { return 0.0; };
    update_check.ui_test_mode = true;
    menu_reset();
    menu_input(false, window_w, window_h);
    gl_rect pane;
    const std::vector<uint32_t> not_a_game = menu_drawn_with(NOT_A_GAME_NOTE, pane);
    const std::vector<uint32_t> warming_up = menu_drawn_with(nullptr, pane);

    struct row { const char* name; std::string bytes; const char* picture; };
    const row rows[] = {
        {"random bytes", rig::pattern(200 * 2048, 42), "start_window_random_bytes.png"},
        {"an empty image", std::string(200 * 2048, '\0'), "start_window_empty_image.png"},
    };
    for (const row& k : rows) {
        SCOPED_TRACE(k.name);
        rig::scratch folder;
        rig::write_file(folder.file("my game.iso"), k.bytes);
        const std::string err = folder.file("stderr.txt");
        rig::program p;
        ASSERT_TRUE(p.start({CK_PROGRAM, "my game.iso"}, rig::environment_with({}), err, folder.path));

        frame_grab g;
        bool said = within(120, [&] { return grab(x.d, game_title, g) && text_shown(g, not_a_game, warming_up, pane) > 0.9; });
        if (grab(x.d, game_title, g)) save(k.picture, g);
        ASSERT_TRUE(said) << "the menu does not say the disc holds no game; stderr: " << rig::read_file(err);
        EXPECT_LT(text_shown(g, warming_up, not_a_game, pane), 0.1) << "\"Warming up…\" is gone";

        // Start: keys go to the window under the pointer (the pane, no row).
        XTestFakeMotionEvent(x.d, -1, g.x + pane.x + 20, g.y + pane.y + 20, 0);
        press_key(x.d, XK_Return);
        Window box = 0;
        ASSERT_TRUE(within(60, [&] { return find_box(x.d, DefaultRootWindow(x.d), game_title, window_w, box); }))
            << rig::read_file(err);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        frame_grab b;
        if (grab_window(x.d, box, b)) save("start_window_not_a_game_box.png", b);
        EXPECT_TRUE(p.running()) << "the box waits for the player";
        ask_to_close(x.d, box);
        EXPECT_EQ(p.wait(60), 1) << "a disc that cannot start is a failure";
        // The box's words are said on standard error as well.
        EXPECT_NE(rig::read_file(err).find("\nCan't start my game.iso: this file is not a game disc for the Tarn-CD.\n"),
                  std::string::npos)
            << rig::read_file(err);
        EXPECT_FALSE(std::filesystem::exists(folder.file(PREVIEW_CACHE_FILE)));
    }
    menu.now = win_time_seconds;
    update_check.ui_test_mode = false;
}

// A plain start from the desktop has nobody reading standard error: a disc the
// command line's check refuses (the program's own preview cache) and a disc
// name that is not UTF-8 are said in a box, which shows the name's stray byte;
// closing it ends the program, and the words are on standard error as well.
TEST(start_window, a_refused_plain_start_is_said_in_a_box)
{
    x_display x;
    ASSERT_NE(x.d, nullptr);
    struct row { const char* name; const char* disc; int exit_code; const char* said; const char* picture; };
    const row rows[] = {
        {"the disc is the program's own file", PREVIEW_CACHE_FILE, 2,
         "copperkettle: the disc image preview_cache.bin is the program's own preview_cache.bin, the menu's preview cache; "
         "move it to another folder\nusage: ",
         "start_window_refused_box.png"},
        {"a name that is not UTF-8", "caf\xE9.iso", 1, "can't open caf\\xE9.iso: its file name is not UTF-8 text\n",
         "start_window_not_utf8_box.png"},
    };
    for (const row& k : rows) {
        SCOPED_TRACE(k.name);
        rig::scratch folder;
        std::filesystem::copy_file(CK_TEST_DISC, folder.file(k.disc));
        const std::string err = folder.file("stderr.txt");
        rig::program p;
        ASSERT_TRUE(p.start({CK_PROGRAM, k.disc}, rig::environment_with({}), err, folder.path));
        Window box = 0;
        ASSERT_TRUE(within(60, [&] { return find_box(x.d, DefaultRootWindow(x.d), game_title, window_w, box); }))
            << rig::read_file(err);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        frame_grab b;
        if (grab_window(x.d, box, b)) save(k.picture, b);
        EXPECT_TRUE(p.running()) << "the box waits for the player";
        ask_to_close(x.d, box);
        EXPECT_EQ(p.wait(60), k.exit_code);
        EXPECT_NE(rig::read_file(err).find(k.said), std::string::npos) << rig::read_file(err);
        EXPECT_FALSE(std::filesystem::exists(folder.file(SETTINGS_FILE))) << "nothing was written";
    }
}

// ---- Start while the capture still runs ----------------------------------------

namespace {

// The capture is held right after its first boot until the test lets it go
// or the program stops it: a capture as slow as the test needs.
std::atomic<bool> capture_released{false};
void hold_capture()
{
    while (!capture_released.load() && !previews.cancel.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

struct wait_script {
    x_display* x = nullptr;
    int phase = 0, iterations = 0, pending_iterations = 0;
    double phase_start = 0;
    bool pictured = false, capture_ran_meanwhile = false;
};

void run_wait_script(void* user)
{
    wait_script& s = *static_cast<wait_script*>(user);
    s.iterations++;
    // A start that did not wait, or a note that never shows, ends the run
    // instead of leaving it to play on.
    if (s.phase < 2 && (app.in_game || s.pending_iterations > 5000)) {
        ADD_FAILURE() << (app.in_game ? "the game started while the capture was held" : "no \"Starting…\" on the screen");
        app.quit = true;
        return;
    }
    switch (s.phase) {
    case 0:   // the menu is up; the capture has not finished
        if (s.iterations >= 5 && app.now() - s.phase_start > 0.3) {
            EXPECT_TRUE(previews_capture_running());
            tap(SDL_SCANCODE_RETURN);
            s.phase = 1;
        }
        break;
    case 1:   // Start was asked for: the loop goes on while the boot waits
        if (!app.start_pending) break;
        if (++s.pending_iterations < 20) break;
        {
            gl_rect pane;
            const std::vector<uint32_t> starting = menu_drawn_with("Starting\u2026", pane);
            const std::vector<uint32_t> warming_up = menu_drawn_with(nullptr, pane);
            frame_grab g;
            if (!grab(s.x->d, game_title, g) || text_shown(g, starting, warming_up, pane) < 0.9) break;
            save("start_window_starting.png", g);
            s.pictured = true;
        }
        s.capture_ran_meanwhile = previews_capture_running() && !app.booted;
        {
            // The close box: what the window system sends for it.
            SDL_Event e = {};
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
        }
        s.phase = 2;
        break;
    default:
        break;
    }
}

using start_wait = fresh_folder;

}  // namespace

TEST_F(start_wait, a_start_during_the_capture_keeps_the_window_alive)
{
    x_display x;
    ASSERT_NE(x.d, nullptr);
    ASSERT_FALSE(std::filesystem::exists(PREVIEW_CACHE_FILE)) << "a first run: the capture starts";
    wait_script s;
    s.x = &x;
    s.phase_start = app.now();
    previews.after_boot = hold_capture;
    game_attach();
    app.iteration_hook = run_wait_script;
    app.hook_user = &s;

    // Should the close request go unanswered, the capture is let go after a
    // long while so the test ends (and fails) instead of hanging.
    std::atomic<bool> returned{false}, timed_out{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 6000 && !returned.load(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (returned.load()) return;
        timed_out = true;
        capture_released = true;
    });
    int code = app_run(CK_TEST_DISC);
    returned = true;
    watchdog.join();

    EXPECT_EQ(code, 0);
    EXPECT_EQ(s.phase, 2) << "Start was not pressed, or \"Starting…\" never showed";
    EXPECT_TRUE(s.pictured);
    EXPECT_GE(s.pending_iterations, 20) << "the loop stopped while the start waited";
    EXPECT_TRUE(s.capture_ran_meanwhile) << "the capture ended before the picture: nothing was waited for";
    EXPECT_FALSE(timed_out.load()) << "the close request waited for the capture";
    EXPECT_FALSE(app.booted) << "closed before the game started";
    EXPECT_FALSE(std::filesystem::exists(PREVIEW_CACHE_FILE)) << "a capture stopped part way stores nothing";
}
