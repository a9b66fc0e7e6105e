// console/z80_bus.h — the Z80's bus (8 KiB RAM, FM chip, bank register, VDP
// and PSG ports, the banked window onto the 68000 bus), its lines from the
// main CPU, and its run to a master-clock time (15 master clocks per Z80 cycle).
#pragma once
#include <cstdint>

struct state_stream;

constexpr uint32_t Z80_CLOCK_DIVIDER = 15;     // master clocks per Z80 cycle
constexpr uint32_t Z80_INT_CLOCKS = 3420;      // INT stays raised for one line
constexpr uint32_t Z80_WINDOW_WAIT = 3;        // extra Z80 cycles per access through the 68000 window

extern uint8_t z80_ram[0x2000];
extern uint16_t z80_bank;        // bits 23-15 of the 68000 address seen at Z80 0x8000 (9 bits)
extern uint64_t z80_clock;       // master time up to which the Z80 has run
extern uint64_t z80_int_end;     // master time at which INT drops; 0 = none pending
extern bool z80_in_run;          // true while z80_run_until steps (not saved)
extern uint64_t z80_step_time;   // z80_clock at the start of the running instruction (not saved)

void z80_init();                                  // power-on: RAM and registers cleared, callbacks installed, CPU reset
void z80_run_until(uint64_t master_time);         // runs (or holds) the Z80 up to that time
void z80_irq();                                   // INT for one line, raised with the V interrupt
void z80_set_busreq(uint8_t value);               // main write of bit 0 to 0xA11100
void z80_set_reset(int value);                    // main write of bit 0 to 0xA11200 (0 = hold in reset)
uint8_t z80_bus_read(uint32_t address);           // the 68000's read of 0xA00000-0xA0FFFF
void z80_bus_write(uint32_t address, uint8_t value); // the 68000's write there
uint8_t z80_mem_read(uint16_t address);           // the Z80's memory read
void z80_mem_write(uint16_t address, uint8_t value); // the Z80's memory write
uint8_t z80_port_in(uint16_t port);               // no I/O devices: always 0xFF
void z80_port_out(uint16_t port, uint8_t value);  // no I/O devices: ignored
void z80_save_state(state_stream& s);             // registers, RAM, bank, clock, INT end
bool z80_state_valid();                           // after a load: flags, bank and times in range
