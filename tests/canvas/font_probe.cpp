/*
 * Answers questions about the built-in fonts in two ways: by running stb_truetype over the font
 * bytes, or by walking the font's table directory by hand. The stb_truetype queries share one
 * parsed font per slot, made on first use, while the table lookup reads the raw bytes and needs no
 * parse. Check a slot with probe_loaded first, since the other queries pass the parsed font on
 * without a null test.
 */
#include "tests/canvas/font_probe.h"

#include <cstring>

#include "ui/canvas_fonts.h"

#include "ui/truetype_private.h"   // a second parser, apart from the canvas's own

static stbtt_fontinfo* font(int slot) {
    static stbtt_fontinfo fonts[canvas_font_slots];
    // A failed parse is remembered too, so a slot is tried once.
    static bool tried[canvas_font_slots], ok[canvas_font_slots];
    if (slot < 0 || slot >= canvas_font_slots) return nullptr;
    if (!tried[slot]) {
        tried[slot] = true;
        ok[slot] = canvas_font_size[slot] && stbtt_InitFont(&fonts[slot], canvas_font_data[slot], 0);
    }
    return ok[slot] ? &fonts[slot] : nullptr;
}

bool probe_loaded(int slot) { return font(slot) != nullptr; }
int probe_glyph(int slot, uint32_t cp) { return stbtt_FindGlyphIndex(font(slot), (int)cp); }
int probe_kern(int slot, int g1, int g2) { return stbtt_GetGlyphKernAdvance(font(slot), g1, g2); }
float probe_scale(int slot, float size) { return stbtt_ScaleForPixelHeight(font(slot), size); }

int probe_advance(int slot, int glyph) {
    int advance, lsb;
    stbtt_GetGlyphHMetrics(font(slot), glyph, &advance, &lsb);
    return advance;
}

int probe_u16(const uint8_t* p) { return p[0] << 8 | p[1]; }
int probe_s16(const uint8_t* p) { return (int16_t)(uint16_t)probe_u16(p); }

const uint8_t* probe_table(int slot, const char tag[4], uint32_t* length) {
    const uint8_t* data = canvas_font_data[slot];
    int tables = probe_u16(data + 4);
    for (int i = 0; i < tables; i++) {
        // Records of 16 bytes follow a 12-byte header: record 2 starts at byte 44.
        const uint8_t* rec = data + 12 + 16 * i;
        if (memcmp(rec, tag, 4) != 0) continue;
        uint32_t offset = (uint32_t)probe_u16(rec + 8) << 16 | (uint32_t)probe_u16(rec + 10);
        *length = (uint32_t)probe_u16(rec + 12) << 16 | (uint32_t)probe_u16(rec + 14);
        // Added in 64 bits because a 32-bit sum could wrap and pass the check.
        if ((uint64_t)offset + *length > canvas_font_size[slot]) return nullptr;
        return data + offset;
    }
    return nullptr;
}

bool probe_has_outline(int slot, int glyph) { return !stbtt_IsGlyphEmpty(font(slot), glyph); }
