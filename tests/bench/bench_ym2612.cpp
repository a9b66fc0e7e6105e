// FM samples per second with all six channels playing: each channel a
// different algorithm with feedback, LFO AM and PM on, SSG-EG on some operators.
#include <benchmark/benchmark.h>

#include "ym2612.h"

namespace {

struct bench_host : opn2::opn2_interface {};

void write_reg(opn2::ym2612& chip, int bank, uint8_t reg, uint8_t data) {
    chip.write(bank ? 2 : 0, reg);
    chip.write(bank ? 3 : 1, data);
}

void six_channels(opn2::ym2612& chip) {
    write_reg(chip, 0, 0x22, 0x0B);
    for (int ch = 0; ch < 6; ch++) {
        int bank = ch / 3, c = ch % 3;
        for (int s = 0; s < 4; s++) {
            uint8_t o = (uint8_t)(c + 4 * s);
            write_reg(chip, bank, 0x30 + o, (uint8_t)(0x10 * (s & 3) + s + 1));
            write_reg(chip, bank, 0x40 + o, (uint8_t)(s == 3 ? 0 : 24));
            write_reg(chip, bank, 0x50 + o, 0x1F);
            write_reg(chip, bank, 0x60 + o, 0x85);
            write_reg(chip, bank, 0x70 + o, 0x03);
            write_reg(chip, bank, 0x80 + o, 0x2F);
            write_reg(chip, bank, 0x90 + o, (uint8_t)(s == 1 ? 0x0A : 0));
        }
        write_reg(chip, bank, 0xB0 + c, (uint8_t)((ch << 3) | ch));
        write_reg(chip, bank, 0xB4 + c, 0xF7);
        write_reg(chip, bank, 0xA4 + c, (uint8_t)(0x20 | ch));
        write_reg(chip, bank, 0xA0 + c, 0x6B);
    }
    for (int ch = 0; ch < 6; ch++) write_reg(chip, 0, 0x28, (uint8_t)(0xF0 | ((ch / 3) * 4 + ch % 3)));
}

void bm_ym2612_six_channels(benchmark::State& state) {
    bench_host host;
    opn2::ym2612 chip(host);
    six_channels(chip);
    opn2::ym2612_output out[256];
    for (auto _ : state) {
        chip.generate(out, 256);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(bm_ym2612_six_channels);

// The usual case in play: one channel sounding, the LFO off, the other five
// keyed off and released to silence.
void bm_ym2612_one_channel(benchmark::State& state) {
    bench_host host;
    opn2::ym2612 chip(host);
    six_channels(chip);
    write_reg(chip, 0, 0x22, 0x00);
    for (int ch = 1; ch < 6; ch++) write_reg(chip, 0, 0x28, (uint8_t)((ch / 3) * 4 + ch % 3));
    opn2::ym2612_output out[256];
    for (int n = 0; n < 64; n++) chip.generate(out, 256);   // long enough to release fully
    for (auto _ : state) {
        chip.generate(out, 256);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(bm_ym2612_one_channel);

} // namespace
