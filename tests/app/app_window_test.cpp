// The windowed program played by a script on a private display: keys go in
// as the window system's events at the start of loop iterations, and the
// script checks what the player would see and what lands on disk — start from
// the menu, save slot 0 while paused, load it, F3 through all ten slots, an
// empty slot, pause, fast forward (also at speed 0, and at a hand-edited
// 20,000 that must not freeze the window), screenshots with their toasts (also
// where none can be written), a save where none can be written, full screen,
// the menu and back, backup RAM that cannot be written (said once, not over
// later toasts), and quitting through the window, after which the settings
// file and backup RAM have been written.
#include "app/app_run.h"
#include "app/previews.h"
#include "app/screenshot.h"
#include "host/settings.h"
#include "console/bram.h"
#include "console/machine.h"
#include "console/main_map.h"
#include "game/game_attach.h"
#include "platform/platform.h"
#include "screens/overlays.h"
#include "fresh_folder.h"
#include "window_keys.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

long file_size(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

std::string read_text(const char* path)
{
    std::string s;
    FILE* f = fopen(path, "r");
    if (!f) return s;
    for (int c; (c = fgetc(f)) != EOF;) s += char(c);
    fclose(f);
    return s;
}

std::vector<std::string> names_in(const char* dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
    return names;
}

uint64_t frames() { return machine.frame_count; }
std::string toast() { return overlays.toast; }

// The loop's clock: the platform's, at a rate the script may change (slower
// than real time where a step's check must not depend on the machine's
// speed). Continuous and monotonic across changes.
struct script_clock {
    double rate = 1, virtual_now = 0, real_last = -1;
    double now()
    {
        double real = win_time_seconds();
        if (real_last >= 0) virtual_now += (real - real_last) * rate;
        real_last = real;
        return virtual_now;
    }
} clock_state;
double script_now() { return clock_state.now(); }
void clock_rate(double rate)
{
    clock_state.now();
    clock_state.rate = rate;
}

// A folder the program cannot write: the folder bound read-only over itself in
// a mount namespace of the main thread's own (where this process may mount:
// as root), else its permission bits taken away. The reason a write then
// fails, or null when neither works.
struct read_only_folder {
    std::string path;
    bool mounted = false;
    const char* begin(const std::string& folder)
    {
        path = folder;
        if (geteuid() != 0) return chmod(path.c_str(), 0555) == 0 ? strerror(EACCES) : nullptr;
        bool ok = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                  mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0;
        mounted = ok;
        ok = ok && mount(nullptr, path.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
        return ok ? strerror(EROFS) : nullptr;
    }
    void end()
    {
        if (mounted) umount2(path.c_str(), MNT_DETACH);
        else chmod(path.c_str(), 0755);
        mounted = false;
    }
};

struct step {
    const char* name;
    std::function<void()> act;    // once, when the step begins
    std::function<bool()> done;   // checked at the start of every later iteration
};

struct script {
    std::vector<step> steps;
    size_t at = 0;
    bool started = false;
    int iterations = 0, step_iterations = 0;
    double step_start = 0;
    uint64_t last_frames = 0;     // frame count at the previous iteration
    int32_t last_delta = -1;      // frames run by the previous iteration
    double last_real = -1;        // real clock at the previous iteration
    double last_seconds = 0;      // real time the previous iteration took
};

void run_script(void* user)
{
    script& s = *static_cast<script*>(user);
    s.iterations++;
    s.last_delta = int32_t(frames() - s.last_frames);
    s.last_frames = frames();
    double real = win_time_seconds();
    s.last_seconds = s.last_real < 0 ? 0 : real - s.last_real;
    s.last_real = real;
    if (s.at >= s.steps.size()) return;
    step& st = s.steps[s.at];
    if (s.started && st.done()) {
        // The next step acts one iteration later: two taps in a row would
        // read as one key held down.
        s.at++;
        s.started = false;
        return;
    }
    if (!s.started) {
        s.started = true;
        s.step_iterations = 0;
        s.step_start = app.now();
        if (s.steps[s.at].act) s.steps[s.at].act();
        return;
    }
    // A step that never completes ends the run instead of hanging it.
    if (++s.step_iterations > 3000 || app.now() - s.step_start > 60) {
        ADD_FAILURE() << "step did not complete: " << st.name << " (toast \"" << toast() << "\")";
        s.at = s.steps.size();
        app.quit = true;
    }
}

using app_window = fresh_folder;

}  // namespace

TEST_F(app_window, a_scripted_game)
{
    write_preview_cache(CK_TEST_DISC);
    script s;
    uint64_t paused_at = 0, before_load = 0;
    std::string shot;
    read_only_folder read_only;
    std::string unwritable_why, slot_before;
    uint64_t frames_at = 0;
    auto toast_is = [](const char* text) { return [text] { return toast() == text; }; };

    s.steps = {
        // The menu takes keys that were down when it opened only after they
        // were let go for a few frames.
        {"the menu shows the previews", nullptr,
         [&] { return app.previews_shown && s.step_iterations >= 3 && app.now() - s.step_start > 0.3; }},
        {"Enter on \"Start game\" boots the disc", [] { tap(SDL_SCANCODE_RETURN); }, [] {
             if (!app.booted || !app.in_game) return false;
             // Before the first frame: the test disc's scene 7 saves to backup RAM.
             EXPECT_EQ(frames(), 0u);
             main_write8(0xFFF0FF, 7);
             return true;
         }},
        {"the game writes backup RAM; the autosave stores it", nullptr, [&] { return file_size(BRAM_FILE) > 0; }},
        {"the autosave cleared the dirty flag within 60 frames", nullptr, [] { return !bram_is_dirty(); }},
        {"P pauses", [] { tap(SDL_SCANCODE_P); }, [&] {
             paused_at = frames();
             return app.paused && toast() == "Paused";
         }},
        {"no frame runs while paused", nullptr, [&] {
             EXPECT_EQ(frames(), paused_at);
             return s.step_iterations >= 10;
         }},
        {"F2 saves slot 0 while paused", [] { tap(SDL_SCANCODE_F2); },
         [] { return toast() == "Saved state 0" && file_size("saves/slot0.state") > 0; }},
        {"Pause resumes", [] { tap(SDL_SCANCODE_PAUSE); }, [&] {
             if (s.step_iterations == 0) {
                 EXPECT_FALSE(app.paused);
                 EXPECT_LE(s.last_delta, 1) << "the time spent paused is not caught up in a burst";
             }
             return !app.paused && toast() == "Resumed" && frames() >= paused_at + 30;
         }},
        {"F4 loads slot 0", [&] {
             before_load = frames();
             tap(SDL_SCANCODE_F4);
         },
         [&] {
             if (toast() != "Loaded state 0") return false;
             EXPECT_GE(frames(), paused_at);
             EXPECT_LE(frames(), paused_at + TIMER_MAX_FRAMES) << "back to the frame the state was saved at";
             EXPECT_LT(frames(), before_load);
             return true;
         }},
        {"F3: slot 1", [] { tap(SDL_SCANCODE_F3); }, toast_is("State slot 1")},
        // The autosave tries every second; its failure is said once, and
        // again only when the reason changes, never over every other toast.
        {"backup RAM where none can be written: said", [&] {
             const char* why = read_only.begin(dir);
             if (!why) {
                 ADD_FAILURE() << "no way to make a folder read-only here";
                 return;
             }
             unwritable_why = why;
             // The working folder itself: entered again, through the read-only view.
             EXPECT_EQ(chdir(dir.c_str()), 0);
             bram_mark_dirty();
         },
         [&] {
             if (unwritable_why.empty()) return true;   // failed above
             if (toast().rfind("backup RAM not saved: ", 0) != 0) return false;
             EXPECT_EQ(toast(), "backup RAM not saved: can't write backup_ram.bin: " + unwritable_why +
                                    "; the old file is unchanged");
             return true;
         }},
        {"F4 on an empty slot", [] { tap(SDL_SCANCODE_F4); }, toast_is("State 1 is empty")},
        {"the failure is not said again over the toasts that follow", [&] { frames_at = frames(); }, [&] {
             EXPECT_EQ(toast(), "State 1 is empty");
             EXPECT_TRUE(bram_is_dirty()) << "not saved, so tried again";
             return frames() >= frames_at + 3 * BRAM_AUTOSAVE_FRAMES;
         }},
        {"another reason is said", [&] {
             if (!unwritable_why.empty()) read_only.end();
             EXPECT_EQ(chdir(dir.c_str()), 0);
             // A folder where the file belongs, the file kept aside.
             EXPECT_EQ(rename(BRAM_FILE, "bram_aside"), 0);
             EXPECT_EQ(mkdir(BRAM_FILE, 0755), 0);
         },
         toast_is("backup RAM not saved: can't write backup_ram.bin: Is a directory; the old file is unchanged")},
        {"the way clear again: the autosave stores it", [&] {
             rmdir(BRAM_FILE);
             EXPECT_EQ(rename("bram_aside", BRAM_FILE), 0);
         },
         [] { return !bram_is_dirty() && file_size(BRAM_FILE) > 0; }},
    };
    for (int k = 2; k <= 10; k++) {
        static char want[10][32];
        snprintf(want[k % 10], sizeof want[0], "State slot %d", k % 10);
        s.steps.push_back({"F3 cycles the slots", [] { tap(SDL_SCANCODE_F3); }, toast_is(want[k % 10])});
    }
    std::vector<step> rest = {
        {"back at slot 0", nullptr, [] { return app.slot == 0; }},
        // On a clock at a tenth of real time even a slow build has the time
        // for the frames asked for.
        {"Tab held fast-forwards ff_speed frames per iteration", [] {
             clock_rate(0.1);
             push_key(SDL_SCANCODE_TAB, true);
         },
         [&] {
             static int in_a_row = 0;
             in_a_row = s.last_delta == settings.ff_speed ? in_a_row + 1 : 0;
             return in_a_row >= 5;
         }},
        {"fast forward at speed 0 runs nothing but keeps the timer fresh", [] { settings.ff_speed = 0; }, [&] {
             static int in_a_row = 0;
             in_a_row = s.last_delta == 0 && app.pacing.timer_base > s.step_start ? in_a_row + 1 : 0;
             return in_a_row >= 5;
         }},
        {"a hand-edited speed of 20,000 runs only what fits the display's frame", [] {
             clock_rate(1);
             settings.ff_speed = 20000;
         },
         [&] {
             static int in_a_row = 0;
             bool cut = s.last_delta >= 1 && s.last_delta < 20000 && s.last_seconds < 0.5;
             in_a_row = cut ? in_a_row + 1 : 0;
             return in_a_row >= 5;
         }},
        {"Tab released: frames paced again", [] {
             settings.ff_speed = 4;
             push_key(SDL_SCANCODE_TAB, false);
         },
         [&] { return s.last_delta >= 0 && s.last_delta <= TIMER_MAX_FRAMES && s.step_iterations > 20; }},
        {"F12 takes a screenshot", [] { tap(SDL_SCANCODE_F12); }, [&] {
             const std::string prefix = "Screenshot saved: ";
             if (toast().rfind(prefix, 0) != 0) return false;
             shot = toast().substr(prefix.size());
             EXPECT_EQ(shot.rfind("screenshots/vasko_", 0), 0u) << shot;
             EXPECT_EQ(file_size(shot), 54 + 320 * 224 * 4) << "the console's own picture, not the window";
             return true;
         }},
        {"a second F12 keeps the first picture", [] { tap(SDL_SCANCODE_F12); }, [&] {
             std::string t = toast();
             if (t.rfind("Screenshot saved: ", 0) != 0 || t.substr(18) == shot) return false;
             EXPECT_EQ(file_size(shot), 54 + 320 * 224 * 4);
             return true;
         }},
        {"F12 where no picture can be written says why", [&] {
             const char* why = read_only.begin(SCREENSHOT_FOLDER);
             if (!why) {
                 ADD_FAILURE() << "no way to make a folder read-only here";
                 return;
             }
             unwritable_why = why;
             tap(SDL_SCANCODE_F12);
         },
         [&] {
             if (unwritable_why.empty()) return true;   // failed above
             std::string t = toast();
             if (t.rfind("Screenshot not saved: ", 0) != 0) return false;
             EXPECT_EQ(t, "Screenshot not saved: screenshots: " + unwritable_why);
             EXPECT_EQ(names_in(SCREENSHOT_FOLDER).size(), 2u) << "the two pictures, nothing half written";
             read_only.end();
             return true;
         }},
        {"F2 where no state can be written says why and keeps the slot", [&] {
             slot_before = read_text("saves/slot0.state");
             unwritable_why.clear();
             const char* why = read_only.begin(SAVES_FOLDER);
             if (!why) {
                 ADD_FAILURE() << "no way to make a folder read-only here";
                 return;
             }
             unwritable_why = why;
             tap(SDL_SCANCODE_F2);
         },
         [&] {
             if (unwritable_why.empty()) return true;   // failed above
             std::string t = toast();
             if (t.rfind("Couldn't save state ", 0) != 0) return false;
             EXPECT_EQ(t, "Couldn't save state 0: saves: " + unwritable_why);
             EXPECT_EQ(names_in(SAVES_FOLDER), std::vector<std::string>{"slot0.state"}) << "nothing half written";
             EXPECT_EQ(read_text("saves/slot0.state"), slot_before) << "the earlier state kept";
             read_only.end();
             return true;
         }},
        {"F11 goes full screen", [] { tap(SDL_SCANCODE_F11); },
         [] { return app.fullscreen && settings.fullscreen == 1; }},
        {"F11 comes back", [] { tap(SDL_SCANCODE_F11); }, [] { return !app.fullscreen && settings.fullscreen == 0; }},
        {"Esc opens the menu", [] { tap(SDL_SCANCODE_ESCAPE); }, [] { return !app.in_game && app.booted; }},
        {"a few frames of the menu, keys let go", nullptr,
         [&] { return s.step_iterations >= 3 && app.now() - s.step_start > 0.3; }},
        {"Esc in the menu resumes the game", [] { tap(SDL_SCANCODE_ESCAPE); }, [] { return app.in_game; }},
        {"the game runs on", nullptr, [&] { return s.step_iterations > 10; }},
        {"closing the window quits", [&] {
             settings.show_fps = 1;   // a changed setting to find in the file
             bram_mark_dirty();       // and backup RAM the exit must write
             remove(BRAM_FILE);
             SDL_Event e = {};
             e.type = SDL_QUIT;
             SDL_PushEvent(&e);
         },
         [] { return false; }},
    };
    s.steps.insert(s.steps.end(), rest.begin(), rest.end());

    std::string disc = CK_TEST_DISC;
    game_attach();
    app.now = script_now;
    app.iteration_hook = run_script;
    app.hook_user = &s;
    EXPECT_EQ(app_run(disc.c_str()), 0);
    EXPECT_EQ(s.at, s.steps.size() - 1) << "the run ended at: " << s.steps[std::min(s.at, s.steps.size() - 1)].name;

    std::string ini = read_text(SETTINGS_FILE);
    EXPECT_NE(ini.find("show_fps = 1\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("fullscreen = 0\n"), std::string::npos);
    EXPECT_GT(file_size(BRAM_FILE), 0) << "backup RAM written at exit";
    EXPECT_FALSE(bram_is_dirty());
}
