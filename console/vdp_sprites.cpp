// console/vdp_sprites.cpp — the sprites of one line: the link-chain walk over
// the sprite cache, the per-line and dot limits, X = 0 masking and collisions.
#include "console/vdp_line.h"
#include <cstring>

// One cell row of eight pixels where they all fall on the line: an opaque
// pixel takes a free place and collides with a taken one (bit 7 set, the
// buffer starts zeroed), as the pixel-by-pixel loop below does.
static inline void put_cell(uint8_t* out, uint64_t colours, uint8_t look)
{
    if constexpr (std::endian::native != std::endian::little) {
        for (int p = 0; p < 8; p++) {
            uint8_t colour = uint8_t(colours >> (8 * p));
            if (!colour) continue;
            if (out[p] & 0x80) vdp.sprite_collision = 1;
            else out[p] = uint8_t(look | colour);
        }
        return;
    }
    uint64_t opaque = vdp_opaque_bytes(colours);
    uint64_t dst;
    memcpy(&dst, out, 8);
    uint64_t taken = ((dst >> 7) & VDP_BYTE_ONES) * 0xFF;
    if (opaque & taken) vdp.sprite_collision = 1;
    uint64_t fresh = (colours | look * VDP_BYTE_ONES) & opaque & ~taken;
    dst = (dst & ~(opaque & ~taken)) | fresh;
    memcpy(out, &dst, 8);
}

// The link chain in the order the walk meets it, with each entry's lines. It
// depends on nothing but the sprite cache and the table size, so it is built
// again only when either differs from what it was built from: comparing 320
// bytes costs less than walking the chain on every line.
static struct {
    uint8_t cache[sizeof vdp.sprite_cache];
    int table_size;                  // 0 until the first build
    int count;
    uint8_t entry[80];
    int16_t top[80];                 // first line
    uint8_t height[80];              // lines
} chain;

static void chain_update(int table_size)
{
    if (chain.table_size == table_size && memcmp(chain.cache, vdp.sprite_cache, sizeof chain.cache) == 0) return;
    memcpy(chain.cache, vdp.sprite_cache, sizeof chain.cache);
    chain.table_size = table_size;
    chain.count = 0;
    int entry = 0;
    for (int walked = 0; walked < table_size; walked++) {
        const uint8_t* c = &chain.cache[entry * 4];
        chain.entry[chain.count] = uint8_t(entry);
        chain.top[chain.count] = int16_t(((c[0] << 8 | c[1]) & 0x3FF) - 128);
        chain.height[chain.count] = uint8_t(((c[2] & 3) + 1) * 8);
        chain.count++;
        int link = c[3] & 0x7F;
        if (link == 0 || link >= table_size) break;
        entry = link;
    }
}

void vdp_render_sprite_line(uint8_t* buffer, int line)
{
    bool h40 = vdp.regs[12] & 1;
    int el = vdp_extra_left(), er = vdp_extra_right();
    int aw = vdp.active_width;
    int n = el + aw + er;
    memset(buffer, 0, size_t(n));

    // The limits grow with the extra columns so a wider line keeps its share.
    int max_sprites = (h40 ? 20 : 16) * n / aw;
    int dot_budget = (h40 ? 320 : 256) + el + er;
    int table_size = h40 ? 80 : 64;
    uint32_t base = (vdp.regs[5] & (h40 ? 0x7Eu : 0x7Fu)) * 512;
    int right_limit = aw + er;
    chain_update(table_size);

    int handled = 0, dots = 0;
    bool marked = false, masked = false;
    for (int i = 0; i < chain.count; i++) {
        if (unsigned(line - chain.top[i]) >= chain.height[i]) continue;
        if (handled >= max_sprites) {
            vdp.sprite_overflow = 1;
            return;
        }
        int entry = chain.entry[i];
        int size = chain.cache[entry * 4 + 2];
        int vc = (size & 3) + 1, hc = ((size >> 2) & 3) + 1;
        uint32_t a = base + uint32_t(entry) * 8 + 4;
        uint16_t attr = vdp_vram_word(a);
        int sx = vdp_vram_word(a + 2) & 0x1FF;
        if (sx != 0) marked = true;
        else if (marked) masked = true;

        bool hflip = attr & 0x0800;
        int r = line - chain.top[i];
        if (attr & 0x1000) r = vc * 8 - 1 - r;
        uint8_t look = uint8_t(0x80 | ((attr >> 9) & 0x40) | ((attr >> 9) & 0x30));
        for (int k = 0; k < hc; k++) {
            if (dots >= dot_budget) {
                vdp.sprite_overflow = 1;
                return;
            }
            dots += 8;
            if (masked) continue;
            int pattern = ((attr & 0x7FF) + (r >> 3) + vc * (hflip ? hc - 1 - k : k)) & 0x7FF;
            const uint8_t* row = &vdp.vram[pattern * 32 + (r & 7) * 4];
            int cell_x = sx - 128 + k * 8;
            // A cell wholly left of the line wraps round by 512 as a whole.
            int x0 = cell_x + 7 < -el ? cell_x + 512 : cell_x;
            if (x0 >= right_limit) continue;
            if (x0 >= -el && x0 + 8 <= right_limit) {
                put_cell(buffer + x0 + el, vdp_pattern_row_colours(row, hflip), look);
                continue;
            }
            for (int p = 0; p < 8; p++) {
                int col = hflip ? p ^ 7 : p;
                uint8_t b = row[col >> 1];
                uint8_t colour = (col & 1) ? (b & 15) : (b >> 4);
                if (!colour) continue;
                int x = cell_x + p;
                if (x < -el) x += 512;
                if (x >= right_limit) continue;
                uint8_t& dst = buffer[x + el];
                if (dst & 0x80) vdp.sprite_collision = 1;
                else dst = uint8_t(look | colour);
            }
        }
        if (dots >= dot_budget) return;
        handled++;
    }
}
