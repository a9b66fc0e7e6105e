// tests/movie/movie_sound_test.cpp — the intro movie's sound whatever the
// file's layout: the game program runs the movie test disc in the app-test
// mode on a private display with a movie of a steady 1 kHz tone as its
// "intro.mkv", follows the opening stream with it, and captures its sound.
// Every quarter second of the movie's run carries the tone, for layouts that
// store the pictures a second ahead of their sound (fragmented MP4, whole or
// cut into one-second fragments), Ogg, closely interleaved Matroska and
// Matroska that stores twenty seconds of sound before its first picture.
#include "movie_videos.h"
#include "tests/platform/file_rig.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct container_case {
    const char* name;
    const char* video;
};

const container_case cases[] = {
    {"fragmented MP4", "fragmented.mp4"},
    {"MP4 in one-second fragments", "fragmented_1s.mp4"},
    {"Ogg Theora and Vorbis", "theora.ogv"},
    {"plain Matroska", "plain.mkv"},
    // A seek to its start would skip the sound stored before the first picture.
    {"Matroska with its sound stored 20 s ahead", "sound_ahead.mkv"},
};

// The tone as the program plays it: a quarter of full scale at the movie's
// volume of 0.355.
constexpr double TONE_PEAK = 0.355 * 0.25 * 32767;
constexpr double TONE_RMS = TONE_PEAK / M_SQRT2;
constexpr int64_t QUARTER = 12000;   // frames of a quarter second at 48 kHz

std::vector<int16_t> read_left_channel(const std::string& wav)
{
    std::vector<int16_t> left;
    FILE* f = fopen(wav.c_str(), "rb");
    if (!f) return left;
    if (fseek(f, 44, SEEK_SET) == 0) {
        int16_t frame[2];
        while (fread(frame, sizeof frame, 1, f) == 1) left.push_back(frame[0]);
    }
    fclose(f);
    return left;
}

// Runs the program on its own display in dir; true when it ended well.
bool run_program(const std::string& dir)
{
    std::string cmd = "cd '" + dir + "' && exec sh '" CK_RUN_ON_DISPLAY "' '" CK_PROGRAM
                      "' --apptest at --frames 480 '" CK_MOVIE_DISC "' >out.txt 2>err.txt";
    const char* argv[] = {"sh", "-c", cmd.c_str(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether the frames [from, from + count) hold the tone: its frequency (by
// upward zero crossings) and its level.
bool holds_tone(const std::vector<int16_t>& s, int64_t from, int64_t count, std::string& why)
{
    int crossings = 0;
    double sum = 0;
    for (int64_t i = from; i < from + count; i++) {
        if (i > from) crossings += s[size_t(i - 1)] < 0 && s[size_t(i)] >= 0;
        sum += double(s[size_t(i)]) * s[size_t(i)];
    }
    double rms = std::sqrt(sum / double(count));
    double hz = crossings * 48000.0 / double(count);
    why = std::to_string(hz) + " Hz at RMS " + std::to_string(rms);
    return std::fabs(hz - 1000) <= 20 && rms > 0.8 * TONE_RMS && rms < 1.2 * TONE_RMS;
}

}  // namespace

TEST(movie_sound, every_layout_plays_its_tone_without_a_gap)
{
    std::vector<std::string> runs;
    // One run at a time: each plays in real time, and a decoder thread starved
    // by runs beside it on a busy machine would lose sound of its own accord.
    for (const container_case& c : cases) {
        std::string video = movie_video(c.video);
        ASSERT_FALSE(video.empty()) << "ffmpeg could not make " << c.video;
        std::string dir = movie_temp_dir() + "/sound_" + std::to_string(&c - cases);
        fs::create_directories(dir);
        fs::create_symlink(video, dir + "/intro.mkv");
        EXPECT_TRUE(run_program(dir)) << c.name << ": " << rig::read_file(dir + "/err.txt");
        runs.push_back(dir);
    }

    for (size_t k = 0; k < runs.size(); k++) {
        SCOPED_TRACE(cases[k].name);
        std::vector<int16_t> left = read_left_channel(runs[k] + "/at.wav");
        // Where the tone is first and last loud: the movie from its start
        // until the drive leaves the opening stream, 2.66 s in.
        int64_t first = -1, last = -1;
        for (size_t i = 0; i < left.size(); i++)
            if (std::abs(left[i]) > TONE_PEAK / 2) {
                if (first < 0) first = int64_t(i);
                last = int64_t(i);
            }
        ASSERT_GE(first, 0) << "no tone at all";
        EXPECT_GT(last - first, int64_t(2.5 * 48000)) << "the tone starts late or ends early";
        for (int64_t at = first; at + QUARTER <= last; at += QUARTER) {
            std::string why;
            EXPECT_TRUE(holds_tone(left, at, QUARTER, why))
                << "the quarter second from " << double(at - first) / 48000 << " s into the movie holds " << why;
        }
    }
}
