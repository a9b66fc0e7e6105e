// tests/vdp/vdp_scene.h — building VDP scenes by hand: registers, colours,
// tiles, name-table entries and sprites written straight into the VDP's
// memories, and the expected screen colours worked out from CRAM words.
#pragma once
#include <cstdint>
#include <cstring>
#include "console/vdp.h"
#include "vdp_fake_core.h"

// Output levels of a 3-bit component, per shade.
static const uint8_t level_normal[8] = {0, 52, 87, 116, 144, 172, 206, 255};
static const uint8_t level_shadow[8] = {0, 29, 52, 70, 87, 101, 116, 130};
static const uint8_t level_highlight[8] = {130, 144, 158, 172, 187, 206, 228, 255};

enum shade { NORMAL, SHADOW, HIGHLIGHT };

// A CRAM word from 3-bit components.
inline uint16_t cram_word(int r, int g, int b) { return uint16_t((b & 7) << 9 | (g & 7) << 5 | (r & 7) << 1); }

// The 0x00RRGGBB colour of a CRAM word in a shade.
inline uint32_t rgb_of(uint16_t w, shade s = NORMAL)
{
    const uint8_t* t = s == SHADOW ? level_shadow : s == HIGHLIGHT ? level_highlight : level_normal;
    return uint32_t(t[(w >> 1) & 7]) << 16 | uint32_t(t[(w >> 5) & 7]) << 8 | t[(w >> 9) & 7];
}

inline void reg(int r, uint8_t v) { vdp_write_control(uint16_t(0x8000 | r << 8 | v)); }

// Powers the VDP on with mode 5, display on and auto-increment 2.
inline void scene_reset(bool h40 = true)
{
    fake_core_reset();
    vdp_reset();
    vdp_wide = {};
    reg(1, 0x44);
    reg(15, 2);
    reg(12, h40 ? 0x81 : 0x00);
    vdp_frame_start();
    vdp.odd_field = 0;
}

// Gives each of the 64 CRAM entries a distinct colour.
inline void scene_distinct_palette()
{
    for (int i = 0; i < 64; i++) vdp.cram[i] = cram_word(i & 7, (i >> 3) & 7, (i * 5) & 7);
}

inline void vram_word(uint32_t a, uint16_t w)
{
    vdp_vram_write8(uint16_t(a), uint8_t(w >> 8));
    vdp_vram_write8(uint16_t(a + 1), uint8_t(w));
}

// Pattern number p filled with one colour index.
inline void tile_solid(int p, int colour)
{
    for (int i = 0; i < 32; i++) vdp.vram[(p * 32 + i) & 0xFFFF] = uint8_t(colour << 4 | colour);
}

// Pattern number p whose pixel (row r, column c) has colour (r * 8 + c) % 15 + 1:
// every position differs from its neighbours, so flips and offsets show.
inline int tile_ramp_colour(int r, int c) { return (r * 8 + c) % 15 + 1; }
inline void tile_ramp(int p)
{
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c += 2)
            vdp.vram[p * 32 + r * 4 + c / 2] = uint8_t(tile_ramp_colour(r, c) << 4 | tile_ramp_colour(r, c + 1));
}

inline void tile_pixel_set(int p, int r, int c, int colour)
{
    uint8_t& b = vdp.vram[p * 32 + r * 4 + c / 2];
    b = (c & 1) ? uint8_t((b & 0xF0) | colour) : uint8_t((b & 0x0F) | colour << 4);
}

inline uint16_t name_entry(int pattern, int palette = 0, bool priority = false, bool vflip = false, bool hflip = false)
{
    return uint16_t((priority ? 0x8000 : 0) | (palette & 3) << 13 | (vflip ? 0x1000 : 0) | (hflip ? 0x800 : 0) |
                    (pattern & 0x7FF));
}

// Sprite attribute entry i at the table of register 5: screen position (x, y),
// cells wide and high, link, and the name-table style attribute word.
inline void sprite_set(int i, int x, int y, int w_cells, int h_cells, int link, uint16_t attr)
{
    bool h40 = vdp.regs[12] & 1;
    uint32_t base = (vdp.regs[5] & (h40 ? 0x7Eu : 0x7Fu)) * 512 + uint32_t(i) * 8;
    vram_word(base, uint16_t(y + 128));
    vram_word(base + 2, uint16_t(((w_cells - 1) << 2 | (h_cells - 1)) << 8 | link));
    vram_word(base + 4, attr);
    vram_word(base + 6, uint16_t(x + 128));
}

inline uint32_t screen_pixel(int line, int x) { return frame_buffer.pixels[line][x + vdp_wide.extra_left]; }
