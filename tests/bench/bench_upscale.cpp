// tests/bench/bench_upscale.cpp — the Scale4x look's CPU pass, once per
// emulated frame: a busy 320 x 224 picture and the widest True16:9 one
// (448 x 240), each enlarged 4x through the 2x rule twice.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <vector>
#include "ui/upscale.h"

// Flat runs, edges and diagonals in a few colours, as a game's pictures have.
static std::vector<uint32_t> game_like_picture(int w, int h)
{
    static const uint32_t palette[6] = {0xFF000000u, 0xFFFFFFFFu, 0xFF2060C0u, 0xFFE0A040u, 0xFF20A040u, 0xFF803020u};
    std::vector<uint32_t> p(size_t(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) p[size_t(y) * w + x] = palette[((x / 8) ^ (y / 8) ^ ((x + y) / 5 & 1)) % 6];
    return p;
}

static void BM_scale4x_frame(benchmark::State& state)
{
    int w = int(state.range(0)), h = int(state.range(1));
    std::vector<uint32_t> src = game_like_picture(w, h), dst(src.size() * 16);
    for (auto _ : state) {
        pixel_upscale(src.data(), w, h, dst.data(), 4);
        benchmark::DoNotOptimize(dst.data());
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_scale4x_frame)->Args({320, 224})->Args({448, 240});
