// The five embedded fonts: what the text layout relies on from each file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "tests/canvas/canvas_rig.h"
#include "tests/canvas/font_probe.h"
#include "ui/canvas.h"

// Reads each font slot's tables through the probe functions and compares them with fixed
// expectations, then renders the arrows on the canvas and judges their direction by where the ink
// lies. The expected character sets come from this helper, which expands ranges with both ends
// included. The rows of the font table point at those sets and are indexed by slot number, so
// their order must stay the slot order. Checks on Latin text stop at slot 3, because slot 4 holds
// only the Japanese set.
static std::set<uint32_t> span(std::initializer_list<std::pair<uint32_t, uint32_t>> ranges) {
    std::set<uint32_t> s;
    for (auto [first, last] : ranges)
        for (uint32_t cp = first; cp <= last; cp++) s.insert(cp);
    return s;
}

// These ranges do not overlap and give 204 characters. The gap from U+007F to U+009F matters
// outside this test: canvas_text_test.cpp uses U+0085 as a character slot 0 lacks.
static const std::set<uint32_t> latin = span({{0x20, 0x7E}, {0xA0, 0xFF}, {0x2013, 0x2014}, {0x2018, 0x201A},
                                              {0x201C, 0x201D}, {0x2022, 0x2022}, {0x2026, 0x2026}, {0x2190, 0x2193}});
// Gives 112 characters. Hiragana is absent, so U+3042 can stand for an unmapped character in other
// tests, and U+FF0B is skipped between the last two ranges.
static const std::set<uint32_t> japanese = span({{0x3000, 0x3002}, {0x30A0, 0x30FE}, {0xFF01, 0xFF0A}, {0xFF0C, 0xFF0F}});

struct font_row {
    const char* name;
    int weight, width_class, ascender, descender;
    const std::set<uint32_t>* code_points;
};
// Ascender and descender are in font units, the descender negative below the baseline. Their
// distance, 878 + 210 = 1088 or 1160 + 288 = 1448, is the divisor canvas_text_test.cpp expects in
// canvas_font_ascent, so a change here must be made there too.
static const font_row fonts[canvas_font_slots] = {
    {"slot 0: Archivo black expanded", 900, 7, 878, -210, &latin},
    {"slot 1: Archivo black extra-condensed", 900, 2, 878, -210, &latin},
    {"slot 2: Archivo bold", 700, 5, 878, -210, &latin},
    {"slot 3: Archivo medium", 500, 5, 878, -210, &latin},
    {"slot 4: Dela Gothic One", 400, 5, 1160, -288, &japanese},
};

TEST(canvas_fonts, every_slot_has_its_metrics_weight_and_width) {
    for (int slot = 0; slot < canvas_font_slots; slot++) {
        const font_row& f = fonts[slot];
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(probe_loaded(slot));
        EXPECT_TRUE(canvas_font_loaded(slot));
        uint32_t len = 0;
        const uint8_t* head = probe_table(slot, "head", &len);
        const uint8_t* hhea = probe_table(slot, "hhea", &len);
        const uint8_t* os2 = probe_table(slot, "OS/2", &len);
        ASSERT_TRUE(head && hhea && os2);
        // The numbers added to the table pointers are byte offsets of fields in the OpenType
        // layouts of head, hhea and OS/2.
        EXPECT_EQ(probe_u16(head + 18), 1000) << "units per em";
        EXPECT_EQ(probe_s16(hhea + 4), f.ascender);
        // Needs the signed read: the bytes of -210 read as unsigned would give 65326.
        EXPECT_EQ(probe_s16(hhea + 6), f.descender);
        EXPECT_EQ(probe_u16(os2 + 4), f.weight);
        EXPECT_EQ(probe_u16(os2 + 6), f.width_class);
        EXPECT_TRUE(probe_table(slot, "glyf", &len)) << "quadratic TrueType outlines";
        EXPECT_TRUE(probe_table(slot, "hmtx", &len));
        EXPECT_TRUE(probe_table(slot, "GPOS", &len)) << "kerning";
    }
}

TEST(canvas_fonts, the_character_map_is_one_format_4_table) {
    for (int slot = 0; slot < canvas_font_slots; slot++) {
        SCOPED_TRACE(fonts[slot].name);
        uint32_t len = 0;
        const uint8_t* cmap = probe_table(slot, "cmap", &len);
        ASSERT_TRUE(cmap);
        bool unicode_bmp_format_4 = false;
        for (int i = 0; i < probe_u16(cmap + 2); i++) {
            // The cmap header is 4 bytes, its second half the record count. Each 8-byte record
            // holds a platform, an encoding and a 32-bit offset from the start of the table.
            const uint8_t* rec = cmap + 4 + 8 * i;
            uint32_t offset = (uint32_t)probe_u16(rec + 4) << 16 | (uint32_t)probe_u16(rec + 6);
            // Platform 3 with encoding 1 is Unicode BMP. The offset is compared with the table
            // length before the format is read through it, so the order of the conditions matters.
            if (probe_u16(rec) == 3 && probe_u16(rec + 2) == 1 && offset < len && probe_u16(cmap + offset) == 4)
                unicode_bmp_format_4 = true;
        }
        EXPECT_TRUE(unicode_bmp_format_4);
    }
}

// Exactly the listed characters, each drawn (spaces apart), plus the missing-glyph box.
TEST(canvas_fonts, every_slot_maps_exactly_its_characters) {
    for (int slot = 0; slot < canvas_font_slots; slot++) {
        const font_row& f = fonts[slot];
        SCOPED_TRACE(f.name);
        std::set<uint32_t> mapped;
        // Glyph 0 is the missing-glyph box, so only a nonzero glyph counts as mapped. The counter
        // is wider than 16 bits because a 16-bit one would wrap at 0xFFFF and never end the loop.
        for (uint32_t cp = 0; cp <= 0xFFFF; cp++)
            if (probe_glyph(slot, cp)) mapped.insert(cp);
        for (uint32_t cp : *f.code_points) EXPECT_TRUE(mapped.count(cp)) << "missing U+" << std::hex << cp;
        for (uint32_t cp : mapped) EXPECT_TRUE(f.code_points->count(cp)) << "extra U+" << std::hex << cp;
        for (uint32_t cp : *f.code_points) {
            // The space, the no-break space and the ideographic space must be mapped yet have no
            // outline.
            bool blank = cp == 0x20 || cp == 0xA0 || cp == 0x3000;
            EXPECT_EQ(probe_has_outline(slot, probe_glyph(slot, cp)), !blank) << "U+" << std::hex << cp;
        }
        EXPECT_TRUE(probe_has_outline(slot, 0)) << "the missing-glyph box";
    }
}

TEST(canvas_fonts, the_latin_slots_keep_their_kerning) {
    for (int slot = 0; slot < 4; slot++) {
        SCOPED_TRACE(fonts[slot].name);
        int pairs = 0;
        // Tries 8 × 9 = 72 pairs per slot.
        for (char a : std::string("AVTLPYFW")) for (char b : std::string("AVTaoey.,"))
            pairs += probe_kern(slot, probe_glyph(slot, (uint32_t)a), probe_glyph(slot, (uint32_t)b)) != 0;
        EXPECT_GT(pairs, 5);
    }
}

// The arrows point their four ways: an arrow's head holds more ink than its
// shaft, so the ink's centre lies toward the head from the middle of the box.
TEST(canvas_fonts, the_arrows_point_their_four_ways) {
    struct row { const char* text; int dx, dy; };
    const row rows[] = {{"\u2190", -1, 0}, {"\u2191", 0, -1}, {"\u2192", 1, 0}, {"\u2193", 0, 1}};
    for (int slot = 0; slot < 4; slot++)
        for (const row& r : rows) {
            SCOPED_TRACE(std::string(fonts[slot].name) + " " + r.text);
            // Starts fully transparent, so after a white opaque fill a pixel's alpha is its ink.
            picture p(120, 120, 0);
            canvas_fresh(&p);
            canvas_text(slot, 100, 10, 95, r.text);
            canvas_fill(0xFFFFFFFF);
            double ink = 0, sx = 0, sy = 0;
            // Bounds start outside the 120-pixel picture, so the first inked pixel sets all four.
            int x0 = 999, x1 = -1, y0 = 999, y1 = -1;
            for (int y = 0; y < p.h; y++)
                for (int x = 0; x < p.w; x++) {
                    double a = p.alpha(x, y) / 255.0;
                    if (a == 0) continue;
                    ink += a, sx += a * x, sy += a * y;
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
            // Also keeps the divisions by ink below from dividing by zero.
            ASSERT_GT(ink, 100);
            double off_x = sx / ink - (x0 + x1) / 2.0, off_y = sy / ink - (y0 + y1) / 2.0;
            // Multiplying by the direction makes an offset toward the head positive: a left arrow
            // whose ink centre lies 4 pixels left of the middle gives -4 × -1 = 4.
            double along = r.dx ? off_x * r.dx : off_y * r.dy, across = r.dx ? off_y : off_x;
            EXPECT_GT(along, 1.0);
            EXPECT_LT(std::fabs(across), 1.0) << "symmetric across its shaft";
            // Left and right arrows sit on the height of a dash, as the text around them.
            if (r.dx) {
                picture q(120, 120, 0);
                canvas_fresh(&q);
                canvas_text(slot, 100, 10, 95, "\u2013");
                canvas_fill(0xFFFFFFFF);
                double dash = 0, dash_y = 0;
                // The alphas stay unscaled here, since a common factor cancels in dash_y / dash.
                for (int y = 0; y < q.h; y++)
                    for (int x = 0; x < q.w; x++) dash += q.alpha(x, y), dash_y += q.alpha(x, y) * (double)y;
                EXPECT_NEAR((y0 + y1) / 2.0, dash_y / dash, 2.0);
            }
        }
}
