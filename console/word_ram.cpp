// console/word_ram.cpp — word RAM as either CPU sees it: one 256 KiB block in
// 2M mode, two word-interleaved 128 KiB banks in 1M mode, and the sub CPU's
// dot-image window onto its 1M bank with the write priority modes.
#include "console/word_ram.h"
#include "console/main_map.h"
#include "console/sub_map.h"
#include "console/machine.h"
#include <cstdio>

bool cell_image_warned;

static inline uint32_t bank_index(uint32_t bank, uint32_t k)
{
    return (k >> 1) * 4 + 2 * bank + (k & 1);
}

// Main view: the index into word_ram, or -1 where the main CPU sees nothing.
static int32_t main_view_index(uint32_t a)
{
    if (!machine.wram_1m) return machine.ret ? int32_t(a & 0x3FFFF) : -1;
    if (a & 0x20000) {
        // The cell-image window is not emulated; it aliases the linear bank.
        if (!cell_image_warned) {
            cell_image_warned = true;
            fprintf(stderr, "tcd: 1M cell image access at %06x (unmapped)\n", a);
        }
    }
    return int32_t(bank_index(machine.ret, a & 0x1FFFF));
}

uint8_t word_ram_main_read8(uint32_t address)
{
    int32_t i = main_view_index(address & 0xFFFFFF);
    return i < 0 ? 0 : machine.word_ram[i];
}

// An even address: both bytes lie side by side in either mode.
uint16_t word_ram_main_read16(uint32_t address)
{
    int32_t i = main_view_index(address & 0xFFFFFE);
    return i < 0 ? 0 : uint16_t(machine.word_ram[i] << 8 | machine.word_ram[i + 1]);
}

void word_ram_main_write8(uint32_t address, uint8_t value)
{
    int32_t i = main_view_index(address & 0xFFFFFF);
    if (i >= 0) machine.word_ram[i] = value;
}

uint8_t word_ram_read8(uint32_t address) { return word_ram_main_read8(address); }

uint8_t word_ram_sub_read8(uint32_t address)
{
    uint32_t a = address & 0xFFFFFF;
    if (!machine.wram_1m) {
        if (machine.ret || a >= 0x0C0000) return 0;
        return machine.word_ram[a & 0x3FFFF];
    }
    uint32_t bank = 1u - machine.ret;
    if (a >= 0x0C0000) return machine.word_ram[bank_index(bank, a & 0x1FFFF)];
    uint32_t d = a - 0x080000;
    uint8_t b = machine.word_ram[bank_index(bank, d >> 1)];
    return (d & 1) ? (b & 0x0F) : (b >> 4);
}

void word_ram_sub_write8(uint32_t address, uint8_t value)
{
    uint32_t a = address & 0xFFFFFF;
    if (!machine.wram_1m) {
        if (!machine.ret && a >= 0x080000 && a < 0x0C0000) machine.word_ram[a & 0x3FFFF] = value;
        return;
    }
    uint32_t bank = 1u - machine.ret;
    if (a >= 0x0C0000) {
        machine.word_ram[bank_index(bank, a & 0x1FFFF)] = value;
        return;
    }
    uint32_t d = a - 0x080000;
    uint8_t& b = machine.word_ram[bank_index(bank, d >> 1)];
    uint32_t shift = (d & 1) ? 0 : 4;
    uint8_t old_pixel = (b >> shift) & 0x0F;
    uint8_t pixel = value & 0x0F;
    if (machine.priority_mode == 1 && old_pixel != 0) return;   // underwrite
    if (machine.priority_mode == 2 && pixel == 0) return;       // overwrite
    b = uint8_t((b & ~(0x0F << shift)) | pixel << shift);
}
