// ui/png_write.h — 32-bit ARGB pixels to a PNG picture (8-bit RGBA, rows top-down)
//
// For pictures that tests and tools write for a person to look at; the bytes
// go to a file through tools/png_file.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Encodes width × height pixels 0xAARRGGBB; false when the size is not positive.
bool png_encode(const uint32_t* pixels, int32_t width, int32_t height, std::vector<uint8_t>& out);
