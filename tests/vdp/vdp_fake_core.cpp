// tests/vdp/vdp_fake_core.cpp — fakes of the core functions the VDP calls.
#include "vdp_fake_core.h"
#include "console/machine.h"
#include "console/main_map.h"
#include "console/mixer_writes.h"
#include "console/psg.h"
#include "console/word_ram.h"
#include "console/z80_bus.h"

// Holds the console state a test sets up and later inspects. The clock and read functions answer
// from this one object, and the PSG, interrupt and read functions also record their calls in it.
fake_core core;
m68k_context main_cpu;

void fake_core_reset()
{
    core.clock = 0;
    core.bus.assign(0x1000000, 0);
    core.main_reads.clear();
    core.word_ram_reads.clear();
    core.psg_bytes.clear();
    core.z80_irqs = 0;
    main_cpu = {};
}

void fake_bus_write16(uint32_t address, uint16_t value)
{
    core.bus[address & 0xFFFFFF] = uint8_t(value >> 8);
    core.bus[(address + 1) & 0xFFFFFF] = uint8_t(value);
}

uint64_t sys_clock_now() { return core.clock; }

uint16_t main_read16(uint32_t address)
{
    // Bit 0 is dropped before the read is recorded, so 0x000101 is logged as 0x000100 and the
    // second byte cannot pass the end of the bus.
    uint32_t a = address & 0xFFFFFE;
    core.main_reads.push_back(a);
    // The bus has no bytes until the first reset; a read before that gives 0 instead of indexing
    // an empty vector.
    if (core.bus.empty()) return 0;
    return uint16_t(core.bus[a] << 8 | core.bus[a + 1]);
}

uint8_t word_ram_read8(uint32_t address)
{
    core.word_ram_reads.push_back(address);
    if (core.bus.empty()) return 0;
    return core.bus[address & 0xFFFFFF];
}

void psg_write(uint8_t value) { core.psg_bytes.push_back(value); }
void z80_irq() { core.z80_irqs++; }
