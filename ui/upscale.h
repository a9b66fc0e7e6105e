// ui/upscale.h — pixel-art enlargement of the console's picture on the CPU
// (the Scale4x look), before it is uploaded to the presenter.
#pragma once
#include <cstdint>

// Enlarges a width x height picture by factor into dst, which holds
// (factor * width) x (factor * height) contiguous pixels: 2 and 3 use the
// pixel-art rules below, 4 applies the 2x rule twice through a scratch buffer
// kept for the process, and any other factor copies the width x height pixels
// unchanged. Main thread only (the scratch buffer is shared).
void pixel_upscale(const uint32_t* src, int32_t width, int32_t height, uint32_t* dst, int32_t factor);

// The 2x and 3x pixel-art rules on 32-bit pixels compared for exact equality;
// neighbours beyond the edge are the nearest pixel inside the picture.
void scale2x(const uint32_t* src, int32_t width, int32_t height, uint32_t* dst);
void scale3x(const uint32_t* src, int32_t width, int32_t height, uint32_t* dst);
