// tests/vdp/vdp_fake_core.h — what the VDP needs from the console core, faked:
// a settable clock, a flat 16 MiB main bus, and recorders for the PSG and the
// Z80 interrupt line.
#pragma once
#include <cstdint>
#include <vector>
#include "console/machine.h"

struct fake_core {
    uint64_t clock;                      // what sys_clock_now returns
    std::vector<uint8_t> bus;            // 16 MiB, 68000 byte order; word RAM at 0x200000
    std::vector<uint32_t> main_reads;    // addresses given to main_read16
    std::vector<uint32_t> word_ram_reads;// addresses given to word_ram_read8
    std::vector<uint8_t> psg_bytes;
    int z80_irqs;
};

extern fake_core core;

void fake_core_reset();                  // clears everything, bus zeroed
void fake_bus_write16(uint32_t address, uint16_t value);
