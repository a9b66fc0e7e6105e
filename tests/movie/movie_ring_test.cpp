// tests/movie/movie_ring_test.cpp — decoded audio into the ring: timestamps
// that jump, audio from before the oldest position held, the ring's bound and
// the gain, with hand-made audio frames pushed as the decoder thread does.
#include "movie_test_util.h"
#include <vector>

namespace {

// A packed float stereo frame of n samples at 48 kHz, every sample `value`.
struct audio_frame {
    AVFrame* frame;
    std::vector<float> samples;

    audio_frame(int n, float value, int64_t pts) : samples(size_t(n) * 2, value)
    {
        frame = ff.av_frame_alloc();
        frame->format = AV_SAMPLE_FMT_FLT;
        frame->ch_layout.order = AV_CHANNEL_ORDER_NATIVE;
        frame->ch_layout.nb_channels = 2;
        frame->ch_layout.u.mask = AV_CH_LAYOUT_STEREO;
        frame->sample_rate = 48000;
        frame->nb_samples = n;
        frame->pts = pts;
        frame->data[0] = reinterpret_cast<uint8_t*>(samples.data());
        frame->linesize[0] = int(samples.size() * sizeof(float));
        frame->extended_data = frame->data;
    }
    ~audio_frame()
    {
        frame->data[0] = nullptr;   // ours, not FFmpeg's
        ff.av_frame_free(&frame);
    }
};

class movie_ring : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(movie_load_ffmpeg()) << movie_error_text();
        movie_close();
        movie_make_lock();
        ff.swr_free(&movie.audio_converter);
        movie.audio_time_base = 1.0 / 48000;   // timestamps in frames
        movie.ring_write = movie.ring_oldest = 0;
        movie_set_volume(1.0);
    }
    void TearDown() override { ff.swr_free(&movie.audio_converter); }

    static void push(int n, float value, int64_t pts)
    {
        audio_frame a(n, value, pts);
        movie_audio_push(a.frame);
    }
    static int16_t at(int64_t p) { return movie.audio_ring[movie_ring_slot(p)].left; }
};

TEST_F(movie_ring, a_jump_of_more_than_960_frames_ahead_is_filled_with_silence)
{
    struct jump_case {
        const char* name;
        int64_t pts_after_ring;   // the next frame's timestamp minus ring_write
        int64_t silent;           // silent frames written before it
    };
    const jump_case cases[] = {
        {"1,000 ahead", 1000, 1000},
        {"900 ahead: continuous", 900, 0},
        {"960 ahead: continuous", 960, 0},
        {"961 ahead", 961, 961},
        {"900 behind: continuous", -900, 0},
    };
    for (const jump_case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        push(480, 0.5f, 0);
        ASSERT_EQ(movie.ring_write, 480);
        push(480, 0.25f, 480 + c.pts_after_ring);
        EXPECT_EQ(movie.ring_write, 960 + c.silent);
        for (int64_t p = 480; p < 480 + c.silent; p++) ASSERT_EQ(at(p), 0) << p;
        EXPECT_EQ(at(480 + c.silent), 8192) << "0.25 of full scale";
        EXPECT_EQ(at(959 + c.silent), 8192);
        EXPECT_EQ(at(479), 16384) << "0.5 x 32,767 rounds to even";
    }
}

TEST_F(movie_ring, audio_further_behind_overwrites_from_its_own_time)
{
    push(4800, 0.5f, 0);
    push(480, 0.25f, 2000);   // 2,800 behind the ring's end
    EXPECT_EQ(movie.ring_write, 2480);
    EXPECT_EQ(at(1999), 16384);
    EXPECT_EQ(at(2000), 8192);
    EXPECT_EQ(at(2479), 8192);
}

TEST_F(movie_ring, audio_older_than_the_ring_holds_is_dropped_not_played_late)
{
    // As after a seek to 1.0 s that the input could only reach from 0.9 s.
    movie.ring_write = movie.ring_oldest = 48000;
    push(1024, 0.5f, 43200);           // wholly before 48,000: dropped
    EXPECT_EQ(movie.ring_write, 48000);
    push(1024, 0.25f, 47000);          // straddles it: the part from 48,000 on is kept
    EXPECT_EQ(movie.ring_write, 48024);
    EXPECT_EQ(at(48000), 8192);
    push(1024, 0.125f, 48024);         // then on as usual
    EXPECT_EQ(movie.ring_write, 49048);
    EXPECT_EQ(at(48024), 4096);
}

TEST_F(movie_ring, negative_positions_live_in_their_own_slots)
{
    movie.ring_write = movie.ring_oldest = -19200;
    push(480, 0.5f, 0);   // 19,200 frames of silence first
    EXPECT_EQ(movie.ring_write, 480);
    EXPECT_EQ(movie_ring_slot(-1), MOVIE_RING_FRAMES - 1);
    EXPECT_EQ(at(-1), 0);
    EXPECT_EQ(at(0), 16384);
}

TEST_F(movie_ring, the_ring_keeps_the_newest_four_seconds)
{
    for (int i = 0; i < 500; i++) push(480, i < 250 ? 0.5f : 0.25f, int64_t(i) * 480);
    EXPECT_EQ(movie.ring_write, 240000);
    EXPECT_EQ(movie.ring_oldest, 240000 - MOVIE_RING_FRAMES);
    // A jump far ahead writes at most one ring of silence and does not stall.
    push(480, 0.5f, int64_t(1) << 40);
    EXPECT_EQ(movie.ring_write, (int64_t(1) << 40) + 480);
    EXPECT_EQ(movie.ring_oldest, movie.ring_write - MOVIE_RING_FRAMES);
    EXPECT_EQ(at((int64_t(1) << 40) - 1), 0);
}

TEST_F(movie_ring, samples_are_scaled_by_the_gain_and_clamped)
{
    struct gain_case {
        float gain, sample;
        int16_t want;
    };
    const gain_case cases[] = {
        {1.0f, 1.0f, 32767}, {1.0f, -1.0f, -32767}, {2.0f, 1.0f, 32767}, {2.0f, -1.0f, -32768},
        {0.355f, 1.0f, 11632}, {1.0f, 0.0f, 0},
    };
    for (const gain_case& c : cases) {
        SCOPED_TRACE(c.gain * 1000 + c.sample);
        SetUp();
        movie_set_volume(c.gain);
        push(16, c.sample, 0);
        EXPECT_EQ(at(0), c.want);
    }
}

}  // namespace
