// console/argb_image.h — a captured console picture as the front end receives it.
#pragma once
#include <cstdint>

constexpr int32_t ARGB_MAX_WIDTH = 448;    // 320 or 256 plus the widescreen extra columns
constexpr int32_t ARGB_MAX_HEIGHT = 240;

// Rows top to bottom, stored back to back (row r starts at pixel r * width),
// 0xAARRGGBB pixels with alpha 0xFF, one width for all rows.
struct argb_image {
    uint32_t pixels[ARGB_MAX_WIDTH * ARGB_MAX_HEIGHT];
    int32_t width;
    int32_t height;                        // 224 or 240
};
