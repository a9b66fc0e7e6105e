// app/media_files.cpp — BMP and WAV layouts, every value least significant byte first.
#include "app/media_files.h"
#include <algorithm>
#include <cstring>

// Builds the headers byte by byte through put16 and put32, so the output doesn't depend on the
// host's byte order; bmp_write streams a whole picture, while wav_header only fills a buffer the
// caller writes.
static void put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
static void put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i)); }

bool bmp_write(FILE* f, const uint32_t* pixels, int32_t width, int32_t height)
{
    // Refused before any byte is written, so write_shot finds no stream error and reports the size
    // instead.
    if (width <= 0 || width > BMP_MAX_SIDE || height <= 0 || height > BMP_MAX_SIDE) return false;
    uint8_t h[54] = {};
    h[0] = 'B';
    h[1] = 'M';
    // Four-byte pixels need no row padding: 320 x 224 gives 286720 + 54 = 286774.
    put32(h + 2, uint32_t(width) * uint32_t(height) * 4 + 54);
    put32(h + 10, 54);
    put32(h + 14, 40);
    put32(h + 18, uint32_t(width));
    put32(h + 22, uint32_t(-height));  // negative: rows stored top-down
    put16(h + 26, 1);
    put16(h + 28, 32);
    if (fwrite(h, 1, sizeof h, f) != sizeof h) return false;
    uint8_t bytes[512 * 4];
    size_t total = size_t(width) * size_t(height);
    for (size_t done = 0; done < total;) {
        // At most 512 pixels per pass; the last pass takes the remainder.
        size_t n = std::min(total - done, sizeof bytes / 4);
        for (size_t i = 0; i < n; i++) put32(bytes + 4 * i, pixels[done + i]);
        if (fwrite(bytes, 4, n, f) != n) return false;
        done += n;
    }
    return true;
}

void wav_header(uint8_t out[44], uint32_t data_bytes)
{
    memcpy(out, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36.
    put32(out + 4, data_bytes + 36);
    memcpy(out + 8, "WAVE", 4);
    memcpy(out + 12, "fmt ", 4);
    put32(out + 16, 16);
    put16(out + 20, 1);
    put16(out + 22, 2);
    put32(out + 24, 48000);
    // 48000 frames of 4 bytes each per second.
    put32(out + 28, 192000);
    put16(out + 32, 4);
    put16(out + 34, 16);
    memcpy(out + 36, "data", 4);
    put32(out + 40, data_bytes);
}
