// The console's sound path: emulated seconds of mixed 48 kHz output per
// second with every source playing, and FM samples per second through the
// adapter (timers running).
#include "console/cdc.h"
#include "console/fm_chip.h"
#include "console/machine.h"
#include "console/mixer.h"
#include "console/pcm.h"
#include "console/psg.h"
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

static void fm_reg(uint8_t reg, uint8_t value, int bank)
{
    ym2612_write(uint32_t(bank * 2), reg);
    ym2612_write(uint32_t(bank * 2 + 1), value);
}

// Six FM channels of different algorithms with both timers running.
static void fm_all_channels()
{
    for (int ch = 0; ch < 6; ch++) {
        int bank = ch / 3;
        uint8_t c = uint8_t(ch % 3);
        fm_reg(uint8_t(0xB0 + c), uint8_t(ch | 0x38), bank);
        fm_reg(uint8_t(0xB4 + c), 0xC0, bank);
        for (uint8_t slot = 0; slot < 16; slot += 4) {
            fm_reg(uint8_t(0x30 + slot + c), uint8_t(0x01 + slot / 4), bank);
            fm_reg(uint8_t(0x40 + slot + c), 0x18, bank);
            fm_reg(uint8_t(0x50 + slot + c), 0x1F, bank);
            fm_reg(uint8_t(0x60 + slot + c), 0x04, bank);
            fm_reg(uint8_t(0x80 + slot + c), 0x2F, bank);
        }
        fm_reg(uint8_t(0xA4 + c), uint8_t(0x20 + ch), bank);
        fm_reg(uint8_t(0xA0 + c), uint8_t(0x40 + 16 * ch), bank);
        fm_reg(0x28, uint8_t(0xF0 | (bank << 2) | c), 0);
    }
    fm_reg(0x24, 0x80, 0);
    fm_reg(0x26, 0xC0, 0);
    fm_reg(0x27, 0x0F, 0);
}

static void all_sources_playing()
{
    sys_power_on();
    fm_all_channels();
    const uint8_t psg_setup[] = {0x8E, 0x0F, 0x90, 0xA5, 0x1A, 0xB2, 0xC3, 0x2C, 0xD4, 0xE4, 0xF1};
    for (uint8_t b : psg_setup) psg_write_chip(b);
    for (uint32_t i = 0; i < 4096; i++) pcm.wave_ram[i] = uint8_t(0x80 + int(100 * std::sin(i * 0.05)));
    pcm.wave_ram[4096] = 0xFF;
    for (int k = 0; k < 8; k++) {
        pcm_write_chip(7, uint8_t(0xC0 | k));
        pcm_write_chip(0, 0xC0);
        pcm_write_chip(1, 0x7B);
        pcm_write_chip(3, 0x06);
        pcm_write_chip(6, 0x00);
    }
    pcm_write_chip(8, 0x00);
    mixer.accurate_filter = 1;
    mixer.dual_output = 1;
}

// One emulated frame per iteration, generated as the scheduler does (up to
// each line's render point and its end, mixed once at the frame's end), with
// the CD-DA ring kept fed and the output drained.
static void bench_audio_mixed_seconds(benchmark::State& state)
{
    all_sources_playing();
    std::vector<int16_t> cd(588 * 2);
    for (size_t i = 0; i < cd.size(); i++) cd[i] = int16_t(8000 * std::sin(double(i) * 0.01));
    std::vector<stereo_frame> out(4096);
    uint64_t t = 0;
    for (auto _ : state) {
        cdda_push(cd.data(), 588);
        cdda_push(cd.data(), 588);
        for (uint32_t line = 0; line < LINES_PER_FRAME; line++) {
            audio_generate(t + LINE_RENDER_CLOCK);
            t += LINE_CLOCKS;
            audio_generate(t);
        }
        audio_mix();
        benchmark::DoNotOptimize(mix_read_main(out.data(), 4096));
        benchmark::DoNotOptimize(mix_read_alt(out.data(), 4096));
    }
    state.counters["emulated_s_per_s"] = benchmark::Counter(
        double(state.iterations()) * FRAME_CLOCKS / double(MASTER_CLOCK_HZ), benchmark::Counter::kIsRate);
}
BENCHMARK(bench_audio_mixed_seconds);

static void bench_audio_fm_adapter(benchmark::State& state)
{
    sys_power_on();
    fm_all_channels();
    int32_t l, r;
    for (auto _ : state) {
        for (int n = 0; n < 1024; n++) {
            ym2612_generate(l, r);
            benchmark::DoNotOptimize(l);
        }
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(bench_audio_fm_adapter);
