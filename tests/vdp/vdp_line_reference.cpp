// tests/vdp/vdp_line_reference.cpp — the line renderer written the plain way,
// one pixel at a time with every test spelled out: the reference the
// renderer's whole-tile, whole-cell and 16-pixel paths must match bit for bit.
#include "vdp_line_reference.h"
#include <cstring>

namespace {

// Draws one line from the registers and memories in vdp, one pixel at a time. The entry point
// settles the width with its extra columns, lets the sprite pass fill a line of sprite bytes, then
// takes window or plane A and plane B at each column and mixes them with the sprite byte. Pixels
// stay in one byte format until the last step looks up the colour. Nothing in vdp is written: the
// sprite flags go to the result, so a caller can compare them with those of the real renderer.
uint16_t word_at(uint32_t a) { return uint16_t(vdp.vram[a & 0xFFFF] << 8 | vdp.vram[(a + 1) & 0xFFFF]); }

// Line byte of a tile pixel: bit 7 opaque, bit 6 priority, bits 4-5 palette,
// bits 0-3 colour; a transparent pixel keeps only the priority bit.
uint8_t tile_pixel(uint16_t entry, int r, int c)
{
    if (entry & 0x1000) r = 7 - r;
    if (entry & 0x0800) c = 7 - c;
    // A tile row is four bytes with the left pixel of each pair in the high nibble, so the flips
    // above only have to mirror r and c within 0 to 7.
    uint8_t b = vdp.vram[(entry & 0x7FF) * 32 + r * 4 + c / 2];
    int colour = (c & 1) ? (b & 15) : (b >> 4);
    int priority = (entry & 0x8000) ? 0x40 : 0;
    return uint8_t(colour ? 0x80 | priority | ((entry >> 13) & 3) << 4 | colour : priority);
}

// The left side is clamped first and the right side gets the room that remains, so the line never
// exceeds VDP_MAX_LINE_WIDTH.
int extra(int want, int room) { return want < 0 ? 0 : want > room ? room : want; }

// Plane pixel at screen column x (which may lie in the extra columns; there
// the two-cell column scroll uses the nearest edge column).
uint8_t plane_pixel(bool plane_a, int line, int x)
{
    static const int cells[4] = {32, 64, 32, 128};
    int w = cells[vdp.regs[16] & 3], h = cells[(vdp.regs[16] >> 4) & 3];
    // A map holds at most 4096 cells: 128 by 64 is cut to 128 by 32, and 64 by 128 to 64 by 64.
    if (w * h > 4096) h = 4096 / w;
    uint32_t base = plane_a ? (vdp.regs[2] & 0x38u) * 1024 : (vdp.regs[4] * 8192u) & 0xFFFF;
    int row = 0;
    if ((vdp.regs[11] & 3) == 1) row = line & 7;
    if ((vdp.regs[11] & 3) == 2) row = line & ~7;
    if ((vdp.regs[11] & 3) == 3) row = line;
    // Each table row is four bytes, plane A's word before plane B's. With register 13 at 0x3F, row
    // 5 is read at 0xFC14 for A and 0xFC16 for B.
    uint32_t ha = ((((vdp.regs[13] & 0x3Fu) * 256 + uint32_t(row)) & 0x3FFF) * 4) + (plane_a ? 0 : 2);
    int hscroll = word_at(ha) & 0x3FF;
    int aw = vdp.active_width;
    int column = x < 0 ? 0 : x >= aw ? aw / 16 - 1 : x / 16;
    int v = vdp.vsram[((vdp.regs[11] & 4) ? column * 2 : 0) + (plane_a ? 0 : 1)];
    // Sizes are powers of two, so the masks also wrap negative positions: x = 0 with a scroll of 5
    // in a 64-cell plane gives -5 & 511 = 507.
    int px = (x - hscroll) & (w * 8 - 1), py = (line + v) & (h * 8 - 1);
    uint16_t entry = word_at(base + uint32_t((px / 8 + w * (py / 8)) * 2));
    return tile_pixel(entry, py & 7, px & 7);
}

bool in_window(int line, int x)
{
    int aw = vdp.active_width;
    int split = (vdp.regs[18] & 31) * 8;
    // A line inside the window's rows is window across the whole active width, whatever register
    // 17 says; the extra columns stay plane A.
    if ((vdp.regs[18] & 0x80) ? line >= split : line < split) return x >= 0 && x < aw;
    int hp = (vdp.regs[17] & 31) * 16;
    if (hp == 0) return false;
    if (hp > aw) hp = aw;
    return (vdp.regs[17] & 0x80) ? x >= hp && x < aw : x >= 0 && x < hp;
}

uint8_t window_pixel(int line, int x)
{
    bool h40 = vdp.regs[12] & 1;
    uint32_t base = ((vdp.regs[3] >> 1) & (h40 ? 30u : 31u)) * 2048;
    uint32_t row = uint32_t(line / 8) * (h40 ? 64 : 32);
    return tile_pixel(word_at(base + (row + uint32_t(x / 8)) * 2), line & 7, x & 7);
}

void sprite_pixels(uint8_t* s, int line, int el, int er, reference_line& out)
{
    bool h40 = vdp.regs[12] & 1;
    int aw = vdp.active_width, n = el + aw + er;
    // Both limits grow with the extra columns: H40 with 108 of them allows 20 * 428 / 320 = 26
    // sprites and 428 dots.
    int max_sprites = (h40 ? 20 : 16) * n / aw;
    int dot_budget = (h40 ? 320 : 256) + el + er;
    int table_size = h40 ? 80 : 64;
    uint32_t base = (vdp.regs[5] & (h40 ? 0x7Eu : 0x7Fu)) * 512;
    int handled = 0, dots = 0;
    bool marked = false, masked = false;
    int entry = 0;
    for (int walked = 0; walked < table_size; walked++) {
        // Position, size and link come from the sprite cache, while attributes and X are read from
        // VRAM.
        const uint8_t* c = &vdp.sprite_cache[entry * 4];
        int top = ((c[0] << 8 | c[1]) & 0x3FF) - 128;
        int vc = (c[2] & 3) + 1, hc = ((c[2] >> 2) & 3) + 1;
        if (line >= top && line < top + vc * 8) {
            if (handled >= max_sprites) {
                out.overflow = 1;
                return;
            }
            uint16_t attr = word_at(base + uint32_t(entry) * 8 + 4);
            int sx = word_at(base + uint32_t(entry) * 8 + 6) & 0x1FF;
            // X = 0 masks only after a sprite with another X was met on this line. Masked sprites
            // draw nothing but still use up dots and count towards the limit.
            if (sx != 0) marked = true;
            else if (marked) masked = true;
            int r = line - top;
            if (attr & 0x1000) r = vc * 8 - 1 - r;
            for (int k = 0; k < hc; k++) {
                if (dots >= dot_budget) {
                    out.overflow = 1;
                    return;
                }
                dots += 8;
                if (masked) continue;
                int cell = (attr & 0x0800) ? hc - 1 - k : k;
                // Patterns run down each column first: in a sprite 3 cells tall, the second column
                // starts 3 patterns on.
                int pattern = ((attr & 0x7FF) + r / 8 + vc * cell) & 0x7FF;
                for (int p = 0; p < 8; p++) {
                    int col = (attr & 0x0800) ? 7 - p : p;
                    uint8_t b = vdp.vram[pattern * 32 + (r & 7) * 4 + col / 2];
                    int colour = (col & 1) ? (b & 15) : (b >> 4);
                    if (colour == 0) continue;
                    int x = sx - 128 + k * 8 + p;
                    // Positions wrap in a field 512 wide, so a pixel left of the drawn area may
                    // come back on the right.
                    if (x < -el) x += 512;
                    if (x >= aw + er) continue;
                    // The earlier sprite in the list keeps the pixel.
                    if (s[x + el] & 0x80) out.collision = 1;
                    else s[x + el] = uint8_t(0x80 | ((attr & 0x8000) ? 0x40 : 0) | ((attr >> 13) & 3) << 4 | colour);
                }
            }
            // A budget used up exactly by a whole sprite ends the walk without the overflow flag.
            if (dots >= dot_budget) return;
            handled++;
        }
        int link = c[3] & 0x7F;
        if (link == 0 || link >= table_size) break;
        entry = link;
    }
}

uint32_t colour_of(int index, int shade)
{
    uint16_t w = vdp.cram[index & 63];
    // Three bits of each component form a 9-bit index: 0x0ACE gives 5 * 64 + 6 * 8 + 7 = 375.
    unsigned k = ((w >> 9) & 7) * 64 + ((w >> 5) & 7) * 8 + ((w >> 1) & 7);
    return shade == 0 ? colour_tables.normal[k] : shade == 1 ? colour_tables.shadow[k] : colour_tables.highlight[k];
}

}  // namespace

void reference_render_line(int line, reference_line& out)
{
    int aw = vdp.active_width;
    int el = extra(vdp_wide.extra_left, VDP_MAX_LINE_WIDTH - aw);
    int er = extra(vdp_wide.extra_right, VDP_MAX_LINE_WIDTH - aw - el);
    out.width = el + aw + er;
    out.overflow = out.collision = 0;
    if (!(vdp.regs[1] & 0x40)) {
        // With the display off the sprite pass is skipped, so both flags stay 0.
        for (int j = 0; j < out.width; j++) out.pixels[j] = colour_of(vdp.regs[7], 0);
        return;
    }
    uint8_t s[VDP_MAX_LINE_WIDTH] = {};
    sprite_pixels(s, line, el, er, out);
    bool shadow_highlight = vdp.regs[12] & 8;
    for (int j = 0; j < out.width; j++) {
        int x = j - el;
        uint8_t a = in_window(line, x) ? window_pixel(line, x) : plane_pixel(true, line, x);
        uint8_t b = plane_pixel(false, line, x);
        uint8_t sp = s[j];
        uint8_t p;
        bool plane_high = true;
        if ((a & 0xC0) == 0xC0) p = a;
        else if ((b & 0xC0) == 0xC0) p = b;
        else {
            plane_high = false;
            p = (a & 0x80) ? a : (b & 0x80) ? b : vdp.regs[7];
        }
        bool sprite_shows = (sp & 0x80) && ((sp & 0x40) || !plane_high);
        if (!shadow_highlight) {
            out.pixels[j] = colour_of(sprite_shows ? sp : p, 0);
            continue;
        }
        bool lifted = (a | b) & 0x40;   // a plane pixel with priority, even a transparent one
        int sc = sp & 63;
        if (!sprite_shows) out.pixels[j] = colour_of(p, lifted ? 0 : 1);
        else if (sc == 62) out.pixels[j] = colour_of(p, lifted ? 2 : 0);
        else if (sc == 63) out.pixels[j] = colour_of(p, 1);
        else if ((sp & 0x40) || (sp & 15) == 14 || lifted) out.pixels[j] = colour_of(sc, 0);
        else out.pixels[j] = colour_of(sc, 1);
    }
}
