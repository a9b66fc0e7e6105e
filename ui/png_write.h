// ui/png_write.h — 32-bit ARGB pixels to a PNG picture (8-bit RGBA, rows top-down)
//
// For pictures that tests and tools write for a person to look at.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Encodes width × height pixels 0xAARRGGBB; false when the size is not positive.
bool png_encode(const uint32_t* pixels, int32_t width, int32_t height, std::vector<uint8_t>& out);
// Writes the picture to path through a temporary file beside it and one rename
// (disc/safe_write.h), so a failure never leaves half a file under that name;
// false + a readable error.
bool png_write(const char* path, const uint32_t* pixels, int32_t width, int32_t height, char* err,
               size_t err_size);
