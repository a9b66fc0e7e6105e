// console/gate_array_sub.cpp — the gate-array registers at 0xFF8000 as the sub
// CPU sees them. The block repeats every 0x200 bytes.
#include "console/gate_array.h"
#include "console/game_hooks.h"
#include "console/mixer_writes.h"
#include "console/sub_irq.h"
#include "console/sub_map.h"
#include "console/machine.h"
#include "console/asic.h"
#include "console/cdc.h"
#include "console/mixer.h"

// Serves the sub CPU's register block from the shared machine record and passes CDC, ASIC and
// fader accesses on to their own modules. A word write is first matched against the registers that
// take a whole word, and what is left is split into two byte writes. Byte writes to the font and
// ASIC registers go the other way: they are merged with the current value and written as a word.
// Word RAM ownership, held in the DMNA and RET bits, is settled between this code and the main
// CPU's side.
static uint8_t cdd_byte(uint32_t i)
{
    return i < 10 ? machine.cdd_status[i] : machine.cdd_command[i - 10];
}

// Expands four bits of font_bits, from the top for n = 0, into four pixels of 4 bits each. A set
// bit takes the high nibble of font_colour, a clear one the low nibble: bits 0xA000 with colour
// 0x31 give 0x3131 for n = 0.
static uint16_t font_data(uint32_t n)
{
    uint16_t result = 0;
    for (uint32_t i = 0; i < 4; i++) {
        bool set = (machine.font_bits >> (15 - 4 * n - i)) & 1;
        uint16_t nibble = set ? (machine.font_colour >> 4) & 0xF : machine.font_colour & 0xF;
        result |= uint16_t(nibble << (12 - 4 * i));
    }
    return result;
}

uint16_t gate_sub_read(uint32_t address)
{
    uint32_t r = address & 0x1FE;
    if (r >= 0x100) return machine.subcode[(r - 0x100) / 2];
    switch (r) {
    case 0x00: return uint16_t(machine.led << 8 | 1);
    case 0x02:
        return uint16_t(machine.write_protect << 8 | machine.priority_mode << 3 | machine.wram_1m << 2 |
                        machine.dmna << 1 | machine.ret);
    case 0x04: return machine.cdc_mode;
    // This read matters for its side effect on the CDC register index; the value is always 0.
    case 0x06: cdc_reg_index_inc(); return 0;
    case 0x08: return cdc_host_read_word(true);
    case 0x0A: return machine.dma_address;
    case 0x0C: return machine.stopwatch & 0xFFF;
    case 0x0E: return uint16_t(machine.comm_flag_main << 8 | machine.comm_flag_sub);
    case 0x30: return machine.timer_reload;
    case 0x32: return machine.int_mask;
    case 0x34: return machine.fader;
    case 0x36: return machine.cdd_control;
    case 0x4C: return machine.font_colour;
    case 0x4E: return machine.font_bits;
    }
    if (r >= 0x10 && r < 0x20) return machine.comm_cmd[(r - 0x10) / 2];
    if (r >= 0x20 && r < 0x30) return machine.comm_status[(r - 0x20) / 2];
    // Bytes 0-9 are the drive status and 10-19 the command, so 0x42 returns command bytes 0 and 1.
    if (r >= 0x38 && r < 0x4C) return uint16_t(cdd_byte(r - 0x38) << 8 | cdd_byte(r - 0x37));
    if (r >= 0x50 && r < 0x58) return font_data((r - 0x50) / 2);
    if (r >= 0x58 && r < 0x68) return asic_read_reg(int((r - 0x58) / 2));
    return 0;
}

void gate_sub_write16(uint32_t address, uint16_t value)
{
    uint32_t r = address & 0x1FE;
    if (r >= 0x100) {
        machine.subcode[(r - 0x100) / 2] = value;
        return;
    }
    if (r >= 0x20 && r < 0x30) {
        machine.comm_status[(r - 0x20) / 2] = value;
        return;
    }
    if (r >= 0x58 && r < 0x68) {
        asic_write_reg(int((r - 0x58) / 2), value);
        return;
    }
    switch (r) {
    case 0x04:
        cdc_write_mode(uint8_t(value >> 8));
        // The low four bits are merged after the call, into cdc_mode as the call left it.
        machine.cdc_mode = uint16_t((machine.cdc_mode & ~0xF) | (value & 0xF));
        return;
    case 0x0A: machine.dma_address = value; return;
    // Any write clears the stopwatch, whatever the value.
    case 0x0C: machine.stopwatch = 0; return;
    case 0x34:
        machine.fader = value;
        cdda_fader_write(value);
        return;
    case 0x36: machine.cdd_control = value; return;
    case 0x4C: machine.font_colour = value & 0xFF; return;
    case 0x4E: machine.font_bits = value; return;
    }
    // The high byte goes first, so a word written to 0x0E leaves its low byte in comm_flag_sub,
    // which both byte addresses set.
    gate_sub_write8(address & ~1u, uint8_t(value >> 8));
    gate_sub_write8(address | 1u, uint8_t(value));
}

static void word_ram_mode_write(uint8_t value)
{
    machine.priority_mode = (value >> 3) & 3;
    uint8_t mode_1m = (value >> 2) & 1;
    if (mode_1m != machine.wram_1m) {
        machine.wram_1m = mode_1m;
        if (mode_1m) machine.dmna = 0;
    }
    if (machine.wram_1m) {
        // In 1M mode bit 0 selects the bank through RET in both directions. In 2M mode only a 1
        // has an effect, handing the RAM to the main CPU; a 0 leaves the owner unchanged.
        machine.dmna = 0;
        machine.ret = value & 1;
    } else if (value & 1) {
        machine.dmna = 0;
        machine.ret = 1;
        // Runs on every such write in 2M mode, even when RET was already 1.
        if (game_hooks.word_ram_returned) game_hooks.word_ram_returned();
    }
}

void gate_sub_write8(uint32_t address, uint8_t value)
{
    uint32_t r = address & 0x1FF;
    if (r >= 0x100) {
        uint16_t& w = machine.subcode[(r - 0x100) / 2];
        w = (r & 1) ? uint16_t((w & 0xFF00) | value) : uint16_t(value << 8 | (w & 0x00FF));
        return;
    }
    if (r >= 0x20 && r < 0x30) {
        uint16_t& w = machine.comm_status[(r - 0x20) / 2];
        w = (r & 1) ? uint16_t((w & 0xFF00) | value) : uint16_t(value << 8 | (w & 0x00FF));
        return;
    }
    if (r >= 0x42 && r < 0x4C) {
        machine.cdd_command[r - 0x42] = value & 0xF;
        return;
    }
    if (r >= 0x4C && r < 0x50) {
        uint16_t w = gate_sub_read(r);
        w = (r & 1) ? uint16_t((w & 0xFF00) | value) : uint16_t(value << 8 | (w & 0x00FF));
        // The word form handles both of these registers itself and returns, so it never falls back
        // into this function and the two cannot recurse endlessly.
        gate_sub_write16(r, w);
        return;
    }
    if (r >= 0x58 && r < 0x68) {
        int index = int((r - 0x58) / 2);
        uint16_t w = asic_read_reg(index);
        w = (r & 1) ? uint16_t((w & 0xFF00) | value) : uint16_t(value << 8 | (w & 0x00FF));
        asic_write_reg(index, w);
        return;
    }
    switch (r) {
    case 0x00: machine.led = value & 3; return;
    case 0x03: word_ram_mode_write(value); return;
    case 0x04: cdc_write_mode(value); return;
    case 0x05: machine.cdc_mode = uint16_t((machine.cdc_mode & ~0xF) | (value & 0xF)); return;
    case 0x07: cdc_reg_index_next(value); return;
    case 0x0E:
    case 0x0F: machine.comm_flag_sub = value; return;
    case 0x31:
        machine.timer_reload = value;
        // A new reload value also restarts the running count at once.
        machine.timer_count = value;
        return;
    case 0x33:
        machine.int_mask = value & 0x7E;
        machine.level2_enable = (value >> 2) & 1;
        // Disabling level 2 also discards its waiting request, while other levels stay pending.
        // The update comes last so that it sees the new mask and the new pending bits.
        if (!(value & 4)) machine.int_pending &= uint8_t(~(1 << 2));
        sub_irq_update();
        return;
    }
    // Everything else, the computed font data included, ignores byte writes.
}
