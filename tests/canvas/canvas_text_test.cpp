// Text runs: decoding, font choice and fallback, kerning, measuring, wrapping.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/canvas/canvas_rig.h"
#include "tests/canvas/font_probe.h"

// The path a piece of drawing code builds, to compare two ways of drawing.
struct path_copy {
    // Copies rather than pointers, because the next canvas_fresh frees the canvas's own arrays.
    std::vector<canvas_point> points;
    std::vector<int32_t> starts;
    // Whatever the drawing code returned: the advance for a plain run, the total height for
    // wrapped text.
    float result;
};

static path_copy path_of(const std::function<float()>& draw) {
    // Resets the matrix as well, so a transform has to be set inside the callable; one set before
    // the call would be lost.
    canvas_fresh(nullptr);
    path_copy c;
    c.result = draw();
    c.points.assign(canvas.points, canvas.points + canvas.point_count);
    c.starts.assign(canvas.contour_starts, canvas.contour_starts + canvas.contour_count);
    return c;
}

static void expect_same_path(const path_copy& a, const path_copy& b) {
    // The sizes must match before the loop indexes both lists. A failed ASSERT leaves only this
    // helper, and the calling test goes on.
    ASSERT_EQ(a.points.size(), b.points.size());
    EXPECT_EQ(a.starts, b.starts);
    for (size_t i = 0; i < a.points.size(); i++) {
        ASSERT_FLOAT_EQ(a.points[i].x, b.points[i].x) << "point " << i;
        ASSERT_FLOAT_EQ(a.points[i].y, b.points[i].y) << "point " << i;
    }
}

// Decodes the first character of a well-formed string of up to three bytes per character, without
// checking the continuation bytes. For E3 83 9D the parts are 0x3000, 0xC0 and 0x1D, which make
// U+30DD.
static uint32_t utf8_cp(const char* s) {
    const unsigned char* u = (const unsigned char*)s;
    if (u[0] < 0x80) return u[0];
    if (u[0] < 0xE0) return (u[0] & 0x1Fu) << 6 | (u[1] & 0x3Fu);
    return (u[0] & 0x0Fu) << 12 | (u[1] & 0x3Fu) << 6 | (u[2] & 0x3Fu);
}

TEST(canvas_text, katakana_comes_from_slot_4_whatever_slot_is_asked) {
    const char* pause = "\u30DD\u30FC\u30BA";   // "ポーズ"
    path_copy want = path_of([&] { return canvas_text(4, 24, 10, 40, pause); });
    // Without this, two empty paths would compare equal below and prove nothing.
    ASSERT_GT(want.points.size(), 30u);
    // Its width from the font itself: three advances and the kerning between them.
    const char* chars[] = {"\u30DD", "\u30FC", "\u30BA"};
    float s = probe_scale(4, 24), width = 0;
    int prev = 0;
    for (const char* c : chars) {
        int g = probe_glyph(4, utf8_cp(c));
        ASSERT_NE(g, 0);
        // Glyph 0 is ruled out above, so prev == 0 can only mean the first character, which has
        // nothing to kern against.
        if (prev) width += (float)probe_kern(4, prev, g) * s;
        width += (float)probe_advance(4, g) * s;
        prev = g;
    }
    EXPECT_NEAR(want.result, width, 1e-3);
    for (int slot = 0; slot < 4; slot++) {
        SCOPED_TRACE(slot);
        expect_same_path(path_of([&] { return canvas_text(slot, 24, 10, 40, pause); }), want);
        EXPECT_FLOAT_EQ(canvas_measure_text(slot, 24, pause), want.result);
    }
}

// A character no slot maps draws the fallback slot's missing-glyph box.
TEST(canvas_text, unmapped_characters_draw_the_fallback_box) {
    struct row { const char* name; int slot; const char* text; int box_slot; };
    // The fallback depends on the code point: slot 2 below U+3000, slot 4 from there on. The last
    // row's four bytes decode to U+1F600 and so take slot 4's box.
    const row rows[] = {
        {"U+0100 in slot 0 uses slot 2's box", 0, "\u0100", 2},
        {"U+0100 in slot 4 also falls back below U+3000", 4, "\u0100", 2},
        {"U+0100 in slot 2 is its own box", 2, "\u0100", 2},
        {"hiragana in slot 0 uses slot 4's box", 0, "\u3042", 4},
        {"a stray continuation byte is U+0085", 0, "\x85", 2},
        {"a character beyond the BMP", 1, "\xF0\x9F\x98\x80", 4},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        path_copy p = path_of([&] { return canvas_text(r.slot, 30, 0, 30, r.text); });
        // The box is glyph 0, so the run must be exactly as wide as that glyph's advance in the
        // fallback slot.
        EXPECT_NEAR(p.result, probe_advance(r.box_slot, 0) * probe_scale(r.box_slot, 30), 1e-4);
        EXPECT_GE(p.starts.size(), 1u) << "the box is drawn";
        // It is the same outline as the box's own slot draws for the same character.
        expect_same_path(p, path_of([&] { return canvas_text(r.box_slot, 30, 0, 30, r.text); }));
    }
}

TEST(canvas_text, broken_utf8_falls_through_to_shorter_forms) {
    struct row { const char* name; const char* bytes; const char* same_as; };
    // E3 83 read as a two-byte form keeps the low five bits of E3: 3 << 6 | 3 = 0xC3. F0 9F 98
    // read as three bytes gives 0 | 0x7C0 | 0x18 = U+07D8, which DF 98 also encodes. The literal
    // with the stray continuation is split before its b because a hex escape would take that b as
    // another digit.
    const row rows[] = {
        {"a three-byte lead cut after one continuation reads as two bytes: U+00C3", "\xE3\x83", "\u00C3"},
        {"a lone three-byte lead at the end is itself: U+00E3", "\xE3", "\u00E3"},
        {"a lone two-byte lead after a letter", "a\xC3", "a\u00C3"},
        {"a four-byte lead cut after two continuations reads as three: U+07D8", "\xF0\x9F\x98", "\xDF\x98"},
        {"a stray continuation between letters", "a\xA9" "b", "a\u00A9b"},
        {"well-formed text", "caf\xC3\xA9", "caf\u00E9"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        expect_same_path(path_of([&] { return canvas_text(0, 20, 5, 20, r.bytes); }),
                         path_of([&] { return canvas_text(0, 20, 5, 20, r.same_as); }));
    }
}

// Kerning applies within one font: a pair the font kerns narrows, a pair of
// glyphs from two fonts is never kerned, whichever font's table would give a value.
TEST(canvas_text, kerning_within_one_font_and_never_across) {
    const float size = 40;
    int kerned = 0;
    for (char a = 'A'; a <= 'Z'; a++)
        for (char b = 'a'; b <= 'z'; b++) {
            int k = probe_kern(0, probe_glyph(0, (uint32_t)a), probe_glyph(0, (uint32_t)b));
            if (!k) continue;
            const char pair[] = {a, b, 0}, left[] = {a, 0}, right[] = {b, 0};
            // Measuring each letter alone gives its advance with no kerning, so the pair may
            // differ from the sum only by the font's value k, scaled to the size.
            float want = canvas_measure_text(0, size, left) + k * probe_scale(0, size) + canvas_measure_text(0, size, right);
            ASSERT_NEAR(canvas_measure_text(0, size, pair), want, 1e-3) << pair;
            kerned++;
        }
    // Guards against a font without kerning, for which every pair would be skipped and the loop
    // would pass unchecked.
    EXPECT_GT(kerned, 10);

    // Mixed pairs where a wrong lookup (either font's table with the other's glyph
    // number) would find a value: the run must be the two widths added.
    int tested = 0;
    for (uint32_t kana = 0x30A1; kana <= 0x30FE; kana++)
        for (char c = 'A'; c <= 'z'; c++) {
            if (!probe_glyph(0, (uint32_t)c)) continue;
            // Glyph numbers mean something only within their own font. The lookups below mix them
            // on purpose, to find pairs where confusing the two fonts would produce a value.
            int gk = probe_glyph(4, kana), gl = probe_glyph(0, (uint32_t)c);
            // Encodes the kana as three UTF-8 bytes and a terminator: U+30A2 becomes E3 82 A2.
            char kana_utf8[4] = {(char)(0xE0 | kana >> 12), (char)(0x80 | (kana >> 6 & 0x3F)), (char)(0x80 | (kana & 0x3F)), 0};
            std::string latin(1, c);
            // Pairs for which both tables give 0 are skipped, since a wrong lookup would not
            // change their width. The reverse order is tested separately below, as kerning depends
            // on which glyph comes first.
            if (probe_kern(0, gl, gk) || probe_kern(4, gl, gk)) {
                SCOPED_TRACE(latin + kana_utf8);
                EXPECT_FLOAT_EQ(canvas_measure_text(0, size, (latin + kana_utf8).c_str()),
                                canvas_measure_text(0, size, latin.c_str()) + canvas_measure_text(0, size, kana_utf8));
                tested++;
            }
            if (probe_kern(0, gk, gl) || probe_kern(4, gk, gl)) {
                SCOPED_TRACE(kana_utf8 + latin);
                EXPECT_FLOAT_EQ(canvas_measure_text(0, size, (kana_utf8 + latin).c_str()),
                                canvas_measure_text(0, size, kana_utf8) + canvas_measure_text(0, size, latin.c_str()));
                tested++;
            }
        }
    EXPECT_GT(tested, 0) << "no mixed pair that a wrong lookup would kern: the check above proved nothing";
}

TEST(canvas_text, measuring_gives_what_drawing_returns) {
    // Besides plain text these cover arrows, a mix of two fonts, an empty string, a cut UTF-8
    // sequence and a character beyond the BMP.
    const char* texts[] = {"Copper Kettle", "AVATAR To.", "\u2190\u2192 Change", "PAUSED \u30DD\u30FC\u30BA",
                           "Warming up\u2026", "", "\xE3\x83", "x\xF0\x9F\x98\x80y"};
    for (int slot = 0; slot < canvas_font_slots; slot++)
        for (const char* t : texts) {
            SCOPED_TRACE(std::to_string(slot) + " " + t);
            path_copy drawn = path_of([&] { return canvas_text(slot, 17.5f, 3, 9, t); });
            // Exact equality, not a tolerance: measuring has to add the same floats in the same
            // order as drawing. The next check starts the run elsewhere, so the result must not
            // depend on the position either.
            EXPECT_EQ(canvas_measure_text(slot, 17.5f, t), drawn.result);
            EXPECT_EQ(canvas_measure_text(slot, 17.5f, t), canvas_text_run(slot, 17.5f, 100, 200, t, false));
            // The drawing above left its points on the canvas; without a reset the count below
            // would include them.
            canvas_fresh(nullptr);
            canvas_measure_text(slot, 17.5f, t);
            EXPECT_EQ(canvas.point_count, 0) << "measuring adds nothing";
        }
}

TEST(canvas_text, text_lies_on_its_baseline_and_scales_with_its_size) {
    // Capital H: its feet on the baseline, its top at the cap height above.
    path_copy h20 = path_of([] { return canvas_text(2, 20, 100, 50, "H"); });
    path_copy h40 = path_of([] { return canvas_text(2, 40, 100, 50, "H"); });
    float bottom = -1e9f, top = 1e9f, left = 1e9f;
    // With y down, the lowest point on screen has the largest y.
    for (const canvas_point& p : h20.points) bottom = std::max(bottom, p.y), top = std::min(top, p.y), left = std::min(left, p.x);
    EXPECT_NEAR(bottom, 50, 0.01);
    // The ascent at size 20 is about 16.14, so together with the next line the top must lie
    // between 33.86 and 41.93.
    EXPECT_GT(top, 50 - canvas_font_ascent(2, 20));
    EXPECT_LT(top, 50 - 0.5f * canvas_font_ascent(2, 20));
    EXPECT_GE(left, 100);
    EXPECT_NEAR(h40.result, 2 * h20.result, 1e-4);
    // More points for the same text drawn larger on the target: curves are split by their drawn length.
    path_copy small = path_of([] { return canvas_text(3, 12, 0, 20, "Good"); });
    // The scale is set inside the callable because path_of resets the matrix first.
    path_copy large = path_of([] { canvas_scale(8, 8); return canvas_text(3, 12, 0, 20, "Good"); });
    EXPECT_GT(large.points.size(), small.points.size() + 40);
    EXPECT_EQ(small.result, large.result) << "the advance is in caller units";
}

TEST(canvas_text, ascent_places_baselines) {
    EXPECT_NEAR(canvas_font_ascent(0, 20), 16.14, 0.005);
    // The ascent is the size times ascender over ascender minus descender, in font units: 20 × 878
    // / 1088 is about 16.14.
    EXPECT_FLOAT_EQ(canvas_font_ascent(0, 20), 20.0f * 878 / 1088);
    EXPECT_FLOAT_EQ(canvas_font_ascent(3, 10.5f), 10.5f * 878 / 1088);
    EXPECT_FLOAT_EQ(canvas_font_ascent(4, 27), 27.0f * 1160 / 1448);
    // With no font to ask, the result is three quarters of the size. The slots 7 and -1 try both
    // ends of the table.
    EXPECT_FLOAT_EQ(canvas_font_ascent(7, 20), 15) << "a slot that is not loaded";
    EXPECT_FLOAT_EQ(canvas_font_ascent(-1, 20), 15);
}

TEST(canvas_text, slots_outside_the_table_use_the_fallback) {
    // Slot 9 does not exist, so the letters come from slot 2 and the kana from slot 4. The kana
    // starts at the plain width of "Ab", as nothing is kerned across fonts.
    expect_same_path(path_of([] { return canvas_text(9, 20, 0, 20, "Ab\u30A2"); }),
                     path_of([] { return canvas_text(2, 20, 0, 20, "Ab") + canvas_text(4, 20, canvas_measure_text(2, 20, "Ab"), 20, "\u30A2"); }));
}

// Wrapping: each case's lines, drawn one by one as plain runs, give the same path.
TEST(canvas_text, wrapping_breaks_at_spaces) {
    const float lh = 24, size = 18;
    std::string many;   // 120 words of 4 letters: 599 bytes
    for (int i = 0; i < 120; i++) many += i ? " abcd" : "abcd";
    std::string long_word(600, 'm');
    struct row {
        const char* name;
        std::string text;
        float max_width;
        std::vector<std::string> lines;
    };
    // Measured rather than written as a number, so that two + 1 has room for both words and two -
    // 1 does not, whatever the font's widths.
    const float two = canvas_measure_text(3, size, "alpha beta");
    // In the 511-byte row, 102 words with their spaces take 102 × 5 - 1 = 509 bytes, and one more
    // would need 514. Byte 509 is the space that is dropped, so the second line starts at 510. The
    // 600-byte word has no space to break at and is split into 511 and 89 bytes.
    const std::vector<row> rows = {
        {"three words, room for two", "alpha beta gamma", two + 1, {"alpha beta", "gamma"}},
        {"room for all three", "alpha beta gamma", 1000, {"alpha beta gamma"}},
        {"a word wider than the line stays whole", "extraordinarily", 10, {"extraordinarily"}},
        {"every word too wide: one per line", "alpha beta gamma", 5, {"alpha", "beta", "gamma"}},
        {"leading spaces stay on the first line", "  alpha beta", 1000, {"  alpha beta"}},
        {"spaces between lines are dropped", "alpha     beta", two - 1, {"alpha", "beta"}},
        {"only spaces: one line of them", "   ", 1000, {"   "}},
        {"tabs and newlines are part of words", "alpha\tbeta\ngamma delta", 10, {"alpha\tbeta\ngamma", "delta"}},
        {"lines hold at most 511 bytes: word boundaries below it", many, 1e9f,
         {many.substr(0, 509), many.substr(510)}},
        {"a word of 600 bytes is cut at 511", long_word, 1e9f, {long_word.substr(0, 511), long_word.substr(511)}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        path_copy got = path_of([&] { return canvas_text_wrapped(3, size, 650, 660, r.max_width, lh, r.text.c_str()); });
        path_copy want = path_of([&] {
            float y = 660;
            // Draws each expected line one line height below the last, from the same first
            // baseline, so the contours come in the same order as in the wrapped text.
            for (const std::string& line : r.lines) canvas_text(3, size, 650, y, line.c_str()), y += lh;
            return y - 660;
        });
        // The returned height counts every line, including a single line of spaces.
        EXPECT_EQ(got.result, lh * (float)r.lines.size());
        expect_same_path(got, want);
    }
}

TEST(canvas_text, wrapping_an_empty_text_adds_nothing) {
    path_copy p = path_of([] { return canvas_text_wrapped(0, 20, 0, 20, 100, 24, ""); });
    // An empty text has no line at all and so no height, unlike the row of three spaces above,
    // which still takes one.
    EXPECT_EQ(p.result, 0);
    EXPECT_TRUE(p.points.empty());
}
