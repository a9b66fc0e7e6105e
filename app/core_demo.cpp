// app/core_demo.cpp — runs a built-in 68000 program (a sieve of primes below
// 1000 in work RAM) on the interpreter and prints the result and the speed.
#include "app/core_demo.h"
#include "cpu/m68k_run.h"
#include <chrono>
#include <cstdio>
#include <vector>

static std::vector<uint8_t> demo_ram(1 << 16);

static uint8_t demo_read8(uint32_t a) { return demo_ram[a & 0xFFFF]; }
static uint16_t demo_read16(uint32_t a) { a &= 0xFFFF; return uint16_t(demo_ram[a] << 8 | demo_ram[a + 1]); }
static void demo_write8(uint32_t a, uint8_t v) { demo_ram[a & 0xFFFF] = v; }
static void demo_write16(uint32_t a, uint16_t v) { a &= 0xFFFF; demo_ram[a] = uint8_t(v >> 8); demo_ram[a + 1] = uint8_t(v); }

// Vectors: SSP 0x8000, PC 0x0400. The program marks composites in a byte
// table at 0x2000, counts the primes into D7 and stops.
static const uint16_t demo_program[] = {
    0x41F8, 0x2000,          // 0400 LEA $2000.W,A0
    0x303C, 0x03E7,          //      MOVE.W #999,D0
    0x4218,                  // clr  CLR.B (A0)+
    0x51C8, 0xFFFC,          //      DBRA D0,clr
    0x7E00,                  //      MOVEQ #0,D7
    0x7202,                  //      MOVEQ #2,D1
    0x41F8, 0x2000,          // next LEA $2000.W,A0
    0x4A30, 0x1000,          //      TST.B 0(A0,D1.W)
    0x6612,                  //      BNE.S skip
    0x5247,                  //      ADDQ.W #1,D7
    0x3401,                  //      MOVE.W D1,D2
    0xD441,                  // mark ADD.W D1,D2
    0xB47C, 0x03E8,          //      CMP.W #1000,D2
    0x6C08,                  //      BGE.S skip
    0x11BC, 0x0001, 0x2000,  //      MOVE.B #1,0(A0,D2.W)
    0x60F0,                  //      BRA.S mark
    0x5241,                  // skip ADDQ.W #1,D1
    0xB27C, 0x03E8,          //      CMP.W #1000,D1
    0x6DDA,                  //      BLT.S next
    0x4E72, 0x2700,          //      STOP #$2700
};

int core_demo_run()
{
    demo_write16(0, 0x0000);
    demo_write16(2, 0x8000);
    demo_write16(4, 0x0000);
    demo_write16(6, 0x0400);
    for (size_t i = 0; i < sizeof demo_program / 2; i++) demo_write16(0x400 + 2 * uint32_t(i), demo_program[i]);

    m68k_context c{};
    c.read8 = demo_read8;
    c.read16 = demo_read16;
    c.write8 = demo_write8;
    c.write16 = demo_write16;
    m68k_reset(&c);

    auto start = std::chrono::steady_clock::now();
    // A limit one above the counter runs exactly one instruction, so the
    // count ends at the STOP rather than in its idle steps.
    c.cycles = 0;
    while (!c.stopped) m68k_run(&c, c.cycles + 1);
    int64_t total = c.cycles;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("68000 demo: %u primes below 1000 in %lld CPU cycles (%.1f emulated ms at 7.67 MHz)\n", c.d[7],
           (long long)total, double(total) / 7670.454);
    printf("68000 demo: %.0f emulated cycles per second on this machine\n", seconds > 0 ? double(total) / seconds : 0.0);
    if (rc_hotspot_counts) rc_print_stats(stdout);
    return c.d[7] == 168 ? 0 : 1;
}
