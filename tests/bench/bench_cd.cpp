// CD drive and data controller: sub cycles of drive time per second while
// playing and reading, and the host-port read of a whole sector.
#include "console/cd_drive.h"
#include "console/cdc.h"
#include "console/machine.h"
#include <benchmark/benchmark.h>

// The drive in one state, advanced in the scheduler's 64-cycle slices, with the
// CD-DA ring drained as the mixer would. No image is open: sectors read as zeros.
static void run_drive(benchmark::State& state, int32_t drive_state)
{
    cdc_reset();
    cd_drive.state = drive_state;
    cd_drive.read_enabled = 1;
    cd_drive.end_lba = 0xFFFFFFFFu;
    static int16_t frames[588 * 2];
    for (auto _ : state) {
        for (int n = 0; n < 16384; n++) cd_tick(64);   // about six ticks
        while (cdda_read(frames, 588) == 588) {}
        benchmark::DoNotOptimize(frames[0]);
    }
    state.SetItemsProcessed(state.iterations() * 16384 * 64);
}
static void bench_cd_tick_playing(benchmark::State& state) { run_drive(state, cdd_playing); }
static void bench_cd_tick_reading(benchmark::State& state) { run_drive(state, cdd_reading); }
BENCHMARK(bench_cd_tick_playing);
BENCHMARK(bench_cd_tick_reading);

static void bench_cdc_host_read_sector(benchmark::State& state)
{
    cdc_reset();
    machine.cdc_mode = uint16_t(cdc_dest_sub_host << 8);
    for (auto _ : state) {
        cdc.ring_count = 1;
        cdc_decode(nullptr);
        uint32_t sum = 0;
        for (int w = 0; w < 1024; w++) sum += cdc_host_read_word(true);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * 2048);
}
BENCHMARK(bench_cdc_host_read_sector);
