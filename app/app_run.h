// app/app_run.h — the windowed program: the settings, the window with its
// OpenGL context, the audio device and the menu previews, then one loop on the
// main thread until the player quits. The loop shows the menu until a game is
// started, then runs the console frame by frame, paced by the display or a
// timer, feeds the audio device with a rate control, handles the hotkeys
// (menu, save and load slots, slot choice, pause, fast forward, full screen,
// screenshots), saves backup RAM when the game changed it, and presents each
// picture. The test modes (test_modes.h) hook into the loop.
#pragma once
#include <cstdint>
#include "app/frame_pacing.h"
#include "console/argb_image.h"
#include "console/mixer.h"

constexpr const char* SETTINGS_FILE = "copperkettle.ini";
constexpr const char* BRAM_FILE = "backup_ram.bin";
constexpr const char* SAVES_FOLDER = "saves";
constexpr int32_t SAVE_SLOTS = 10;
constexpr int32_t BRAM_AUTOSAVE_FRAMES = 60;
constexpr double AUDIO_RETRY_SECONDS = 5.0;
constexpr double FPS_WINDOW_SECONDS = 0.5;
constexpr int32_t MOVIE_AUDIO_FRAMES = 4096;

// Windows virtual keys the loop reads directly (the rest are bindings).
constexpr int VK_PAUSE_KEY = 19, VK_P = 80, VK_F3 = 114, VK_F11 = 122, VK_F12 = 123;
// One of those keys is down and no action is bound to it (a key the player
// bound does that action alone).
bool app_hotkey_down(int vk);

struct app_state {
    const char* disc_path = nullptr;
    bool quit = false;
    bool fullscreen = false;        // the window's mode; settings.fullscreen is the wanted one
    bool in_game = false, booted = false, paused = false;
    bool start_pending = false;     // Start was chosen; the boot waits for the preview capture to end
    bool boot_failed = false;       // a start found no game to boot: the exit code is 1
    bool was_paused = false;        // the previous game iteration ran no frame for a pause
    bool start_mask = false;        // Start is kept from the game until it is released once
    int32_t slot = 0;        // save-state slot 0..9
    bool sound_missing_shown = false;
    double last_audio_retry = 0;
    bool previews_shown = false, movie_image_shown = false;

    // Edge-triggered inputs: their state in the previous iteration.
    bool prev_menu = false, prev_start = false, prev_save = false, prev_load = false;
    bool prev_f3 = false, prev_pause = false, prev_f11 = false, prev_f12 = false;

    pacing_state pacing = {};
    int32_t bram_frames = 0;    // frames since the last autosave check
    char bram_failure[256] = {};  // why the last backup-RAM save failed, as toasted; empty after a success
    double fps = 0, fps_start = 0;
    int32_t fps_frames = 0;

    uint16_t movie_prev_pad = 0xFFFF;// pad word at the previous movie frame (skip test)
    bool after_movie = false;    // keep the button that ended the movie from the game
    stereo_frame movie_audio[MOVIE_AUDIO_FRAMES] = {};
    stereo_frame mix_chunk[4096] = {};

    argb_image frame = {};    // the captured picture
    uint32_t* scale4x = nullptr;    // its 4x enlargement for the Scale4x look

    double (*now)() = nullptr;    // seconds; the platform's clock unless a test sets its own
    // Tests: called at the start of every loop iteration, before the window's events.
    void (*iteration_hook)(void* user) = nullptr;
    void* hook_user = nullptr;
};
extern app_state app;

// The windowed program for a disc image; the exit code (1 when the disc image
// cannot be opened, said on stderr and in a box, when a start finds no game on
// it, said in a box, or when the window or OpenGL cannot be made).
int app_run(const char* disc_path);

// One console frame (or, while the intro movie plays, only its sound), its
// sound drained from the mixer and, with output, handed to the audio output
// with the rate control. output: a device or a WAV capture is open.
void app_run_frame(bool output);

// Alt+Enter and F11: flips full screen and the setting; the new state.
bool app_toggle_fullscreen();

// Parts of the loop (tests drive them without a window).
// The sound device comes and goes: while it is missing it is tried again every
// 5 s; the player hears of the loss once ("No sound device", not in the test
// modes) and of its return ("Sound found").
void app_audio_retry();
void app_start_game();        // a new boot (also reset), then into the game
void app_resume_game();       // back into the running game from the menu
void app_leave_game();        // to the menu, saving backup RAM when it changed
// Saves backup RAM when the game changed it. A failure is toasted when it
// first happens and when its reason changes, not at every try.
void app_save_bram();
int32_t app_game_update();    // the game step up to the frames: hotkeys, pacing, frames; frames run
void app_save_slot();
void app_load_slot();
void app_screenshot();
void app_capture_frame();     // the console's picture to the presenter (enlarged for Scale4x)
void app_draw_game();         // the picture (or the movie) over the window, then the overlays
