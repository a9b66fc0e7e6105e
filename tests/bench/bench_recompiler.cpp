// Recompiled code against the interpreter on the same workload (a game-shaped
// frame loop), side by side: with the code in work RAM, where blocks read
// their code words directly, and in word RAM, where every code word goes
// through the bus callback. Equal cycles/s would mean no gain.
#include "cpu/m68k_run.h"
#include "tools/flat_bus.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

static flat_bus rc_bench_bus;
static std::vector<uint8_t>& rc_bench_mem = rc_bench_bus.mem;

static bool rcb_load(uint32_t origin)
{
    FILE* f = fopen(CK_RC_BENCH_PROGRAM, "rb");
    if (!f) return false;
    std::fill(rc_bench_mem.begin(), rc_bench_mem.end(), 0);
    size_t n = fread(&rc_bench_mem[origin], 1, 65536, f);
    fclose(f);
    return n > 0;
}

static void rc_workload(benchmark::State& state, bool recompiled)
{
    uint32_t origin = state.range(0) ? 0x200000 : 0xFF0000;
    if (!rcb_load(origin)) {
        state.SkipWithError("can't read the workload " CK_RC_BENCH_PROGRAM);
        return;
    }
    m68k_build_opcode_table();
    rc_work_ram = &rc_bench_mem[0xFF0000];
    m68k_context c{};
    flat_bus_attach(c, rc_bench_bus);
    c.sr = 0x2700;
    c.a[7] = 0x8000;
    c.pc = origin;
    use_recompiled = recompiled ? 1 : 0;
    uint64_t cycles = 0, blocks = rc_stats[0].blocks_run, steps = rc_stats[0].interpreted;
    for (auto _ : state) {
        c.cycles = 0;
        m68k_run(&c, 100000);
        cycles += uint64_t(c.cycles);
    }
    use_recompiled = 1;
    rc_work_ram = nullptr;
    state.counters["cycles/s"] = benchmark::Counter(double(cycles), benchmark::Counter::kIsRate);
    state.counters["block calls"] = double(rc_stats[0].blocks_run - blocks);
    state.counters["interpreted"] = double(rc_stats[0].interpreted - steps);
}

static void BM_rc_workload_interpreted(benchmark::State& state) { rc_workload(state, false); }
static void BM_rc_workload_recompiled(benchmark::State& state) { rc_workload(state, true); }
// Argument 0: code in work RAM; 1: code in word RAM.
BENCHMARK(BM_rc_workload_interpreted)->Arg(0)->Arg(1);
BENCHMARK(BM_rc_workload_recompiled)->Arg(0)->Arg(1);
