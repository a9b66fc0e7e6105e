// console/asic_render.cpp — the running operation: map pixels fetched along
// each trace vector, lines written into the image buffer at the line cost's
// pace, side samples for the widescreen picture, and the end-of-operation
// interrupt.
#include "console/asic_internal.h"
#include "console/machine.h"
#include "console/sub_irq.h"
#include "console/sub_map.h"
#include <cstring>

namespace {

constexpr uint32_t WRAM_BYTE_MASK = 0x3FFFF;
constexpr uint32_t WRAM_WORD_MASK = 0x3FFFE;
constexpr uint32_t WRAM_PIXEL_MASK = 0x7FFFF;

// The settings a fetch depends on, copied out of the globals once per line:
// the word-RAM stores of a line would otherwise force them to be reloaded for
// every pixel.
struct fetch_setup {
    const uint8_t* wram;
    uint32_t coord_mask;
    bool repeat;
    uint32_t stamp_shift;
    uint32_t row_shift;
    uint32_t map_base;
    uint32_t cell_mask;      // cells per stamp side - 1
    uint32_t stamp_mask;     // 32-dot stamps take four stamp numbers
    uint32_t size_index;     // stamp-size bit in the cell table's index
};

fetch_setup fetch_setup_now()
{
    fetch_setup f;
    f.wram = machine.word_ram;
    f.coord_mask = asic.asic_coord_mask;
    f.repeat = (asic.asic_regs[0] & 1) != 0;
    f.stamp_shift = asic.asic_stamp_shift & 31;
    f.row_shift = asic.asic_row_shift & 31;
    f.map_base = asic.asic_map_base;
    bool stamp32 = asic.asic_stamp_shift == 16;
    f.cell_mask = stamp32 ? 3 : 1;
    f.stamp_mask = stamp32 ? 0x7FC : 0x7FF;
    f.size_index = stamp32 ? 8 : 0;
    return f;
}

inline uint8_t fetch(const fetch_setup& f, uint32_t x, uint32_t y)
{
    if (f.repeat) {
        x &= f.coord_mask;
        y &= f.coord_mask;
    } else {
        // Coordinates are 24 bits wide: what lies above is no part of them.
        x &= 0xFFFFFF;
        y &= 0xFFFFFF;
        if ((x | y) & ~f.coord_mask) return 0;
    }
    uint32_t index = ((y >> f.stamp_shift) << f.row_shift) | (x >> f.stamp_shift);
    uint32_t at = (f.map_base + 2 * index) & WRAM_WORD_MASK;
    uint32_t entry = uint32_t(f.wram[at]) << 8 | f.wram[at + 1];
    uint32_t stamp = entry & 0x7FF;
    if (stamp == 0) return 0;
    uint32_t o = entry >> 13;
    uint32_t cx = (x >> 14) & f.cell_mask, cy = (y >> 14) & f.cell_mask;
    uint32_t px = (x >> 11) & 7, py = (y >> 11) & 7;
    uint32_t pixel = uint32_t(asic_cell_table[cy * 64 + cx * 16 + f.size_index + o]) * 64 +
                     (stamp & f.stamp_mask) * 256 + asic_pixel_table[py * 64 + px * 8 + o];
    pixel &= WRAM_PIXEL_MASK;
    uint8_t b = f.wram[pixel >> 1];
    return (pixel & 1) ? (b & 15) : (b >> 4);
}

uint16_t wram_word(uint32_t address)
{
    address &= WRAM_WORD_MASK;
    return uint16_t(machine.word_ram[address] << 8 | machine.word_ram[address + 1]);
}

// Pixels at whole multiples of the step before the line's first pixel and
// past its last, for the widescreen picture's extra columns.
void side_sample(const fetch_setup& f, uint32_t x, uint32_t y, int32_t dx, int32_t dy, uint32_t h, int32_t w)
{
    uint8_t* row = asic_side.table + asic_side.lines * ASIC_SIDE_ROW;
    for (int32_t i = 1; i <= w; i++) {
        uint32_t back = uint32_t(i), ahead = h - 1 + uint32_t(i);
        row[i - 1] = fetch(f, x - back * uint32_t(dx), y - back * uint32_t(dy));
        row[ASIC_SIDE_MAX_WIDTH + i - 1] = fetch(f, x + ahead * uint32_t(dx), y + ahead * uint32_t(dy));
    }
    asic_side.lines++;
}

template <int mode>
void draw_pixels(const fetch_setup& f, uint32_t x, uint32_t y, uint32_t dx, uint32_t dy, uint32_t h)
{
    uint8_t* wram = machine.word_ram;
    uint32_t p = asic.asic_dest_addr;
    uint32_t step = asic.asic_cell_step;
    for (uint32_t k = 0; k < h; k++) {
        uint8_t v = fetch(f, x, y);
        uint32_t q = p & WRAM_PIXEL_MASK;
        uint8_t& b = wram[q >> 1];
        uint8_t old = (q & 1) ? (b & 15) : (b >> 4);
        // Mode 1 underwrites (only empty pixels change), mode 2 overwrites
        // (an empty source pixel changes nothing).
        bool write = mode == 1 ? old == 0 : mode == 2 ? v != 0 : true;
        if (write) b = (q & 1) ? uint8_t((b & 0xF0) | v) : uint8_t((b & 0x0F) | (v << 4));
        p = (p & 7) == 7 ? p + step : p + 1;
        x += dx;
        y += dy;
    }
}

void draw_line()
{
    uint32_t t = asic.asic_trace_addr;
    uint32_t x = uint32_t(wram_word(t)) << 8;
    uint32_t y = uint32_t(wram_word(t + 2)) << 8;
    int32_t dx = int16_t(wram_word(t + 4));
    int32_t dy = int16_t(wram_word(t + 6));
    asic.asic_trace_addr = t + 8;

    fetch_setup f = fetch_setup_now();
    uint32_t h = asic.asic_regs[5] & 0x1FF;
    int32_t w = asic_side_width();
    if (w != 0 && asic_side.lines < ASIC_SIDE_LINES) side_sample(f, x, y, dx, dy, h, w);

    switch (machine.priority_mode & 3) {
    case 1: draw_pixels<1>(f, x, y, uint32_t(dx), uint32_t(dy), h); break;
    case 2: draw_pixels<2>(f, x, y, uint32_t(dx), uint32_t(dy), h); break;
    default: draw_pixels<0>(f, x, y, uint32_t(dx), uint32_t(dy), h); break;
    }
    asic.asic_dest_addr += 8;
}

void finish()
{
    asic.asic_busy = 0;
    if (asic_side.lines != 0 && asic_side.buffer)
        memcpy(asic_side.buffer, asic_side.table, sizeof asic_side.table);
    if (machine.int_mask & 2) sub_irq_raise(1);
}

}  // namespace

uint8_t asic_fetch_pixel(int32_t x, int32_t y)
{
    return fetch(fetch_setup_now(), uint32_t(x), uint32_t(y));
}

// Lines appear one line cost apart, never ahead of time: the game waits on the
// busy bit or the interrupt and relies on the pace.
void asic_run(uint32_t sub_cycles)
{
    if (!asic.asic_busy) return;
    int64_t countdown = int64_t(asic.asic_countdown) - int64_t(sub_cycles);
    // Each pass either finishes or counts register 6 down, so at most 256 pass.
    while (countdown <= 0) {
        if (asic.asic_regs[6] == 0) {
            finish();
            break;
        }
        draw_line();
        asic.asic_regs[6] = (asic.asic_regs[6] - 1) & 0xFF;
        if (asic.asic_regs[6] == 0) {
            finish();
            break;
        }
        countdown += asic.asic_line_cost;
    }
    if (countdown < INT32_MIN) countdown = INT32_MIN;
    asic.asic_countdown = int32_t(countdown);
}
