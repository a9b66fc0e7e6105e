// tests/movie/movie_load_bench.cpp — build/ck_bench_movie: the 4K intro of the
// movie load test in the game program on a private display, held to one core
// beside two busy loops and then on every core; reports how much of sync
// mode's tone the audio device played, how much went missing once it had
// started, and the peak memory of the run's largest process (the program).
// Usage: ck_bench_movie [RUNS [PROGRAM]]: RUNS per condition (default 1), of
// the build's program or another (an older build, to compare).
#include "movie_load_run.h"
#include "movie_videos.h"
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sys/resource.h>

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 1;
    const std::string program = argc > 2 ? fs::absolute(argv[2]).string() : std::string(CK_PROGRAM);
    std::string video = movie_video("intro_4k.mkv");
    if (video.empty()) {
        fprintf(stderr, "ffmpeg could not make the 4K intro\n");
        return 1;
    }
    printf("%-40s %10s %10s %10s %10s\n", "condition", "heard ms", "lost ms", "worst ms", "peak MB");
    for (int held = 1; held >= 0; held--) {
        for (int run = 0; run < runs; run++) {
            std::string dir = movie_temp_dir() + "/bench_" + std::to_string(held) + "_" + std::to_string(run);
            fs::create_directories(dir);
            fs::create_symlink(video, dir + "/intro.mkv");
            const std::string raw = dir + "/device.raw";
            const std::string core = held ? load_run::last_cores(1) : std::string();
            std::unique_ptr<load_run::busy_loops> busy;
            if (held) busy = std::make_unique<load_run::busy_loops>(core, 2);
            std::vector<std::string> args = {"sh", CK_RUN_ON_DISPLAY, "env", "SDL_AUDIODRIVER=disk",
                                             "SDL_DISKAUDIOFILE=" + raw};
            for (const std::string& a : load_run::program_args(program, CK_MOVIE_DISC, core, 420)) args.push_back(a);
            if (chdir(dir.c_str()) != 0) return 1;
            pid_t pid = load_run::spawn(args);
            int status = 0;
            struct rusage use = {};
            // The usage of the shell and everything it waited for: its largest
            // process is the program.
            if (pid < 0 || wait4(pid, &status, 0, &use) != pid) return 1;
            busy.reset();
            load_run::tone_report r = load_run::analyse(load_run::read_left(raw));
            printf("%-40s %10lld %10lld %10lld %10.0f%s\n",
                   held ? "held to one core beside two busy loops" : "on every core", (long long)r.heard_ms,
                   (long long)r.missing_ms, (long long)r.longest_gap_ms, double(use.ru_maxrss) / 1024.0,
                   WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : "  (the program failed)");
            fflush(stdout);
        }
    }
    return 0;
}
