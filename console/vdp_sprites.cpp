// console/vdp_sprites.cpp — the sprites of one line: the link-chain walk over
// the sprite cache, the per-line and dot limits, X = 0 masking and collisions.
#include "console/vdp_line.h"
#include <cstring>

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

    int handled = 0, dots = 0;
    bool marked = false, masked = false;
    int entry = 0;
    for (int walked = 0; walked < table_size; walked++) {
        const uint8_t* c = &vdp.sprite_cache[entry * 4];
        int top = ((c[0] << 8 | c[1]) & 0x3FF) - 128;
        int size = c[2];
        int link = c[3] & 0x7F;
        int vc = (size & 3) + 1, hc = ((size >> 2) & 3) + 1;
        if (line >= top && line < top + vc * 8) {
            if (handled >= max_sprites) {
                vdp.sprite_overflow = 1;
                return;
            }
            uint32_t a = base + uint32_t(entry) * 8 + 4;
            uint16_t attr = vdp_vram_word(a);
            int sx = vdp_vram_word(a + 2) & 0x1FF;
            if (sx != 0) marked = true;
            else if (marked) masked = true;

            bool hflip = attr & 0x0800;
            int r = line - top;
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
        if (link == 0 || link >= table_size) break;
        entry = link;
    }
}
