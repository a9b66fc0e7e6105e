// The windowed program's sound on a private display with SDL's silent driver,
// paced by the timer as on any display whose refresh is no whole multiple of
// the console's: from a game's first frame on the device's queue never runs
// dry, also after a pause and after fast forward; it never runs far ahead of
// its target, not even while the device stalls, and is back at the target
// within a second of the stall. (SDL's silent driver plays by its own sleeps,
// a little slower than 48 kHz, so the queue creeps up between the cuts.)
#include "app/app_run.h"
#include "host/audio_out.h"
#include "app/previews.h"
#include "game/game_attach.h"
#include "platform/platform.h"
#include "fresh_folder.h"
#include "window_keys.h"
#include <gtest/gtest.h>
#include <SDL.h>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

enum phase { PLAY, PAUSED, FAST, STALLED, DONE };

// What happens when, in seconds after the game started.
struct event {
    double at;
    const char* name;
    phase then;
};
const event timeline[] = {
    {2.0, "P pauses", PAUSED},
    {2.5, "P resumes", PLAY},
    {3.5, "Tab fast-forwards", FAST},
    {4.0, "Tab let go", PLAY},
    {5.0, "the device stalls", STALLED},
    {5.5, "the device plays on", PLAY},
    {7.5, "quit", DONE},
};
constexpr double RECOVERY = 1.0;   // after the stall, the queue is back at its target within this
constexpr double BLOCK_SECONDS = double(AUDIO_DEVICE_CHUNK) / AUDIO_DEVICE_RATE;   // what the device takes at once

SDL_AudioDeviceID playing_device()
{
    for (SDL_AudioDeviceID id = 1; id < 64; id++)
        if (SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_STOPPED) return id;
    return 0;
}

struct sound_watch {
    double menu_since = -1, game_start = -1, stall_start = -1, stall_end = -1;
    size_t next = 0;
    phase now_phase = PLAY;   // what the previous iteration ran as
    double last_time = 0;
    int32_t first_queue = -1, most = 0, end_of_stall = 0, least_after_stall = INT32_MAX;
    // An empty queue is the sound output's fault only when the loop kept
    // pace: its last two iterations were shorter than the device takes to
    // play a block (so it took at most one since the last frames came), and
    // no frame waits to be run; and it has kept pace since the queue was last
    // at its target. A slow moment of the machine empties the queue by
    // itself, and the rate control refills it only slowly.
    double last_gap = 1;
    bool full_since = true;   // kept pace since the queue was at its target (the game starts primed)
    int readings = 0, judged = 0;
    bool stall_kept_pace = true;   // the stall and the second after it ran without a slow moment
    const char* since = "the game starts";   // the last event
    std::string dry;          // when the device was found with nothing to play
    bool empty_before = false;   // the previous judged reading found the device empty
    SDL_AudioDeviceID device = 0;
};

void watch(void* user)
{
    sound_watch& w = *static_cast<sound_watch*>(user);
    double now = app.now();
    if (!app.in_game) {
        // The menu first shows its previews; then Enter starts the game.
        if (w.game_start >= 0 || !app.previews_shown) return;
        if (w.menu_since < 0) w.menu_since = now;
        else if (now - w.menu_since > 0.3 && w.menu_since > 0) {
            tap(SDL_SCANCODE_RETURN);
            w.menu_since = 0;
        }
        return;
    }
    if (w.game_start < 0) {
        w.game_start = w.last_time = now;
        w.first_queue = audio_out_queued();
    }
    double t = now - w.game_start;

    double backlog = (now - app.pacing.timer_base) - app.pacing.next_frame;
    double gap = now - w.last_time;
    bool kept_pace = gap < BLOCK_SECONDS && w.last_gap < BLOCK_SECONDS && backlog < CONSOLE_FRAME_PERIOD;
    w.last_time = now;
    w.last_gap = gap;
    if (w.now_phase == PLAY) {
        w.readings++;
        if (!kept_pace) w.full_since = false;
        else if (audio_out_queued() >= AUDIO_QUEUE_TARGET) w.full_since = true;
        if (kept_pace) {
            w.judged++;
            // Empty at two readings in a row: at one, the device may just have
            // taken its last block, which it still plays.
            bool empty = w.full_since && audio_device_queued() == 0;
            if (empty && w.empty_before && w.dry.size() < 400) w.dry += std::to_string(t) + " s (after: " + w.since + ") ";
            w.empty_before = empty;
        } else {
            w.empty_before = false;
        }
        if (w.stall_end >= 0 && t < w.stall_end + RECOVERY)
            w.least_after_stall = std::min(w.least_after_stall, audio_out_queued());
    }
    if (w.stall_start >= 0 && (w.stall_end < 0 || t < w.stall_end + RECOVERY))
        w.stall_kept_pace = w.stall_kept_pace && gap < 0.04 && backlog < 2 * CONSOLE_FRAME_PERIOD;
    if (w.now_phase == PLAY || w.now_phase == STALLED) w.most = std::max(w.most, audio_out_queued());
    if (w.now_phase == STALLED) w.end_of_stall = audio_out_queued();

    // One event an iteration, so each phase runs at least one.
    if (w.next == std::size(timeline) || t < timeline[w.next].at) return;
    const event& e = timeline[w.next++];
    w.since = e.name;
    switch (e.then) {
    case PAUSED: tap(SDL_SCANCODE_P); break;
    case FAST: push_key(SDL_SCANCODE_TAB, true); break;
    case STALLED:
        w.device = playing_device();
        SDL_PauseAudioDevice(w.device, 1);
        w.stall_start = t;
        break;
    case DONE: app.quit = true; break;
    case PLAY:
        if (w.now_phase == PAUSED) tap(SDL_SCANCODE_P);
        if (w.now_phase == FAST) push_key(SDL_SCANCODE_TAB, false);
        if (w.now_phase == STALLED) {
            SDL_PauseAudioDevice(w.device, 0);
            w.stall_end = t;
        }
        break;
    }
    w.now_phase = e.then;
}

using app_sound = fresh_folder;

}  // namespace

TEST_F(app_sound, the_queue_never_runs_dry_and_recovers_from_a_stall)
{
    // Previews ready at once, and the timer paces whatever the display does.
    write_preview_cache(CK_TEST_DISC);
    FILE* ini = fopen(SETTINGS_FILE, "w");
    ASSERT_NE(ini, nullptr);
    fputs("vsync = 0\n", ini);
    fclose(ini);

    sound_watch w;
    game_attach();
    app.iteration_hook = watch;
    app.hook_user = &w;
    ASSERT_EQ(app_run(CK_TEST_DISC), 0);
    ASSERT_EQ(w.next, std::size(timeline)) << "the run ended early";
    ASSERT_NE(w.device, 0u);

    // Filled when the game started, just before the reading; the device may
    // have taken a block or two meanwhile.
    EXPECT_GE(w.first_queue, AUDIO_QUEUE_TARGET - 2 * AUDIO_DEVICE_CHUNK) << "the game starts with a full queue";
    EXPECT_LE(w.most, 2 * AUDIO_QUEUE_TARGET) << "the queue ran far ahead of the picture";
    EXPECT_EQ(w.dry, "") << "the device had nothing to play";
    // A build that cannot run the console in real time (a sanitizer build)
    // runs the queue dry by itself, and makes too little sound to fill a
    // stalled device.
    if (w.judged * 4 < w.readings || !w.stall_kept_pace)
        GTEST_SKIP() << "the console fell behind the clock: " << w.judged << " of " << w.readings
                     << " readings judged, the stall " << (w.stall_kept_pace ? "judged" : "not judged");
    EXPECT_GE(w.end_of_stall, 2 * AUDIO_QUEUE_TARGET - 2 * AUDIO_DEVICE_CHUNK) << "the stalled device took nothing";
    EXPECT_LE(w.least_after_stall, AUDIO_QUEUE_TARGET + AUDIO_DEVICE_CHUNK) << "not back at the target after the stall";
}
