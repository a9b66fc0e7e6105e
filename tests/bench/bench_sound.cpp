// Sound chips and resampler: samples per second of each piece on its own.
#include "console/pcm.h"
#include "console/psg.h"
#include "console/resampler.h"
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

// All three tones and white noise sounding.
static void psg_tones_and_noise()
{
    psg_power_on();
    const uint8_t setup[] = {0x8E, 0x0F, 0x90, 0xA5, 0x1A, 0xB2, 0xC3, 0x2C, 0xD4, 0xE4, 0xF1};
    for (uint8_t b : setup) psg_write_chip(b);
}

// One sample a call.
static void bench_psg_render(benchmark::State& state)
{
    psg_tones_and_noise();
    float l, r;
    for (auto _ : state) {
        for (int n = 0; n < 1024; n++) {
            psg_render(l, r);
            benchmark::DoNotOptimize(l);
        }
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(bench_psg_render);

// The same tones in the mixer's blocks, where the samples between counter
// events are filled at once.
static void bench_psg_render_block(benchmark::State& state)
{
    psg_tones_and_noise();
    float level[1024];
    for (auto _ : state) {
        psg_render_block(level, 1024);
        benchmark::DoNotOptimize(level);
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(bench_psg_render_block);

// Eight channels looping over a 4 KiB wave at different steps.
static void bench_pcm_render(benchmark::State& state)
{
    pcm_power_on();
    for (uint32_t i = 0; i < 4096; i++) pcm.wave_ram[i] = uint8_t(0x80 + int(100 * std::sin(i * 0.05)));
    pcm.wave_ram[4096] = 0xFF;
    for (int k = 0; k < 8; k++) {
        pcm_write_chip(7, uint8_t(0xC0 | k));
        pcm_write_chip(0, 0xC0);
        pcm_write_chip(1, 0x7B);
        pcm_write_chip(2, uint8_t(0x40 * k));
        pcm_write_chip(3, 0x06);
        pcm_write_chip(6, 0x00);
    }
    pcm_write_chip(8, 0x00);
    pcm_write_chip(7, 0x80);
    float l, r;
    for (auto _ : state) {
        for (int n = 0; n < 1024; n++) {
            pcm_render(l, r);
            benchmark::DoNotOptimize(l);
        }
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(bench_pcm_render);

// Output frames per second from one source rate, feeding input as it is needed.
static void bench_resampler(benchmark::State& state, double input_rate)
{
    auto r = std::make_unique<resampler>();
    resampler_init(*r, input_rate, 48000.0);
    float phase = 0.0f, l, rr;
    for (auto _ : state) {
        for (int n = 0; n < 256; n++) {
            while (!resampler_ready(*r)) {
                resampler_push(*r, std::sin(phase), -std::sin(phase));
                phase += 0.01f;
                if (phase > 6.2831853f) phase -= 6.2831853f;
            }
            resampler_step(*r, l, rr);
            benchmark::DoNotOptimize(l);
        }
    }
    state.SetItemsProcessed(state.iterations() * 256);
    resampler_free(*r);
}
// The same in the mixer's batches of 64 frames; `mono` feeds equal channels,
// as the PSG does. The input comes from a table, so that the time is the
// resampler's rather than the sine's.
static void bench_resampler_batch(benchmark::State& state, double input_rate, bool mono)
{
    auto r = std::make_unique<resampler>();
    resampler_init(*r, input_rate, 48000.0);
    static float wave[628];
    for (int k = 0; k < 628; k++) wave[k] = std::sin(0.01f * float(k));
    int phase = 0;
    float l[64], rr[64];
    for (auto _ : state) {
        for (int n = 0; n < 256; n += 64) {
            while (double(r->write_count) <= r->position + r->taps + 64 * r->step) {
                resampler_push(*r, wave[phase], mono ? wave[phase] : -wave[phase]);
                if (++phase == 628) phase = 0;
            }
            resampler_run(*r, 64, l, rr);
            benchmark::DoNotOptimize(l[0]);
        }
    }
    state.SetItemsProcessed(state.iterations() * 256);
    resampler_free(*r);
}
BENCHMARK_CAPTURE(bench_resampler_batch, fm, 53693175.0 / 1008.0, false);
BENCHMARK_CAPTURE(bench_resampler_batch, psg_mono, 53693175.0 / 240.0, true);
BENCHMARK_CAPTURE(bench_resampler_batch, pcm, 12500000.0 / 384.0, false);
BENCHMARK_CAPTURE(bench_resampler_batch, cdda, 44100.0, false);

BENCHMARK_CAPTURE(bench_resampler, fm, 53693175.0 / 1008.0);
BENCHMARK_CAPTURE(bench_resampler, psg, 53693175.0 / 240.0);
BENCHMARK_CAPTURE(bench_resampler, pcm, 12500000.0 / 384.0);
BENCHMARK_CAPTURE(bench_resampler, cdda, 44100.0);
