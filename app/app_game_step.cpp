// app/app_game_step.cpp — one loop iteration while a game runs: hotkeys,
// pacing and the console frames with their sound, then the picture.
#include "app/app_run.h"
#include "app/previews.h"
#include "app/screenshot.h"
#include "app/test_modes.h"
#include "console/bram.h"
#include "console/io_pads.h"
#include "console/save_state.h"
#include "console/scheduler.h"
#include "console/vdp.h"
#include "disc/path_utf8.h"
#include "game/wide_patch.h"
#include "host/audio_out.h"
#include "host/input.h"
#include "host/settings.h"
#include "movie/movie_hooks.h"
#include "platform/platform.h"
#include "screens/menu.h"
#include "screens/overlays.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// True once per press: the input is down now and was not in the previous iteration.
bool newly(bool down, bool& previous)
{
    bool fresh = down && !previous;
    previous = down;
    return fresh;
}

void slot_path(char* path, size_t size)
{
    win_make_dir(SAVES_FOLDER);
    snprintf(path, size, "%s/slot%d.state", SAVES_FOLDER, app.slot);
}

void drain_mixer(bool to_output)
{
    for (;;) {
        int n = mix_read_main(app.mix_chunk, 4096);
        if (n <= 0) break;
        if (to_output) audio_out_write(app.mix_chunk, n);
    }
}

}  // namespace

bool app_hotkey_down(int vk) { return key_down(vk) && binding_slot_of_key(vk) < 0; }

void app_save_bram()
{
    if (!bram_is_dirty()) return;
    char err[sizeof app.bram_failure];
    if (bram_save(BRAM_FILE, err, sizeof err)) {
        app.bram_failure[0] = 0;
        return;
    }
    // The autosave tries again every second while the game runs: the same
    // words each time would cover every other toast for the whole game. They
    // are said when the failure first happens and when its reason changes.
    if (strcmp(err, app.bram_failure) != 0) toast_show("%s", err);
    memcpy(app.bram_failure, err, sizeof err);
}

// While the movie's picture shows, its sound waits longer in the device's
// queue: a 4K picture may hold the loop up longer than the usual queue lasts.
static void follow_movie_queue_target(bool output)
{
    const int32_t target = movie_active() ? AUDIO_QUEUE_MOVIE_TARGET : AUDIO_QUEUE_TARGET;
    if (output && target != audio_out.target) audio_out_set_target(target);
}

void app_run_frame(bool output)
{
    if (movie_playing()) {
        // The movie plays with the emulation paused; A, B, C or Start skips it.
        uint16_t pad = bindings_pad_bits();
        uint16_t fresh = pad & ~app.movie_prev_pad;
        app.movie_prev_pad = pad;
        int32_t n = movie_audio(CONSOLE_FRAME_PERIOD, (fresh & 0xF0) != 0, app.movie_audio, MOVIE_AUDIO_FRAMES);
        follow_movie_queue_target(output);
        if (output) {
            audio_out_write(app.movie_audio, n);
            audio_out_flush();
        }
        app.after_movie = true;
        return;
    }
    if (app.after_movie) {
        // The button that ended the movie does not reach the game.
        if (bindings_pad_bits() != 0) io_set_pad(0, 0);
        else app.after_movie = false;
    }
    wide_set_enabled(settings.screen == 2);
    sys_run_frame();
    int32_t movie_frames = 0;
    bool replaced = movie_sync(CONSOLE_FRAME_PERIOD, app.movie_audio, &movie_frames, MOVIE_AUDIO_FRAMES);
    follow_movie_queue_target(output);
    drain_mixer(output && !replaced);
    if (!output) return;
    if (replaced) audio_out_write(app.movie_audio, movie_frames);
    audio_out_flush();
    audio_out.step = rate_control_step(app.pacing, audio_out_queued());
}

void app_save_slot()
{
    // A failure names the folder and the system's reason, as a screenshot's
    // does; the safe writer's "can't write PATH: why" gives the reason.
    char why[4400];
    if (!win_make_dir(SAVES_FOLDER, why, sizeof why)) {
        toast_show("Couldn't save state %d: %s: %s", app.slot, SAVES_FOLDER, why);
        return;
    }
    char path[64];
    snprintf(path, sizeof path, "%s/slot%d.state", SAVES_FOLDER, app.slot);
    if (state_save_file(path, why, sizeof why)) {
        toast_show("Saved state %d", app.slot);
        return;
    }
    const char* prefix = "can't write ";
    const char* colon = strncmp(why, prefix, strlen(prefix)) == 0 ? strstr(why, ": ") : nullptr;
    toast_show("Couldn't save state %d: %s: %s", app.slot, SAVES_FOLDER, colon ? colon + 2 : why);
}

void app_load_slot()
{
    char path[64];
    slot_path(path, sizeof path);
    if (!path_exists_utf8(path)) {
        toast_show("State %d is empty", app.slot);
        return;
    }
    if (state_load_file(path)) toast_show("Loaded state %d", app.slot);
    else toast_show("State %d is from another version", app.slot);
}

void app_screenshot()
{
    static uint32_t pixels[ARGB_MAX_WIDTH * ARGB_MAX_HEIGHT];
    int32_t w = 0, h = 0;
    vdp_capture_argb(pixels, w, h);
    char path[128], err[256];
    if (screenshot_save(pixels, w, h, time(nullptr), path, sizeof path, err, sizeof err))
        toast_show("Screenshot saved: %s", path);
    else
        toast_show("Screenshot not saved: %s", err);
}

void app_leave_game()
{
    app.in_game = false;
    menu_reset();
    input_clear_last();
    app_save_bram();
}

int32_t app_game_update()
{
    // Menu: leave the game; nothing else happens in this iteration.
    if (newly(binding_pressed(SLOT_MENU), app.prev_menu)) {
        app_leave_game();
        return -1;
    }
    bool start = binding_pressed(SLOT_START);
    if (newly(start, app.prev_start) && !test_mode_active() && !movie_playing()) {
        // Start pauses into the menu inside a level; on the title screen and
        // other screens it belongs to the game, and while the intro movie
        // plays with the level paused it skips the movie (app_run_frame).
        int level = movie_in_level_stream();
        if (level == 1 || (level < 0 && wide_patch_active())) {
            app_leave_game();
            return -1;
        }
    }
    if (!start) app.start_mask = false;
    if (newly(binding_pressed(SLOT_SAVE_STATE), app.prev_save)) app_save_slot();
    if (newly(binding_pressed(SLOT_LOAD_STATE), app.prev_load)) app_load_slot();
    if (newly(app_hotkey_down(VK_F3), app.prev_f3)) {
        app.slot = (app.slot + 1) % SAVE_SLOTS;
        toast_show("State slot %d", app.slot);
    }
    if (newly(app_hotkey_down(VK_P) || app_hotkey_down(VK_PAUSE_KEY), app.prev_pause)) {
        toast_show(app.paused ? "Resumed" : "Paused");
        app.paused = !app.paused;
    }

    bool ui = uitest_active();
    bool fast = ui ? uitest_fast_forward() : binding_pressed(SLOT_FAST_FORWARD);
    bool paused = ui ? uitest_paused() : app.paused;
    if (paused) {
        app.was_paused = true;
        return 0;
    }
    // The time spent paused (by the player, or for the UI test's pictures) is
    // no backlog to catch up; the sound starts again from a full queue.
    if (app.was_paused) {
        app.was_paused = false;
        pacing_restart(app.pacing, app.now());
        audio_out_prime();
    }

    io_six_button = settings.six_button != 0;
    uint16_t pad = bindings_pad_bits();
    if (app.start_mask) pad &= uint16_t(~0x80u);
    io_set_pad(0, pad);

    int32_t frames = 0;
    if (fast) {
        // As fast as the machine goes; the game's sound is dropped. However
        // many frames the setting asks for, the picture is not held up past
        // the display's frame (the UI test's script keeps its own count).
        int32_t n = std::min(ui ? UITEST_FAST_FORWARD : settings.ff_speed, apptest_frames_left());
        double start = app.now(), budget = pacing_fast_forward_budget(app.pacing, settings.vsync != 0);
        for (; frames < n; frames++) {
            if (!ui && !pacing_fast_forward_more(frames, app.now() - start, budget)) break;
            if (ui) io_set_pad(0, preview_script_pad(test_modes.ui_frames + frames));
            app_run_frame(false);
        }
        audio_out_drain();
        audio_out_prime();   // silence meanwhile, so the sound after it has a queue to start from
        pacing_restart(app.pacing, app.now());
    } else {
        bool device = audio_device_is_open();
        int32_t queued = device ? audio_out_queued() : AUDIO_NO_DEVICE;
        int32_t due = pacing_frames_due(app.pacing, app.now(), settings.vsync != 0, queued);
        due = std::min(due, apptest_frames_left());
        bool output = device || audio_out.wav != nullptr;
        for (; frames < due; frames++) {
            if (ui) io_set_pad(0, preview_script_pad(test_modes.ui_frames + frames));
            app_run_frame(output);
        }
        if (!device) audio_out_drain();
    }
    return frames;
}
