// tests/asic/asic_oracle.h — a plain model of the graphics ASIC written from the
// hardware's description, to check the real one pixel by pixel: 24-bit
// 13.11 coordinates, a stamp map of row-major entries, stamps flipped and then
// turned in quarter turns as whole squares, and an image buffer of 8 x 8 cells
// stored column by column.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct oracle_setup {
    uint16_t regs[8];          // as the registers hold them at the start
    uint8_t priority_mode;     // 0-3
    int side_width;            // samples per line end, 0 = none
};

// The map pixel at a coordinate of 11 fractional bits, read from `wram`.
uint8_t oracle_map_pixel(const uint8_t* wram, const uint16_t* regs, int64_t x, int64_t y);

// Runs a whole operation on `wram` (262,144 bytes). Side samples, when asked
// for, go to `side` as 96-byte rows (left at 0, right at 48), one per line up
// to 128 lines.
void oracle_run(uint8_t* wram, const oracle_setup& setup, std::vector<uint8_t>* side);

// Where pixel (ix, iy) of the image buffer lies: word-RAM pixel (nibble) address.
uint32_t oracle_image_pixel(const uint16_t* regs, uint32_t ix, uint32_t iy);
