// ui/png_write.cpp — a minimal PNG encoder over zlib: one IDAT, no row filters
#include "ui/png_write.h"

#include <zlib.h>


// Builds a whole PNG in memory: the pixels are unpacked into filtered rows, deflated in one go,
// and wrapped in chunks behind the signature. PNG stores its numbers high byte first, which the
// falling shift here provides on any machine.
static void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back((uint8_t)(v >> shift));
}

static void put_chunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
    put_u32(out, (uint32_t)size);
    // The checksum covers the type and data but not the length, so the start is noted after the
    // length is written.
    size_t at = out.size();
    out.insert(out.end(), type, type + 4);
    if (size) out.insert(out.end(), data, data + size);
    put_u32(out, (uint32_t)crc32(0, out.data() + at, (uInt)(size + 4)));
}

bool png_encode(const uint32_t* pixels, int32_t width, int32_t height, std::vector<uint8_t>& out) {
    if (width <= 0 || height <= 0 || !pixels) return false;
    const size_t row_bytes = (size_t)width * 4 + 1;   // a filter byte (0, none) before each row
    // A 2 by 2 picture takes 9 bytes a row, 18 in all.
    std::vector<uint8_t> raw(row_bytes * (size_t)height);
    for (int32_t y = 0; y < height; y++) {
        uint8_t* r = &raw[(size_t)y * row_bytes];
        *r++ = 0;
        for (int32_t x = 0; x < width; x++) {
            uint32_t p = pixels[(size_t)y * (size_t)width + (size_t)x];
            *r++ = (uint8_t)(p >> 16);
            *r++ = (uint8_t)(p >> 8);
            *r++ = (uint8_t)p;
            *r++ = (uint8_t)(p >> 24);
        }
    }
    // The bound is large enough for data that does not shrink; compress2 then replaces it with the
    // real size, which IDAT uses.
    uLongf packed_size = compressBound((uLong)raw.size());
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), (uLong)raw.size(), 6) != Z_OK) return false;

    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Earlier contents of out are dropped only here, so the false returns above leave it
    // unchanged.
    out.assign(signature, signature + 8);
    std::vector<uint8_t> header;
    put_u32(header, (uint32_t)width);
    put_u32(header, (uint32_t)height);
    const uint8_t rest[5] = {8, 6, 0, 0, 0};   // 8 bits, RGBA, deflate, no filter set, not interlaced
    header.insert(header.end(), rest, rest + 5);
    put_chunk(out, "IHDR", header.data(), header.size());
    put_chunk(out, "IDAT", packed.data(), packed_size);
    put_chunk(out, "IEND", nullptr, 0);
    return true;
}
