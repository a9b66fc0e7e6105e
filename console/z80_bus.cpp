// console/z80_bus.cpp — the Z80's memory map, the 68000's view of it, the
// reset, bus-request and interrupt lines, and the run loop.
#include "console/z80_bus.h"
#include "console/fm_chip.h"
#include "console/machine.h"
#include "console/main_map.h"
#include "console/mixer.h"
#include "console/mixer_writes.h"
#include "console/state_stream.h"
#include "console/vdp.h"
#include "console/z80_core.h"
#include <cstring>

uint8_t z80_ram[0x2000];
uint16_t z80_bank;
uint64_t z80_clock;
uint64_t z80_int_end;
bool z80_in_run;
uint64_t z80_step_time;

// Each write shifts one bit in from the top, so nine writes load a full bank
// number with the first bit written ending lowest.
static void z80_bank_shift(uint8_t value)
{
    z80_bank = uint16_t(((value & 1) << 8) | (z80_bank >> 1));
}

static inline uint32_t z80_window_address(uint16_t z)
{
    return uint32_t(z80_bank) * 0x8000u + (z & 0x7FFFu);
}

static inline bool z80_window_is_own_area(uint32_t a)
{
    return a >= 0xA00000 && a < 0xA10000;
}

uint8_t z80_mem_read(uint16_t z)
{
    if (z < 0x4000) return z80_ram[z & 0x1FFF];
    if (z < 0x6000) return fm_read(z);
    if (z < 0x7F00) return 0xFF;
    if (z < 0x7F20) return vdp_read_byte(0xC00000u + (z & 0x1F));
    if (z < 0x8000) return 0xFF;
    uint32_t a = z80_window_address(z);
    if (z80_window_is_own_area(a)) return 0xFF;
    z80.extra_cycles += Z80_WINDOW_WAIT;
    return main_read8(a);
}

void z80_mem_write(uint16_t z, uint8_t value)
{
    if (z < 0x4000) {
        z80_ram[z & 0x1FFF] = value;
    } else if (z < 0x6000) {
        fm_write(z, value);
    } else if (z < 0x6100) {
        z80_bank_shift(value);
    } else if (z < 0x7F00) {
        // unmapped
    } else if (z < 0x7F20) {
        vdp_write_byte(0xC00000u + (z & 0x1F), value);
    } else if (z >= 0x8000) {
        uint32_t a = z80_window_address(z);
        if (z80_window_is_own_area(a)) return;
        z80.extra_cycles += Z80_WINDOW_WAIT;
        main_write8(a, value);
    }
}

uint8_t z80_port_in(uint16_t port) { return 0xFF; }
void z80_port_out(uint16_t port, uint8_t value) {}

// The 68000 may reach the Z80 area whether or not it holds the bus.
uint8_t z80_bus_read(uint32_t address)
{
    uint16_t z = uint16_t(address & 0xFFFF);
    if (z < 0x4000) return z80_ram[z & 0x1FFF];
    if (z < 0x6000) return fm_read(z);
    return 0xFF;
}

void z80_bus_write(uint32_t address, uint8_t value)
{
    uint16_t z = uint16_t(address & 0xFFFF);
    if (z < 0x4000) z80_ram[z & 0x1FFF] = value;
    else if (z < 0x6000) fm_write(z, value);
    else if (z < 0x6100) z80_bank_shift(value);
    else if (z >= 0x7F00 && z < 0x7F20) vdp_write_byte(0xC00000u + (z & 0x1F), value);
}

void z80_init()
{
    memset(&z80, 0, sizeof z80);
    z80.read = z80_mem_read;
    z80.write = z80_mem_write;
    z80.in = z80_port_in;
    z80.out = z80_port_out;
    z80_reset(z80);
    memset(z80_ram, 0, sizeof z80_ram);
    z80_bank = 0;
    z80_clock = 0;
    z80_int_end = 0;
    z80_in_run = false;
    z80_step_time = 0;
}

void z80_set_busreq(uint8_t value)
{
    machine.z80_busreq = value;
}

// Every write of 0 resets the Z80; the FM chip is reset only when the line falls.
void z80_set_reset(int value)
{
    if (value == 0) {
        z80_reset(z80);
        if (machine.z80_reset_line == 1) {
            audio_sync(0);   // the samples up to the end of the slice before still have the old registers
            ym2612_reset_chip();
        }
    }
    machine.z80_reset_line = uint8_t(value);
}

void z80_irq()
{
    z80.int_line = 1;
    z80_int_end = sys_clock_now() + Z80_INT_CLOCKS;
}

void z80_run_until(uint64_t t)
{
    if (z80_int_end != 0 && t >= z80_int_end) {
        z80.int_line = 0;
        z80_int_end = 0;
    }
    // Held time passes without the Z80; it does not catch up afterwards.
    if (machine.z80_reset_line == 0 || machine.z80_busreq == 1) {
        z80_clock = t;
        return;
    }
    z80_in_run = true;
    while (z80_clock < t) {
        z80.extra_cycles = 0;
        z80_step_time = z80_clock;
        int n = z80_step(z80);
        z80_clock += uint64_t(uint32_t(n) + z80.extra_cycles) * Z80_CLOCK_DIVIDER;
    }
    z80_in_run = false;
}

void z80_save_state(state_stream& s)
{
    z80_regs_serialize(z80, s);
    state_io_bytes(s, z80_ram, sizeof z80_ram);
    state_u16(s, z80_bank);
    state_u64(s, z80_clock);
    state_u64(s, z80_int_end);
}

// The Z80 has run to the master clock at the end of every slice, at most one
// instruction beyond it, and its INT pulse ends within a line of being raised.
bool z80_state_valid()
{
    const z80_state& r = z80;
    const uint8_t flags[] = {r.iff1, r.iff2, r.ei_delay, r.halted, r.int_line, r.ld_a_ir};
    for (uint8_t f : flags)
        if (f > 1) return false;
    if (r.im > 2 || r.extra_cycles > 0xFFFF) return false;
    if (z80_bank > 0x1FF) return false;
    if (z80_clock < master_clock || z80_clock - master_clock > LINE_CLOCKS) return false;
    if (z80_int_end != 0 && z80_int_end > master_clock + 2 * uint64_t(LINE_CLOCKS)) return false;
    return true;
}
