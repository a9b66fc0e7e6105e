// A reference page of shapes and text in every slot. A person looked at the
// picture when this test was written; its pixels are held by a checksum since,
// so any change to what the canvas draws shows here first. When the change is
// meant, look at the picture the failing run wrote and take its new checksum.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "tests/canvas/canvas_rig.h"
#include "tools/png_file.h"

static const uint32_t red = 0xFFE4202A, yellow = 0xFFFFDD00, blue = 0xFF0B4FCF, green = 0xFF00965A,
                      black = 0xFF000000, white = 0xFFFFFFFF;

static void slanted_tag(float x, float y, float w, float h, float slant, uint32_t colour) {
    const canvas_point q[] = {{x + slant, y}, {x + w + slant, y}, {x + w, y + h}, {x, y + h}};
    canvas_polygon(q, 4);
    canvas_fill(colour);
}

static void text_line(int slot, float size, float x, float y, uint32_t colour, const char* text) {
    canvas_begin_path();
    canvas_text(slot, size, x, y, text);
    canvas_fill(colour);
}

static void draw_page() {
    canvas_clear(0xFFF4F1EA);
    canvas_identity();

    // Shapes along the top.
    canvas_rect(20, 20, 90, 60);
    canvas_fill(blue);
    canvas_circle(170, 50, 32);
    canvas_fill(red);
    canvas_ring(250, 50, 32, 9);
    canvas_fill(green);
    const canvas_point star[] = {{330, 18}, {340, 40}, {364, 42}, {346, 58}, {352, 82},
                                 {330, 69}, {308, 82}, {314, 58}, {296, 42}, {320, 40}};
    canvas_polygon(star, 10);
    canvas_fill(yellow);
    canvas_stroke_polyline(star, 10, 2.5f, true);
    canvas_fill(black);
    const canvas_point zigzag[] = {{390, 75}, {410, 25}, {430, 75}, {450, 25}, {470, 75}};
    canvas_stroke_polyline(zigzag, 5, 7, false);
    canvas_fill(black);
    canvas_save();
    canvas_translate(530, 50);
    canvas_rotate(20);
    canvas_rect(-30, -18, 60, 36);
    canvas_fill(red);
    canvas_restore();
    // See-through discs over each other and over the black zigzag.
    canvas_circle(600, 45, 26);
    canvas_fill(0x800B4FCF);
    canvas_circle(625, 60, 26);
    canvas_fill(0x80E4202A);
    canvas_circle(455, 50, 14);
    canvas_fill(0x60FFDD00);
    // Hairlines and dots for the edges.
    for (int i = 0; i < 6; i++) {
        const canvas_point hair[] = {{670, 20 + 12.5f * i}, {780, 26 + 12.5f * i}};
        canvas_stroke_polyline(hair, 2, 0.5f + 0.5f * i, false);
        canvas_fill(black);
        canvas_circle(690 + 16 * i, 94, 0.5f + 0.7f * i);
        canvas_fill(blue);
    }

    // Every slot on its own line.
    const char* latin = "Copper Kettle \u2190\u2191\u2192\u2193 \u201Cquoted\u201D \u2013 \u2014 \u2026 \u00C4\u00E9\u00DF\u00F8 AVAT To.";
    for (int slot = 0; slot < 4; slot++) {
        char label[8];
        snprintf(label, sizeof label, "%d", slot);
        text_line(2, 14, 20, 140 + 38.0f * slot, 0xFF606060, label);
        text_line(slot, 28, 44, 140 + 38.0f * slot, black, latin);
    }
    text_line(2, 14, 20, 292, 0xFF606060, "4");
    text_line(4, 28, 44, 292, black, "\u30DD\u30FC\u30BA\u30FB\u30E1\u30CB\u30E5\u30FC\uFF01 \u30A2\u30A4\u30A6\u30A8\u30AA");
    text_line(0, 28, 470, 292, red, "\u0100 \u3042");   // both fallback boxes

    // A menu-like corner: a tag turned a little, and a help box with wrapped text.
    canvas_save();
    canvas_translate(40, 330);
    canvas_rotate(-4);
    float a = canvas_measure_text(1, 26, "PAUSED"), b = canvas_measure_text(4, 18, "\u30DD\u30FC\u30BA");
    slanted_tag(-6, 0, a + b + 40, 38, 6, red);
    text_line(1, 26, 10, 29, white, "PAUSED");
    text_line(4, 18, a + 22, 27, white, "\u30DD\u30FC\u30BA");
    canvas_restore();
    text_line(0, 60, 40, 450, black, "COPPER");
    text_line(3, 10.5f, 290, 460, black, "Small print at 10.5 units: the installer's hints.");

    canvas_rect(438, 328, 340, 100);
    canvas_fill(blue);
    canvas_rect(430, 320, 340, 100);
    canvas_fill(white);
    const canvas_point box[] = {{430, 320}, {770, 320}, {770, 420}, {430, 420}};
    canvas_stroke_polyline(box, 4, 3, true);
    canvas_fill(black);
    canvas_begin_path();
    canvas_text_wrapped(3, 18, 446, 348, 308, 24,
                        "Wrapped help text in the medium face: long enough to take three lines, "
                        "with words kept whole.");
    canvas_fill(black);
}

static uint64_t fnv1a(const std::vector<uint32_t>& px) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint32_t v : px)
        for (int i = 0; i < 4; i++) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 0x100000001b3ull;
    return h;
}

TEST(canvas_picture, the_reference_page_is_unchanged) {
    picture page(800, 480);
    canvas_fresh(&page);
    draw_page();
    std::filesystem::create_directories(CK_PICTURE_DIR);
    const char* path = CK_PICTURE_DIR "/canvas_reference.png";
    char err[256];
    ASSERT_TRUE(png_write(path, page.px.data(), page.w, page.h, err, sizeof err)) << err;
    uint64_t h = fnv1a(page.px);
    EXPECT_EQ(h, 0x8a8576c320a86d2aull) << "the page differs: look at " << path << "; if it is right its checksum is 0x"
                         << std::hex << h;
}
