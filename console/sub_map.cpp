// console/sub_map.cpp — the sub CPU's bus: PRG-RAM with its write-protected
// bottom, word RAM, the backup-RAM window, the PCM chip and the gate array.
#include "console/sub_map.h"
#include "console/gate_array.h"
#include "console/machine.h"
#include "console/mixer.h"
#include "console/mixer_writes.h"
#include "console/pcm.h"
#include "console/word_ram.h"

// Decodes the sub CPU's 24-bit addresses and sends each access to PRG-RAM, word RAM, backup RAM,
// the PCM chip or the gate array. The byte routines hold the whole map; the word routines handle
// PRG-RAM and the gate array themselves and split the rest into two byte accesses. Write
// protection counts in 512-byte units, so a write_protect of 2 drops writes below 0x400.
static inline bool prg_protected(uint32_t a) { return a < uint32_t(machine.write_protect) * 512; }

uint8_t sub_read8(uint32_t address)
{
    uint32_t a = address & 0xFFFFFF;
    if (a < 0x080000) return machine.prg_ram[a];
    if (a < 0x0E0000) return word_ram_sub_read8(a);
    if (a < 0xFE0000) return 0;
    // Only odd addresses reach the 8,192 bytes, so the contents repeat every 0x4000: 0xFE0001 and
    // 0xFE4001 both give index 0.
    if (a < 0xFF0000) return (a & 1) ? machine.backup_ram_raw[(a >> 1) & 0x1FFF] : 0xFF;
    if (a < 0xFF8000) return (a & 1) ? pcm_bus_read(uint16_t((a >> 1) & 0x1FFF)) : 0;
    uint16_t w = gate_sub_read(a);
    return (a & 1) ? uint8_t(w) : uint8_t(w >> 8);
}

uint16_t sub_read16(uint32_t address)
{
    uint32_t a = address & 0xFFFFFE;
    if (a < 0x080000) return uint16_t(machine.prg_ram[a] << 8 | machine.prg_ram[a + 1]);
    // Taken as one word, since two byte reads would call gate_sub_read twice.
    if (a >= 0xFF8000) return gate_sub_read(a);
    uint8_t hi = sub_read8(a);
    return uint16_t(hi << 8 | sub_read8(a + 1));
}

void sub_write8(uint32_t address, uint8_t value)
{
    uint32_t a = address & 0xFFFFFF;
    if (a < 0x080000) {
        if (!prg_protected(a)) machine.prg_ram[a] = value;
        return;
    }
    if (a < 0x0E0000) {
        word_ram_sub_write8(a, value);
        return;
    }
    if (a < 0xFE0000) return;
    if (a < 0xFF0000) {
        if (a & 1) machine.backup_ram_raw[(a >> 1) & 0x1FFF] = value;
        return;
    }
    if (a < 0xFF8000) {
        if (a & 1) pcm_write(uint16_t((a >> 1) & 0x1FFF), value);
        return;
    }
    gate_sub_write8(a, value);
}

void sub_write16(uint32_t address, uint16_t value)
{
    uint32_t a = address & 0xFFFFFE;
    if (a < 0x080000) {
        // One test covers both bytes: the limit is a multiple of 512 and a is even, so it cannot
        // fall between them.
        if (prg_protected(a)) return;
        machine.prg_ram[a] = uint8_t(value >> 8);
        machine.prg_ram[a + 1] = uint8_t(value);
        return;
    }
    if (a >= 0xFF8000) {
        gate_sub_write16(a, value);
        return;
    }
    // In the backup RAM and PCM ranges the high byte lands on an even address and is dropped, so
    // only the low byte takes effect.
    sub_write8(a, uint8_t(value >> 8));
    sub_write8(a + 1, uint8_t(value));
}

uint8_t sub_cpu_read8(m68k_context*, uint32_t address) { return sub_read8(address); }
uint16_t sub_cpu_read16(m68k_context*, uint32_t address) { return sub_read16(address); }
void sub_cpu_write8(m68k_context*, uint32_t address, uint8_t value) { sub_write8(address, value); }
void sub_cpu_write16(m68k_context*, uint32_t address, uint16_t value) { sub_write16(address, value); }
