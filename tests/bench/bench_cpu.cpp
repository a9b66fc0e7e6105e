// 68000 interpreter speed on a mix of moves, arithmetic, branches and memory
// operands, every access going through the bus callbacks.
#include "cpu/m68k_run.h"
#include "tools/flat_bus.h"
#include <benchmark/benchmark.h>
#include <vector>

static flat_bus bench_bus;

// A loop shaped like game code: copy and sum a table, call a subroutine,
// compare and branch, count down with DBRA.
static const uint16_t bench_program[] = {
    0x41F9, 0x0000, 0x4000,  // 1000 LEA $4000,A0
    0x43F9, 0x0000, 0x6000,  //      LEA $6000,A1
    0x323C, 0x003F,          //      MOVE.W #63,D1
    0x7400,                  //      MOVEQ #0,D2
    0x3018,                  // loop MOVE.W (A0)+,D0
    0xD440,                  //      ADD.W D0,D2
    0x32C0,                  //      MOVE.W D0,(A1)+
    0x0C40, 0x1000,          //      CMPI.W #$1000,D0
    0x6F02,                  //      BLE.S +2
    0xE248,                  //      LSR.W #1,D0
    0x4EB9, 0x0000, 0x1100,  //      JSR $1100
    0x51C9, 0xFFEC,          //      DBRA D1,loop
    0x6000, 0xFFD8,          //      BRA $1000
};
static const uint16_t bench_subroutine[] = {
    0x2D42, 0x0010,          // 1100 MOVE.L D2,$10(A6)
    0xC4FC, 0x0003,          //      MULU #3,D2
    0x4E75,                  //      RTS
};

static void load_program()
{
    for (size_t i = 0; i < sizeof bench_program / 2; i++) bench_bus.set_word(0x1000 + 2 * uint32_t(i), bench_program[i]);
    for (size_t i = 0; i < sizeof bench_subroutine / 2; i++) bench_bus.set_word(0x1100 + 2 * uint32_t(i), bench_subroutine[i]);
    for (uint32_t i = 0; i < 64; i++) bench_bus.set_word(0x4000 + 2 * i, uint16_t(i * 0x123));
}

static void BM_m68k_interpreter(benchmark::State& state)
{
    load_program();
    m68k_context c{};
    flat_bus_attach(c, bench_bus);
    m68k_build_opcode_table();
    c.sr = 0x2700;
    c.a[7] = 0x8000;
    c.a[6] = 0x7000;
    c.pc = 0x1000;
    uint64_t cycles = 0, steps = 0;
    for (auto _ : state) {
        uint64_t before = rc_stats[0].interpreted;
        c.cycles = 0;
        m68k_run(&c, 100000);
        cycles += uint64_t(c.cycles);
        steps += rc_stats[0].interpreted - before;
    }
    state.counters["instructions/s"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
    state.counters["cycles/s"] = benchmark::Counter(double(cycles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_m68k_interpreter);
