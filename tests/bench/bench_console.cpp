// tests/bench/bench_console.cpp — emulated frames per second of the machine
// core: both CPUs run a busy loop, the devices are whatever the console has
// linked, so the scheduler's own overhead shows.
#include "console/machine.h"
#include "bench_vdp_scene.h"
#include "console/scheduler.h"
#include <benchmark/benchmark.h>
#include <cstring>

namespace {

// Vectors, then at 0x200: move.w #$2700,sr; lea <work>,a0; loop: addq.l #1,d0;
// move.w d0,(a0); bra.s loop.
const uint8_t busy_vectors_main[8] = {0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x02, 0x00};
const uint8_t busy_vectors_sub[8] = {0x00, 0x07, 0xFF, 0x00, 0x00, 0x00, 0x02, 0x00};
const uint8_t busy_code_main[16] = {0x46, 0xFC, 0x27, 0x00, 0x41, 0xF9, 0x00, 0xFF,
                                    0x10, 0x00, 0x52, 0x80, 0x30, 0x80, 0x60, 0xFA};
const uint8_t busy_code_sub[16] = {0x46, 0xFC, 0x27, 0x00, 0x41, 0xF9, 0x00, 0x01,
                                   0x00, 0x00, 0x52, 0x80, 0x30, 0x80, 0x60, 0xFA};

void boot_busy_loops()
{
    sys_power_on();
    memcpy(machine.boot_rom, busy_vectors_main, sizeof busy_vectors_main);
    memcpy(machine.boot_rom + 0x200, busy_code_main, sizeof busy_code_main);
    memcpy(machine.prg_ram, busy_vectors_sub, sizeof busy_vectors_sub);
    memcpy(machine.prg_ram + 0x200, busy_code_sub, sizeof busy_code_sub);
    m68k_reset(&main_cpu);
    main_cpu.cycles = 0;
    machine.sub_running = 1;
    m68k_reset(&sub_cpu);
    sub_cpu.cycles = 0;
}

void console_frame_busy_loops(benchmark::State& state)
{
    boot_busy_loops();
    for (auto _ : state) sys_run_frame();
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(console_frame_busy_loops)->Unit(benchmark::kMicrosecond);

void console_frame_sub_held(benchmark::State& state)
{
    boot_busy_loops();
    machine.sub_running = 0;   // idle sub slices: only the timers, ASIC and drive advance
    for (auto _ : state) sys_run_frame();
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(console_frame_sub_held)->Unit(benchmark::kMicrosecond);

// The frame loop with the VDP in: the busy scene on screen while both CPUs
// run their loops, every line rendered.
void console_frame_display_on(benchmark::State& state)
{
    boot_busy_loops();
    busy_scene(0, false);
    for (auto _ : state) sys_run_frame();
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(console_frame_display_on)->Unit(benchmark::kMicrosecond);

}  // namespace
