// console/asic_tables.cpp — the orientation tables: where a pixel of a flipped
// or rotated stamp comes from, split into the cell inside the stamp and the
// pixel inside the cell, so drawing needs no per-pixel arithmetic on them.
#include "console/asic_internal.h"

uint8_t asic_cell_table[256];
uint8_t asic_pixel_table[512];

void asic_build_tables()
{
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t o = i & 7, s = (i >> 3) & 1, cx = (i >> 4) & 3, cy = (i >> 6) & 3;
        uint32_t n = s ? 4 : 2, a = n - 1;
        uint32_t flip = (o >> 2) & 1, rot1 = (o >> 1) & 1, rot0 = o & 1;
        uint32_t b = cx, c = cy;
        if (flip) b ^= a;
        if (rot1) {
            b ^= a;
            c ^= a;
        }
        // Rows past the stamp's size are never looked up; keep them in range anyway.
        b &= a;
        c &= a;
        asic_cell_table[i] = uint8_t(rot0 ? n * (c ^ a) + b : n * b + c);
    }
    for (uint32_t i = 0; i < 512; i++) {
        uint32_t o = i & 7, x = (i >> 3) & 7, y = (i >> 6) & 7;
        uint32_t flip = (o >> 2) & 1, rot1 = (o >> 1) & 1, rot0 = o & 1;
        uint32_t A = x, B = y;
        if (flip) A ^= 7;
        if (rot1) {
            A ^= 7;
            B ^= 7;
        }
        asic_pixel_table[i] = uint8_t(rot0 ? A * 8 + (B ^ 7) : B * 8 + A);
    }
}
