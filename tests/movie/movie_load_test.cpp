// tests/movie/movie_load_test.cpp — a 4K60 intro (80 Mbit/s of a noisy
// picture, a steady 1 kHz tone) in the real windowed program, as a player with
// a 4K remaster has it: held to one core beside two busy loops on that core,
// and again on every core. The sound the audio device played (SDL's disk
// driver) carries the tone from the first sector of sync mode to the drive's
// leaving the opening stream, every 20 ms of it; the pictures may stutter or
// freeze. Closing the window afterwards, with the movie still open and its
// picture decoder likely mid-picture, ends the program at once.
#include "movie_load_run.h"
#include "movie_videos.h"
#include "tests/platform/file_rig.h"
#include "tests/platform/program_run_rig.h"
#include "tests/platform/x_window_rig.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

constexpr const char* game_title = "Vasko CD";

// Sync mode shows the movie from 1.04 s before its first picture to 2.66 s
// after it, as the drive reads the opening stream: at least 2.5 s of that
// must sound, and no more than 40 ms go missing once it has started.
constexpr int64_t SYNC_HEARD_MS = 2500;
constexpr int64_t MISSING_MS = 40;

struct load_case {
    const char* name;
    bool held;   // to one core beside two busy loops
};

const load_case cases[] = {
    {"held to one core beside two busy loops", true},
    {"on every core", false},
};

double seconds_since(clock_type::time_point t) { return std::chrono::duration<double>(clock_type::now() - t).count(); }

}  // namespace

TEST(movie_load, a_4k_intro_keeps_all_its_sound_and_closes_at_once)
{
    std::string video = movie_video("intro_4k.mkv");
    ASSERT_FALSE(video.empty()) << "ffmpeg could not make the 4K intro";
    xwin::x_display x;
    ASSERT_NE(x.d, nullptr);
    for (const load_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = movie_temp_dir() + "/load_" + std::to_string(&c - cases);
        fs::create_directories(dir);
        fs::create_symlink(video, dir + "/intro.mkv");
        const std::string raw = dir + "/device.raw";
        // Beside two busy loops an optimised build gets a third of a core. A
        // build that does the same work some times slower gets the share that
        // leaves it as fast as that, in proportion: an unoptimised build (two
        // times) a core beside one busy loop, a sanitizer build (four) two
        // cores to itself.
        const double share = test_build_factor() / 3.0;
        const int held_cores = int(std::ceil(share));
        const int loops = held_cores == 1 ? std::max(0, int(std::lround(1.0 / share)) - 1) : 0;
        const std::string core = c.held ? load_run::last_cores(held_cores) : std::string();
        std::unique_ptr<load_run::busy_loops> busy;
        if (c.held) busy = std::make_unique<load_run::busy_loops>(core, loops);

        // A sanitizer build's leak scan at exit is the sanitizer's work, not the
        // program's close: on the third of a core the busy loops leave, it
        // alone takes longer than the close may.
        const char* asan = getenv("ASAN_OPTIONS");
        const std::string no_leak_scan = std::string(asan ? asan : "") + (asan ? ":" : "") + "detect_leaks=0";
        rig::program program;
        ASSERT_TRUE(program.start(load_run::program_args(CK_PROGRAM, CK_MOVIE_DISC, core, 1000000),
                                  rig::environment_with({{"SDL_AUDIODRIVER", "disk"},
                                                         {"SDL_DISKAUDIOFILE", raw.c_str()},
                                                         {"ASAN_OPTIONS", no_leak_scan.c_str()}}),
                                  dir + "/stderr.txt", dir));
        // Sync mode is over once the tone has sounded and a second has passed
        // without it (the game's own sound follows).
        load_run::tone_report r;
        auto start = clock_type::now();
        while (program.running() && seconds_since(start) < test_seconds(90)) {
            r = load_run::analyse(load_run::read_left(raw));
            if (r.first >= 0 && r.windows - r.last > 50) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        ASSERT_TRUE(program.running()) << "the program ended by itself";
        ASSERT_GE(r.first, 0) << "no tone at all";
        ASSERT_GT(r.windows - r.last, 50) << "sync mode did not end";

        EXPECT_GE(r.heard_ms, SYNC_HEARD_MS) << "sync mode lost its start or end";
        EXPECT_LE(r.missing_ms, MISSING_MS) << "the sound broke up: " << r.missing_ms << " ms missing, at most "
                                    << r.longest_gap_ms << " ms at once";

        Window w = xwin::find_window(x.d, DefaultRootWindow(x.d), game_title);
        ASSERT_NE(w, Window(0)) << "no window";
        auto closed = clock_type::now();
        xwin::ask_to_close(x.d, w);
        while (program.running() && seconds_since(closed) < test_seconds(30))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        double took = seconds_since(closed);
        EXPECT_FALSE(program.running()) << "still running " << took << " s after the close";
        // Three seconds in an optimised build; more where the build itself is slower.
        EXPECT_LT(took, 3.0 * test_build_factor()) << "the close waited for the movie; the program said:\n"
                                                    << rig::read_file(dir + "/stderr.txt");
        program.wait(1);
    }
}
