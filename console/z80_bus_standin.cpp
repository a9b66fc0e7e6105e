// console/z80_bus_standin.cpp — until the Z80 bus exists: the bus-request and
// reset lines are stored, the 8 KiB RAM reads back, the Z80 never runs, and
// nothing reaches the FM or PSG chips.
#include "console/z80_bus.h"
#include "console/machine.h"
#include "console/state_stream.h"

static uint8_t z80_ram_standin[0x2000];

void z80_init()
{
    for (uint8_t& b : z80_ram_standin) b = 0;
}
void z80_run_until(uint64_t master_time) {}
void z80_irq() {}
void z80_set_busreq(uint8_t value) { machine.z80_busreq = value & 1; }
void z80_set_reset(int value) { machine.z80_reset_line = uint8_t(value & 1); }
uint8_t z80_bus_read(uint32_t address)
{
    return (address & 0xC000) == 0 ? z80_ram_standin[address & 0x1FFF] : 0xFF;
}
void z80_bus_write(uint32_t address, uint8_t value)
{
    if ((address & 0xC000) == 0) z80_ram_standin[address & 0x1FFF] = value;
}
void z80_save_state(state_stream& s) {}
