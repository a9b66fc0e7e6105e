// tests/asic/asic_oracle.cpp — the model, one pixel at a time, with no tables.
#include "tests/asic/asic_oracle.h"

namespace {

// Renders one operation dot by dot as a reference result. oracle_run reads a start point and a
// step for each line from the trace table, samples the stamp map along that path with
// oracle_map_pixel, asks oracle_image_pixel for the destination and stores the dot there. Source
// and destination share one buffer, so a dot already written is visible to later samples. Byte
// addresses wrap at WRAM_SIZE.
constexpr uint32_t WRAM_SIZE = 0x40000;

uint8_t get_nibble(const uint8_t* wram, uint32_t pixel)
{
    uint8_t b = wram[(pixel >> 1) % WRAM_SIZE];
    return pixel % 2 == 0 ? uint8_t(b >> 4) : uint8_t(b & 15);
}

void put_nibble(uint8_t* wram, uint32_t pixel, uint8_t v)
{
    uint8_t& b = wram[(pixel >> 1) % WRAM_SIZE];
    // v must be 0-15, since it is not masked here; for an odd pixel a larger value would disturb
    // the neighbouring dot.
    b = pixel % 2 == 0 ? uint8_t((b & 0x0F) | (v << 4)) : uint8_t((b & 0xF0) | v);
}

uint16_t get_word(const uint8_t* wram, uint32_t address)
{
    address = (address & ~1u) % WRAM_SIZE;
    return uint16_t(wram[address] << 8 | wram[address + 1]);
}

}  // namespace

uint8_t oracle_map_pixel(const uint8_t* wram, const uint16_t* regs, int64_t x, int64_t y)
{
    int stamp_dots = (regs[0] & 2) ? 32 : 16;
    int map_dots = (regs[0] & 4) ? 4096 : 256;
    bool repeat = (regs[0] & 1) != 0;
    int stamps_per_row = map_dots / stamp_dots;
    uint32_t map_bytes = uint32_t(stamps_per_row * stamps_per_row * 2);
    // The map is aligned to its own size inside word RAM.
    uint32_t map_base = (uint32_t(regs[1]) * 4) % WRAM_SIZE / map_bytes * map_bytes;

    // The coordinate registers hold 24 bits: 13 whole, 11 fractional.
    uint32_t ux = uint32_t(uint64_t(x) & 0xFFFFFF), uy = uint32_t(uint64_t(y) & 0xFFFFFF);
    // With 13 whole bits the result is 0-8191, and a negative coordinate wraps to the top: -1
    // gives 8191, which repeat folds to the map's last dot and which otherwise lies outside the
    // map.
    int px = int(ux >> 11), py = int(uy >> 11);
    if (repeat) {
        px %= map_dots;
        py %= map_dots;
    } else if (px >= map_dots || py >= map_dots) {
        return 0;
    }

    int sx = px / stamp_dots, sy = py / stamp_dots;
    int u = px % stamp_dots, v = py % stamp_dots;
    uint16_t entry = get_word(wram, map_base + uint32_t(2 * (sy * stamps_per_row + sx)));
    uint32_t stamp = entry & 0x7FF;
    if (stamp == 0) return 0;
    bool flip = (entry & 0x8000) != 0;
    int turns = (entry >> 13) & 3;
    int last = stamp_dots - 1;
    // The flip has to come before the turns; the other order gives a different picture for one or
    // three turns.
    if (flip) u = last - u;
    for (int t = 0; t < turns; t++) {
        int nu = last - v, nv = u;
        u = nu;
        v = nv;
    }

    // Stamps are squares of cells stored column by column, each cell 8 rows of
    // 8 pixels; a 32-dot stamp spans four stamp numbers.
    uint32_t stamp_bytes = uint32_t(stamp_dots * stamp_dots / 2);
    // Stamp numbers 4-7 select the same 32-dot stamp: 4 / 4 * 512 is byte 512, where 16-dot stamp
    // 4 also starts.
    uint32_t stamp_base = stamp_dots == 16 ? stamp * stamp_bytes : (stamp / 4) * stamp_bytes;
    int cells_per_side = stamp_dots / 8;
    uint32_t cell = uint32_t((u / 8) * cells_per_side + v / 8);
    // For 16-dot stamp 1 at u = 9, v = 3 the cell is 2 and the byte 128 + 64 + 12 + 0 = 204, whose
    // low nibble holds the dot.
    uint32_t byte = stamp_base + cell * 32 + uint32_t(v % 8) * 4 + uint32_t(u % 8) / 2;
    return get_nibble(wram, byte * 2 + uint32_t(u % 2));
}

uint32_t oracle_image_pixel(const uint16_t* regs, uint32_t ix, uint32_t iy)
{
    uint32_t cells_high = (regs[2] & 0x1F) + 1u;
    uint32_t base = uint32_t(regs[3] & 0xFFF8) * 4;
    uint32_t byte = base + ((ix / 8) * cells_high + iy / 8) * 32 + (iy % 8) * 4 + (ix % 8) / 2;
    return (byte % WRAM_SIZE) * 2 + ix % 2;
}

void oracle_run(uint8_t* wram, const oracle_setup& setup, std::vector<uint8_t>* side)
{
    const uint16_t* regs = setup.regs;
    uint32_t width = regs[5] & 0x1FF;
    uint32_t lines = regs[6] & 0xFF;
    uint32_t trace = uint32_t(regs[7] & 0xFFFE) * 4;
    uint32_t first_x = regs[4] & 7, first_y = (regs[4] >> 3) & 7;
    if (side) side->clear();

    for (uint32_t line = 0; line < lines; line++) {
        uint32_t at = trace + line * 8;
        // Table positions have 3 fractional bits, so multiplying by 256 brings them to 11: 8
        // becomes 0x800, one dot. The steps below already have 11.
        int64_t x = int64_t(get_word(wram, at)) * 256;
        int64_t y = int64_t(get_word(wram, at + 2)) * 256;
        int64_t dx = int16_t(get_word(wram, at + 4));
        int64_t dy = int16_t(get_word(wram, at + 6));

        if (side && setup.side_width > 0 && line < 128) {
            // Each side has room for 48 samples, so side_width must not exceed 48. They are taken
            // before the line is drawn.
            std::vector<uint8_t> row(96, 0);
            for (int i = 1; i <= setup.side_width; i++) {
                row[size_t(i - 1)] = oracle_map_pixel(wram, regs, x - i * dx, y - i * dy);
                int64_t ahead = int64_t(width) - 1 + i;
                row[size_t(48 + i - 1)] = oracle_map_pixel(wram, regs, x + ahead * dx, y + ahead * dy);
            }
            side->insert(side->end(), row.begin(), row.end());
        }

        for (uint32_t k = 0; k < width; k++) {
            uint8_t v = oracle_map_pixel(wram, regs, x + int64_t(k) * dx, y + int64_t(k) * dy);
            uint32_t p = oracle_image_pixel(regs, first_x + k, first_y + line);
            uint8_t old = get_nibble(wram, p);
            bool write = true;
            // Mode 1 fills only dots that are still 0, mode 2 leaves the old dot where the new one
            // is 0, and modes 0 and 3 write regardless.
            if (setup.priority_mode == 1) write = old == 0;
            if (setup.priority_mode == 2) write = v != 0;
            if (write) put_nibble(wram, p, v);
        }
    }
}
