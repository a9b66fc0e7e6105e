// The audio output: resampler figures, volume, staging, flushing to the
// device (SDL's dummy driver) and the WAV capture.
#include "app/audio_out.h"
#include "app/settings.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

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

    // A busy device keeps the frames staged: fill it, then stage more.
    std::vector<stereo_frame> big = ramp(8000);
    for (int i = 0; i < 4; i++) {
        audio_out_write(big.data(), 8000);
        audio_out_flush();
    }
    EXPECT_GE(audio_out.staged, 1024) << "the device took at most eight chunks";
    EXPECT_EQ(audio_out_queued(), audio_device_queued() + audio_out.staged);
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
    double end = win_time_seconds() + 3.0;
    while (audio_out.clip && win_time_seconds() < end) audio_out_clip_step();
    EXPECT_EQ(audio_out.clip, nullptr) << "the sample ends and is forgotten";
}

}  // namespace
