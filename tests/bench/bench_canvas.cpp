// tests/bench/bench_canvas.cpp — the vector canvas: filled pixels per second for
// large and small shapes, and glyphs per second drawn and measured, at the size
// of a menu frame (the menu redraws its whole buffer every frame).
#include "ui/canvas.h"
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace {

const int32_t frame_w = 1280, frame_h = 800;

std::vector<uint32_t>& frame() {
    static std::vector<uint32_t> px((size_t)frame_w * frame_h, 0xFF000000);
    canvas_bind(px.data(), frame_w, frame_h);
    canvas_identity();
    canvas_begin_path();
    return px;
}

// A full-frame background, a large disc and a large slanted panel, half of them see-through.
void BM_canvas_fill_large(benchmark::State& state) {
    frame();
    const canvas_point panel[] = {{100, 80}, {900, 60}, {860, 700}, {60, 720}};
    for (auto _ : state) {
        canvas_rect(0, 0, frame_w, frame_h);
        canvas_fill(0xFF0B4FCF);
        canvas_circle(800, 400, 350);
        canvas_fill(0x80E4202A);
        canvas_polygon(panel, 4);
        canvas_fill(0xFFFFDD00);
    }
    double area = (double)frame_w * frame_h + M_PI * 350 * 350 + 0.5 * 800 * 640 * 2;
    state.SetItemsProcessed(int64_t(state.iterations() * area));
    state.SetLabel("items: pixels covered");
}
BENCHMARK(BM_canvas_fill_large)->Unit(benchmark::kMicrosecond);

// Tick squares, markers and dots: many fills of a few dozen pixels each.
void BM_canvas_fill_small(benchmark::State& state) {
    frame();
    for (auto _ : state) {
        for (int i = 0; i < 100; i++) {
            float x = 40.0f + 12 * (i % 100), y = 40.0f + 7 * (i % 90);
            canvas_rect(x, y, 10.5f, 10.5f);
            canvas_fill(0xFFFFFFFF);
            canvas_circle(x + 300, y + 20, 5);
            canvas_fill(0xC0FFDD00);
        }
    }
    double area = 100 * (10.5 * 10.5 + M_PI * 25);
    state.SetItemsProcessed(int64_t(state.iterations() * area));
    state.SetLabel("items: pixels covered");
}
BENCHMARK(BM_canvas_fill_small)->Unit(benchmark::kMicrosecond);

const char* const line = "Fast-forward speed, sound filter and screen ratio 0123456789";

// A menu row's text: outlines built and filled, at a menu's text size and at a title's.
void BM_canvas_glyphs_drawn(benchmark::State& state) {
    frame();
    const float size = (float)state.range(0);
    int glyphs = 0;
    for (const char* s = line; *s; s++) glyphs++;
    for (auto _ : state) {
        canvas_text(2, size, 40, 100 + size, line);
        canvas_fill(0xFFFFFFFF);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * glyphs);
    state.SetLabel("items: glyphs");
}
BENCHMARK(BM_canvas_glyphs_drawn)->Arg(19)->Arg(60)->Unit(benchmark::kMicrosecond);

// Measuring only (layout and wrapping measure every candidate line).
void BM_canvas_glyphs_measured(benchmark::State& state) {
    frame();
    int glyphs = 0;
    for (const char* s = line; *s; s++) glyphs++;
    for (auto _ : state) benchmark::DoNotOptimize(canvas_measure_text(2, 19, line));
    state.SetItemsProcessed(int64_t(state.iterations()) * glyphs);
    state.SetLabel("items: glyphs");
}
BENCHMARK(BM_canvas_glyphs_measured);

}  // namespace
