// app/test_modes.h — the windowed program under a script, for automated
// checks: the UI-test mode (--uitest PREFIX) walks through menu and game
// settings, saves a picture of the window after each and measures the speed;
// the app-test mode (--apptest PREFIX with --frames, --shot, --state) starts
// the game at once, saves pictures of the window at frame counts, records all
// sound to PREFIX.wav and quits after the given frames. Both hook into the
// main loop (app_run.h). Neither starts the update check (a test run makes no
// network requests) nor writes the settings file (the player's stays as it was).
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int32_t TEST_MAX_SHOTS = 256;
constexpr int32_t UITEST_GAME_FRAMES = 1320;     // fast forward up to here, then the game pictures
constexpr int32_t UITEST_FAST_FORWARD = 20;      // frames per loop iteration while fast-forwarding
constexpr int32_t UITEST_SPEED_STEP = 12;
constexpr double UITEST_SPEED_SECONDS = 3.0;

struct test_mode_state {
    // From the command line.
    const char* uitest_prefix;
    const char* apptest_prefix;
    const char* apptest_state;          // --state: loaded after the boot
    int32_t apptest_frames = -1;        // --frames: quit after this many (0: at once); -1 runs until closed
    int32_t apptest_shots[TEST_MAX_SHOTS];
    int32_t apptest_shot_count;

    // UI-test mode.
    int32_t ui_step;                    // the step of the script
    int32_t ui_frames;                  // emulated frames since the game started
    const char* pending_shot;           // the name the next iteration writes, or null
    double speed_start;                 // clock when the speed measurement began (0: not yet)
    int32_t speed_start_frames;

    // App-test mode.
    int32_t app_frames;                 // emulated frames since the boot
    int32_t app_next_shot;              // index into apptest_shots

    bool failed;                        // a picture, the sound file or the state failed: the run exits 1
};
extern test_mode_state test_modes;

bool uitest_active();
bool apptest_active();
inline bool test_mode_active() { return uitest_active() || apptest_active(); }

// Menu side: after the menu frame has drawn (before the swap). Returns the
// menu's result, forced to "start" where the script says so.
int32_t test_menu_hook(int32_t menu_result);

// After the boot: the app-test mode's state and WAV capture. False when the
// state does not load (the program then quits).
bool test_after_boot();

// Game side of the UI-test mode: fast forward and pause are the script's.
bool uitest_fast_forward();
bool uitest_paused();
// Frames the app-test mode may still run in this iteration (all when it has no limit).
int32_t apptest_frames_left();

// After the game frame has drawn (before the swap): pictures, the script's
// next settings, the speed line, and the end of the run.
void test_game_hook(int32_t frames_run);

// Completes the app-test mode's WAV capture: the header for the sound
// written, then the file moved into place. Nothing when no capture is open;
// a failure is said on stderr and fails the run.
void apptest_finish_wav();

// The name of the UI-test mode's index-th picture ("01_filter_smooth"), null
// past the last: the files PREFIX_NAME.bmp a run writes.
const char* uitest_picture_name(int32_t index);

// A picture of the window's back buffer as a 32-bit BMP, placed whole. A
// failure is said on stderr and fails the run.
bool test_window_shot(const char* path);
