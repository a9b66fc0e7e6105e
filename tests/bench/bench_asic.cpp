// tests/bench/bench_asic.cpp — graphics ASIC pixels per second: a full-screen
// rotation of a 4,096-dot map of random stamps, and a repeated 256-dot map
// scaled down, drawn in the scheduler's 64-cycle slices.
#include "console/asic.h"
#include "console/machine.h"
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <random>

namespace {

void put_word(uint32_t address, uint16_t value)
{
    machine.word_ram[address & 0x3FFFE] = uint8_t(value >> 8);
    machine.word_ram[(address & 0x3FFFE) + 1] = uint8_t(value);
}

// Random stamps and map entries everywhere, then 224 trace vectors of a view
// turned by `angle` and scaled by `scale` around the map's centre.
void set_scene(uint16_t mode, double angle, double scale, uint32_t map_dots)
{
    memset(&machine, 0, sizeof machine);
    std::mt19937 rng(1);
    for (uint32_t i = 0; i < 0x30000; i++) machine.word_ram[i] = uint8_t(rng());
    machine.int_mask = 0x02;
    asic_init_tables();
    double c = std::cos(angle) / scale, s = std::sin(angle) / scale;
    for (int line = 0; line < 224; line++) {
        double y = line - 112.0;
        double x0 = map_dots / 2.0 + (-128.0 * c - y * s);
        double y0 = map_dots / 2.0 + (-128.0 * s + y * c);
        put_word(0x3E000 + 8 * line, uint16_t(int32_t(x0 * 8)));
        put_word(0x3E000 + 8 * line + 2, uint16_t(int32_t(y0 * 8)));
        put_word(0x3E000 + 8 * line + 4, uint16_t(int16_t(c * 2048)));
        put_word(0x3E000 + 8 * line + 6, uint16_t(int16_t(s * 2048)));
    }
    asic_write_reg(0, mode);
    asic_write_reg(1, 0);
    asic_write_reg(2, 27);
    asic_write_reg(3, 0x30000 / 4);
    asic_write_reg(4, 0);
    asic_write_reg(5, 256);
}

void run_operation()
{
    asic_write_reg(6, 224);
    asic_write_reg(7, 0x3E000 / 4);
    while (asic_read_reg(0) & 0x8000) asic_run(64);
}

void asic_rotate_4096_map(benchmark::State& state)
{
    set_scene(4, 0.5, 1.0, 4096);
    for (auto _ : state) run_operation();
    state.SetItemsProcessed(int64_t(state.iterations()) * 256 * 224);
    state.counters["pixels_per_s"] =
        benchmark::Counter(double(state.iterations()) * 256 * 224, benchmark::Counter::kIsRate);
}
BENCHMARK(asic_rotate_4096_map)->Unit(benchmark::kMicrosecond);

void asic_scale_repeated_256_map_32_dot(benchmark::State& state)
{
    set_scene(3, 1.1, 0.4, 256);
    for (auto _ : state) run_operation();
    state.SetItemsProcessed(int64_t(state.iterations()) * 256 * 224);
    state.counters["pixels_per_s"] =
        benchmark::Counter(double(state.iterations()) * 256 * 224, benchmark::Counter::kIsRate);
}
BENCHMARK(asic_scale_repeated_256_map_32_dot)->Unit(benchmark::kMicrosecond);

}  // namespace
