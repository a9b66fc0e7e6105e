// console/z80_core.h — the NMOS Z80 that runs the sound driver.
//
// One call of z80_step executes one instruction, or accepts one interrupt,
// and returns its T-states. The core reaches memory and I/O only through the
// four plain function pointers in the record, which the owner (the Z80 bus,
// or a test harness over flat memory) installs; a callback that inserts wait
// states adds them to `extra_cycles` of the running instance.
#pragma once
#include <cstdint>

struct state_stream;

struct z80_state {
    uint16_t af, bc, de, hl, ix, iy;      // low byte of each: F, C, E, L, IXL, IYL
    uint16_t af2, bc2, de2, hl2;          // the alternate set
    uint16_t sp, pc;
    uint16_t memptr;                      // the internal address latch (WZ)
    uint8_t i, r;                         // r: bit 7 kept, bits 6-0 count M1 cycles
    uint8_t im;                           // interrupt mode 0, 1 or 2
    uint8_t iff1, iff2;
    uint8_t q;                            // F as written by this instruction, 0 if none
    uint8_t prev_q;                       // q of the previous instruction
    uint8_t ei_delay;                     // 1 for the instruction after EI
    uint8_t halted;                       // 1 after HALT until an interrupt
    uint8_t int_line;                     // INT input, driven by the bus
    uint8_t ld_a_ir;                      // set by LD A,I and LD A,R for one step
    uint32_t extra_cycles;                // wait cycles the bus added this instruction
    uint8_t (*read)(uint16_t addr);
    void (*write)(uint16_t addr, uint8_t value);
    uint8_t (*in)(uint16_t port);
    void (*out)(uint16_t port, uint8_t value);
};

extern z80_state z80;                     // the console's Z80

void z80_reset(z80_state& s);             // reset line: registers to their reset values, callbacks kept
int z80_step(z80_state& s);               // one instruction or interrupt → T-states (bus waits excluded)
void z80_regs_serialize(z80_state& s, state_stream& st);  // the 80-byte register record of a save state
