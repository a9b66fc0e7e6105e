// tests/movie/movie_player_test.cpp — the player on generated videos: pictures
// and audio by the clock, seeks, the read cap, the decoder's bounds, formats,
// damaged files and thumbnails.
#include "movie_test_util.h"
#include "movie_videos.h"
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

class movie_player : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(movie_load_ffmpeg()) << movie_error_text();
        movie_set_volume(1.0);
    }
    void TearDown() override
    {
        movie_close();
        // The test knobs back as the program has them, should a test stop halfway.
        movie.hold_open = false;
        movie.picture_delay_us = 0;
        movie.pictures_keep_priority = false;
        movie.packets[MOVIE_VIDEO].limit = MOVIE_VIDEO_PACKET_BYTES;
    }

    void open(const char* name)
    {
        std::string path = movie_video(name);
        ASSERT_FALSE(path.empty()) << "ffmpeg could not make " << name;
        ASSERT_TRUE(movie_open(path.c_str())) << movie_error_text();
        ASSERT_TRUE(movie_wait_open());
        ASSERT_FALSE(movie_given_up()) << movie_problem_text();
    }
};

// Reads one console frame of audio after the decoder has settled; checks it
// against tone.mkv's signals at their absolute positions (silence outside the
// movie) and the picture against the frame due by the clock. The ring holds
// position p's audio at p + shift.
void step_tone_movie(double gain, int64_t shift = 0)
{
    static stereo_frame buffer[4096];
    ASSERT_TRUE(movie_settle());
    int64_t from = movie.read_pos;
    int32_t n = movie_read_audio(FRAME_PERIOD, buffer, 4096);
    ASSERT_EQ(n, std::llrint(movie_clock() * 48000) - from);
    for (int32_t i = 0; i < n; i++) {
        int64_t p = from + i - shift;
        bool inside = p >= 0 && p < int64_t(TONE_SECONDS * 48000);
        double left = inside ? gain * tone_left(p) : 0, right = inside ? gain * tone_right(p) : 0;
        ASSERT_NEAR(buffer[i].left, left, 3) << "position " << p;
        ASSERT_NEAR(buffer[i].right, right, 3) << "position " << p;
    }
    const yuv_frame* f = movie_current_frame();
    int want = due_frame(movie_clock(), 25, 49);
    if (want < 0) {
        ASSERT_EQ(f, nullptr) << "clock " << movie_clock();
    } else {
        ASSERT_NE(f, nullptr) << "clock " << movie_clock();
        ASSERT_EQ(first_luma(f), tone_frame_luma(want)) << "clock " << movie_clock();
    }
}

TEST_F(movie_player, plays_pictures_and_audio_at_their_positions_by_the_clock)
{
    open("tone.mkv");
    EXPECT_TRUE(movie_is_open());
    EXPECT_EQ(movie_clock(), 0.0);
    while (movie_clock() < TONE_SECONDS + 0.3) {
        step_tone_movie(1.0);
        if (HasFatalFailure()) return;
    }
    // Past the end the last picture stays and the clock runs on in silence.
    EXPECT_TRUE(movie.at_eof);
}

TEST_F(movie_player, the_gain_applies_to_audio_decoded_after_it_is_set)
{
    movie_set_volume(0.355);
    open("tone.mkv");
    for (int i = 0; i < 20; i++) {
        step_tone_movie(0.355);
        if (HasFatalFailure()) return;
    }
}

// Where the audio after a seek landed: the shift of the ring's content against
// the movie's own positions, found on the chirp. A container with millisecond
// timestamps places audio to within half a millisecond (24 frames) at best.
int64_t seek_audio_shift()
{
    std::lock_guard<std::mutex> hold(*movie_lock);
    int64_t from = movie.read_pos;
    if (from < 0) return 0;
    int64_t best = 0;
    double best_error = 1e300;
    for (int64_t shift = -48; shift <= 48; shift++) {
        double error = 0;
        for (int64_t p = from; p < from + 800; p++)
            error += std::fabs(movie.audio_ring[movie_ring_slot(p)].right - tone_right(p - shift));
        if (error < best_error) {
            best_error = error;
            best = shift;
        }
    }
    return best;
}

TEST_F(movie_player, seeks_forward_backward_and_before_the_start)
{
    struct seek_case {
        const char* name;
        double target;   // on a 1,024-frame audio packet, so its timestamp lands exactly
        int steps;
    };
    const seek_case cases[] = {
        {"forward past the queued pictures", 1.6, 40},
        {"backward", 0.32, 30},
        {"0.4 s before the start: silence and no picture first", -0.4, 50},
        {"forward again", 1.28, 20},
    };
    open("tone.mkv");
    for (int i = 0; i < 30; i++) step_tone_movie(1.0);
    for (const seek_case& c : cases) {
        SCOPED_TRACE(c.name);
        movie_seek(c.target);
        EXPECT_EQ(movie_clock(), c.target);
        EXPECT_EQ(movie.read_pos, std::llrint(c.target * 48000));
        EXPECT_EQ(movie.held_frame, nullptr) << "the picture goes until a new one is due";
        ASSERT_TRUE(movie_settle());
        int64_t shift = seek_audio_shift();
        EXPECT_LE(std::abs(shift), 24);
        for (int i = 0; i < c.steps; i++) {
            step_tone_movie(1.0, shift);
            if (HasFatalFailure()) return;
        }
    }
}

TEST_F(movie_player, the_first_19200_frames_after_a_seek_to_minus_0_4_are_silent)
{
    open("tone.mkv");
    movie_seek(-0.4);
    ASSERT_TRUE(movie_settle());
    static stereo_frame buffer[4096];
    int64_t silent = 0;
    bool sound = false;
    while (!sound && movie_clock() < 1.0) {
        int32_t n = movie_read_audio(FRAME_PERIOD, buffer, 4096);
        for (int32_t i = 0; i < n && !sound; i++) {
            if (buffer[i].left == 0 && buffer[i].right == 0) silent++;
            else sound = true;
        }
        if (movie_clock() < -0.001) {
            EXPECT_EQ(movie_current_frame(), nullptr);
        }
        ASSERT_TRUE(movie_settle());
    }
    // Position 0 itself is silent in both signals (both sines start at 0).
    EXPECT_EQ(silent, 19200 + 1);
}

// Posts a seek to the clock that the decoder has not taken up yet. The
// decoder must be asleep at the end of the input: it sets at_eof and waits
// without letting go of the lock in between, and only a wake-up moves it.
void post_unseen_seek()
{
    ASSERT_TRUE(movie_settle());
    std::lock_guard<std::mutex> hold(*movie_lock);
    ASSERT_TRUE(movie.at_eof);
    movie.seeking = true;
    movie.seek_target = movie.clock;
}

TEST_F(movie_player, reading_while_a_seek_is_pending_gives_silence_and_moves_the_clock)
{
    open("tone.mkv");
    movie_seek(1.84);   // near the end: the decoder reaches it and sleeps
    post_unseen_seek();
    double before = movie_clock();
    static stereo_frame buffer[4096];
    int32_t n = movie_read_audio(FRAME_PERIOD, buffer, 4096);
    EXPECT_EQ(movie_clock(), before + FRAME_PERIOD);
    EXPECT_GT(n, 800);
    for (int32_t i = 0; i < n; i++) ASSERT_TRUE(buffer[i].left == 0 && buffer[i].right == 0) << i;
    // The read woke the decoder, which carries the seek out and sleeps again;
    // then the next picture becomes due while another seek is pending.
    post_unseen_seek();
    movie.clock += 0.05;
    int32_t serial = movie.frame_serial;
    movie_current_frame();
    EXPECT_EQ(movie.frame_serial, serial) << "no picture is taken while the seek is pending";
    ASSERT_TRUE(movie_settle());
    EXPECT_GT(movie.frame_serial, serial) << "once the seek is done the due picture is taken";
}

TEST_F(movie_player, a_read_larger_than_the_buffer_skips_the_oldest_frames)
{
    open("tone.mkv");
    ASSERT_TRUE(movie_settle());
    static stereo_frame buffer[4096];
    // 0.1 s is 4,800 frames: the first 704 are skipped.
    ASSERT_EQ(movie_read_audio(0.1, buffer, 4096), 4096);
    EXPECT_EQ(movie.read_pos, 4800);
    for (int i = 0; i < 4096; i++) {
        ASSERT_NEAR(buffer[i].left, tone_left(704 + i), 3) << i;
        ASSERT_NEAR(buffer[i].right, tone_right(704 + i), 3) << i;
    }
}

// Counts the left channel's rising zero crossings and its RMS level.
void measure_tone(const std::vector<stereo_frame>& audio, int* crossings, double* rms)
{
    *crossings = 0;
    double sum = 0;
    for (size_t i = 0; i < audio.size(); i++) {
        if (i > 0 && audio[i - 1].left < 0 && audio[i].left >= 0) ++*crossings;
        sum += double(audio[i].left) * audio[i].left;
    }
    *rms = std::sqrt(sum / double(audio.size()));
}

TEST_F(movie_player, the_decoder_holds_eight_pictures_and_two_seconds_of_sound_then_sleeps)
{
    // Four seconds of H.264 and AAC: more than the decoder reads ahead.
    open("h264_4s.mkv");
    ASSERT_TRUE(movie_settle(false));
    int32_t serial = movie.frame_serial;
    int64_t written;
    size_t waiting;
    {
        std::lock_guard<std::mutex> hold(*movie_lock);
        EXPECT_EQ(movie.queue_count, MOVIE_QUEUE_SIZE);
        written = movie.ring_write;
        // The sound goes on past the queued pictures, up to two seconds ahead;
        // the pictures read on the way wait as packets.
        EXPECT_GT(written - movie.ring_oldest, MOVIE_RING_AHEAD);
        EXPECT_LE(written - movie.ring_oldest, MOVIE_RING_AHEAD + 2048);
        waiting = movie.packets[MOVIE_VIDEO].packets.size();
        EXPECT_GT(waiting, 0u);
        EXPECT_TRUE(movie.packets[MOVIE_AUDIO].packets.empty());
        EXPECT_FALSE(movie.at_eof);
    }
    usleep(100000);
    {
        std::lock_guard<std::mutex> hold(*movie_lock);
        EXPECT_TRUE(movie_decoder_idle());
        EXPECT_EQ(movie.queue_count, MOVIE_QUEUE_SIZE);
        EXPECT_EQ(movie.ring_write, written) << "nothing is decoded while both are full";
        EXPECT_EQ(movie.packets[MOVIE_VIDEO].packets.size(), waiting) << "nor read";
    }
    // Two pictures become due (0.021 and 0.061 s) and 0.07 s of sound is read:
    // the decoder fills their places.
    static stereo_frame buffer[4096];
    movie_read_audio(0.07, buffer, 4096);
    ASSERT_NE(movie_current_frame(), nullptr);
    ASSERT_TRUE(movie_settle(false));
    std::lock_guard<std::mutex> hold(*movie_lock);
    EXPECT_EQ(movie.queue_count, MOVIE_QUEUE_SIZE);
    EXPECT_GT(movie.ring_write, written);
    EXPECT_EQ(movie.frame_serial, serial + 2);
}

// Plays the open movie by the clock up to `until`, keeping the sound heard
// from 0.1 s after the start (or the clock) to 0.1 s before the end; `first_picture` is the clock at which a
// picture first showed (-1: none), and once one has, one always does.
void play_by_the_clock(double until, std::vector<stereo_frame>& heard, double* first_picture)
{
    static stereo_frame buffer[4096];
    *first_picture = -1;
    const double from = std::max(movie_clock(), 0.0) + 0.1;
    while (movie_clock() < until) {
        ASSERT_TRUE(movie_settle());
        int32_t n = movie_read_audio(FRAME_PERIOD, buffer, 4096);
        if (movie_clock() > from && movie_clock() < until - 0.1) heard.insert(heard.end(), buffer, buffer + n);
        const yuv_frame* f = movie_current_frame();
        if (*first_picture >= 0) {
            ASSERT_NE(f, nullptr) << "clock " << movie_clock();
        } else if (f) {
            *first_picture = movie_clock();
        }
    }
}

// The 1 kHz tone at a quarter of full scale throughout, every quarter second.
void expect_whole_tone(const std::vector<stereo_frame>& heard)
{
    ASSERT_GT(heard.size(), 12000u);
    for (size_t at = 0; at + 12000 <= heard.size(); at += 12000) {
        std::vector<stereo_frame> quarter(heard.begin() + long(at), heard.begin() + long(at + 12000));
        int crossings;
        double rms;
        measure_tone(quarter, &crossings, &rms);
        EXPECT_NEAR(crossings * 4, 1000, 20) << "the quarter second from " << 0.1 + double(at) / 48000 << " s";
        EXPECT_NEAR(rms, 0.25 * 32767 / std::sqrt(2.0), 0.25 * 32767 * 0.1)
            << "the quarter second from " << 0.1 + double(at) / 48000 << " s";
    }
    // The tone crosses zero on both sides at once every 24 frames; a gap is longer.
    size_t run = 0, longest = 0;
    for (stereo_frame f : heard) {
        run = f.left == 0 && f.right == 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_LT(longest, 3u) << "no stretch of the sound is lost";
}

TEST_F(movie_player, pictures_stored_ahead_of_their_sound_play_with_it_within_the_queue_bound)
{
    struct bound_case {
        const char* name;
        const char* file;
        int64_t limit;         // of the picture stream's packet queue
        double until;          // the clock played to
        int64_t picture_size;  // about the largest picture packet
        double shows_by;       // pictures show from this clock on at the latest
    };
    const bound_case cases[] = {
        {"a second of big pictures within the usual bound all wait", "big_frames.mp4", MOVIE_VIDEO_PACKET_BYTES, 2.0,
         128 << 10, 0.02},
        {"a second of big pictures beyond a bound of half a MiB", "big_frames.mp4", int64_t(512) << 10, 2.0,
         128 << 10, 0.02},
        {"twenty seconds of pictures ahead within the usual bound all wait", "pictures_ahead.mkv",
         MOVIE_VIDEO_PACKET_BYTES, 3.0, 8 << 10, 0.02},
        // The bound holds about twelve of the twenty seconds of pictures
        // stored ahead of the sound, all the way through the file.
        {"twenty seconds of pictures ahead beyond a bound of 1 MiB", "pictures_ahead.mkv", int64_t(1) << 20, 4.0,
         8 << 10, 0.02},
    };
    for (const bound_case& c : cases) {
        SCOPED_TRACE(c.name);
        movie.packets[MOVIE_VIDEO].limit = c.limit;
        open(c.file);
        std::vector<stereo_frame> heard;
        double first_picture;
        play_by_the_clock(c.until, heard, &first_picture);
        movie.packets[MOVIE_VIDEO].limit = MOVIE_VIDEO_PACKET_BYTES;
        if (HasFatalFailure()) return;
        int64_t peak, dropped;
        {
            std::lock_guard<std::mutex> hold(*movie_lock);
            peak = movie.packets[MOVIE_VIDEO].peak;
            dropped = movie.pictures_dropped;
        }
        // The queue stops within one picture of its bound.
        EXPECT_LT(peak, c.limit + c.picture_size);
        // A second or more of pictures lies ahead of the sound in the file.
        EXPECT_GT(peak, std::min(c.limit, int64_t(1) << 20) - c.picture_size) << "the pictures waited as packets";
        expect_whole_tone(heard);
        EXPECT_GE(first_picture, 0) << "pictures show";
        EXPECT_LE(first_picture, c.shows_by);
        // The sound is read apart where the pictures' bound is too small.
        EXPECT_EQ(dropped, 0) << "no picture is let go";
        movie_close();
    }
}

TEST_F(movie_player, when_the_sound_cannot_be_read_apart_the_oldest_pictures_give_way)
{
    // Played for a while, then the file at the path is swapped for one that
    // is no movie and the bound lowered: after a seek the sound lies beyond
    // more pictures than the queue holds, and the file cannot be opened a
    // second time for it.
    std::string path = movie_temp_dir() + "/apart.mkv";
    std::filesystem::remove(path);
    std::filesystem::create_symlink(movie_video("pictures_ahead.mkv"), path);
    ASSERT_TRUE(movie_open(path.c_str())) << movie_error_text();
    std::vector<stereo_frame> heard;
    double first_picture;
    play_by_the_clock(0.5, heard, &first_picture);
    if (HasFatalFailure()) return;
    std::filesystem::remove(path);
    std::filesystem::create_symlink(movie_video("text.mkv"), path);
    const int64_t limit = int64_t(1) << 20;
    {
        std::lock_guard<std::mutex> hold(*movie_lock);
        movie.packets[MOVIE_VIDEO].limit = limit;
    }
    movie_seek(2.0);
    heard.clear();
    static stereo_frame buffer[4096];
    int64_t most = 0;
    while (movie_clock() < 4.0) {
        ASSERT_TRUE(movie_settle());
        int32_t n = movie_read_audio(FRAME_PERIOD, buffer, 4096);
        if (movie_clock() > 2.1 && movie_clock() < 3.9) heard.insert(heard.end(), buffer, buffer + n);
        movie_current_frame();
        std::lock_guard<std::mutex> hold(*movie_lock);
        most = std::max(most, movie.packets[MOVIE_VIDEO].bytes);
    }
    {
        std::lock_guard<std::mutex> hold(*movie_lock);
        movie.packets[MOVIE_VIDEO].limit = MOVIE_VIDEO_PACKET_BYTES;
        EXPECT_FALSE(movie.sound_apart);
        EXPECT_GT(movie.pictures_dropped, 0);
    }
    EXPECT_LT(most, limit + (8 << 10));
    expect_whole_tone(heard);
    EXPECT_FALSE(movie_given_up());
}

TEST_F(movie_player, sound_stored_twenty_seconds_ahead_of_its_pictures_plays_from_the_start)
{
    // A seek to the start would land on the first picture's cluster, past
    // the sound stored before it: the input already at its start is not sought.
    open("sound_ahead.mkv");
    std::vector<stereo_frame> heard;
    double first_picture;
    play_by_the_clock(1.5, heard, &first_picture);
    if (HasFatalFailure()) return;
    expect_whole_tone(heard);
    EXPECT_LT(first_picture, 0.02);
    // Sought back to the start after playing, it plays from there again:
    // the file is opened anew rather than sought.
    movie_seek(-0.1);
    heard.clear();
    std::vector<stereo_frame> lead;
    static stereo_frame buffer[4096];
    while (movie_clock() < 0) {
        ASSERT_TRUE(movie_settle());
        movie_read_audio(FRAME_PERIOD, buffer, 4096);
    }
    play_by_the_clock(1.2, heard, &first_picture);
    if (HasFatalFailure()) return;
    expect_whole_tone(heard);
    // Sought past the start, the seek lands on the pictures' keyframe, past
    // the sound stored twenty seconds before it: that sound is read apart.
    for (double target : {3.0, 1.5}) {
        SCOPED_TRACE(target);
        movie_seek(target);
        heard.clear();
        play_by_the_clock(target + 1.2, heard, &first_picture);
        if (HasFatalFailure()) return;
        expect_whole_tone(heard);
        EXPECT_LT(first_picture, target + 0.1);
        std::lock_guard<std::mutex> hold(*movie_lock);
        EXPECT_TRUE(movie.sound_apart);
    }
    EXPECT_FALSE(movie_given_up());
}

TEST_F(movie_player, late_pictures_are_let_go_and_the_sound_goes_on)
{
    // Each picture takes long to decode: six times longer than it is shown
    // for an intra-only file, whose late pictures can be passed over up to
    // the newest keyframe due; two and a half times for one with a single
    // keyframe, where FFmpeg leaves out the pictures nothing refers to. The
    // sound must not wait for the pictures, and the pictures catch up instead
    // of falling behind by the whole way the decoding does (over two seconds
    // by the end). Played in real time, the picture thread at the usual
    // priority: the delay stands for the slow machine, and the load of other
    // tests on a busy one must not add to it.
    struct late_case {
        const char* file;
        int32_t delay_us;     // per picture decoded
        double until;
        double lag;           // the most a shown picture may be behind the clock
    };
    const late_case cases[] = {
        {"every_key.mkv", 150000, 2.9, 0.9},
        {"bframes.mkv", 100000, 3.9, 1.5},
    };
    for (const late_case& c : cases) {
        SCOPED_TRACE(c.file);
        movie.picture_delay_us = c.delay_us;
        movie.pictures_keep_priority = true;
        open(c.file);
        static stereo_frame buffer[4096];
        std::vector<stereo_frame> heard;
        double worst_lag = 0;
        auto next = std::chrono::steady_clock::now();
        while (movie_clock() < c.until) {
            next += std::chrono::microseconds(int64_t(FRAME_PERIOD * 1e6));
            std::this_thread::sleep_until(next);
            int32_t n = movie_read_audio(FRAME_PERIOD, buffer, 4096);
            if (movie_clock() > 0.5) heard.insert(heard.end(), buffer, buffer + n);
            const yuv_frame* f = movie_current_frame();
            if (f && movie_clock() > 1.5) {
                // Picture n has luma 16 + 2n and shows from n / 25 s.
                double shown = double(first_luma(f) - 16) / 2 / 25;
                worst_lag = std::max(worst_lag, movie_clock() - shown);
            }
        }
        movie.picture_delay_us = 0;
        movie.pictures_keep_priority = false;
        expect_whole_tone(heard);
        // Behind by the pictures in the decoder's threads and a slow picture
        // or two, and for the second file up to half a second before FFmpeg
        // skips pictures.
        EXPECT_LT(worst_lag, c.lag);
        movie_close();
    }
}

TEST_F(movie_player, the_file_is_opened_on_the_decoder_thread)
{
    struct open_case {
        const char* name;
        const char* file;
        bool opens;
    };
    const open_case cases[] = {
        {"a movie", "tone.mkv", true},
        {"not a movie", "text.mkv", false},
    };
    for (const open_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The thread waits before opening: movie_open returns all the same,
        // and the movie reads as silence without a picture meanwhile.
        movie.hold_open = true;
        ASSERT_TRUE(movie_open(movie_video(c.file).c_str()));
        EXPECT_TRUE(movie_opening());
        static stereo_frame buffer[4096];
        for (int i = 0; i < 5; i++) {
            int32_t n = movie_read_audio(FRAME_PERIOD, buffer, 4096);
            EXPECT_GE(n, 800);
            for (int32_t k = 0; k < n; k++) ASSERT_TRUE(buffer[k].left == 0 && buffer[k].right == 0);
            EXPECT_EQ(movie_current_frame(), nullptr);
        }
        EXPECT_NEAR(movie_clock(), 5 * FRAME_PERIOD, 1e-9);
        EXPECT_FALSE(movie_given_up());
        {
            std::lock_guard<std::mutex> hold(*movie_lock);
            movie.hold_open = false;
        }
        movie_cond->notify_all();
        ASSERT_TRUE(movie_wait_open());
        EXPECT_EQ(movie_given_up(), !c.opens);
        if (c.opens) {
            movie_seek(0);
            for (int i = 0; i < 20; i++) {
                step_tone_movie(1.0);
                if (HasFatalFailure()) return;
            }
        }
        movie_close();
    }
    // Closed while the thread still waits to open: it ends without opening.
    movie.hold_open = true;
    ASSERT_TRUE(movie_open(movie_video("tone.mkv").c_str()));
    movie_close();
    movie.hold_open = false;
    EXPECT_FALSE(movie.thread_running);
    EXPECT_EQ(movie.format_ctx, nullptr);
}

TEST_F(movie_player, a_movie_without_audio_shows_its_pictures_by_the_clock_over_silence)
{
    open("silent.mkv");
    EXPECT_EQ(movie.audio_stream, -1);
    static stereo_frame buffer[4096];
    while (movie_clock() < 2.2) {
        ASSERT_TRUE(movie_settle());
        int32_t n = movie_read_audio(FRAME_PERIOD, buffer, 4096);
        EXPECT_GE(n, 800);
        for (int32_t i = 0; i < n; i++) ASSERT_TRUE(buffer[i].left == 0 && buffer[i].right == 0);
        const yuv_frame* f = movie_current_frame();
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(first_luma(f), tone_frame_luma(due_frame(movie_clock(), 25, 49))) << movie_clock();
    }
}

TEST_F(movie_player, lossy_formats_play_their_pictures_and_tone)
{
    struct format_case {
        const char* file;
        double video_start;   // the muxer's shift of the pictures' timestamps
    };
    const format_case cases[] = {
        {"vp9.webm", 0.007},   // shifted by the Opus encoder's delay
        {"h264.mp4", 0},
        {"cover.mp4", 0},      // a cover picture stream beside the video
    };
    for (const format_case& c : cases) {
        SCOPED_TRACE(c.file);
        open(c.file);
        ASSERT_GE(movie.audio_stream, 0);
        std::vector<stereo_frame> heard;
        static stereo_frame buffer[4096];
        while (movie_clock() < 1.2) {
            ASSERT_TRUE(movie_settle());
            int32_t n = movie_read_audio(FRAME_PERIOD, buffer, 4096);
            if (movie_clock() > 0.2) heard.insert(heard.end(), buffer, buffer + n);
            const yuv_frame* f = movie_current_frame();
            ASSERT_NE(f, nullptr);
            EXPECT_NEAR(first_luma(f), tone_frame_luma(due_frame(movie_clock() - c.video_start, 25, 49)), 3)
                << movie_clock();
        }
        int crossings;
        double rms;
        measure_tone(heard, &crossings, &rms);
        double seconds = double(heard.size()) / 48000;
        EXPECT_NEAR(crossings / seconds, 1000, 10);
        EXPECT_NEAR(rms, 0.25 * 32767 / std::sqrt(2.0), 0.25 * 32767 * 0.1);
        movie_close();
    }
}

TEST_F(movie_player, pictures_are_described_with_their_depth_planes_and_colour_rules)
{
    struct describe_case {
        const char* file;
        int width, height, chroma_width, chroma_height, depth;
        int first_luma;
        bool bt709;
    };
    const describe_case cases[] = {
        {"tone.mkv", 64, 48, 32, 24, 8, 16, false},
        {"ten_bit.mkv", 64, 48, 32, 24, 10, 64, false},
        {"hd.mkv", 1280, 720, 640, 360, 8, -1, true},   // unspecified colour space, over 719 rows
    };
    static stereo_frame buffer[4096];
    for (const describe_case& c : cases) {
        SCOPED_TRACE(c.file);
        open(c.file);
        ASSERT_TRUE(movie_settle());
        movie_read_audio(0.001, buffer, 4096);
        const yuv_frame* f = movie_current_frame();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->width, c.width);
        EXPECT_EQ(f->height, c.height);
        EXPECT_EQ(f->chroma_width, c.chroma_width);
        EXPECT_EQ(f->chroma_height, c.chroma_height);
        EXPECT_EQ(f->bit_depth, c.depth);
        EXPECT_GE(f->stride[0], c.width * (c.depth > 8 ? 2 : 1));
        EXPECT_GE(f->stride[1], c.chroma_width * (c.depth > 8 ? 2 : 1));
        if (c.first_luma >= 0) {
            EXPECT_EQ(first_luma(f), c.first_luma);
        }
        EXPECT_EQ(f->bt709, c.bt709);
        EXPECT_EQ(f->full_range, 0);
        EXPECT_EQ(f->serial, movie.frame_serial);
        EXPECT_EQ(movie_current_frame(), f) << "the same picture keeps its description";
        movie_close();
    }
}

TEST_F(movie_player, ten_bit_pictures_keep_their_samples_by_the_clock)
{
    open("ten_bit.mkv");
    static stereo_frame buffer[4096];
    while (movie_clock() < 1.0) {
        ASSERT_TRUE(movie_settle());
        movie_read_audio(FRAME_PERIOD, buffer, 4096);
        const yuv_frame* f = movie_current_frame();
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(first_luma(f), 64 + 16 * due_frame(movie_clock(), 25, 49));
    }
}

TEST_F(movie_player, files_that_are_not_playable_movies_fail_with_a_reason)
{
    struct bad_case {
        const char* file;      // a test video, or "missing", "fifo", "folder" made here
        const char* error_start;   // movie_error_text up to the path; null: movie_open opens it
        const char* problem;   // in a few words, from movie_open and from the check
    };
    const bad_case cases[] = {
        {"text.mkv", "can't open ", "FFmpeg can't read it as a movie"},
        {"random.mkv", "can't open ", "FFmpeg can't read it as a movie"},
        {"no_index.mp4", "can't open ", "FFmpeg can't read it as a movie"},
        {"empty.mkv", "can't open ", "the file is empty"},
        {"audio.mka", "no video stream FFmpeg can decode in ", "it has no video FFmpeg can decode"},
        {"cover.m4a", "no video stream FFmpeg can decode in ", "it has no video FFmpeg can decode"},
        {"missing", "can't open ", "No such file or directory"},
        {"fifo", "can't open ", "not a regular file"},
        {"folder", "can't open ", "Is a directory"},
        // It opens, but the presenter has no way to draw its pictures.
        {"rgb.mkv", nullptr, "its pictures are in a format that can't be shown"},
    };
    std::string here = movie_temp_dir() + "/bad";
    std::filesystem::create_directories(here + "/folder.mkv");
    lone_fifo fifo(here + "/fifo.mkv");
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.file);
        bool made_here = !strchr(c.file, '.');
        std::string path = made_here ? here + "/" + c.file + ".mkv" : movie_video(c.file);
        ASSERT_FALSE(path.empty());
        char why[160] = "";
        EXPECT_FALSE(movie_check_file(path.c_str(), why, sizeof why));
        EXPECT_STREQ(why, c.problem);
        if (!c.error_start) continue;
        // The decoder thread opens the file and finds out; the caller is told
        // as for a movie given up, and nothing plays meanwhile.
        ASSERT_TRUE(movie_open(path.c_str()));
        ASSERT_TRUE(test_wait_for(10, [] { return movie_given_up(); }, 1));
        EXPECT_FALSE(movie_opening());
        EXPECT_EQ(std::string(movie_error_text()), c.error_start + path);
        EXPECT_STREQ(movie_problem_text(), c.problem);
        static stereo_frame buffer[4096];
        int32_t n = movie_read_audio(FRAME_PERIOD, buffer, 4096);
        for (int32_t i = 0; i < n; i++) ASSERT_TRUE(buffer[i].left == 0 && buffer[i].right == 0);
        EXPECT_EQ(movie_current_frame(), nullptr);
        movie_close();
        EXPECT_FALSE(movie.thread_running);
    }
    // Refused before any thread starts: a path too long to keep.
    std::string long_path(5000, 'a');
    EXPECT_FALSE(movie_open(long_path.c_str()));
    EXPECT_FALSE(movie_is_open());
    EXPECT_FALSE(movie.thread_running);
    EXPECT_STREQ(movie_problem_text(), "its path is too long");
    for (const char* good : {"tone.mkv", "vp9.webm", "h264.mp4", "ten_bit.mkv", "cover.mp4", "cut.mkv", "cut_h264.mkv"}) {
        SCOPED_TRACE(good);
        char why[160] = "";
        EXPECT_TRUE(movie_check_file(movie_video(good).c_str(), why, sizeof why)) << why;
    }
}

// h264_4s.mkv's picture n: luma 16 + 2n from 0.021 + n / 25 s. Checks the
// picture due by the clock and the 1 kHz tone over the last 0.2 s of audio.
void expect_h264_4s_playing(const stereo_frame* audio, int32_t frames)
{
    const yuv_frame* f = movie_current_frame();
    int want = due_frame(movie_clock() - 0.021, 25, 99);
    ASSERT_GE(want, 0);
    ASSERT_NE(f, nullptr) << "clock " << movie_clock();
    EXPECT_NEAR(first_luma(f), 16 + 2 * want, 2) << "clock " << movie_clock();
    int crossings = 0;
    double sum = 0;
    for (int32_t i = 1; i < frames; i++) {
        crossings += audio[i - 1].left < 0 && audio[i].left >= 0;
        sum += double(audio[i].right) * audio[i].right;
    }
    EXPECT_NEAR(crossings * 48000.0 / frames, 1000, 30);
    EXPECT_GT(std::sqrt(sum / frames), 0.2 * 32767 / std::sqrt(2.0));
}

// Plays on from where the clock is to `until`, keeping the last 0.2 s of audio.
int32_t play_until(double until, std::vector<stereo_frame>& last)
{
    static stereo_frame buffer[4096];
    last.clear();
    while (movie_clock() < until) {
        if (!movie_settle()) return 0;
        int32_t n = movie_read_audio(FRAME_PERIOD, buffer, 4096);
        last.insert(last.end(), buffer, buffer + n);
        if (last.size() > 9600) last.erase(last.begin(), last.end() - 9600);
    }
    return int32_t(last.size());
}

TEST_F(movie_player, a_cut_file_whose_start_cannot_be_sought_is_opened_again)
{
    // Without its index, the file fails a seek to its start, and a demuxer
    // left like that reads nothing more: black and silence.
    open("cut_h264.mkv");
    std::vector<stereo_frame> last;
    ASSERT_GT(play_until(0.5, last), 9000);
    expect_h264_4s_playing(last.data(), int32_t(last.size()));
    // Play mode's lead-in after a while in the opening stream: the same seek
    // on an input that has been read.
    ASSERT_GT(play_until(1.2, last), 9000);
    movie_seek(-0.4);
    ASSERT_GT(play_until(0.4, last), 9000);
    expect_h264_4s_playing(last.data(), int32_t(last.size()));
    // And a seek into the middle of what is there.
    movie_seek(1.0);
    ASSERT_GT(play_until(1.4, last), 9000);
    expect_h264_4s_playing(last.data(), int32_t(last.size()));
    EXPECT_FALSE(movie_given_up());
}

TEST_F(movie_player, a_seek_that_fails_on_the_file_opened_anew_too_gives_the_movie_up)
{
    struct swap_case {
        const char* name;
        const char* replacement;   // what stands at the path when the file is opened again
    };
    const swap_case cases[] = {
        {"not a movie any more", "text.mkv"},
        {"a movie with other streams", "tone.mkv"},
    };
    for (const swap_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = movie_temp_dir() + "/swapped.mkv";
        std::filesystem::remove(path);
        std::filesystem::create_symlink(movie_video("cut_h264.mkv"), path);
        ASSERT_TRUE(movie_open(path.c_str())) << movie_error_text();
        std::vector<stereo_frame> last;
        ASSERT_GT(play_until(0.5, last), 9000);
        std::filesystem::remove(path);
        std::filesystem::create_symlink(movie_video(c.replacement), path);
        movie_seek(0.0);
        test_wait_for(2, [] { return movie_given_up(); }, 1);
        ASSERT_TRUE(movie_given_up());
        EXPECT_STREQ(movie_problem_text(), "seeking in it fails");
        // Nothing more comes: silence and no picture, until it is closed.
        static stereo_frame buffer[4096];
        int32_t n = movie_read_audio(FRAME_PERIOD, buffer, 4096);
        EXPECT_GE(n, 800);
        for (int32_t i = 0; i < n; i++) ASSERT_TRUE(buffer[i].left == 0 && buffer[i].right == 0);
        EXPECT_EQ(movie_current_frame(), nullptr);
        movie_close();
        EXPECT_FALSE(movie_given_up());
    }
}

TEST_F(movie_player, a_cut_off_file_plays_what_it_holds_and_then_runs_on_in_silence)
{
    open("cut.mkv");
    static stereo_frame buffer[4096];
    int last_seen = -1;
    while (movie_clock() < 2.5) {
        ASSERT_TRUE(movie_settle());
        movie_read_audio(FRAME_PERIOD, buffer, 4096);
        if (const yuv_frame* f = movie_current_frame()) last_seen = (first_luma(f) - 16) / 4;
    }
    EXPECT_TRUE(movie.at_eof);
    EXPECT_GT(last_seen, 5);
    EXPECT_LT(last_seen, 49);
    int32_t n = movie_read_audio(FRAME_PERIOD, buffer, 4096);
    EXPECT_GE(n, 800);
    for (int i = 0; i < n; i++) ASSERT_TRUE(buffer[i].left == 0 && buffer[i].right == 0);
    // A seek back into what is there plays it again.
    movie_seek(0.0);
    ASSERT_TRUE(movie_settle());
    movie_read_audio(FRAME_PERIOD, buffer, 4096);
    const yuv_frame* f = movie_current_frame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(first_luma(f), 16);
}

// The luma a limited-range grey thumbnail pixel shows for fine.mkv's frame n
// (luma 16 + n): the green channel, which chroma 128 barely moves.
int thumbnail_frame(uint32_t pixel)
{
    int g = int(pixel >> 8 & 0xFF);
    return int(std::lround(g / 1.1643835));
}

TEST_F(movie_player, thumbnails_take_the_first_picture_at_or_after_the_time)
{
    struct thumbnail_case {
        const char* name;
        const char* file;
        double time;
        int frame;   // fine.mkv's frame number expected; -1: no picture
    };
    const thumbnail_case cases[] = {
        {"1.0 s takes the picture at 0.992 s", "fine.mkv", 1.0, 124},
        {"the start", "fine.mkv", 0.0, 0},
        {"0.5 s takes 0.496 s", "fine.mkv", 0.5, 62},
        {"0.9925 s still takes 0.992 s", "fine.mkv", 0.9925, 124},
        {"before the start takes the first", "fine.mkv", -1.0, 0},
        {"after the end: none", "fine.mkv", 5.0, -1},
        {"not a movie", "text.mkv", 1.0, -1},
        {"a cover picture is no video", "cover.m4a", 0.0, -1},
    };
    for (const thumbnail_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = movie_video(c.file);
        ASSERT_FALSE(path.empty());
        std::vector<uint32_t> pixels(16 * 12, 0);
        bool ok = movie_thumbnail(path.c_str(), c.time, pixels.data(), 16, 12);
        ASSERT_EQ(ok, c.frame >= 0);
        if (!ok) continue;
        for (uint32_t px : pixels) ASSERT_EQ(thumbnail_frame(px), c.frame) << std::hex << px;
    }
}

TEST_F(movie_player, a_thumbnail_leaves_the_playing_movie_alone)
{
    open("tone.mkv");
    for (int i = 0; i < 10; i++) step_tone_movie(1.0);
    std::vector<uint32_t> pixels(640 * 360);
    ASSERT_TRUE(movie_thumbnail(movie_video("ten_bit.mkv").c_str(), 1.0, pixels.data(), 640, 360));
    // 10-bit frame 25: luma 64 + 400 = 464, read as 116 of 255, limited range.
    EXPECT_NEAR(int(pixels[0] >> 8 & 0xFF), int((116 - 16) * 1.1643835 + 0.5), 1);
    for (int i = 0; i < 30; i++) {
        step_tone_movie(1.0);
        if (HasFatalFailure()) return;
    }
}

TEST_F(movie_player, reads_and_pictures_need_an_open_movie)
{
    movie_close();
    static stereo_frame buffer[16];
    EXPECT_EQ(movie_read_audio(FRAME_PERIOD, buffer, 16), 0);
    EXPECT_EQ(movie_current_frame(), nullptr);
    movie_seek(1.0);
    EXPECT_FALSE(movie_is_open());
}

}  // namespace

// What the pictures hold is bounded in bytes, whatever their size: a small
// movie's queue takes eight pictures and its decoder a thread a core, a 4K
// one three pictures and four threads; the queue fills to its bound and no
// further.
TEST_F(movie_player, a_4k_movie_holds_a_few_pictures_and_decoder_threads)
{
    struct size_case {
        const char* file;
        int32_t pictures;   // the queue's bound
        int threads;        // the picture decoder's, at most
    };
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    const size_case cases[] = {
        {"tone.mkv", MOVIE_QUEUE_SIZE, int(std::min(cores, 16L))},
        {"intro_4k.mkv", 3, 4},
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.file);
        open(c.file);
        ASSERT_TRUE(movie_settle(false));
        std::lock_guard<std::mutex> hold(*movie_lock);
        EXPECT_EQ(movie.queue_limit, c.pictures);
        EXPECT_EQ(movie.queue_count, c.pictures) << "the queue fills to its bound";
        EXPECT_LE(movie.video_ctx->thread_count, c.threads);
        EXPECT_GE(movie.video_ctx->thread_count, 1);
        int64_t bytes = 0;
        for (int32_t i = 0; i < movie.queue_count; i++) {
            const AVFrame* f = movie.frame_queue[(movie.queue_read + i) % MOVIE_QUEUE_SIZE].frame;
            bytes += int64_t(f->linesize[0]) * f->height + 2 * int64_t(f->linesize[1]) * ((f->height + 1) / 2);
        }
        EXPECT_LE(bytes, MOVIE_QUEUE_BYTES + (int64_t(4) << 20)) << "the pictures waiting, with their rows' padding";
    }
}

// FFmpeg is told to give up once the input's stop is set: an open then fails
// at once, and an open input reads no further. This is what lets the program
// end at once while a big file is being opened, probed or read.
TEST_F(movie_player, an_input_gives_up_once_its_stop_is_set)
{
    // Packets bigger than what FFmpeg reads ahead: each read goes to the file.
    std::string path = movie_video("intro_4k.mkv");
    ASSERT_FALSE(path.empty());
    std::atomic<bool> stop{false};
    AVFormatContext* format = nullptr;
    ASSERT_GE(movie_open_input(&format, path.c_str(), nullptr, 0, &stop), 0);
    AVPacket* packet = ff.av_packet_alloc();
    ASSERT_NE(packet, nullptr);
    EXPECT_GE(ff.av_read_frame(format, packet), 0) << "reads while the stop is clear";
    ff.av_packet_unref(packet);
    stop = true;
    // What was read ahead already may still come out.
    int r = 0, read = 0;
    while ((r = ff.av_read_frame(format, packet)) >= 0 && read < 100) {
        ff.av_packet_unref(packet);
        read++;
    }
    EXPECT_EQ(r, AVERROR_EXIT) << "reads no further once it is set (" << read << " packets came)";
    ff.av_packet_free(&packet);
    ff.avformat_close_input(&format);

    char why[160] = "";
    EXPECT_LT(movie_open_input(&format, path.c_str(), why, sizeof why, &stop), 0) << "an open with the stop set";
    EXPECT_EQ(format, nullptr);
}
