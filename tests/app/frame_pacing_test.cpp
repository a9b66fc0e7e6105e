// Frame pacing and the audio rate control over a clock and a queue the test
// hands in: which display rates pace by vsync, how many frames each loop
// iteration runs, and how the resampler step follows the queue.
#include "app/frame_pacing.h"
#include <gtest/gtest.h>
#include <vector>

// Swaps of a display at hz, measured one after the other from t = 1 s.
static pacing_state measured(double hz, int swaps)
{
    pacing_state p;
    double t = 1.0;
    pacing_refresh_sample(p, t);   // the first swap only sets the time
    // The loop adds one interval per pass, so swaps is the number of refreshes measured, not the
    // number of calls, which is one more.
    for (int i = 0; i < swaps; i++) {
        t += 1.0 / hz;
        pacing_refresh_sample(p, t);
    }
    return p;
}

TEST(frame_pacing, display_rates_that_pace_by_vsync)
{
    // want_l is the number of display refreshes per console frame; 0 means vsync cannot pace and
    // the timer is used.
    struct row { const char* name; double hz; int swaps; int32_t want_l; };
    // The console's rate is 53693175 / 896040, about 59.92 Hz. 120 Hz is about 2.003 times that,
    // close enough to 2, while 144 Hz is about 2.40 times and 75 Hz about 1.25 times, so neither
    // has a usable multiple.
    const row rows[] = {
        {"60 Hz: a frame per refresh", 60.0, 120, 1},
        {"the console's own rate", 53693175.0 / 896040.0, 200, 1},
        {"59.94 Hz is within 0.4 %", 59.94, 150, 1},
        {"120 Hz: a frame every second refresh", 120.0, 120, 2},
        {"240 Hz: every fourth", 240.0, 300, 4},
        {"144 Hz fits no whole multiple", 144.0, 300, 0},
        {"75 Hz fits no whole multiple", 75.0, 300, 0},
        {"50 Hz is too far from 60", 50.0, 300, 0},
        {"one sample short of 120: still the timer", 60.0, 119, 0},
        {"30 Hz swaps are outside the measured range", 30.0, 300, 0},
        {"1000 Hz swaps (no real vsync) are not measured", 1000.0, 300, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        pacing_state p = measured(r.hz, r.swaps);
        EXPECT_EQ(pacing_refresh_multiple(p), r.want_l);
    }
}

TEST(frame_pacing, estimate_follows_the_display_and_ignores_stalls)
{
    pacing_state p = measured(60.0, 130);
    EXPECT_NEAR(p.refresh, 1.0 / 60, 1e-9);
    EXPECT_EQ(p.refresh_samples, 130);
    // A stall (a dragged window) is not a refresh; the count stays.
    pacing_refresh_sample(p, p.last_swap + 0.3);
    // The times are given relative to p.last_swap, so the next interval is 0.04 s whether or not
    // the stall moved last_swap.
    EXPECT_EQ(p.refresh_samples, 130);
    EXPECT_NEAR(p.refresh, 1.0 / 60, 1e-9);
    // One long refresh moves the estimate by 2 % of the difference.
    pacing_refresh_sample(p, p.last_swap + 0.04);
    // In numbers: 0.016667 + (0.04 - 0.016667) * 0.02 is about 0.017133 s.
    EXPECT_NEAR(p.refresh, 1.0 / 60 + (0.04 - 1.0 / 60) * 0.02, 1e-12);
}

// Frames run by successive iterations of a vsync-paced loop.
static std::vector<int32_t> vsync_run(double hz, const std::vector<int32_t>& queue)
{
    // 200 refreshes are more than the 120 the estimate needs, so the loop is paced by vsync from
    // its first iteration.
    pacing_state p = measured(hz, 200);
    std::vector<int32_t> frames;
    double t = 10.0;
    for (int32_t q : queue) {
        frames.push_back(pacing_frames_due(p, t, true, q));
        t += 1.0 / hz;
    }
    return frames;
}

TEST(frame_pacing, vsync_mode_and_the_audio_queue)
{
    const int32_t none = AUDIO_NO_DEVICE;
    struct row { const char* name; double hz; std::vector<int32_t> queue, want; };
    // At 120 Hz a frame is due on every second iteration. In the row with 8000 the second
    // iteration is due but skipped, and the count starts again from there, so the next frame comes
    // on the fourth iteration, not the third.
    const row rows[] = {
        {"60 Hz, queue at its target: every refresh", 60, {3072, 3072, 3072, 3072}, {1, 1, 1, 1}},
        {"120 Hz: every second refresh", 120, {3072, 3072, 3072, 3072, 3072}, {0, 1, 0, 1, 0}},
        {"queue below 512 runs a frame early", 120, {3072, 511, 3072, 3072}, {0, 1, 0, 1}},
        {"queue at 512 is not early", 120, {512, 512}, {0, 1}},
        {"queue at 7,680 skips the due frame", 60, {7680, 7679, 9000, 3072}, {0, 1, 0, 1}},
        {"a skipped frame still restarts the count", 120, {3072, 8000, 3072, 3072}, {0, 0, 0, 1}},
        {"no device counts as 3,072: neither early nor skipped", 120, {none, none, none, none}, {0, 1, 0, 1}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(vsync_run(r.hz, r.queue), r.want);
    }
}

TEST(frame_pacing, vsync_iterations_keep_the_timer_fresh)
{
    pacing_state p = measured(60.0, 200);
    // A leftover timer position, which the vsync iteration below has to clear.
    p.next_frame = 5;
    EXPECT_EQ(pacing_frames_due(p, 42.0, true, 3072), 1);
    // next_frame counts seconds from timer_base, so 42.0 and 0 together make a timer frame due at
    // 42.0, the time of this iteration.
    EXPECT_EQ(p.timer_base, 42.0);
    EXPECT_EQ(p.next_frame, 0.0) << "a later fall-back to the timer starts at once, with no backlog";
}

TEST(frame_pacing, timer_mode)
{
    const double P = CONSOLE_FRAME_PERIOD;
    // t is in seconds after the restart, and want is the number of frames that one call must
    // return.
    struct step { double t; int32_t want; };
    struct row { const char* name; bool vsync; std::vector<step> steps; double want_next; };
    // Times such as P * 1.001 sit just past a period so that rounding cannot decide the result. At
    // 0.2 s the frames due at 0 to 11 P make twelve, run as 4 + 4 + 4, and 12 P is still ahead. At
    // 1.0 s four frames run, the remaining backlog is dropped and next_frame moves to 1.0, so the
    // second call runs one frame and leaves 1.0 + P.
    const row rows[] = {
        {"first iteration runs a frame at once", false, {{0, 1}, {0.001, 0}}, P},
        {"one frame per period", false, {{0, 1}, {P * 0.99, 0}, {P * 1.001, 1}, {P * 1.5, 0}, {P * 2.001, 1}}, 3 * P},
        {"vsync on but not yet measured: the timer paces", true, {{0, 1}, {P * 0.5, 0}, {P * 1.001, 1}}, 2 * P},
        {"at most four frames per iteration", false, {{P * 6, 4}}, 4 * P},
        {"a backlog under 0.25 s is caught up", false, {{0.2, 4}, {0.2, 4}, {0.2, 4}, {0.2, 0}}, 12 * P},
        {"a backlog over 0.25 s is dropped", false, {{1.0, 4}, {1.0, 1}, {1.0 + P * 0.5, 0}}, 1.0 + P},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        pacing_state p;
        // Starting the clock at 100 shows that next_frame is kept relative to the restart and not
        // as an absolute time.
        pacing_restart(p, 100.0);
        for (const step& s : r.steps) {
            SCOPED_TRACE(s.t);
            EXPECT_EQ(pacing_frames_due(p, 100.0 + s.t, r.vsync, 3072), s.want);
        }
        EXPECT_NEAR(p.next_frame, r.want_next, 1e-9);
    }
}

TEST(frame_pacing, rate_control_step)
{
    struct row { const char* name; std::vector<int32_t> queue; double want; };
    // The average starts at 3,072. One reading of 4,608 moves it by 1,536 * 0.05 = 76.8, and 76.8
    // / 3,072 * 0.02 gives a step of 1.0005. After 200 empty readings the formula alone would give
    // nearly -2 %, so the limit of 0.5 % decides.
    const row rows[] = {
        {"at the target the step is 1", {3072, 3072}, 1.0},
        {"one reading moves the average by 5 %", {3072 + 1536}, 1.0 + 76.8 / 3072 * 0.02},
        {"a short queue stretches the audio", {0}, 1.0 - 153.6 / 3072 * 0.02},
        {"a long queue for a while: at most +0.5 %", std::vector<int32_t>(200, 16384), 1.005},
        {"an empty queue for a while: at most -0.5 %", std::vector<int32_t>(200, 0), 0.995},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        pacing_state p;
        double step = 0;
        for (int32_t q : r.queue) step = rate_control_step(p, q);
        EXPECT_NEAR(step, r.want, 1e-12);
    }
}

TEST(frame_pacing, rate_control_settles_a_device_that_plays_at_a_different_rate)
{
    // A device consuming 0.3 % faster than the console produces: the step
    // settles below 1 so the queue stays near the target instead of draining.
    pacing_state p;
    double queued = 3072, step = 1.0;
    for (int i = 0; i < 20000; i++) {
        // Each round adds 800 console samples resampled by the step and takes away the 802.4 the
        // device plays. The two balance at a step of 1 / 1.003, about 0.997, which is inside the
        // 0.5 % limit.
        queued += 800.0 / step - 800.0 * 1.003;
        step = rate_control_step(p, int32_t(queued));
    }
    EXPECT_NEAR(step, 1.0 / 1.003, 1e-4);
    // The queue does not return to 3,072: holding the step 0.3 % below 1 takes a lasting shortfall
    // of about 0.003 / 0.02 * 3,072, or some 460 samples.
    EXPECT_GT(queued, 512);
    EXPECT_LT(queued, 7680);
}

// Fast forward on frames that each take `cost` seconds, as the game step runs
// it: the frames of one loop iteration and the time they took.
static int32_t fast_forward(const pacing_state& p, bool vsync, double cost, int32_t asked, double* spent)
{
    double budget = pacing_fast_forward_budget(p, vsync);
    int32_t frames = 0;
    *spent = 0;
    // The check comes before each frame and has to allow for the time of the next one. With 3 ms
    // frames and a 12.5 ms budget, 12 ms are spent after four, and a fifth would end at 15 ms, so
    // it stops at 4.
    for (; frames < asked && pacing_fast_forward_more(frames, *spent, budget); frames++) *spent += cost;
    return frames;
}

TEST(frame_pacing, fast_forward_never_holds_the_picture_past_the_display_frame)
{
    struct row { const char* name; double hz; int swaps; bool vsync; double cost; int32_t asked, want; };
    // The vsync-off row and the one with 10 swaps expect 12 frames, not the 5 of a measured 144 Hz
    // display, because the budget then comes from the console's frame period: three quarters of
    // about 16.7 ms.
    const row rows[] = {
        {"60 Hz, quick frames: all 8 asked for", 60.0, 120, true, 0.001, 8, 8},
        {"60 Hz, 3 ms frames: 4 fit three quarters of 16.7 ms", 60.0, 120, true, 0.003, 8, 4},
        {"144 Hz: three quarters of 6.9 ms", 144.0, 300, true, 0.001, 8, 5},
        {"a hand-edited 20,000 at 60 Hz", 60.0, 120, true, 0.001, 20000, 12},
        {"vsync off: a console frame's time", 144.0, 300, false, 0.001, 2147483647, 12},
        {"refresh not measured yet: a console frame's time", 144.0, 10, true, 0.001, 20000, 12},
        {"a frame slower than the display still runs, alone", 60.0, 120, true, 0.040, 8, 1},
        {"speed 0 runs nothing", 60.0, 120, true, 0.001, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        pacing_state p = measured(r.hz, r.swaps);
        double spent = 0;
        EXPECT_EQ(fast_forward(p, r.vsync, r.cost, r.asked, &spent), r.want);
        // The first frame runs whatever it costs, so a lone 40 ms frame may exceed the budget; the
        // limit is checked only when more than one ran.
        if (r.want > 1) {
            EXPECT_LE(spent, pacing_fast_forward_budget(p, r.vsync));
        }
    }
}
