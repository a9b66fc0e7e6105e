// app/frame_pacing.h — when the main loop runs console frames, and how fast
// the audio device is fed. Pure arithmetic over a clock reading and a queue
// length handed in by the caller, so every rule can be checked without a
// window or a sound card.
//
// Two ways to pace: by the display (vsync) when its measured refresh is a
// whole multiple L (1 to 4) of the console's frame rate — one frame every L
// refreshes, run early when the audio queue runs dry and skipped when it
// overflows — and otherwise by a timer, catching up at most four frames per
// loop and dropping a backlog older than a quarter second.
#pragma once
#include <cstdint>

#include "host/audio_out.h"   // AUDIO_QUEUE_TARGET

// One console frame: 896,040 master clocks of 53,693,175 Hz.
constexpr double CONSOLE_FRAME_PERIOD = 896040.0 / 53693175.0;

constexpr int32_t REFRESH_SAMPLES_NEEDED = 120;   // swaps measured before the display paces
constexpr int32_t TIMER_MAX_FRAMES = 4;           // frames one loop iteration may catch up
constexpr double TIMER_BACKLOG_DROP = 0.25;       // seconds behind after which the backlog is forgotten

// Frames waiting for the sound device (queued plus staged); the rate control
// keeps them at AUDIO_QUEUE_TARGET.
constexpr int32_t AUDIO_QUEUE_LOW = 512;          // below: a frame runs at once
constexpr int32_t AUDIO_QUEUE_HIGH = 7680;        // at or above: the frame is skipped
constexpr int32_t AUDIO_NO_DEVICE = -1;           // the queue argument when no device is open

struct pacing_state {
    double refresh = 0;            // seconds per display refresh, smoothed
    int32_t refresh_samples = 0;   // swaps measured so far (never reset)
    double last_swap = 0;          // clock at the previous measured swap
    int32_t vsync_count = 0;       // refreshes since the last frame in vsync mode
    double timer_base = 0;         // clock the timer mode counts from
    double next_frame = 0;         // timer mode: time (from the base) the next frame is due
    double rate_average = AUDIO_QUEUE_TARGET;   // smoothed queue length for the rate control
};

// Restarts the timer mode at now (entering the game, after fast forward or a
// vsync-paced iteration): the next frame is due at once.
void pacing_restart(pacing_state& p, double now);

// One swap measured with vsync on, after the GL pipeline has finished: swaps
// 2 to 50 ms apart feed the estimate.
void pacing_refresh_sample(pacing_state& p, double now);

// L when the measured refresh fits the console's frame period (L refreshes
// per frame, 1 to 4, within 0.4 % per refresh), else 0 (use the timer).
int32_t pacing_refresh_multiple(const pacing_state& p);

// The frames to run in this loop iteration: 0 or 1 in vsync mode, 0 to 4 in
// timer mode. queued is the audio device's waiting frames plus the staged
// ones, or AUDIO_NO_DEVICE.
int32_t pacing_frames_due(pacing_state& p, double now, bool vsync, int32_t queued);

// After a frame's audio went to the device: smooths the queue length and
// gives the resampler step (input frames per output frame, 1 +- 0.5 %) that
// pulls the queue back towards AUDIO_QUEUE_TARGET.
double rate_control_step(pacing_state& p, int32_t queued);

// Fast forward runs as many frames as the setting asks only while the display
// does not wait for them: the frames of one loop iteration may take three
// quarters of the display's frame (its measured refresh with vsync, else a
// console frame), the rest being left for drawing and presenting the picture.
constexpr double FAST_FORWARD_SHARE = 0.75;
double pacing_fast_forward_budget(const pacing_state& p, bool vsync);
// Whether fast forward runs another frame after `frames` took `spent` seconds:
// always the first, then only while one more at their pace fits the budget.
bool pacing_fast_forward_more(int32_t frames, double spent, double budget);
