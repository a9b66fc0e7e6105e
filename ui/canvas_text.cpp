// ui/canvas_text.cpp — text runs: UTF-8, font choice with fallback, kerning, outlines, measuring and wrapping
//
// Glyph outlines become path contours in caller units (y down, baseline at y);
// the caller fills them. They are neither closed nor reoriented here: the fill
// closes contours and its absolute winding takes the font's own orientation.
#include "ui/canvas.h"
#include "ui/canvas_fonts.h"

#include <cstring>

#include "ui/truetype_private.h"

struct canvas_font_state {
    stbtt_fontinfo fonts[canvas_font_slots];
    bool font_loaded[canvas_font_slots];
    bool fonts_ready;
};
static canvas_font_state text;

void canvas_init_fonts() {
    if (text.fonts_ready) return;
    text.fonts_ready = true;
    for (int slot = 0; slot < canvas_font_slots; slot++)
        text.font_loaded[slot] = canvas_font_size[slot] != 0 &&
                                 stbtt_InitFont(&text.fonts[slot], canvas_font_data[slot], 0) != 0;
}

bool canvas_font_loaded(int32_t slot) {
    canvas_init_fonts();
    return slot >= 0 && slot < canvas_font_slots && text.font_loaded[slot];
}

// hhea ascender and descender, as the font stores them (signed 16-bit)
static void font_vmetrics(int32_t slot, int* ascent, int* descent) {
    stbtt_GetFontVMetrics(&text.fonts[slot], ascent, descent, nullptr);
}

float canvas_font_ascent(int32_t slot, float size) {
    if (!canvas_font_loaded(slot)) return 0.75f * size;
    int ascent, descent;
    font_vmetrics(slot, &ascent, &descent);
    return size * (float)ascent / (float)(ascent - descent);
}

// One code point from the bytes at s; a sequence cut short by the end of the
// text falls through to a shorter form, and a stray continuation byte stands
// for itself (U+0080..U+00BF).
static uint32_t next_code_point(const unsigned char*& s) {
    uint32_t b0 = s[0];
    if (b0 >= 0xF0 && s[1] && s[2] && s[3]) {
        uint32_t cp = (b0 & 0x07) << 18 | (s[1] & 0x3Fu) << 12 | (s[2] & 0x3Fu) << 6 | (s[3] & 0x3Fu);
        s += 4;
        return cp;
    }
    if (b0 >= 0xE0 && s[1] && s[2]) {
        uint32_t cp = (b0 & 0x0F) << 12 | (s[1] & 0x3Fu) << 6 | (s[2] & 0x3Fu);
        s += 3;
        return cp;
    }
    if (b0 >= 0xC0 && s[1]) {
        uint32_t cp = (b0 & 0x1F) << 6 | (s[1] & 0x3Fu);
        s += 2;
        return cp;
    }
    s += 1;
    return b0;
}

// Adds one glyph's outline with its origin at (ox, y).
static void glyph_outline(const stbtt_fontinfo* font, int glyph, float scale, float ox, float y) {
    stbtt_vertex* v = nullptr;
    int n = stbtt_GetGlyphShape(font, glyph, &v);
    for (int i = 0; i < n; i++) {
        float px = ox + v[i].x * scale, py = y - v[i].y * scale;
        if (v[i].type == STBTT_vmove) {
            canvas_move_to(px, py);
        } else if (v[i].type == STBTT_vcurve) {
            canvas_quad_to(ox + v[i].cx * scale, y - v[i].cy * scale, px, py);
        } else {
            canvas_line_to(px, py);
            canvas.last_point = {px, py};
        }
    }
    stbtt_FreeShape(font, v);
}

float canvas_text_run(int32_t slot, float size, float x, float y, const char* text_utf8, bool draw) {
    canvas_init_fonts();
    float pen = 0;
    int prev_font = -1, prev_glyph = 0;
    const unsigned char* s = (const unsigned char*)text_utf8;
    while (*s) {
        uint32_t cp = next_code_point(s);
        int font = -1, glyph = 0;
        if (slot >= 0 && slot < canvas_font_slots && text.font_loaded[slot]) {
            glyph = stbtt_FindGlyphIndex(&text.fonts[slot], (int)cp);
            if (glyph != 0) font = slot;
        }
        if (font < 0) {
            int fallback = cp < 0x3000 ? 2 : 4;
            if (!text.font_loaded[fallback]) continue;   // skipped: no advance, the previous glyph stays
            font = fallback;
            glyph = stbtt_FindGlyphIndex(&text.fonts[font], (int)cp);   // 0 draws the missing-glyph box
        }
        const stbtt_fontinfo* info = &text.fonts[font];
        float scale = stbtt_ScaleForPixelHeight(info, size);
        if (prev_font == font) pen += (float)stbtt_GetGlyphKernAdvance(info, prev_glyph, glyph) * scale;
        if (draw) glyph_outline(info, glyph, scale, x + pen, y);
        int advance, lsb;
        stbtt_GetGlyphHMetrics(info, glyph, &advance, &lsb);
        pen += (float)advance * scale;
        prev_font = font;
        prev_glyph = glyph;
    }
    return pen;
}

float canvas_text(int32_t slot, float size, float x, float y, const char* text_utf8) {
    return canvas_text_run(slot, size, x, y, text_utf8, true);
}

float canvas_measure_text(int32_t slot, float size, const char* text_utf8) {
    return canvas_text_run(slot, size, 0, 0, text_utf8, false);
}

float canvas_text_wrapped(int32_t slot, float size, float x, float y, float max_width, float line_height,
                          const char* text_utf8) {
    const size_t line_max = 511;   // a line buffer of 511 bytes and a terminator
    char line[line_max + 1];
    const char* t = text_utf8;
    if (!*t) return 0;
    const float first = y;
    while (*t) {
        size_t len = strlen(t), accepted = 0;
        // Take words (with the spaces before them) while the line still fits.
        for (;;) {
            size_t i = accepted;
            while (i < len && t[i] == ' ') i++;
            while (i < len && t[i] != ' ') i++;
            if (i >= line_max) break;
            if (accepted > 0) {
                memcpy(line, t, i);
                line[i] = 0;
                if (canvas_measure_text(slot, size, line) > max_width) break;
            }
            accepted = i;
            if (i == len) break;
        }
        if (accepted == 0) accepted = len < line_max ? len : line_max;   // a first word of 511 bytes or more
        memcpy(line, t, accepted);
        line[accepted] = 0;
        canvas_text_run(slot, size, x, y, line, true);
        t += accepted;
        while (*t == ' ') t++;
        y += line_height;
    }
    return y - first;
}
