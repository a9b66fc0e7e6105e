// app/test_modes.cpp — the scripts of the UI-test and app-test modes.
#include "app/test_modes.h"
#include "app/app_run.h"
#include "app/media_files.h"
#include "app/previews.h"
#include "console/save_state.h"
#include "disc/safe_write.h"
#include "host/audio_out.h"
#include "host/settings.h"
#include "platform/platform.h"
#include "screens/menu.h"
#include "ui/presenter.h"
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

test_mode_state test_modes;

namespace {
// The app-test mode's sound file, written beside its name and moved into
// place whole at the end of the run.
safe_file wav_file;
}

bool uitest_active() { return test_modes.uitest_prefix != nullptr; }
bool apptest_active() { return test_modes.apptest_prefix != nullptr; }

namespace {

constexpr int32_t KEEP = -1;   // the row leaves this setting or the page alone

// One step of the UI-test script: settings to change, where the menu stands,
// and the picture the next iteration takes (none: start the game).
struct ui_step {
    int32_t filter, screen, crt_mask;
    int32_t selected, page;
    const char* shot;
};

const ui_step menu_steps[] = {
    {1, 0, KEEP, 1, PAGE_LIST, "01_filter_smooth"},
    {3, KEEP, KEEP, 2, PAGE_LIST, "02_crt_aperture"},
    {KEEP, KEEP, 1, KEEP, KEEP, "03_crt_shadow"},
    {2, KEEP, 0, 1, PAGE_LIST, "04_pixelart"},
    {0, KEEP, KEEP, 1, PAGE_LIST, "05_sharp"},
    {1, 2, KEEP, 6, PAGE_LIST, "06_aspect_true169"},
    {KEEP, 1, KEEP, 6, PAGE_LIST, "07_aspect_ambient"},
    {KEEP, 0, KEEP, 0, PAGE_CONTROLS, "08_controls"},
    {3, KEEP, KEEP, 0, PAGE_LIST, nullptr},
};
constexpr int32_t MENU_STEPS = int32_t(sizeof menu_steps / sizeof menu_steps[0]);

// The game's pictures, steps 8 to 11, once the script's frames have run.
const ui_step game_steps[] = {
    {KEEP, KEEP, KEEP, KEEP, KEEP, "09_game_crt"},
    {1, KEEP, KEEP, KEEP, KEEP, "10_game_smooth"},
    {KEEP, 1, KEEP, KEEP, KEEP, "11_game_ambient"},
    {0, 0, KEEP, KEEP, KEEP, "12_game_sharp"},
};
constexpr int32_t GAME_STEPS_FROM = MENU_STEPS - 1;

}  // namespace

const char* uitest_picture_name(int32_t index)
{
    for (const ui_step& s : menu_steps)
        if (s.shot && index-- == 0) return s.shot;
    for (const ui_step& s : game_steps)
        if (index-- == 0) return s.shot;
    return nullptr;
}

namespace {

void apply(const ui_step& s)
{
    if (s.filter != KEEP) settings.filter = s.filter;
    if (s.screen != KEEP) settings.screen = s.screen;
    if (s.crt_mask != KEEP) settings.crt_mask = s.crt_mask;
    if (s.page != KEEP) menu_set_page(s.selected, s.page);
    test_modes.pending_shot = s.shot;
}

// Writes the picture the previous iteration asked for, showing that step's settings.
void uitest_shot()
{
    if (!test_modes.pending_shot) return;
    // Names whole, however long the prefix: the command line's check refused any it cannot hold.
    test_window_shot((std::string(test_modes.uitest_prefix) + "_" + test_modes.pending_shot + ".bmp").c_str());
    test_modes.ui_step++;
    test_modes.pending_shot = nullptr;
}

void uitest_speed()
{
    double now = app.now();
    if (test_modes.speed_start == 0) {
        test_modes.speed_start = now;
        test_modes.speed_start_frames = test_modes.ui_frames;
        return;
    }
    double elapsed = now - test_modes.speed_start;
    if (elapsed < UITEST_SPEED_SECONDS) return;
    printf("uitest: %.2f emulated frames/s with audio pacing (audio device %s)\n",
           (test_modes.ui_frames - test_modes.speed_start_frames) / elapsed,
           audio_device_is_open() ? "open" : "missing");
    fflush(stdout);
    test_modes.ui_step++;
}

}  // namespace

void apptest_finish_wav()
{
    if (!wav_file.fp) return;
    uint8_t header[44];
    wav_header(header, audio_out.wav_bytes);
    if (audio_out.wav == wav_file.fp) audio_out.wav = nullptr;
    char err[600];
    bool ok = fseek(wav_file.fp, 0, SEEK_SET) == 0 && fwrite(header, 1, sizeof header, wav_file.fp) == sizeof header;
    if (!ok) {
        safe_file_abandon(wav_file);
        snprintf(err, sizeof err, "can't write %s.wav", test_modes.apptest_prefix);
    }
    if (!ok || !safe_file_commit(wav_file, err, sizeof err)) {
        fprintf(stderr, "--apptest: %s\n", err);
        test_modes.failed = true;
    }
}

bool test_window_shot(const char* path)
{
    int32_t w = gl_output_width(), h = gl_output_height();
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    gl_read_back(pixels.data());
    safe_file f;
    char err[600];
    if (safe_file_begin(f, path, err, sizeof err)) {
        if (bmp_write(f.fp, pixels.data(), w, h) && safe_file_commit(f, err, sizeof err)) return true;
        if (f.fp) {
            // A write that failed (a full disk) has its reason.
            const int e = f.error;
            safe_file_abandon(f);
            if (e) snprintf(err, sizeof err, "can't write %s: %s", path, strerror(e));
            else snprintf(err, sizeof err, "can't write %s", path);
        }
    }
    fprintf(stderr, "%s: %s\n", uitest_active() ? "--uitest" : "--apptest", err);
    test_modes.failed = true;
    return false;
}

int32_t test_menu_hook(int32_t menu_result)
{
    if (apptest_active()) return MENU_START;
    if (!uitest_active()) return menu_result;
    uitest_shot();
    if (test_modes.pending_shot || test_modes.ui_step >= MENU_STEPS) return menu_result;
    if (previews.ready.load(std::memory_order_acquire) == 0) {
        // The pictures need the previews; a disc that did not boot for the
        // capture never gives them, and its start says why and ends the run.
        return previews.boot_failure.load(std::memory_order_acquire) ? MENU_START : menu_result;
    }
    apply(menu_steps[test_modes.ui_step]);
    return test_modes.pending_shot ? menu_result : MENU_START;
}

bool test_after_boot()
{
    if (!apptest_active()) return true;
    char why[600];
    if (test_modes.apptest_state && !state_load_file(test_modes.apptest_state, why, sizeof why)) {
        // As the runner says it, with the reason.
        fprintf(stderr, "can't load state %s: %s\n", test_modes.apptest_state, why);
        test_modes.failed = true;
        return false;
    }
    const std::string name = std::string(test_modes.apptest_prefix) + ".wav";
    const char* path = name.c_str();
    char err[600];
    uint8_t zeros[44] = {};
    audio_out.wav = nullptr;
    audio_out.wav_bytes = 0;
    if (!safe_file_begin(wav_file, path, err, sizeof err)) {
        fprintf(stderr, "--apptest: %s\n", err);
        test_modes.failed = true;
    } else if (fwrite(zeros, 1, sizeof zeros, wav_file.fp) != sizeof zeros) {
        safe_file_abandon(wav_file);
        fprintf(stderr, "--apptest: can't write %s\n", path);
        test_modes.failed = true;
    } else {
        audio_out.wav = wav_file.fp;
    }
    return true;
}

bool uitest_fast_forward() { return test_modes.ui_frames < UITEST_GAME_FRAMES; }

bool uitest_paused() { return test_modes.ui_frames >= UITEST_GAME_FRAMES && test_modes.ui_step < UITEST_SPEED_STEP; }

int32_t apptest_frames_left()
{
    if (!apptest_active() || test_modes.apptest_frames < 0) return INT32_MAX;
    return test_modes.apptest_frames > test_modes.app_frames ? test_modes.apptest_frames - test_modes.app_frames : 0;
}

void test_game_hook(int32_t frames_run)
{
    if (uitest_active()) {
        uitest_shot();
        if (!test_modes.pending_shot && test_modes.ui_frames >= UITEST_GAME_FRAMES) {
            int32_t k = test_modes.ui_step - GAME_STEPS_FROM;
            if (k >= 0 && k < int32_t(sizeof game_steps / sizeof game_steps[0])) apply(game_steps[k]);
            else if (test_modes.ui_step == UITEST_SPEED_STEP) uitest_speed();
            else if (test_modes.ui_step > UITEST_SPEED_STEP) app.quit = true;
        }
        test_modes.ui_frames += frames_run;
    }
    if (apptest_active()) {
        test_modes.app_frames += frames_run;
        while (test_modes.app_next_shot < test_modes.apptest_shot_count &&
               test_modes.app_frames > test_modes.apptest_shots[test_modes.app_next_shot]) {
            char tail[32];
            snprintf(tail, sizeof tail, "_%05d.bmp", int(test_modes.apptest_shots[test_modes.app_next_shot]));
            test_window_shot((std::string(test_modes.apptest_prefix) + tail).c_str());
            test_modes.app_next_shot++;
        }
        // --frames 0 ends the run in its first game iteration, with no frame run.
        if (test_modes.apptest_frames >= 0 && test_modes.app_frames >= test_modes.apptest_frames) {
            apptest_finish_wav();
            app.quit = true;
        }
    }
}
