// tests/movie/movie_load_run.h — the game program playing a big intro as a
// player's machine would: its sound captured by SDL's disk audio driver (the
// device's own stream, gaps included), the program optionally held to one
// core beside two busy loops on that core, and the tone the test movies carry
// looked for in every 20 ms of what the device played.
#pragma once
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace load_run {

// The tone as the program plays it: a 1 kHz sine at a quarter of full scale,
// at the movie's volume of 0.355 (the output's volume setting at 100).
constexpr double TONE_PEAK = 0.355 * 0.25 * 32767;
constexpr double TONE_RMS = TONE_PEAK / M_SQRT2;
constexpr int32_t WINDOW = 960;   // 20 ms at 48 kHz

// The highest `count` cores this process may run on, as taskset's list
// ("7" or "6,7"): the ones the program is held to.
inline std::string last_cores(int count)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::string list;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return "0";
    for (int i = CPU_SETSIZE - 1; i >= 0 && count > 0; i--)
        if (CPU_ISSET(i, &set)) {
            list = std::to_string(i) + (list.empty() ? "" : "," + list);
            count--;
        }
    return list.empty() ? "0" : list;
}

inline pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
{
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), env.empty() ? environ : envp.data()) != 0)
        return -1;
    return pid;
}

// Processes spinning on one core for as long as this lives (at most two).
struct busy_loops {
    pid_t pids[2] = {-1, -1};
    busy_loops(const std::string& core, int count)
    {
        for (int i = 0; i < count && i < 2; i++)
            pids[i] = spawn({"taskset", "-c", core, "sh", "-c", "while :; do :; done"});
    }
    ~busy_loops()
    {
        for (pid_t p : pids)
            if (p > 0) {
                kill(p, SIGKILL);
                waitpid(p, nullptr, 0);
            }
    }
    busy_loops(const busy_loops&) = delete;
    busy_loops& operator=(const busy_loops&) = delete;
};

// The left channel of a raw 48 kHz 16-bit stereo file.
inline std::vector<int16_t> read_left(const std::string& path)
{
    std::vector<int16_t> left;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        int16_t frame[2];
        while (fread(frame, sizeof frame, 1, f) == 1) left.push_back(frame[0]);
        fclose(f);
    }
    return left;
}

// Whether the 20 ms from `from` carry the tone: its frequency (by upward zero
// crossings, 20 in a window) and its level.
inline bool window_holds_tone(const std::vector<int16_t>& s, size_t from)
{
    int crossings = 0;
    double sum = 0;
    for (size_t i = from; i < from + WINDOW; i++) {
        if (i > from) crossings += s[i - 1] < 0 && s[i] >= 0;
        sum += double(s[i]) * s[i];
    }
    double rms = std::sqrt(sum / WINDOW);
    return std::abs(crossings - 20) <= 2 && rms > 0.8 * TONE_RMS && rms < 1.2 * TONE_RMS;
}

// What was heard of the tone: every 20 ms window from its first to its last,
// those that carried it and those that did not.
struct tone_report {
    int64_t first = -1;       // window where the tone first sounds; -1: never
    int64_t last = -1;        // the last that carried it
    int64_t heard_ms = 0;     // windows with the tone
    int64_t missing_ms = 0;   // windows between first and last without it
    int64_t longest_gap_ms = 0;
    int64_t windows = 0;      // all of the file
};

inline tone_report analyse(const std::vector<int16_t>& left)
{
    tone_report r;
    r.windows = int64_t(left.size() / WINDOW);
    std::vector<bool> tone(size_t(r.windows));
    for (int64_t w = 0; w < r.windows; w++) {
        tone[size_t(w)] = window_holds_tone(left, size_t(w) * WINDOW);
        if (tone[size_t(w)]) {
            if (r.first < 0) r.first = w;
            r.last = w;
            r.heard_ms += 20;
        }
    }
    int64_t gap = 0;
    for (int64_t w = r.first; r.first >= 0 && w <= r.last; w++) {
        gap = tone[size_t(w)] ? 0 : gap + 20;
        if (!tone[size_t(w)]) r.missing_ms += 20;
        if (gap > r.longest_gap_ms) r.longest_gap_ms = gap;
    }
    return r;
}

// The program's command line: the movie test disc in the app-test mode (it
// starts the game at once) for `frames` frames, held to the `cores` listed
// (empty: every core).
inline std::vector<std::string> program_args(const std::string& program, const std::string& disc,
                                             const std::string& cores, int frames)
{
    std::vector<std::string> args;
    if (!cores.empty()) args = {"/usr/bin/taskset", "-c", cores};
    for (const std::string& a : {program, std::string("--apptest"), std::string("at"), std::string("--frames"),
                                 std::to_string(frames), disc})
        args.push_back(a);
    return args;
}

}  // namespace load_run
