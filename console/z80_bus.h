// console/z80_bus.h — the Z80's bus, its lines from the main CPU and its run
// to a master-clock time.
#pragma once
#include <cstdint>

struct state_stream;

void z80_init();                                  // power-on
void z80_run_until(uint64_t master_time);
void z80_irq();                                   // INT for one line, raised with the V interrupt
void z80_set_busreq(uint8_t value);               // main write of bit 0 to 0xA11100
void z80_set_reset(int value);                    // main write of bit 0 to 0xA11200
uint8_t z80_bus_read(uint32_t address);           // the 68000's read of 0xA00000-0xA0FFFF
void z80_bus_write(uint32_t address, uint8_t value);
void z80_save_state(state_stream& s);
