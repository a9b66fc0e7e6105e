// tools/png_file.h — a PNG picture written to a file: the program icon at
// build time and the pictures the tests leave for a person to look at.
#pragma once
#include <cstdio>
#include <vector>

#include "disc/safe_write.h"
#include "ui/png_write.h"

// Writes the picture to path through a temporary file beside it and one rename
// (disc/safe_write.h), so a failure never leaves half a file under that name;
// false + a readable error.
inline bool png_write(const char* path, const uint32_t* pixels, int32_t width, int32_t height, char* err,
                      size_t err_size)
{
    std::vector<uint8_t> bytes;
    if (!png_encode(pixels, width, height, bytes)) {
        snprintf(err, err_size, "cannot encode a %d x %d picture", (int)width, (int)height);
        return false;
    }
    return safe_file_write(path, bytes.data(), bytes.size(), err, err_size);
}
