// build/ck_bench_present: gl_draw_frame per look at 1280 x 800 and
// 2560 x 1440 on the window's context, each frame waited for (glFinish), so
// the figure is frames per second of the renderer in use (Mesa's software
// renderer under Xvfb in CI). Run it on a display:
//   sh cmake/run_on_display.sh build/ck_bench_present
#include <benchmark/benchmark.h>
#include <cstdio>
#include "gl_rig.h"
#include "present_settings.h"
#include "ui/upscale.h"

namespace {

struct bench_look {
    const char* name;
    present_look look;
    bool scale4x;
};

// present_settings(filter, crt_mask, crt_curvature, crt_scanlines, crt_glow, screen, wide_fill, integer_scale)
const bench_look looks[] = {
    {"sharp", present_settings(0, 0, 1, 70, 40, 0, 1, 0), false},
    {"smooth", present_settings(1, 0, 1, 70, 40, 0, 1, 0), false},
    {"scale4x", present_settings(2, 0, 1, 70, 40, 0, 1, 0), true},
    {"crt", present_settings(3, 0, 1, 70, 40, 0, 1, 0), false},
    {"smooth_blur_fill", present_settings(1, 0, 1, 70, 40, 1, 1, 0), false},
    {"crt_true169_blur_fill", present_settings(3, 0, 1, 70, 40, 2, 1, 0), false},
};

std::vector<uint32_t> picture(int w, int h)
{
    std::vector<uint32_t> p(size_t(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) p[size_t(y) * w + x] = 0xFF000000u | uint32_t(x * 0x010203 + y * 0x030201);
    return p;
}

void BM_draw_frame(benchmark::State& state, const bench_look* l, int32_t w, int32_t h)
{
    char err[256] = "";
    if (!rig_window(err, sizeof err) || !rig_start(false, w, h)) {
        state.SkipWithError("no window or GL context");
        return;
    }
    std::vector<uint32_t> pic = picture(320, 224), big;
    if (l->scale4x) {
        big.resize(pic.size() * 16);
        pixel_upscale(pic.data(), 320, 224, big.data(), 4);
        gl_upload_frame(big.data(), 1280, 896);
    } else {
        gl_upload_frame(pic.data(), 320, 224);
    }
    // The first draw builds the driver's code for the program; not part of a frame.
    gl_begin_frame(0, 0, 0, 0);
    gl_draw_frame(l->look, {0, 0, w, h}, 0, 0, 1, 1);
    gl_finish();
    for (auto _ : state) {
        gl_begin_frame(0, 0, 0, 0);
        gl_draw_frame(l->look, {0, 0, w, h}, 0, 0, 1, 1);
        gl_finish();
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The per-emulated-frame upload with its mipmaps, as the main loop does it.
void BM_upload_frame(benchmark::State& state)
{
    char err[256] = "";
    if (!rig_window(err, sizeof err) || !rig_start(false, 1280, 800)) {
        state.SkipWithError("no window or GL context");
        return;
    }
    int w = int(state.range(0)), h = int(state.range(1));
    std::vector<uint32_t> pic = picture(w, h);
    for (auto _ : state) {
        gl_upload_frame(pic.data(), w, h);
        gl_finish();
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_upload_frame)->Args({320, 224})->Args({1280, 896})->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    const int32_t sizes[2][2] = {{1280, 800}, {2560, 1440}};
    for (const auto& s : sizes)
        for (const bench_look& l : looks) {
            char name[96];
            snprintf(name, sizeof name, "BM_draw_frame/%s/%dx%d", l.name, s[0], s[1]);
            benchmark::RegisterBenchmark(name, BM_draw_frame, &l, s[0], s[1])->Unit(benchmark::kMillisecond)->UseRealTime();
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
