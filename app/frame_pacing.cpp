// app/frame_pacing.cpp — frame pacing and the audio rate control.
#include "app/frame_pacing.h"
#include <algorithm>
#include <cmath>

void pacing_restart(pacing_state& p, double now)
{
    p.timer_base = now;
    p.next_frame = 0;
}

void pacing_refresh_sample(pacing_state& p, double now)
{
    double d = now - p.last_swap;
    p.last_swap = now;
    // Longer gaps are stalls (a menu, a dragged window), shorter ones a
    // driver that does not wait for the display.
    if (d < 0.002 || d > 0.05) return;
    p.refresh = p.refresh_samples == 0 ? d : p.refresh + (d - p.refresh) * 0.02;
    p.refresh_samples++;
}

int32_t pacing_refresh_multiple(const pacing_state& p)
{
    if (p.refresh_samples < REFRESH_SAMPLES_NEEDED || p.refresh <= 0) return 0;
    double u = CONSOLE_FRAME_PERIOD / p.refresh;
    int32_t l = int32_t(u + 0.5);
    if (l < 1 || l > 4) return 0;
    return std::fabs(u - l) < 0.004 * l ? l : 0;
}

int32_t pacing_frames_due(pacing_state& p, double now, bool vsync, int32_t queued)
{
    int32_t l = vsync ? pacing_refresh_multiple(p) : 0;
    if (l > 0) {
        if (queued == AUDIO_NO_DEVICE) queued = audio_out.target;
        int32_t frames = 0;
        p.vsync_count++;
        // The audio queue overrides the refresh count: a starving device gets
        // its frame now, an overfull one waits a refresh.
        if (p.vsync_count >= l || queued < AUDIO_QUEUE_LOW) {
            p.vsync_count = 0;
            if (queued < AUDIO_QUEUE_HIGH) frames = 1;
        }
        pacing_restart(p, now);
        return frames;
    }
    double elapsed = now - p.timer_base;
    int32_t frames = 0;
    while (elapsed >= p.next_frame && frames < TIMER_MAX_FRAMES) {
        frames++;
        p.next_frame += CONSOLE_FRAME_PERIOD;
    }
    // After a stall the game does not race to catch up.
    if (elapsed - p.next_frame > TIMER_BACKLOG_DROP) p.next_frame = elapsed;
    return frames;
}

double rate_control_step(pacing_state& p, int32_t queued)
{
    p.rate_average += (queued - p.rate_average) * 0.05;
    const double target = audio_out.target;
    double d = (p.rate_average - target) / target * 0.02;
    return 1.0 + std::clamp(d, -0.005, 0.005);
}

double pacing_fast_forward_budget(const pacing_state& p, bool vsync)
{
    bool measured = vsync && p.refresh_samples >= REFRESH_SAMPLES_NEEDED && p.refresh > 0;
    return FAST_FORWARD_SHARE * (measured ? p.refresh : CONSOLE_FRAME_PERIOD);
}

bool pacing_fast_forward_more(int32_t frames, double spent, double budget)
{
    return frames == 0 || spent + spent / frames <= budget;
}
