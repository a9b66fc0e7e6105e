// console/vdp_line.h — pieces shared by the plane, window and sprite passes of
// the line renderer: the clamped extra widths and the tile-row decoder.
#pragma once
#include <cstdint>
#include "console/vdp.h"

// The extra widths as drawn: never negative, and the line never wider than 448.
inline int vdp_extra_left()
{
    int room = VDP_MAX_LINE_WIDTH - vdp.active_width;
    int e = vdp_wide.extra_left;
    return e < 0 ? 0 : (e > room ? room : e);
}

inline int vdp_extra_right()
{
    int room = VDP_MAX_LINE_WIDTH - vdp.active_width - vdp_extra_left();
    int e = vdp_wide.extra_right;
    return e < 0 ? 0 : (e > room ? room : e);
}

inline uint16_t vdp_vram_word(uint32_t address)
{
    return uint16_t(vdp.vram[address & 0xFFFF] << 8 | vdp.vram[(address + 1) & 0xFFFF]);
}

// Row r (0-7, before flips) of the tile that a name-table entry names, as eight
// line pixels: bit 7 opaque, bit 6 priority, bits 4-5 palette, bits 0-3 colour.
// A transparent pixel keeps the priority bit.
inline void vdp_decode_tile_row(uint16_t entry, int r, uint8_t* out)
{
    if (entry & 0x1000) r = 7 - r;
    const uint8_t* p = &vdp.vram[(entry & 0x7FF) * 32 + r * 4];
    uint8_t attr = uint8_t(0x80 | ((entry >> 9) & 0x40) | ((entry >> 9) & 0x30));
    uint8_t clear = uint8_t((entry >> 9) & 0x40);
    for (int i = 0; i < 4; i++) {
        uint8_t hi = p[i] >> 4, lo = p[i] & 15;
        out[2 * i] = hi ? uint8_t(attr | hi) : clear;
        out[2 * i + 1] = lo ? uint8_t(attr | lo) : clear;
    }
    if (entry & 0x0800) {
        for (int i = 0; i < 4; i++) {
            uint8_t t = out[i];
            out[i] = out[7 - i];
            out[7 - i] = t;
        }
    }
}

// One pixel of a tile at row r and column c (before flips).
inline uint8_t vdp_tile_pixel(uint16_t entry, int r, int c)
{
    if (entry & 0x1000) r = 7 - r;
    if (entry & 0x0800) c = 7 - c;
    uint8_t b = vdp.vram[(entry & 0x7FF) * 32 + r * 4 + (c >> 1)];
    uint8_t colour = (c & 1) ? (b & 15) : (b >> 4);
    uint8_t pri = uint8_t((entry >> 9) & 0x40);
    return colour ? uint8_t(0x80 | pri | ((entry >> 9) & 0x30) | colour) : pri;
}
