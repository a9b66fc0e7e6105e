// console/main_map.cpp — the main CPU's bus. Memory is tested first; the
// register areas follow in the order that resolves their overlaps.
#include "console/main_map.h"
#include "console/gate_array.h"
#include "console/machine.h"
#include "console/io_pads.h"
#include "console/vdp.h"
#include "console/word_ram.h"
#include "console/z80_bus.h"

// Decodes each main CPU access by address range and sends it to a memory in the machine block or
// to the device that owns the range. Byte accesses cover the whole map; word accesses handle
// memories and word-wide registers directly and split the rest into two byte accesses, high byte
// first. Emulated memory is big-endian, so words are assembled and stored byte by byte. The
// callbacks at the end drop the context argument and forward to the same four functions.
static inline uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// Only 24 address bits count, and addresses that nothing claims read as 0xFF.
uint8_t main_read8(uint32_t address)
{
    uint32_t a = address & 0xFFFFFF;
    if (a < 0x020000) return machine.boot_rom[a];
    // A 128 KB window onto the bank chosen by prg_bank: with bank 2, address 0x020010 reads
    // prg_ram[0x40010]. The bank must stay at 3 or below to remain inside the array, which
    // machine_state_valid checks after a load.
    if (a < 0x040000) return machine.prg_ram[machine.prg_bank * 0x20000u + (a & 0x1FFFF)];
    if (a >= 0x200000 && a < 0x240000) return word_ram_main_read8(a);
    if (a >= 0xFF0000) return machine.work_ram[a & 0xFFFF];
    if (a < 0xA00000) return 0xFF;
    if (a < 0xA10000) return z80_bus_read(a);
    if (a < 0xA10020) return io_read(a);
    if (a == 0xA11100) return machine.z80_busreq ? 0 : 1;
    if (a == 0xA11101) return 0;
    if (a >= 0xA12000 && a < 0xA12040) {
        // Gate registers are fetched as a whole word even for a byte read; the even address takes
        // the high half.
        uint16_t w = gate_main_read(a);
        return (a & 1) ? uint8_t(w) : uint8_t(w >> 8);
    }
    if (a >= 0xC00000 && a < 0xE00000) return vdp_read_byte(a);
    return 0xFF;
}

uint16_t main_read16(uint32_t address)
{
    uint32_t a = address & 0xFFFFFE;
    if (a < 0x020000) {
        // The level-4 autovector points into work RAM at the H-INT vector register.
        if (a == 0x70) return 0x00FF;
        // Together with the high word above, a hint_vector of 0x1234 sends the CPU to 0x00FF1234.
        if (a == 0x72) return machine.hint_vector;
        return be16(&machine.boot_rom[a]);
    }
    if (a < 0x040000) return be16(&machine.prg_ram[machine.prg_bank * 0x20000u + (a & 0x1FFFF)]);
    if (a >= 0xFF0000) return be16(&machine.work_ram[a & 0xFFFF]);
    if (a >= 0x200000 && a < 0x240000) return word_ram_main_read16(a);
    if (a >= 0xA12000 && a < 0xA12040) return gate_main_read(a);
    if (a >= 0xC00000 && a < 0xE00000) return vdp_read_word(a);
    // The Z80 side is read once, as a byte, and repeated in both halves: 0x5A reads as 0x5A5A.
    if (a >= 0xA00000 && a < 0xA10000) return uint16_t(z80_bus_read(a) * 0x0101);
    // What is left goes through two byte reads. At 0xA11100 this gives 0x0100 while z80_busreq is
    // clear and 0 once it is set.
    uint8_t hi = main_read8(a);
    return uint16_t(hi << 8 | main_read8(a + 1));
}

void main_write8(uint32_t address, uint8_t value)
{
    uint32_t a = address & 0xFFFFFF;
    if (a >= 0xFF0000) {
        machine.work_ram[a & 0xFFFF] = value;
        return;
    }
    // Drops boot ROM writes, and must come before the next test, which checks only its upper
    // bound.
    if (a < 0x020000) return;
    if (a < 0x040000) {
        // Write protection guards PRG-RAM against the sub CPU only.
        machine.prg_ram[machine.prg_bank * 0x20000u + (a & 0x1FFFF)] = value;
        return;
    }
    if (a >= 0x200000 && a < 0x240000) {
        word_ram_main_write8(a, value);
        return;
    }
    // Discards the unmapped space below the Z80 area, so the tests that follow need only upper
    // bounds.
    if (a < 0xA00000) return;
    if (a < 0xA10000) {
        z80_bus_write(a, value);
        return;
    }
    if (a < 0xA10020) {
        io_write(a, value);
        return;
    }
    if (a == 0xA11100) {
        z80_set_busreq(value & 1);
        return;
    }
    if (a == 0xA11200) {
        z80_set_reset(value & 1);
        return;
    }
    if (a < 0xA12000) return;
    if (a < 0xA12040) {
        gate_main_write8(a, value);
        return;
    }
    if (a >= 0xC00000 && a < 0xE00000) vdp_write_byte(a, value);
}

void main_write16(uint32_t address, uint16_t value)
{
    uint32_t a = address & 0xFFFFFE;
    if (a >= 0xFF0000) {
        machine.work_ram[a & 0xFFFF] = uint8_t(value >> 8);
        machine.work_ram[(a & 0xFFFF) + 1] = uint8_t(value);
        return;
    }
    if (a >= 0xC00000 && a < 0xE00000) {
        vdp_write_word(a, value);
        return;
    }
    if (a >= 0xA12000 && a < 0xA12040) {
        uint32_t r = a & 0x3E;
        // The eight command words are stored whole: 0xA12014 gives r = 0x14 and writes
        // comm_cmd[2].
        if (r >= 0x10 && r < 0x20) machine.comm_cmd[(r - 0x10) / 2] = value;
        else if (r == 0x06) machine.hint_vector = value;
        else if (r == 0x0E) machine.comm_flag_main = uint8_t(value >> 8);
        else {
            gate_main_write8(a, uint8_t(value >> 8));
            gate_main_write8(a + 1, uint8_t(value));
        }
        return;
    }
    if (a == 0xA11100 || a == 0xA11200) {
        // The control bit sits in the high byte, so 0x0100 sets the line and 0x0000 clears it.
        main_write8(a, uint8_t(value >> 8));
        return;
    }
    if (a >= 0xA00000 && a < 0xA10000) {
        // A word write reaches the Z80 bus as its high byte alone; the low byte is dropped.
        z80_bus_write(a, uint8_t(value >> 8));
        return;
    }
    main_write8(a, uint8_t(value >> 8));
    main_write8(a + 1, uint8_t(value));
}

int main_irq_ack(int level)
{
    // The VDP must drop the acknowledged interrupt before its level is read again, so that
    // irq_level shows what is still pending. The -1 selects the autovector.
    vdp_irq_ack(level);
    main_cpu.irq_level = uint8_t(vdp_irq_level());
    return -1;
}

uint8_t main_cpu_read8(m68k_context*, uint32_t address) { return main_read8(address); }
uint16_t main_cpu_read16(m68k_context*, uint32_t address) { return main_read16(address); }
void main_cpu_write8(m68k_context*, uint32_t address, uint8_t value) { main_write8(address, value); }
void main_cpu_write16(m68k_context*, uint32_t address, uint16_t value) { main_write16(address, value); }
