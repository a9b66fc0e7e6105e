// console/asic_regs.cpp — the ASIC's registers as the sub CPU sees them, the
// start of an operation, power-on and the save-state section.
#include "console/asic_internal.h"
#include "console/machine.h"
#include "console/state_stream.h"
#include <cassert>

asic_state asic;
asic_side_hook asic_side;

// Bits each register keeps on a write.
static const uint16_t asic_write_masks[8] = {
    0x0007, 0xFFE0, 0x001F, 0xFFF8, 0x003F, 0x01FF, 0x00FF, 0xFFFE,
};

void asic_init_tables()
{
    asic = {};
    asic_side.lines = 0;
    asic_build_tables();
}

// Latches everything the operation needs, so it draws with the settings of
// its start even if the registers are rewritten meanwhile.
static void asic_start(uint16_t value)
{
    const uint16_t* r = asic.asic_regs;
    asic.asic_trace_addr = uint32_t(value & 0xFFFE) * 4;

    bool stamp32 = (r[0] & 2) != 0;
    bool map4096 = (r[0] & 4) != 0;
    uint32_t map_mask;
    if (!map4096) {
        asic.asic_coord_mask = 0x7FFFF;
        asic.asic_row_shift = stamp32 ? 3 : 4;
        map_mask = stamp32 ? 0x3FF80 : 0x3FE00;
    } else {
        asic.asic_coord_mask = 0x7FFFFF;
        asic.asic_row_shift = stamp32 ? 7 : 8;
        map_mask = stamp32 ? 0x38000 : 0x20000;
    }
    asic.asic_stamp_shift = stamp32 ? 16 : 15;
    asic.asic_map_base = (uint32_t(r[1]) * 4) & map_mask;
    asic.asic_cell_step = uint32_t(r[2] & 0x1F) * 64 + 57;
    asic.asic_dest_addr = uint32_t(r[3] & 0xFFF8) * 8 + (r[4] & 0x3F);

    uint32_t h = r[5] & 0x1FF;
    asic.asic_line_cost = 3 * (2 * (h + 2) + ((h + 3 + (r[4] & 3)) >> 2));
    asic.asic_countdown = int32_t(asic.asic_line_cost);
    asic.asic_busy = 1;
    asic_side.lines = 0;
}

void asic_write_reg(int index, uint16_t value)
{
    assert(index >= 0 && index < 8);
    index &= 7;
    asic.asic_regs[index] = value & asic_write_masks[index];
    if (index == 7 && machine.wram_1m == 0) asic_start(value);
}

uint16_t asic_read_reg(int index)
{
    assert(index >= 0 && index < 8);
    index &= 7;
    if (index == 0) return uint16_t((asic.asic_busy ? 0x8000 : 0) | (asic.asic_regs[0] & 7));
    if (index == 6) return asic.asic_regs[6] & 0xFF;
    return asic.asic_regs[index];
}

void asic_save_state(state_stream& s)
{
    for (uint16_t& r : asic.asic_regs) state_u16(s, r);
    state_u8(s, asic.asic_busy);
    state_u32(s, asic.asic_trace_addr);
    state_u32(s, asic.asic_dest_addr);
    state_u32(s, asic.asic_cell_step);
    state_u32(s, asic.asic_coord_mask);
    state_u32(s, asic.asic_stamp_shift);
    state_u32(s, asic.asic_row_shift);
    state_u32(s, asic.asic_map_base);
    state_i32(s, asic.asic_countdown);
    state_u32(s, asic.asic_line_cost);
}

void asic_side_connect(const int32_t* width, uint8_t* buffer)
{
    asic_side.width = width;
    asic_side.buffer = buffer;
}

int32_t asic_side_width()
{
    if (!asic_side.width) return 0;
    int32_t w = *asic_side.width;
    if (w < 0) return 0;
    return w > ASIC_SIDE_MAX_WIDTH ? ASIC_SIDE_MAX_WIDTH : w;
}

// Values only asic_start and asic_run produce: the shifts, masks and bases a
// start latches (or power-on zeros), and the pace of a running operation.
bool asic_state_valid()
{
    const asic_state& a = asic;
    for (int i = 0; i < 8; i++)
        if (a.asic_regs[i] & ~asic_write_masks[i]) return false;
    if (a.asic_busy > 1) return false;
    if (a.asic_coord_mask != 0 && a.asic_coord_mask != 0x7FFFF && a.asic_coord_mask != 0x7FFFFF) return false;
    if (a.asic_stamp_shift != 0 && a.asic_stamp_shift != 15 && a.asic_stamp_shift != 16) return false;
    if (a.asic_row_shift > 8 || a.asic_map_base > 0x3FFFF || (a.asic_map_base & 3)) return false;
    if (a.asic_cell_step > 31 * 64 + 57) return false;
    // A start is below 2^18 (trace) and 2^19 (pixels); each of at most 256 lines adds 8.
    if (a.asic_trace_addr > 0x3FFF8 + 256 * 8 || a.asic_dest_addr > 0x7FFFF + 256 * 8) return false;
    constexpr uint32_t max_line_cost = 3 * (2 * (511 + 2) + ((511 + 3 + 3) >> 2));
    if (a.asic_line_cost > max_line_cost) return false;
    if (a.asic_busy && (a.asic_countdown <= 0 || uint32_t(a.asic_countdown) > a.asic_line_cost)) return false;
    return true;
}
