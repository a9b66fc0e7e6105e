// console/vdp_state.cpp — power-on state, colour tables and the save-state section.
#include "console/vdp.h"
#include "console/state_stream.h"
#include "console/machine.h"
#include <cstring>

vdp_frame_buffer frame_buffer;
vdp_colour_tables colour_tables;

static_assert(offsetof(vdp_state, dma_stall) + sizeof(int32_t) == VDP_SAVED_BLOCK_SIZE,
              "the saved VDP block has a fixed layout");
static_assert(offsetof(vdp_state, address) == 65768 && offsetof(vdp_state, status_base) == 65774 &&
              offsetof(vdp_state, hcounter) == 65780 && offsetof(vdp_state, active_width) == 65792,
              "the saved VDP block has a fixed layout");

// Output levels of the 3-bit colour components in each of the three shades.
static const uint8_t normal_levels[8] = {0, 52, 87, 116, 144, 172, 206, 255};
static const uint8_t shadow_levels[8] = {0, 29, 52, 70, 87, 101, 116, 130};
static const uint8_t highlight_levels[8] = {130, 144, 158, 172, 187, 206, 228, 255};

static void build_table(uint32_t* table, const uint8_t* t)
{
    for (int i = 0; i < 512; i++) {
        int r = i & 7, g = (i >> 3) & 7, b = (i >> 6) & 7;
        table[i] = uint32_t(t[r]) << 16 | uint32_t(t[g]) << 8 | t[b];
    }
}

void vdp_build_colour_tables()
{
    build_table(colour_tables.normal, normal_levels);
    build_table(colour_tables.shadow, shadow_levels);
    build_table(colour_tables.highlight, highlight_levels);
}

void vdp_reset()
{
    memset(&vdp, 0, sizeof vdp);
    memset(&frame_buffer, 0, sizeof frame_buffer);
    vdp_build_colour_tables();
    vdp.active_width = 256;
    vdp.status_base = 0x3400;
    vdp.active_height = 224;
}

// active_width as the last load read it, before any repair.
static int32_t width_loaded = 256;

void vdp_save_state(state_stream& s)
{
    state_io_bytes(s, vdp.vram, sizeof vdp.vram);
    for (uint16_t& w : vdp.cram) state_u16(s, w);
    for (uint16_t& w : vdp.vsram) state_u16(s, w);
    state_io_bytes(s, vdp.regs, sizeof vdp.regs);
    state_u16(s, vdp.address);
    state_u8(s, vdp.code);
    state_u8(s, vdp.pending);
    state_u8(s, vdp.fill_pending);
    state_u8(s, vdp.reserved0);
    state_u16(s, vdp.status_base);
    state_io_bytes(s, vdp.reserved1, sizeof vdp.reserved1);
    state_u32(s, vdp.hcounter);
    state_u8(s, vdp.vint_pending);
    state_u8(s, vdp.hint_pending);
    state_u16(s, vdp.read_buffer);
    state_io_bytes(s, vdp.reserved2, sizeof vdp.reserved2);
    state_i32(s, vdp.active_width);
    state_i32(s, vdp.dma_stall);
    state_io_bytes(s, vdp.sprite_cache, sizeof vdp.sprite_cache);
    state_u8(s, vdp.odd_field);
    state_i32(s, vdp.render_line);
    state_u16(s, vdp.dma_latch);
    state_u8(s, vdp.sprite_overflow);
    state_u8(s, vdp.sprite_collision);
    if (s.reading) {
        // The renderer sizes its lines by active_width; a damaged state must not
        // make it step outside them. Register 12 always agrees with a sound one.
        // The width as read is kept for vdp_state_valid, which fails the load.
        width_loaded = vdp.active_width;
        if (vdp.active_width != 256 && vdp.active_width != 320)
            vdp.active_width = (vdp.regs[12] & 1) ? 320 : 256;
    }
}

// Most 68000 DMAs owed at once: four of the longest at the slowest rate.
static constexpr int32_t max_dma_stall = 4 * (65536 * 488 / 16);

bool vdp_state_valid()
{
    const vdp_state& v = vdp;
    if (width_loaded != 256 && width_loaded != 320) return false;
    if (v.active_width != 256 && v.active_width != 320) return false;
    if (v.dma_stall < 0 || v.dma_stall > max_dma_stall) return false;
    if (v.render_line < 0 || v.render_line >= int32_t(LINES_PER_FRAME)) return false;
    if (v.code > 0x3F || v.hcounter > 0xFF) return false;
    // Colours index the 512-entry tables through their masked bits only, but
    // every write masks them, so other bits mean a damaged file.
    for (uint16_t c : v.cram)
        if (c & ~0x0EEE) return false;
    for (uint16_t w : v.vsram)
        if (w > 0x07FF) return false;
    const uint8_t flags[] = {v.pending, v.fill_pending, v.vint_pending, v.hint_pending,
                             v.odd_field, v.sprite_overflow, v.sprite_collision};
    for (uint8_t f : flags)
        if (f > 1) return false;
    return true;
}
