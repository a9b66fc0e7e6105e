// tests/movie/movie_scene_test.cpp — the intro movie hooks through the
// emulation and the main loop's own frame: the movie test disc boots and its
// system program reads "OPN.STM", "TITLEM.MMD" and "R11A__.MMD" through the CD
// BIOS, while app_run_frame runs the frames with the pad held on the keyboard
// and its sound captured as the app-test mode captures it.
#include "app/app_run.h"
#include "host/audio_out.h"
#include "host/input.h"
#include "movie/movie_hooks.h"
#include "host/settings.h"
#include "console/cd_drive.h"
#include "console/io_pads.h"
#include "console/machine.h"
#include "console/save_state.h"
#include "console/sys_boot.h"
#include "disc/disc.h"
#include "fake_movie_links.h"
#include "movie_test_util.h"
#include "movie_videos.h"
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint16_t PAD_A = 64, PAD_B = 16, PAD_START = 128;
// The default keys of those buttons.
constexpr int KEY_A = 90, KEY_B = 88, KEY_START = 13;

void hold_pad(uint16_t pad)
{
    input.held[KEY_A] = (pad & PAD_A) != 0;
    input.held[KEY_B] = (pad & PAD_B) != 0;
    input.held[KEY_START] = (pad & PAD_START) != 0;
}

// One frame of the game step: the pad word to the port, then the main loop's
// frame with its output captured.
struct scene_loop {
    char* captured = nullptr;   // everything app_run_frame wrote to the output
    size_t captured_size = 0;
    std::vector<stereo_frame> heard;   // this frame's output
    bool emulated = false;             // an emulated frame ran
    bool movie_heard = false;          // the output is the movie's audio of this frame
    const yuv_frame* picture = nullptr;   // what the movie's drawing would show

    void frame(uint16_t pad)
    {
        // The decoder thread is taken to keep up: the test waits for it.
        if (movie_is_open()) {
            ASSERT_TRUE(movie_settle(false));
        }
        picture = nullptr;
        hold_pad(pad);
        io_set_pad(0, bindings_pad_bits());
        uint64_t frames = machine.frame_count;
        size_t before = captured_size;
        app_run_frame(true);
        fflush(audio_out.wav);
        emulated = machine.frame_count != frames;
        const stereo_frame* out = reinterpret_cast<const stereo_frame*>(captured + before);
        heard.assign(out, out + (captured_size - before) / sizeof(stereo_frame));
        movie_heard = !heard.empty() && memcmp(heard.data(), app.movie_audio, heard.size() * sizeof(stereo_frame)) == 0;
        // The picture is taken each displayed frame while the movie shows.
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
    scene_loop loop;

    void SetUp() override
    {
        ASSERT_TRUE(movie_load_ffmpeg()) << movie_error_text();
        settings_defaults(settings);
        input_reset();
        audio_out_reset();
        audio_out.wav = open_memstream(&loop.captured, &loop.captured_size);
        ASSERT_NE(audio_out.wav, nullptr);
        app.movie_prev_pad = 0xFFFF;
        app.after_movie = false;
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
        hold_pad(0);
        if (audio_out.wav) fclose(audio_out.wav);
        audio_out.wav = nullptr;
        free(loop.captured);
        movie_close();
        chdir("/");
    }

    // Start newly pressed in the game step (no frame due): true when it
    // opened the menu.
    bool start_opens_menu()
    {
        static double (*const clock)() = [] { return 1000.0; };
        double (*real_clock)() = app.now;
        app.now = clock;
        settings.vsync = 0;
        app.in_game = true;
        app.prev_menu = app.prev_start = app.start_mask = false;
        pacing_restart(app.pacing, app.now());
        app.pacing.next_frame = 1;   // no frame is due
        hold_pad(PAD_START);
        int32_t frames = app_game_update();
        hold_pad(0);
        app.now = real_clock;
        return frames < 0 && !app.in_game;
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
    EXPECT_FALSE(loop.heard.empty()) << "the game's own sound";

    // Sync mode from the stream's first sectors, 1.04 s before the movie.
    ASSERT_TRUE(run_until([] { return movie_active(); }, 120));
    EXPECT_LT(cd_drive.lba, movie_hooks.opening_start + 3);
    EXPECT_LT(movie_clock(), -0.9);

    std::vector<stereo_frame> heard;   // the output while the drive is 0.3 to 1.8 s in
    int pictures = 0, right_pictures = 0;
    while (cd_drive.state == cdd_reading && movie_active()) {
        loop.frame(0);
        ASSERT_TRUE(loop.emulated);
        ASSERT_TRUE(loop.movie_heard) << "the movie's audio replaces the game's";
        EXPECT_LE(std::fabs(movie_clock() - drive_time()), 0.5 + FRAME_PERIOD) << "the movie follows the drive";
        if (drive_time() > 0.3 && drive_time() < 1.8) {
            heard.insert(heard.end(), loop.heard.begin(), loop.heard.end());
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
    // On the title screen Start belongs to the game.
    EXPECT_FALSE(start_opens_menu());
    EXPECT_EQ(io_pads.pad_bits[0], PAD_START);
    ASSERT_TRUE(run_until([] { return movie_playing(); }, 200, PAD_A));
    EXPECT_EQ(movie_in_level_stream(), 1);
    EXPECT_NEAR(movie_clock(), -0.4, 1e-12);

    // Play mode: no emulated frame runs. The held A skips nothing; Start
    // pressed in the lead-in neither.
    uint32_t counter = main_frame_counter();
    for (int i = 0; i < 10; i++) {
        loop.frame(PAD_A);
        EXPECT_TRUE(loop.movie_heard);
        EXPECT_NEAR(double(loop.heard.size()), 48000 * FRAME_PERIOD, 1);
    }
    loop.frame(0);
    loop.frame(PAD_START);
    loop.frame(0);
    ASSERT_TRUE(movie_playing());
    EXPECT_LT(movie_clock(), 0);
    EXPECT_FALSE(loop.emulated);
    EXPECT_EQ(main_frame_counter(), counter) << "the emulation is paused";
    ASSERT_TRUE(run_until([] { return movie_clock() > 0.3; }, 60));
    ASSERT_TRUE(movie_playing());
    EXPECT_TRUE(loop.movie_heard);
    EXPECT_TRUE(std::any_of(loop.heard.begin(), loop.heard.end(), [](stereo_frame f) { return f.left != 0; }))
        << "the movie's tone";
    // B pressed at 0.3 s ends the movie; while it is held the game sees nothing.
    loop.frame(PAD_B);
    EXPECT_FALSE(movie_playing());
    EXPECT_FALSE(movie_active());
    loop.frame(PAD_B);
    EXPECT_TRUE(loop.emulated);
    EXPECT_FALSE(loop.movie_heard) << "the game's sound again";
    EXPECT_EQ(io_pads.pad_bits[0], 0) << "the button that ended the movie does not reach the game";
    loop.frame(0);
    loop.frame(PAD_A);
    EXPECT_EQ(io_pads.pad_bits[0], PAD_A);
    EXPECT_EQ(main_frame_counter(), counter + 3);
    // In the level Start opens the menu and never reaches the game.
    EXPECT_TRUE(start_opens_menu());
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
