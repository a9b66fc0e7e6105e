// screens/menu_art.cpp — the menu's background: shapes around the edges, the title
// logo, the credit badge and the zigzag band along the bottom. Drawn once per
// page into the cached background.
#include <cmath>

#include "screens/menu_draw.h"
#include "ui/canvas.h"

using namespace menu_colour;

namespace {

// Our own small print: the logo's tag under the title ("kettle!" in katakana,
// short enough to stay clear of the second word) and the name on the credit badge.
const char* const logo_tag_text = "\u30B1\u30C8\u30EB\uFF01";
const char* const badge_name = "THE KETTLE CREW";

void disc(float cx, float cy, float r, uint32_t colour)
{
    canvas_begin_path();
    canvas_circle(cx, cy, r);
    canvas_fill(colour);
}

void ring(float cx, float cy, float r, float width, uint32_t colour)
{
    canvas_begin_path();
    canvas_ring(cx, cy, r, width);
    canvas_fill(colour);
}

void quad(const canvas_point (&q)[4], uint32_t colour)
{
    canvas_begin_path();
    canvas_polygon(q, 4);
    canvas_fill(colour);
}

void rotate_about(float x, float y, float degrees)
{
    canvas_translate(x, y);
    canvas_rotate(degrees);
    canvas_translate(-x, -y);
}

void centred_text(int32_t font, float size, float baseline, uint32_t colour, const char* text)
{
    text_fill(font, size, -canvas_measure_text(font, size, text) / 2, baseline, colour, text);
}

void centred_spaced(int32_t font, float size, float gap, float baseline, uint32_t colour, const char* text)
{
    spaced_text(font, size, gap, -spaced_text_width(font, size, gap, text) / 2, baseline, colour, text);
}

// A pointer gauge: a blue shadow, a white face, its rim and a needle.
void gauge()
{
    disc(591, 273, 20, blue);
    disc(586, 268, 20, white);
    ring(586, 268, 20, 3.2f, black);
    const float a = -38 * 0.017453292f;
    const canvas_point needle[] = {{586, 268}, {586 + 30 * std::cos(a), 268 + 30 * std::sin(a)}};
    canvas_begin_path();
    canvas_stroke_polyline(needle, 2, 4.4f, false);
    canvas_fill(black);
    disc(needle[1].x, needle[1].y, 6, black);
}

// The black band along the bottom with its row of teeth, in window pixels so
// it spans the whole width whatever the margins.
void bottom_band()
{
    const float s = menu_draw.s, w = float(menu_draw.w), h = float(menu_draw.h);
    const float y0 = s * 738 + menu_draw.oy;
    canvas_save();
    canvas_identity();
    canvas_begin_path();
    canvas_rect(0, y0, w, h - y0 + 1);
    for (float x = 0; x < w + 22 * s; x += 22 * s) {
        const canvas_point tooth[] = {{x, y0 + 0.5f}, {x + 11 * s, y0 - 11 * s}, {x + 22 * s, y0 + 0.5f}};
        canvas_polygon(tooth, 3);
    }
    canvas_fill(black);
    canvas_restore();
}

}  // namespace

void title_plate()
{
    canvas_save();
    rotate_about(318, 150, -6);
    quad({{52, 62}, {572, 62}, {586, 230}, {66, 230}}, red);
    quad({{40, 52}, {560, 52}, {574, 220}, {54, 220}}, black);
    // The title word keeps its height but is narrowed when the face makes it
    // wider than its plate (the plate's right edge is fixed art).
    const float title_room = 444;
    float title_width = canvas_measure_text(0, 104, "COPPER");
    canvas_save();
    canvas_translate(86, 150);
    if (title_width > title_room) canvas_scale(title_room / title_width, 1);
    text_fill(0, 104, 0, 0, white, "COPPER");
    canvas_restore();
    spaced_text(0, 34, 14, 420 - spaced_text_width(0, 34, 14, "KETTLE") / 2, 203, white, "KETTLE");
    canvas_restore();
}

void logo_tag()
{
    canvas_save();
    rotate_about(318, 150, -6);
    canvas_translate(360, 252);
    canvas_rotate(-11);
    float w = canvas_measure_text(4, 27, logo_tag_text);
    slanted_quad(-12, -30, w + 24, 40, -6, black);
    text_fill(4, 27, 0, 0, white, logo_tag_text);
    canvas_restore();
}

void title_logo()
{
    title_plate();
    logo_tag();
}

void badge_plate()
{
    canvas_save();
    canvas_translate(1062, 76);
    canvas_rotate(4);
    fill_rect(-142, -41, 300, 98, black);
    canvas_begin_path();
    canvas_rect(-132, 47, 264, 30);
    for (int i = 0; i < 20; i++) {
        float x = -132 + 13.2f * float(i);
        const canvas_point tooth[] = {{x, 76.5f}, {x + 6.6f, 86}, {x + 13.2f, 76.5f}};
        canvas_polygon(tooth, 3);
    }
    canvas_fill(black);
    centred_spaced(1, 17, 7, 70, white, "IN THE WORLD");
    boxed_rect(-150, -49, 300, 98, yellow, 4);
    centred_text(1, 36, -7, black, "THE MOST FAMOUS");
    centred_spaced(1, 40, 5, 35, black, "PROGRAMMER");
    canvas_restore();
}

void badge_tag()
{
    // On the plate's top-left corner, far enough up and left that its lower
    // edge, which falls to the left, stays clear of the headline's first letters.
    canvas_save();
    canvas_translate(850, 34);
    canvas_rotate(-8);
    float t = canvas_measure_text(1, 20, badge_name);
    quad({{-5, -24}, {t + 17, -24}, {t + 12, 8}, {-10, 8}}, black);
    text_fill(1, 20, 0, 0, white, badge_name);
    canvas_restore();
}

void credit_badge()
{
    badge_plate();
    badge_tag();
}

void menu_background(bool booted)
{
    canvas_clear(white);
    disc(236, 112, 196, yellow);
    ring(236, 112, 196, 3, black);
    disc(1188, 58, 74, red);
    wave_line(640, 44, 150, 9, 2.5f, 8, 5, red);
    wave_line(636, 40, 150, 9, 2.5f, 8, 5, black);
    triangle_marker(716, 126, 22, 14, 4, blue);
    triangle_marker(712, 122, 22, 14, 4, black);
    for (int k = 0; k < 4; k++) fill_rect(780 + 17.0f * float(k), 112, 11, 11, black);
    wave_line_n(800, 150, 108, 12, 12, -4, 4, green);
    wave_line_n(796, 146, 108, 12, 12, -4, 4, black);
    gauge();
    ring(30, 330, 15, 4, black);
    ring(34, 334, 15, 4, red);
    triangle_marker(32, 470, 15, -20, 0, red);
    wave_line(22, 560, 120, 7, 2, 90, 4, blue);
    wave_line(18, 556, 120, 7, 2, 90, 4, black);
    wave_line_n(1246, 250, 230, 11, 13, 90, 4, black);
    fill_rect(1244, 520, 12, 12, yellow);
    fill_rect(1244, 540, 12, 12, black);
    fill_rect(1244, 560, 12, 12, red);
    title_logo();
    credit_badge();
    bottom_band();
}
