// build/ck_bench_window: whole frames of the windowed program on the test
// disc — the console frame, the capture, the upload and the drawing of each
// look with the overlays, waited for (glFinish) — beside the same console
// frames without a window, so the cost of presenting is known. Run it on a
// display (rates in wall-clock time: the software renderer draws on threads
// of its own):
//   sh cmake/run_on_display.sh build/ck_bench_window
#include "app/app_run.h"
#include "host/settings.h"
#include "console/io_pads.h"
#include "console/machine.h"
#include "console/main_map.h"
#include "console/sys_boot.h"
#include "game/game_attach.h"
#include "platform/platform.h"
#include "ui/presenter.h"
#include <benchmark/benchmark.h>

namespace {

bool boot(benchmark::State& state)
{
    game_attach();
    char err[256];
    if (!sys_boot_disc(CK_TEST_DISC, err, sizeof err)) {
        state.SkipWithError(err);
        return false;
    }
    io_set_pad(0, 0);
    main_write8(0xFFF0FF, 0);
    for (int f = 0; f < 60; f++) app_run_frame(false);
    return true;
}

bool window(benchmark::State& state)
{
    static bool made = false;
    char err[256] = "";
    if (!made) {
        made = win_create_window(err, sizeof err) && gl_init(gl_platform_hooks(false), err, sizeof err);
        if (made) win_set_client_size(1280, 800);
        for (int i = 0; made && i < 50; i++) {
            win_pump_messages();
            win_swap();
        }
        int w = 0, h = 0;
        win_client_size(&w, &h);
        gl_set_output_size(w, h);
    }
    if (!made) state.SkipWithError(err[0] ? err : "no window");
    return made;
}

void headless_frames(benchmark::State& state)
{
    if (!boot(state)) return;
    for (auto _ : state) app_run_frame(false);
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// filter, screen
void windowed_frames(benchmark::State& state)
{
    if (!window(state) || !boot(state)) return;
    settings_defaults(settings);
    settings.filter = int32_t(state.range(0));
    settings.screen = int32_t(state.range(1));
    settings.vsync = 0;
    for (int i = 0; i < 3; i++) {   // programs and textures made before the clock runs
        app_capture_frame();
        app_draw_game();
        gl_swap();
        gl_finish();
    }
    for (auto _ : state) {
        app_run_frame(false);
        app_capture_frame();
        app_draw_game();
        gl_swap();
        gl_finish();
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(std::to_string(gl_output_width()) + "x" + std::to_string(gl_output_height()));
}

BENCHMARK(headless_frames)->Unit(benchmark::kMicrosecond)->UseRealTime();
// Sharp, Smooth, Scale4x and CRT in 4:3, then Smooth and CRT in True16:9 with
// the blurred sides.
BENCHMARK(windowed_frames)
    ->ArgNames({"filter", "screen"})
    ->Args({0, 0})->Args({1, 0})->Args({2, 0})->Args({3, 0})->Args({1, 2})->Args({3, 2})
    ->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
