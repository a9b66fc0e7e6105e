// console/gate_array_main.cpp — the gate-array registers at 0xA12000 as the
// main CPU sees them: sub CPU control, the word RAM handshake, the
// communication words and flags.
#include "console/gate_array.h"
#include "console/main_map.h"
#include "console/machine.h"
#include "console/cdc.h"
#include "console/hle_bios.h"
#include "console/sub_irq.h"
#include "console/sub_map.h"

// Maps main-CPU accesses to the gate-array block onto fields of the shared machine record: reads
// pack the fields into whole words, writes change them a byte at a time. The sub CPU's handlers
// work on the same fields, which is how command words, status words and flags cross between the
// processors. A write to a register the write path does not list, the status words included, is
// dropped.
uint16_t gate_main_read(uint32_t address)
{
    uint32_t r = address & 0x3E;
    switch (r) {
    case 0x00:
        return uint16_t(machine.level2_enable << 15 | ((machine.int_pending >> 2) & 1) << 8 |
                        machine.busreq_sub << 1 | machine.sub_running);
    case 0x02:
        return uint16_t(machine.write_protect << 8 | machine.prg_bank << 6 | machine.wram_1m << 2 |
                        machine.dmna << 1 | machine.ret);
    case 0x04: return machine.cdc_mode & 0xC700;
    case 0x06: return machine.hint_vector;
    case 0x08: return cdc_host_read_word(false);
    case 0x0A: return 0;
    case 0x0C: return machine.stopwatch & 0xFFF;
    case 0x0E: return uint16_t(machine.comm_flag_main << 8 | machine.comm_flag_sub);
    }
    if (r >= 0x10 && r < 0x20) return machine.comm_cmd[(r - 0x10) / 2];
    if (r >= 0x20 && r < 0x30) return machine.comm_status[(r - 0x20) / 2];
    return 0;
}

void gate_main_write8(uint32_t address, uint8_t value)
{
    uint32_t r = address & 0x3F;
    switch (r) {
    case 0x00:
        // The request is dropped, not remembered, while the sub CPU has level 2 disabled.
        if ((value & 1) && machine.level2_enable == 1) sub_irq_raise(2);
        return;
    case 0x01: {
        uint8_t was_running = machine.sub_running;
        machine.sub_running = value & 1;
        machine.busreq_sub = (value >> 1) & 1;
        // Only a change from stopped to running resets the sub CPU; writing 1 again, or changing
        // just the bus request, does not.
        if (!was_running && machine.sub_running) sub_reset();
        return;
    }
    case 0x02:
        machine.write_protect = value;
        return;
    case 0x03:
        machine.prg_bank = value >> 6;
        // A 0 in bit 1 changes nothing: the main CPU gives word RAM away here but cannot take it
        // back by clearing the bit.
        if (value & 2) {
            machine.dmna = 1;
            // In 2M mode word RAM passes to the sub CPU at once.
            if (!machine.wram_1m) machine.ret = 0;
        }
        return;
    case 0x06:
        machine.hint_vector = uint16_t(value << 8 | (machine.hint_vector & 0x00FF));
        return;
    case 0x07:
        machine.hint_vector = uint16_t((machine.hint_vector & 0xFF00) | value);
        return;
    case 0x0E:
    case 0x0F:
        machine.comm_flag_main = value;
        return;
    }
    if (r >= 0x10 && r < 0x20) {
        uint16_t& w = machine.comm_cmd[(r - 0x10) / 2];
        // The even address holds the high byte: 0x12 written at 0x10 and 0x34 at 0x11 leave 0x1234
        // in comm_cmd[0].
        w = (r & 1) ? uint16_t((w & 0xFF00) | value) : uint16_t(value << 8 | (w & 0x00FF));
    }
}
