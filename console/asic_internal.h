// console/asic_internal.h — what the ASIC's register, table and drawing files
// share: the orientation tables and the side-sample hook.
#pragma once
#include <cstdint>
#include "console/asic.h"

// Cell table: index cy * 64 + cx * 16 + s * 8 + o (s the stamp-size bit, o the
// orientation: bit 2 horizontal flip, bits 1-0 quarter turns) -> the source
// cell's index inside the stamp, cells numbered column by column.
extern uint8_t asic_cell_table[256];
// Pixel table: index y * 64 + x * 8 + o -> the source pixel's index inside its
// 8 x 8 cell, row by row.
extern uint8_t asic_pixel_table[512];

void asic_build_tables();

struct asic_side_hook {
    const int32_t* width;                              // samples per line end; null = off
    uint8_t* buffer;                                   // receives the table at the end; null = nowhere
    int32_t lines;                                     // lines sampled in this operation
    uint8_t table[ASIC_SIDE_LINES * ASIC_SIDE_ROW];
};
extern asic_side_hook asic_side;

int32_t asic_side_width();                             // the connected width, clamped to 0-48
