// app/app_run.cpp — the windowed program: start-up, the loop with its menu
// step and the drawing of the game step, and the exit.
#include "app/app_run.h"
#include "app/game_boot.h"
#include "app/previews.h"
#include "app/test_modes.h"
#include "console/bram.h"
#include "console/save_state.h"
#include "console/vdp.h"
#include "disc/disc.h"
#include "disc/path_utf8.h"
#include "host/audio_out.h"
#include "host/input.h"
#include "host/settings.h"
#include "host/update_check.h"
#include "movie/movie_ffmpeg.h"
#include "movie/movie_hooks.h"
#include "movie/movie_player.h"
#include "platform/platform.h"
#include "screens/menu.h"
#include "screens/overlays.h"
#include "screens/settings_look.h"
#include "ui/presenter.h"
#include "ui/upscale.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

app_state app = {.now = win_time_seconds};

namespace {

void on_resize(void*, int width, int height) { gl_set_output_size(width, height); }
void on_close(void*) { app.quit = true; }
void on_fullscreen(void*) { app_toggle_fullscreen(); }
void on_pointer(void*, int x, int y, bool down, int wheel) { menu_pointer_event(x, y, down, wheel); }
void on_key(void*, int kind, int vk, bool repeat) { key_window_message(kind, vk, repeat); }
void open_url(const char* url) { win_open_url(url); }
void draw_movie_caption(void*, const char* text, float alpha, gl_rect rect) { toast_draw(text, alpha, rect); }

bool newly(bool down, bool& previous)
{
    bool fresh = down && !previous;
    previous = down;
    return fresh;
}

// The threads' results go to the menu once, when their flags say they are complete.
void hand_over_previews()
{
    const preview_buffers& b = previews.buf;
    if (!app.previews_shown && previews.ready.load(std::memory_order_acquire)) {
        const uint32_t* scenes[2] = {b.scene[0], b.scene[1]};
        const uint32_t* wide[2] = {b.wide[0], b.wide[1]};
        const int32_t wide_width[2] = {int32_t(b.wide_width[0]), int32_t(b.wide_width[1])};
        menu_set_previews(scenes, b.scene_width, PREVIEW_CLIP_FRAMES);
        menu_set_wide_previews(wide, wide_width, b.wide_x);
        menu_set_image(0, b.title, b.title_width, PREVIEW_HEIGHT);
        app.previews_shown = true;
    }
    if (!app.movie_image_shown && previews.movie_ready.load(std::memory_order_acquire)) {
        menu_set_image(1, b.movie, MOVIE_PREVIEW_WIDTH, MOVIE_PREVIEW_HEIGHT);
        app.movie_image_shown = true;
    }
}

void follow_fullscreen_setting()
{
    if (newly(app_hotkey_down(VK_F11), app.prev_f11)) settings.fullscreen = !app.fullscreen;
    if ((settings.fullscreen != 0) != app.fullscreen) {
        app.fullscreen = settings.fullscreen != 0;
        win_set_fullscreen(app.fullscreen);
    }
}

// What the menu says in place of its previews' placeholder: the start that
// waits, or a disc the capture already found will not start.
const char* menu_note()
{
    if (app.start_pending) return "Starting\u2026";
    switch (previews.boot_failure.load(std::memory_order_acquire)) {
    case GAME_NOT_A_DISC: return NOT_A_GAME_NOTE;
    case GAME_NO_IMAGE: return NO_IMAGE_NOTE;   // opened at start-up, gone or unreadable since
    default: return nullptr;
    }
}

void menu_step()
{
    menu.note = menu_note();
    int32_t result = test_menu_hook(menu_frame(app.booted));
    audio_out_clip_step();
    gl_swap();
    if (result == MENU_QUIT) app.quit = true;
    else if (app.start_pending) {}   // asked already; a second press changes nothing
    else if ((result == MENU_START || result == MENU_RESUME) && app.booted) app_resume_game();
    else if (result == MENU_START || result == MENU_RESET) app.start_pending = true;
    // The first run's capture owns the console until it ends. Until then the
    // menu keeps drawing and the window keeps answering (its close box too);
    // the boot follows in the first iteration that finds the capture done.
    if (app.start_pending && !app.quit && !previews_capture_running()) {
        app.start_pending = false;
        app_start_game();
    }
}

void game_step()
{
    int32_t frames = app_game_update();
    if (frames < 0) return;   // the menu opened: no picture this iteration
    app_capture_frame();
    if (newly(app_hotkey_down(VK_F12), app.prev_f12)) app_screenshot();

    app.bram_frames += frames;
    if (app.bram_frames >= BRAM_AUTOSAVE_FRAMES && !uitest_active()) {
        app.bram_frames = 0;
        app_save_bram();
    }
    app.fps_frames += frames;
    double now = app.now();
    if (now - app.fps_start >= FPS_WINDOW_SECONDS) {
        app.fps = app.fps_frames / (now - app.fps_start);
        app.fps_start = now;
        app.fps_frames = 0;
    }

    app_draw_game();
    test_game_hook(frames);
    gl_swap();
    if (settings.vsync) {
        gl_finish();
        pacing_refresh_sample(app.pacing, app.now());
    } else if (frames == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A disc image that cannot be opened is said at once (and the program ends)
// rather than left to the menu, which would wait for previews that never come.
bool disc_opens(const char* disc_path)
{
    char err[512];
    if (disc_open(disc_path, err, sizeof err)) {
        disc_close();   // each boot opens it again
        return true;
    }
    // A test run must not wait on a box no one will close; without a display
    // the box is a line on standard error already.
    if (test_mode_active() || win_error_box(err)) fprintf(stderr, "%s\n", err);
    return false;
}

void exit_program()
{
    // Whatever FFmpeg does with a movie file now (the preview's or the
    // intro's: a slow open or probe, a read) breaks off, so the program ends
    // at once.
    movie_stop_everything();
    previews_join_all();
    // The movie's threads end before the program does: they must not run on
    // into the globals torn down at exit, and what they hold is freed.
    movie_close();
    // A run ended by the window or a signal before its last frame still
    // leaves a sound file with a header that fits its length.
    apptest_finish_wav();
    char err[256];
    if (!test_mode_active() && !settings_save(SETTINGS_FILE, err, sizeof err)) fprintf(stderr, "%s\n", err);
    if (app.booted && !uitest_active() && bram_is_dirty() && !bram_save(BRAM_FILE, err, sizeof err))
        fprintf(stderr, "%s\n", err);
}

}  // namespace

void app_audio_retry()
{
    if (audio_device_is_open() || app.now() - app.last_audio_retry <= AUDIO_RETRY_SECONDS) return;
    app.last_audio_retry = app.now();
    if (audio_device_open()) {
        // What piled up in the mixer meanwhile would only delay the sound;
        // an empty queue would play what comes in gaps.
        audio_out_drain();
        audio_out_prime();
        if (app.sound_missing_shown) toast_show("Sound found");
        app.sound_missing_shown = false;
    } else if (!app.sound_missing_shown && !test_mode_active()) {
        toast_show("No sound device");
        app.sound_missing_shown = true;
    }
}

void app_capture_frame()
{
    vdp_capture_image(app.frame);
    const argb_image& f = app.frame;
    if (settings.filter == 2) {
        if (!app.scale4x) app.scale4x = static_cast<uint32_t*>(malloc(sizeof f.pixels * 16));
        if (app.scale4x) {
            pixel_upscale(f.pixels, f.width, f.height, app.scale4x, 4);
            gl_upload_frame(app.scale4x, 4 * f.width, 4 * f.height);
            return;
        }
    }
    gl_upload_frame(f.pixels, f.width, f.height);
}

void app_draw_game()
{
    int32_t w = gl_output_width(), h = gl_output_height();
    gl_begin_frame(0, 0, 0, settings.vsync);
    if (movie_active()) movie_draw({0, 0, w, h});
    else gl_draw_frame(settings_look(settings), {0, 0, w, h}, 0, 0, 1, 1);
    fps_overlay(app.fps);
}

bool app_toggle_fullscreen()
{
    app.fullscreen = !app.fullscreen;
    settings.fullscreen = app.fullscreen;
    win_set_fullscreen(app.fullscreen);
    return app.fullscreen;
}

void app_resume_game()
{
    // The test modes change settings for their pictures; the player's file
    // is the player's.
    char err[256];
    if (!test_mode_active() && !settings_save(SETTINGS_FILE, err, sizeof err)) toast_show("%s", err);
    audio_out_stop_clip();
    // The frames to come each bring about as much sound as the device plays
    // meanwhile: without a queue to start from, the device would run dry.
    audio_out_prime();
    app.in_game = true;
    input_clear_last();
    // The key that closed the menu must not act again in the game, nor skip
    // the intro movie that the menu paused: every button held now counts as
    // held before, until it is let go.
    app.prev_menu = app.prev_start = true;
    app.start_mask = true;
    app.movie_prev_pad = 0xFFFF;
    app.paused = false;
    pacing_restart(app.pacing, app.now());
}

void app_start_game()
{
    // The capture thread owns the console until it is joined.
    previews_join_capture();
    char err[512];
    if (app.booted) app_save_bram();
    if (game_boot(app.disc_path, err, sizeof err) != GAME_BOOTED) {
        // A test run must not wait on a box no one will close; a box shown is
        // said on standard error as well (without a display the box is that
        // line already).
        if (test_mode_active() || win_error_box(err)) fprintf(stderr, "%s\n", err);
        app.boot_failed = true;
        app.quit = true;
        return;
    }
    // A missing file is a fresh backup RAM; a damaged one is set aside by the
    // load, which says so.
    if (path_exists_utf8(BRAM_FILE) && !bram_load(BRAM_FILE, err, sizeof err)) toast_show("%s", err);
    if (!test_after_boot()) {
        app.quit = true;
        return;
    }
    movie_scan_disc(!test_mode_active());
    audio_out_drain();
    app.booted = true;
    app.bram_frames = 0;
    app_resume_game();
}

int app_run(const char* disc_path)
{
    app.disc_path = disc_path;
    if (!disc_opens(disc_path)) return 1;
    settings_load(SETTINGS_FILE);
    char err[256];
    if (!win_create_window(err, sizeof err) || !gl_init(gl_platform_hooks(false), err, sizeof err)) {
        fprintf(stderr, "no window for %s: %s\n", disc_path, err);
        win_error_box("OpenGL initialisation failed.");
        win_destroy_window();
        return 1;
    }
    int w = 0, h = 0;
    win_client_size(&w, &h);
    gl_set_output_size(w, h);
    pad_init();
    input_set_toast(toast_text);
    movie_set_caption_drawer({draw_movie_caption, nullptr});
    win_set_handlers({nullptr, on_resize, on_close, on_fullscreen, on_pointer, on_key, nullptr});
    update_check.open_url = open_url;
    // A test run makes no network requests.
    update_check.ui_test_mode = test_mode_active();
    menu.ui_test = uitest_active();

    if (settings.fullscreen) {
        win_set_fullscreen(true);
        app.fullscreen = true;
    }
    audio_device_open();
    app.last_audio_retry = app.now();

    menu_reset();
    if (!previews_allocate()) {
        win_error_box("Out of memory.");
        return 1;
    }
    audio_out_set_preview_clips(previews.buf.clip[0], previews.buf.clip[1]);
    previews_start_capture(disc_path, PREVIEW_CACHE_FILE);
    movie_load_ffmpeg();
    previews_start_movie();
    // A loaded state may stand anywhere in the opening: the hooks find their place again.
    state_after_load = movie_reset;
    app.pacing.timer_base = app.fps_start = app.now();

    while (!app.quit) {
        if (app.iteration_hook) app.iteration_hook(app.hook_user);
        win_pump_messages();
        input_poll();
        app_audio_retry();
        hand_over_previews();
        follow_fullscreen_setting();
        // The capture thread sets its own sound filter while it runs.
        if (!previews.capture_thread) mixer.accurate_filter = settings.sound == 0;
        if (app.in_game) game_step();
        else menu_step();
    }
    exit_program();
    win_shutdown();
    return test_modes.failed || app.boot_failed ? 1 : 0;
}
