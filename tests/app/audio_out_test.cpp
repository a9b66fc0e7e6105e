// The audio output: resampler figures, volume, staging, flushing to the
// device (SDL's dummy driver) and the WAV capture; the queue kept at its
// target, played by a stand-in sound card on a clock the test turns.
#include "host/audio_out.h"
#include "app/frame_pacing.h"
#include "host/settings.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "tests/test_time.h"

namespace {

std::vector<stereo_frame> ramp(int n, int start = 1)
{
    std::vector<stereo_frame> v(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) v[size_t(i)] = {int16_t(start + i), int16_t(-(start + i))};
    return v;
}

class audio_output : public testing::Test {
protected:
    void SetUp() override
    {
        settings_defaults(settings);
        audio_out_reset();
    }
    void TearDown() override
    {
        audio_device_close();
        audio_out_reset();
    }
};

TEST_F(audio_output, step_one_delays_by_one_frame_and_carries_the_last)
{
    std::vector<stereo_frame> a = ramp(100, 1), b = ramp(50, 1000);
    stereo_frame out[256];
    ASSERT_EQ(audio_resample_linear(a.data(), 100, out, 256), 100);
    EXPECT_EQ(out[0].left, 0) << "the carried frame starts as silence";
    for (int i = 1; i < 100; i++) ASSERT_EQ(out[i].left, a[size_t(i - 1)].left) << i;
    EXPECT_EQ(audio_out.position, 0.0);
    ASSERT_EQ(audio_resample_linear(b.data(), 50, out, 256), 50);
    EXPECT_EQ(out[0].left, 100) << "the previous call's last frame comes first";
    EXPECT_EQ(out[0].right, -100);
    EXPECT_EQ(out[1].left, 1000);
}

TEST_F(audio_output, a_faster_step_shortens_and_carries_the_fraction)
{
    std::vector<stereo_frame> in = ramp(8000);
    static stereo_frame out[AUDIO_SCRATCH_FRAMES];
    audio_out.step = 1.005;
    ASSERT_EQ(audio_resample_linear(in.data(), 8000, out, AUDIO_SCRATCH_FRAMES), 7961);
    EXPECT_NEAR(audio_out.position, 7961 * 1.005 - 8000, 1e-6);
    // Between frames the value is interpolated: at position 2.01, between input 1 (value 2) and 2 (value 3).
    EXPECT_EQ(out[2].left, 2) << "truncated toward zero";
    EXPECT_EQ(out[100].left, 100) << "position 100.5 lies between 100 and 101";
    EXPECT_EQ(out[100].right, -100) << "truncated toward zero for negative samples too";
    // The next call interpolates from the carried frame (8,000) to its own first frame.
    float frac = float(audio_out.position);
    ASSERT_GT(frac, 0.5f);
    ASSERT_EQ(audio_resample_linear(in.data(), 100, out, AUDIO_SCRATCH_FRAMES) > 0, true);
    EXPECT_EQ(out[0].left, int16_t(float(1 - 8000) * frac + 8000.0f));

    audio_out.step = 0.995;
    audio_out.position = 0;
    EXPECT_EQ(audio_resample_linear(in.data(), 8000, out, AUDIO_SCRATCH_FRAMES), 8041) << "a slower step stretches";
    EXPECT_EQ(audio_resample_linear(in.data(), 0, out, AUDIO_SCRATCH_FRAMES), 0);
}

TEST_F(audio_output, a_write_resamples_at_most_8000_frames)
{
    std::vector<stereo_frame> in = ramp(10000);
    audio_out_write(in.data(), 10000);
    EXPECT_EQ(audio_out.staged, 8000);
    EXPECT_EQ(audio_out.staging[7999].left, 7999) << "frame 8,000 onwards is not played";
    EXPECT_EQ(audio_out.carried.left, 8000) << "the carried frame is the last one resampled";
}

TEST_F(audio_output, the_volume_scales_every_sample)
{
    struct gain_case {
        int volume;
        int16_t in, want;
    };
    const gain_case cases[] = {
        {100, 32767, 32767}, {100, -32768, -32768}, {50, 1000, 500}, {50, -1001, -501},
        {0, 32767, 0},       {10, 1000, 97},        {150, 30000, 30000},   // above 100 (the menu's max) plays as 100
    };
    for (const gain_case& c : cases) {
        SCOPED_TRACE(c.volume);
        audio_out_reset();
        settings.volume = c.volume;
        stereo_frame in[2] = {{c.in, c.in}, {c.in, c.in}};
        audio_out_write(in, 2);
        ASSERT_EQ(audio_out.staged, 2);
        EXPECT_EQ(audio_out.staging[1].left, c.want);
        EXPECT_EQ(audio_out.staging[1].right, c.want);
    }
}

TEST_F(audio_output, staging_drops_what_does_not_fit)
{
    std::vector<stereo_frame> in = ramp(6000);
    audio_out_write(in.data(), 6000);
    audio_out_write(in.data(), 6000);
    audio_out_write(in.data(), 6000);
    EXPECT_EQ(audio_out.staged, AUDIO_STAGING_FRAMES);
    EXPECT_EQ(audio_out.staging[12000].left, 6000) << "the third write starts with the carried frame";
    EXPECT_EQ(audio_out.staging[AUDIO_STAGING_FRAMES - 1].left, 4383);
}

TEST_F(audio_output, without_a_device_a_flush_empties_the_staging)
{
    ASSERT_FALSE(audio_device_is_open());
    std::vector<stereo_frame> in = ramp(3000);
    audio_out_write(in.data(), 3000);
    audio_out_flush();
    EXPECT_EQ(audio_out.staged, 0);
    EXPECT_EQ(audio_out_queued(), 8192) << "no device counts as a full queue";
}

TEST_F(audio_output, a_flush_hands_whole_chunks_to_the_device_and_keeps_the_rest)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(audio_device_open());
    std::vector<stereo_frame> in = ramp(2500);
    audio_out_write(in.data(), 2500);
    audio_out_flush();
    EXPECT_EQ(audio_out.staged, 2500 - 2048);
    EXPECT_EQ(audio_out.staging[0].left, 2048) << "the remainder moved to the front";
    EXPECT_LE(audio_device_queued(), 2048);

    // More than the device takes: it holds at most eight chunks, and nothing
    // stays staged that would queue beyond the target (the device only plays
    // down between the flush and the reading).
    std::vector<stereo_frame> big = ramp(8000);
    for (int i = 0; i < 4; i++) {
        audio_out_write(big.data(), 8000);
        audio_out_flush();
    }
    int device = audio_device_queued();
    EXPECT_LE(device, AUDIO_DEVICE_CHUNKS * AUDIO_DEVICE_CHUNK);
    EXPECT_LE(audio_out.staged, std::max(0, AUDIO_QUEUE_TARGET - device));
}

TEST_F(audio_output, the_capture_gets_every_frame_before_any_change)
{
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    audio_out.wav = f;
    settings.volume = 0;
    audio_out.step = 1.005;
    std::vector<stereo_frame> in = ramp(10000);
    audio_out_write(in.data(), 10000);
    EXPECT_EQ(audio_out.wav_bytes, 40000u);
    rewind(f);
    std::vector<stereo_frame> back(10000);
    ASSERT_EQ(fread(back.data(), sizeof(stereo_frame), 10000, f), 10000u);
    EXPECT_EQ(back[9999].left, 10000);
    EXPECT_EQ(back[9999].right, -10000);
    fclose(f);
    audio_out.wav = nullptr;
}

TEST_F(audio_output, a_menu_sample_plays_while_the_device_wants_more)
{
    static stereo_frame accurate[20000], clean[20000];
    audio_out_set_preview_clips(accurate, clean);
    EXPECT_EQ(preview_clip_buffer(true), accurate);
    EXPECT_EQ(preview_clip_buffer(false), clean);

    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(audio_device_open());
    audio_out_play_clip(clean, 20000);
    audio_out_clip_step();
    EXPECT_GE(audio_out_queued(), 4096 - 1024) << "fed up to the mark";
    EXPECT_LT(audio_out.clip_position, 20000);
    double end = win_time_seconds() + test_seconds(3.0);
    while (audio_out.clip && win_time_seconds() < end) audio_out_clip_step();
    EXPECT_EQ(audio_out.clip, nullptr) << "the sample ends and is forgotten";
}

// ---- The queue at its target, on a stand-in sound card ----------------------

constexpr double BLOCK_SECONDS = double(AUDIO_DEVICE_CHUNK) / AUDIO_DEVICE_RATE;

// A sound card as the platform drives it: every 1,024 / 48,000 s its callback
// takes a block of 1,024 frames and plays silence for any that are missing (a
// gap the player hears); at most eight chunks wait; it can stall (no callback).
struct fake_card {
    bool open = true;
    bool stalled = false;
    double next_block = 0;
    std::vector<stereo_frame> written;   // everything handed to it, in order
    size_t played = 0;                   // of written
    std::vector<double> gaps;            // when a block came up short
    void run_until(double t)
    {
        for (; next_block <= t; next_block += BLOCK_SECONDS) {
            if (stalled) continue;
            size_t waiting = written.size() - played;
            if (waiting < size_t(AUDIO_DEVICE_CHUNK)) gaps.push_back(next_block);
            played += std::min(waiting, size_t(AUDIO_DEVICE_CHUNK));
        }
    }
};
fake_card card;

const audio_device_calls card_calls = {
    [] { return card.open; },
    [](const int16_t* frames, int count) {
        if (!card.open || count > AUDIO_DEVICE_CHUNK || card.written.size() - card.played > 7u * AUDIO_DEVICE_CHUNK)
            return false;
        const stereo_frame* f = reinterpret_cast<const stereo_frame*>(frames);
        card.written.insert(card.written.end(), f, f + count);
        return true;
    },
    [] { return card.open ? int(card.written.size() - card.played) : AUDIO_DEVICE_CHUNKS * AUDIO_DEVICE_CHUNK; },
};

// The mixer's frames, numbered from 1 so each one can be recognised on the
// card (silence decodes as 0).
stereo_frame numbered(uint32_t n) { return {int16_t(n & 0x7FFF), int16_t(n >> 15)}; }
uint32_t number_of(stereo_frame f) { return uint32_t(uint16_t(f.left)) | uint32_t(uint16_t(f.right)) << 15; }

class audio_queue : public audio_output {
protected:
    void SetUp() override
    {
        audio_output::SetUp();
        card = fake_card();
        audio_out.device = card_calls;
    }
    void TearDown() override
    {
        audio_out.device = {audio_device_is_open, audio_device_write, audio_device_queued};
        audio_output::TearDown();
    }
    // Stages frames as they are, past the resampler.
    void stage(int n, uint32_t first)
    {
        for (int i = 0; i < n; i++) audio_out.staging[audio_out.staged++] = numbered(first + uint32_t(i));
    }
    void card_holds(int n)
    {
        card.written.assign(size_t(n), stereo_frame{7, 7});
        card.played = 0;
    }
};

TEST_F(audio_queue, priming_tops_the_queue_up_with_silence)
{
    struct row {
        const char* name;
        bool open;
        int on_card, staged;
        int want_silence;   // frames of silence added
    };
    const row rows[] = {
        {"an empty queue gets the whole target", true, 0, 0, AUDIO_QUEUE_TARGET},
        {"a part-full queue gets the rest, behind the staged frames", true, 2048, 500, 524},
        {"a queue at the target gets nothing", true, 3072, 0, 0},
        {"a queue beyond the target is not touched", true, 5000, 900, 0},
        {"no device, nothing to fill", false, 0, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        audio_out_reset();
        card = fake_card();
        card.open = r.open;
        card_holds(r.on_card);
        stage(r.staged, 1);
        audio_out.position = 0.25;
        audio_out.carried = {11, -11};
        audio_out.catching_up = true;
        FILE* f = tmpfile();
        audio_out.wav = f;

        audio_out_prime();
        if (!r.open) {
            EXPECT_EQ(card.written.size(), 0u);
        } else {
            EXPECT_EQ(audio_out_queued(), std::max(AUDIO_QUEUE_TARGET, r.on_card + r.staged));
            // In order: what the card held, the staged frames, then the silence.
            std::vector<stereo_frame> all = card.written;
            all.insert(all.end(), audio_out.staging, audio_out.staging + audio_out.staged);
            ASSERT_EQ(all.size(), size_t(r.on_card + r.staged + r.want_silence));
            for (int i = 0; i < r.staged; i++) ASSERT_EQ(number_of(all[size_t(r.on_card + i)]), uint32_t(1 + i)) << i;
            for (size_t i = size_t(r.on_card + r.staged); i < all.size(); i++) ASSERT_EQ(number_of(all[i]), 0u) << i;
            EXPECT_EQ(audio_out.staged < AUDIO_DEVICE_CHUNK || card.written.size() >= 8u * AUDIO_DEVICE_CHUNK, true)
                << "whole chunks went to the card";
        }
        EXPECT_FALSE(audio_out.catching_up) << "a fresh start";
        EXPECT_EQ(audio_out.wav_bytes, 0u) << "the capture holds the game's sound only";
        EXPECT_EQ(ftell(f), 0);
        EXPECT_EQ(audio_out.position, 0.25) << "the resampler goes on where it was";
        EXPECT_EQ(audio_out.carried.left, 11);
        audio_out.wav = nullptr;
        fclose(f);
    }
}

TEST_F(audio_queue, a_queue_far_beyond_the_target_is_cut_back)
{
    struct row {
        const char* name;
        int on_card, staged;
        uint32_t want_first_kept;  // number of the oldest staged frame left (0: none)
        int want_queued;
        bool want_catching_up;
    };
    const int T = AUDIO_QUEUE_TARGET;
    const row rows[] = {
        {"twice the target is still played off by the rate control", T, T, 1, 2 * T, false},
        {"one frame more: the staged frames beyond the target go", T, T + 1, 0, T, false},
        {"room left on the card: the newest staged frames stay", 1000, 9000, 9000 - 2072 + 1, T, false},
        {"a full card takes nothing staged until it has played down to the target", 8192, 4000, 0, 8192, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        audio_out_reset();
        card = fake_card();
        card_holds(r.on_card);
        stage(r.staged, 1);
        audio_out_flush();
        EXPECT_EQ(audio_out_queued(), r.want_queued);
        EXPECT_EQ(audio_out.catching_up, r.want_catching_up);
        if (r.want_first_kept) {
            ASSERT_GT(card.written.size(), size_t(r.on_card));
            EXPECT_EQ(number_of(card.written[size_t(r.on_card)]), r.want_first_kept);
        } else {
            EXPECT_EQ(card.written.size(), size_t(r.on_card));
            EXPECT_EQ(audio_out.staged, 0);
        }
    }

    // Catching up goes on while the card plays down, then lets the sound through.
    card.run_until(BLOCK_SECONDS * 4.5);   // five blocks: 8,192 - 5,120 = the target
    ASSERT_EQ(card_calls.queued(), T);
    stage(800, 100);
    audio_out_flush();
    EXPECT_EQ(audio_out_queued(), T) << "at the target: nothing staged is kept";
    EXPECT_FALSE(audio_out.catching_up);
    stage(800, 900);
    audio_out_flush();
    EXPECT_EQ(audio_out_queued(), T + 800) << "back to the rate control";
    EXPECT_EQ(number_of(audio_out.staging[0]), 900u);
}

// The main loop in timer mode, as the game step runs it: one iteration every
// `iteration` seconds, the frames due each handing 48,000 x P frames of the
// mixer's sound to the output, flushed, with the rate control after each.
struct loop_run {
    double iteration = 1.0 / 144;
    bool rate_control = true;
    double loop_stall_at = -1, loop_stall_for = 0;      // no iteration meanwhile (a dragged window)
    double card_stall_at = -1, card_stall_for = 0;      // the card takes nothing meanwhile
    double card_speed = 1.0;                            // its clock against the loop's
    double seconds = 4;

    pacing_state pacing;
    double owed = 0;
    uint32_t next = 1;
    std::vector<double> times;
    std::vector<int32_t> queued;   // after each iteration's frames
    std::vector<stereo_frame> captured;

    void go()
    {
        pacing_restart(pacing, 0);
        audio_out_prime();   // the game starts
        std::vector<stereo_frame> chunk;
        for (double t = 0; t < seconds; t += iteration) {
            if (t >= loop_stall_at && t < loop_stall_at + loop_stall_for) continue;
            card.stalled = t >= card_stall_at && t < card_stall_at + card_stall_for;
            card.run_until(t * card_speed);
            int32_t due = pacing_frames_due(pacing, t, false, audio_out_queued());
            for (int32_t f = 0; f < due; f++) {
                owed += AUDIO_DEVICE_RATE * CONSOLE_FRAME_PERIOD;
                int n = int(owed);
                owed -= n;
                chunk.resize(size_t(n));
                for (stereo_frame& s : chunk) s = numbered(next++);
                audio_out_write(chunk.data(), n);
                audio_out_flush();
                if (rate_control) audio_out.step = rate_control_step(pacing, audio_out_queued());
            }
            times.push_back(t);
            queued.push_back(audio_out_queued());
        }
    }
    // The largest queue from t on, in milliseconds of sound: how far it lags the picture.
    double lag_ms_from(double t) const
    {
        int32_t most = 0;
        for (size_t i = 0; i < times.size(); i++)
            if (times[i] >= t) most = std::max(most, queued[i]);
        return most * 1000.0 / AUDIO_DEVICE_RATE;
    }
};

TEST_F(audio_queue, the_queue_starts_full_and_recovers_from_stalls)
{
    const double target_ms = AUDIO_QUEUE_TARGET * 1000.0 / AUDIO_DEVICE_RATE;
    struct row {
        const char* name;
        loop_run run;
        double quiet_from, quiet_to;   // gaps expected meanwhile: the loop did not run
        double settled_from;           // from here the lag is back near the target
        double most_ms;                // and at most this
    };
    const double near = target_ms + 40;   // a chunk and a frame or two above the target
    auto with = [](auto change) {
        loop_run r;
        change(r);
        return r;
    };
    const row rows[] = {
        {"a 144 Hz display: no gap from the first frame on", with([](loop_run&) {}), 0, 0, 0.5, near},
        {"a 75 Hz display", with([](loop_run& r) { r.iteration = 1.0 / 75; }), 0, 0, 0.5, near},
        {"a loop slower than the console: two frames at a time",
         with([](loop_run& r) { r.iteration = 1.0 / 30; }), 0, 0, 0.5, near},
        {"a card 0.3 % fast: the rate control keeps up",
         with([](loop_run& r) { r.card_speed = 1.003; r.seconds = 10; }), 0, 0, 0.5, near},
        {"the card stalls for half a second",
         with([](loop_run& r) { r.card_stall_at = 1.0; r.card_stall_for = 0.5; }), 0, 0, 2.5, near},
        {"the card stalls for three seconds",
         with([](loop_run& r) { r.card_stall_at = 1.0; r.card_stall_for = 3.0; r.seconds = 6; }), 0, 0, 5.0, near},
        {"the loop stalls for 0.2 s and catches up",
         with([](loop_run& r) { r.loop_stall_at = 1.0; r.loop_stall_for = 0.2; }), 1.0, 1.25, 2.25, near},
        // Four frames at once and the next one due at once: less than twice
        // the target, which the rate control plays off.
        {"the loop stalls for a second; the backlog beyond 0.25 s is dropped",
         with([](loop_run& r) { r.loop_stall_at = 1.0; r.loop_stall_for = 1.0; }), 1.0, 2.05, 3.05, 2 * target_ms},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        audio_out_reset();
        card = fake_card();
        loop_run r = c.run;
        r.go();
        ASSERT_EQ(audio_out.wav_bytes, 0u);
        int gaps = 0;
        for (double g : card.gaps)
            if (g < c.quiet_from || g >= c.quiet_to) gaps++;
        EXPECT_EQ(gaps, 0) << "first at " << (card.gaps.empty() ? -1 : card.gaps[0]) << " s";
        double lag = r.lag_ms_from(c.settled_from);
        EXPECT_LE(lag, c.most_ms) << "the sound lags the picture";
        EXPECT_GE(lag, target_ms - 10);
    }
}

TEST_F(audio_queue, cutting_back_drops_whole_frames_of_the_played_sound_only)
{
    // Step 1 and full volume: the card gets the mixer's frames themselves
    // (one frame late), so every frame it plays can be recognised.
    loop_run r;
    r.rate_control = false;
    r.card_stall_at = 1.0;
    r.card_stall_for = 0.5;
    r.loop_stall_at = 2.0;
    r.loop_stall_for = 0.2;
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    audio_out.wav = f;
    r.go();
    audio_out.wav = nullptr;

    uint32_t made = r.next - 1;
    ASSERT_EQ(audio_out.wav_bytes, made * 4u);
    rewind(f);
    std::vector<stereo_frame> wav(made);
    ASSERT_EQ(fread(wav.data(), sizeof(stereo_frame), made, f), size_t(made));
    fclose(f);
    for (uint32_t i = 0; i < made; i++) ASSERT_EQ(number_of(wav[i]), i + 1) << "the capture keeps every frame";

    // On the card: the primed silence, then the sound in order with whole
    // frames left out where the queue was cut back.
    uint32_t last = 0;
    int cuts = 0;
    size_t silent = 0;
    for (const stereo_frame& s : card.written) {
        uint32_t n = number_of(s);
        if (n == 0 && last == 0) {
            silent++;
            continue;
        }
        ASSERT_GT(n, last) << "frames stay in order and none is made up";
        if (n != last + 1 && last != 0) cuts++;
        last = n;
    }
    EXPECT_EQ(silent, size_t(AUDIO_QUEUE_TARGET) + 1) << "the primed silence and the carried first frame";
    EXPECT_GE(cuts, 2) << "the card's stall and the loop's were both cut back";
    EXPECT_GT(last, made - 2000);
}

}  // namespace
