// tests/movie/movie_scene_test.cpp — the intro movie hooks through the
// emulation: the movie test disc boots and its system program reads
// "OPN.STM", "TITLEM.MMD" and "R11A__.MMD" through the CD BIOS, while a small
// loop does per frame what the main loop does for the movie.
#include "app/movie_hooks.h"
#include "console/cd_drive.h"
#include "console/io_pads.h"
#include "console/machine.h"
#include "console/save_state.h"
#include "disc/disc.h"
#include "fake_movie_links.h"
#include "movie_test_util.h"
#include "movie_videos.h"
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint16_t PAD_A = 64, PAD_B = 16, PAD_START = 128;

// One iteration of the main loop's frame as far as the movie is concerned.
struct movie_loop {
    uint16_t previous_pad = 0xFFFF;   // for the skip test in play mode
    bool after_movie = false;
    stereo_frame movie_audio_buffer[4096];
    int32_t movie_frames = 0;         // movie audio frames handed out this frame
    bool replaced = false;            // the movie's audio replaced the game's
    bool emulated = false;            // an emulated frame ran
    const yuv_frame* picture = nullptr;   // what the movie's drawing would show

    void frame(uint16_t pad)
    {
        // The decoder thread is taken to keep up: the test waits for it.
        if (movie_is_open()) {
            ASSERT_TRUE(movie_settle(false));
        }
        replaced = emulated = false;
        picture = nullptr;
        if (movie_playing()) {
            uint16_t newly = pad & ~previous_pad;
            previous_pad = pad;
            movie_frames = movie_audio(FRAME_PERIOD, (newly & 0xF0) != 0, movie_audio_buffer, 4096);
            after_movie = true;
            draw();
            return;
        }
        if (after_movie && pad) {
            io_set_pad(0, 0);   // the button that ended the movie does not reach the game
        } else {
            after_movie = false;
            io_set_pad(0, pad);
        }
        sys_run_frame();
        emulated = true;
        replaced = movie_sync(FRAME_PERIOD, movie_audio_buffer, &movie_frames, 4096);
        static stereo_frame game[4096];
        while (mix_read_main(game, 4096) > 0) {
        }
        draw();
    }

    // The picture is taken each displayed frame while the movie shows.
    void draw()
    {
        if (movie_active()) picture = movie_current_frame();
    }
};

uint32_t main_frame_counter()
{
    const uint8_t* p = &machine.work_ram[0xF000];
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

double drive_time()
{
    return (double(cd_drive.lba) - double(movie_hooks.opening_start) - 78) / 75;
}

class movie_scene : public testing::Test {
protected:
    movie_loop loop;

    void SetUp() override
    {
        ASSERT_TRUE(movie_load_ffmpeg()) << movie_error_text();
        fake_intro_setting = 0;
        fake_presenter_ready = true;
        movie_close();
        ASSERT_FALSE(enter_folder_with_intro().empty());
        state_after_load = movie_reset;
        char err[512];
        ASSERT_TRUE(sys_boot_disc(CK_MOVIE_DISC, err, sizeof err)) << err;
        movie_scan_disc(true);
    }
    void TearDown() override
    {
        movie_close();
        chdir("/");
    }

    // Runs frames with the pad word until the condition holds; false after `limit` frames.
    template <typename F> bool run_until(F done, int limit, uint16_t pad = 0)
    {
        for (int i = 0; i < limit; i++) {
            if (done()) return true;
            loop.frame(pad);
            if (testing::Test::HasFatalFailure()) return false;
        }
        return done();
    }
};

TEST_F(movie_scene, the_opening_plays_in_sync_then_the_first_level_starts_the_movie)
{
    // Before the opening stream the game's own picture and sound stay.
    ASSERT_TRUE(run_until([] { return cd_drive.lba > 16 && cd_drive.lba < movie_hooks.opening_start; }, 120));
    EXPECT_FALSE(movie_active());
    EXPECT_EQ(movie_in_level_stream(), -1);

    // Sync mode from the stream's first sectors, 1.04 s before the movie.
    ASSERT_TRUE(run_until([] { return movie_active(); }, 120));
    EXPECT_LT(cd_drive.lba, movie_hooks.opening_start + 3);
    EXPECT_LT(movie_clock(), -0.9);

    std::vector<stereo_frame> heard;   // the movie audio while the drive is 0.3 to 1.8 s in
    int pictures = 0, right_pictures = 0;
    while (cd_drive.state == cdd_reading && movie_active()) {
        loop.frame(0);
        ASSERT_TRUE(loop.emulated);
        ASSERT_TRUE(loop.replaced);
        EXPECT_LE(std::fabs(movie_clock() - drive_time()), 0.5 + FRAME_PERIOD) << "the movie follows the drive";
        if (drive_time() > 0.3 && drive_time() < 1.8) {
            heard.insert(heard.end(), loop.movie_audio_buffer, loop.movie_audio_buffer + loop.movie_frames);
            if (const yuv_frame* f = loop.picture) {
                pictures++;
                right_pictures += first_luma(f) == tone_frame_luma(due_frame(movie_clock(), 25, 49));
            }
        }
    }
    EXPECT_GT(pictures, 80);
    EXPECT_GE(right_pictures, pictures - 1) << "the first picture after a seek may still be on its way";
    int crossings = 0;
    double sum = 0;
    for (size_t i = 1; i < heard.size(); i++) {
        crossings += heard[i - 1].left < 0 && heard[i].left >= 0;
        sum += double(heard[i].left) * heard[i].left;
    }
    double seconds = double(heard.size()) / 48000;
    EXPECT_NEAR(crossings / seconds, 1000, 15) << "the movie's 1 kHz tone replaces the game's sound";
    EXPECT_NEAR(std::sqrt(sum / double(heard.size())), 0.355 * 0.25 * 32767 / std::sqrt(2.0), 150);

    // The drive stops after the stream's last sector: the movie runs on, unsought.
    EXPECT_EQ(cd_drive.lba, movie_hooks.opening_end);
    for (int i = 0; i < 20; i++) {
        double before = movie_clock();
        loop.frame(0);
        ASSERT_TRUE(movie_active());
        ASSERT_NEAR(movie_clock(), before + FRAME_PERIOD, 1e-9);
    }

    // The title module ends sync mode; a button held from here on is held
    // before play mode begins.
    ASSERT_TRUE(run_until([] { return movie_in_level_stream() == 0; }, 120));
    EXPECT_FALSE(movie_active());
    ASSERT_TRUE(run_until([] { return movie_playing(); }, 200, PAD_A));
    EXPECT_EQ(movie_in_level_stream(), 1);
    EXPECT_NEAR(movie_clock(), -0.4, 1e-12);

    // Play mode: no emulated frame runs. The held A skips nothing; Start
    // pressed in the lead-in neither.
    uint32_t counter = main_frame_counter();
    for (int i = 0; i < 10; i++) loop.frame(PAD_A);
    loop.frame(0);
    loop.frame(PAD_START);
    loop.frame(0);
    ASSERT_TRUE(movie_playing());
    EXPECT_LT(movie_clock(), 0);
    EXPECT_FALSE(loop.emulated);
    EXPECT_EQ(main_frame_counter(), counter) << "the emulation is paused";
    ASSERT_TRUE(run_until([] { return movie_clock() > 0.3; }, 60));
    ASSERT_TRUE(movie_playing());
    // B pressed at 0.3 s ends the movie; while it is held the game sees nothing.
    loop.frame(PAD_B);
    EXPECT_FALSE(movie_playing());
    EXPECT_FALSE(movie_active());
    loop.frame(PAD_B);
    EXPECT_TRUE(loop.emulated);
    EXPECT_FALSE(loop.replaced);
    EXPECT_EQ(io_pads.pad_bits[0], 0) << "the button that ended the movie does not reach the game";
    loop.frame(0);
    loop.frame(PAD_A);
    EXPECT_EQ(io_pads.pad_bits[0], PAD_A);
    EXPECT_EQ(main_frame_counter(), counter + 3);
    EXPECT_TRUE(run_until([] { return machine.comm_status[1] == 1; }, 60)) << "the system program reads all three files";
}

TEST_F(movie_scene, a_state_load_returns_to_idle_and_sync_comes_back_with_the_drive)
{
    ASSERT_TRUE(run_until([] { return movie_active() && drive_time() > 0.5; }, 300));
    std::string state = fs::current_path().string() + "/sync.state";
    ASSERT_TRUE(state_save_file(state.c_str()));
    double saved_time = drive_time();
    for (int i = 0; i < 40; i++) loop.frame(0);
    ASSERT_TRUE(movie_active());
    ASSERT_TRUE(state_load_file(state.c_str()));
    EXPECT_FALSE(movie_active()) << "idle at once";
    EXPECT_NEAR(drive_time(), saved_time, 1e-9);
    loop.frame(0);
    EXPECT_TRUE(movie_active()) << "the drive reads inside the stream again";
    EXPECT_LE(std::fabs(movie_clock() - drive_time()), 0.5 + FRAME_PERIOD);

    // Loaded while the title module is read: the module is known again.
    ASSERT_TRUE(run_until([] { return movie_in_level_stream() == 0 && cd_drive.state == cdd_reading; }, 400));
    ASSERT_TRUE(state_save_file(state.c_str()));
    movie_hooks.current_mmd = -1;
    ASSERT_TRUE(state_load_file(state.c_str()));
    EXPECT_EQ(movie_in_level_stream(), 0);
    ASSERT_TRUE(run_until([] { return movie_playing(); }, 200));
}

TEST_F(movie_scene, with_the_original_setting_the_game_plays_on_untouched)
{
    fake_intro_setting = 1;
    ASSERT_TRUE(run_until([] { return machine.comm_status[1] == 1; }, 600));
    EXPECT_FALSE(movie_active());
    EXPECT_FALSE(movie_is_open());
    EXPECT_EQ(movie_in_level_stream(), 1);
}

}  // namespace
