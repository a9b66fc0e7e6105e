// tests/bench/bench_menu.cpp — one menu frame as the main loop runs it, without
// the presenter: the input step and the drawing of the frame buffer over the
// cached background, at 1280 x 800 and 2560 x 1440, for each page. It must
// stay well inside one 60 Hz frame (16.7 ms) on one core.
#include <benchmark/benchmark.h>

#include "host/settings.h"
#include "host/update_check.h"
#include "screens/menu.h"
#include "screens/menu_draw.h"

namespace {

void BM_menu_frame(benchmark::State& state)
{
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    const int32_t page = int32_t(state.range(2));
    update_check.ui_test_mode = true;   // no network from a benchmark
    settings_defaults(settings);
    menu_reset();
    menu_set_page(1, page);
    menu_input(false, w, h);
    menu_compose(false);   // the background is drawn once here, then cached
    for (auto _ : state) {
        menu_input(false, w, h);
        menu_compose(false);
        benchmark::DoNotOptimize(menu_draw.frame[0]);
    }
    state.SetLabel(page == PAGE_LIST ? "list page" : "controls page");
}
BENCHMARK(BM_menu_frame)
    ->Args({1280, 800, PAGE_LIST})
    ->Args({2560, 1440, PAGE_LIST})
    ->Args({1280, 800, PAGE_CONTROLS})
    ->Args({2560, 1440, PAGE_CONTROLS})
    ->Unit(benchmark::kMillisecond);

// The background itself, drawn when the page, the game state or the size change.
void BM_menu_background(benchmark::State& state)
{
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    menu_buffers_fit(w, h);
    for (auto _ : state) {
        menu_layout(menu_draw.background, w, h);
        menu_background(false);
        benchmark::DoNotOptimize(menu_draw.background[0]);
    }
}
BENCHMARK(BM_menu_background)->Args({1280, 800})->Args({2560, 1440})->Unit(benchmark::kMillisecond);

}  // namespace
