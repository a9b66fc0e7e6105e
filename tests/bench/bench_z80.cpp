// tests/bench/bench_z80.cpp — emulated Z80 T-states per second on a loop
// shaped like a sound driver: indexed channel fields, table reads, calls,
// bit tests, DJNZ and a block copy, over flat memory through the callbacks.
#include "console/z80_core.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

uint8_t bench_ram[65536];

uint8_t bench_read(uint16_t a) { return bench_ram[a]; }
void bench_write(uint16_t a, uint8_t v) { bench_ram[a] = v; }
uint8_t bench_in(uint16_t) { return 0xFF; }
void bench_out(uint16_t, uint8_t) {}

const uint8_t driver_loop[] = {
    0x31, 0xF0, 0x1F,        // 0000 LD SP,1FF0h
    0xDD, 0x21, 0x00, 0x10,  // 0003 LD IX,1000h
    0x21, 0x00, 0x08,        // 0007 LD HL,0800h
    0x06, 0x40,              // 000A LD B,40h
    0x7E,                    // 000C LD A,(HL)
    0xDD, 0x86, 0x02,        // 000D ADD A,(IX+2)
    0xDD, 0x77, 0x02,        // 0010 LD (IX+2),A
    0x23,                    // 0013 INC HL
    0xE6, 0x0F,              // 0014 AND 0Fh
    0x28, 0x03,              // 0016 JR Z,001Bh
    0xCD, 0x40, 0x00,        // 0018 CALL 0040h
    0xDD, 0xCB, 0x03, 0x46,  // 001B BIT 0,(IX+3)
    0x10, 0xEB,              // 001F DJNZ 000Ch
    0x11, 0x00, 0x18,        // 0021 LD DE,1800h
    0x01, 0x20, 0x00,        // 0024 LD BC,0020h
    0xED, 0xB0,              // 0027 LDIR
    0xC3, 0x07, 0x00,        // 0029 JP 0007h
};
const uint8_t driver_sub[] = {
    0xC5,              // 0040 PUSH BC
    0x4F,              // 0041 LD C,A
    0x0F,              // 0042 RRCA
    0xA9,              // 0043 XOR C
    0x32, 0x00, 0x11,  // 0044 LD (1100h),A
    0xC1,              // 0047 POP BC
    0xC9,              // 0048 RET
};

void bench_z80_driver_mix(benchmark::State& state)
{
    for (auto& b : bench_ram) b = 0;
    uint32_t seed = 12345;
    for (int i = 0x0800; i < 0x0900; i++) {
        seed = seed * 1103515245u + 12345u;
        bench_ram[i] = uint8_t(seed >> 16);
    }
    for (unsigned i = 0; i < sizeof driver_loop; i++) bench_ram[i] = driver_loop[i];
    for (unsigned i = 0; i < sizeof driver_sub; i++) bench_ram[0x40 + i] = driver_sub[i];

    z80_state& s = z80;
    s = z80_state{};
    s.read = bench_read;
    s.write = bench_write;
    s.in = bench_in;
    s.out = bench_out;
    z80_reset(s);

    int64_t t_states = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10000; i++) t_states += z80_step(s);
    }
    benchmark::DoNotOptimize(s.af);
    state.counters["T-states/s"] = benchmark::Counter(double(t_states), benchmark::Counter::kIsRate);
}
BENCHMARK(bench_z80_driver_mix);

}  // namespace
