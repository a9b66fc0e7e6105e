// console/vdp_line.h — pieces shared by the plane, window and sprite passes of
// the line renderer: the clamped extra widths and the tile-row decoder.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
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

// The two pixels of a pattern byte as two line bytes, the left one first.
inline constexpr auto vdp_nibble_pairs = [] {
    struct table { uint16_t v[256]; } t{};
    for (int b = 0; b < 256; b++) t.v[b] = uint16_t((b >> 4) | (b & 15) << 8);
    return t;
}();

constexpr uint64_t VDP_BYTE_ONES = 0x0101010101010101u;

// The four pattern bytes of a tile row as eight colours (0-15), pixel k in bits
// 8k-8k+7, mirrored when hflip is set.
inline uint64_t vdp_pattern_row_colours(const uint8_t* p, bool hflip)
{
    uint64_t v = uint64_t(vdp_nibble_pairs.v[p[0]]) | uint64_t(vdp_nibble_pairs.v[p[1]]) << 16 |
                 uint64_t(vdp_nibble_pairs.v[p[2]]) << 32 | uint64_t(vdp_nibble_pairs.v[p[3]]) << 48;
    return hflip ? __builtin_bswap64(v) : v;
}

// 0xFF in each byte of a colour row whose colour is not 0 (a colour plus 0x7F
// carries into bit 7).
inline uint64_t vdp_opaque_bytes(uint64_t colours)
{
    return (((colours + 0x7F * VDP_BYTE_ONES) & (0x80 * VDP_BYTE_ONES)) >> 7) * 0xFF;
}

// Row r (0-7, before flips) of the tile that a name-table entry names, as eight
// line pixels, pixel k in bits 8k-8k+7: bit 7 opaque, bit 6 priority, bits 4-5
// palette, bits 0-3 colour. A transparent pixel keeps the priority bit.
inline uint64_t vdp_tile_row_bits(uint16_t entry, int r)
{
    if (entry & 0x1000) r = 7 - r;
    uint64_t v = vdp_pattern_row_colours(&vdp.vram[(entry & 0x7FF) * 32 + r * 4], entry & 0x0800);
    const uint64_t ones = VDP_BYTE_ONES;
    uint64_t opaque = vdp_opaque_bytes(v);
    uint64_t attr = uint64_t(0x80 | ((entry >> 9) & 0x40) | ((entry >> 9) & 0x30)) * ones;
    uint64_t clear = uint64_t((entry >> 9) & 0x40) * ones;
    return ((v | attr) & opaque) | (clear & ~opaque);
}

// Pixels k ... k + n - 1 of a row from vdp_tile_row_bits.
inline void vdp_put_pixels(uint8_t* out, uint64_t bits, int k, int n)
{
    if (k == 0 && n == 8 && std::endian::native == std::endian::little) {
        memcpy(out, &bits, 8);
        return;
    }
    for (int i = 0; i < n; i++) out[i] = uint8_t(bits >> (8 * (k + i)));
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
