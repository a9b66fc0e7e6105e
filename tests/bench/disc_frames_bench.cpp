// build/ck_bench_disc: whole frames of the test disc, interpreted and through
// the disc's recompiled code, side by side. A program of its own because a
// program links one set of recompiled tables: ck_bench carries the workload's,
// this one the test disc's, as the game program does.
#include "console/io_pads.h"
#include "console/machine.h"
#include "console/main_map.h"
#include "console/mixer.h"
#include "console/scheduler.h"
#include "console/sys_boot.h"
#include "cpu/m68k_run.h"
#include "game/game_attach.h"
#include <benchmark/benchmark.h>

namespace {

// The disc booted into a scene and run past its start, so the frames measured
// are the scene's steady state.
bool boot_scene(benchmark::State& state, int scene)
{
    char err[256];
    game_attach();
    if (!sys_boot_disc(CK_TEST_DISC, err, sizeof err)) {
        state.SkipWithError(err);
        return false;
    }
    io_set_pad(0, 0);
    io_set_pad(1, 0);
    main_write8(0xFFF0FF, uint8_t(scene));
    for (int f = 0; f < 60; f++) sys_run_frame();
    return true;
}

void disc_frames(benchmark::State& state, bool recompiled)
{
    use_recompiled = recompiled ? 1 : 0;
    if (!boot_scene(state, int(state.range(0)))) return;
    uint64_t blocks = rc_stats[0].blocks_run + rc_stats[1].blocks_run;
    uint64_t steps = rc_stats[0].interpreted + rc_stats[1].interpreted;
    stereo_frame sink[2048];
    for (auto _ : state) {
        sys_run_frame();
        while (mix_read_main(sink, 2048) > 0) {
        }
        while (mix_read_alt(sink, 2048) > 0) {
        }
    }
    use_recompiled = 1;
    double frames = double(state.iterations());
    state.counters["frames_per_s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["blocks/frame"] = double(rc_stats[0].blocks_run + rc_stats[1].blocks_run - blocks) / frames;
    state.counters["steps/frame"] = double(rc_stats[0].interpreted + rc_stats[1].interpreted - steps) / frames;
}

void disc_frames_interpreted(benchmark::State& state) { disc_frames(state, false); }
void disc_frames_recompiled(benchmark::State& state) { disc_frames(state, true); }

// Argument: the scene (0 the plain screen with both CPUs talking, 4 all three
// sound chips, 6 the graphics ASIC, 9 code in word RAM, verified through the bus).
BENCHMARK(disc_frames_interpreted)->Arg(0)->Arg(4)->Arg(6)->Arg(9)->Unit(benchmark::kMicrosecond);
BENCHMARK(disc_frames_recompiled)->Arg(0)->Arg(4)->Arg(6)->Arg(9)->Unit(benchmark::kMicrosecond);

}  // namespace
