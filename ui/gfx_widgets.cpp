// ui/gfx_widgets.cpp — the kit's background and widgets, drawn with the canvas
// in logical units.
#include "ui/canvas.h"
#include "ui/gfx_kit.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Draws the background, controls and text as filled canvas paths, laid back to front so that later
// fills cover earlier ones. The button and the checkbox first claim their area with gfx_widget;
// the hit it returns picks their colours and tells the caller about activation. Their captions go
// through gfx_label, as does clipped text. These constants are 0xAARRGGBB for canvas_fill, whereas
// colours from callers are colorrefs and pass through gfx_argb first.
const uint32_t red = 0xFFE4202A, yellow = 0xFFFFDD00, blue = 0xFF0B4FCF, black = 0xFF000000, white = 0xFFFFFFFF;

void fill_quad(const canvas_point (&q)[4], float dx, float dy, uint32_t colour)
{
    const canvas_point moved[4] = {{q[0].x + dx, q[0].y + dy}, {q[1].x + dx, q[1].y + dy},
                                   {q[2].x + dx, q[2].y + dy}, {q[3].x + dx, q[3].y + dy}};
    canvas_begin_path();
    canvas_polygon(moved, 4);
    canvas_fill(colour);
}

void fill_rect(float x, float y, float w, float h, uint32_t colour)
{
    canvas_begin_path();
    canvas_rect(x, y, w, h);
    canvas_fill(colour);
}

void fill_text(int32_t slot, float size, float x, float baseline, uint32_t colour, const char* text)
{
    canvas_begin_path();
    canvas_text(slot, size, x, baseline, text);
    canvas_fill(colour);
}

}  // namespace

void gfx_background()
{
    gfx_draw_begin();
    const float w = float(gfx.width), h = float(gfx.height);
    fill_rect(0, 0, w, h, white);
    canvas_begin_path();
    canvas_circle(34, 4, 40);
    canvas_fill(yellow);
    // A short wave, with a red shadow under it.
    canvas_point wave[25], shadow[25];
    // Dividing by 24, not 25, puts the last point at the far end: x runs from 196 to 226 over two
    // full turns of the sine. At i = 3 the angle is a quarter turn, so y is about 16.
    for (int i = 0; i < 25; i++) {
        float x = 196.0f + 30.0f * float(i) / 24.0f;
        float y = 13.0f + 3.0f * std::sin(float(i) / 24.0f * 2.0f * 6.2832f);
        wave[i] = {x, y};
        shadow[i] = {x + 1.2f, y + 1.2f};
    }
    canvas_begin_path();
    canvas_stroke_polyline(shadow, 25, 1.6f, false);
    canvas_fill(red);
    canvas_begin_path();
    canvas_stroke_polyline(wave, 25, 1.6f, false);
    canvas_fill(black);
    for (int k = 0; k < 4; k++) fill_rect(w - 24.0f + 5.0f * float(k), 23, 3, 3, black);
}

bool gfx_button(int32_t x, int32_t y, int32_t width, const char* label)
{
    gfx_hit hit = gfx_widget(x, y, width, 15);
    gfx_draw_begin();
    const float fx = float(x), fy = float(y), fw = float(width);
    // The top edge sits 2 units right of the bottom one, so the outline leans past the width given
    // to gfx_widget.
    const canvas_point outline[4] = {{fx + 2, fy}, {fx + fw + 2, fy}, {fx + fw, fy + 15}, {fx, fy + 15}};
    if (hit.focused) {
        fill_quad(outline, 2.5f, 2, red);
        fill_quad(outline, 0, 0, black);
    } else {
        const canvas_point inner[4] = {{fx + 3.4f, fy + 1.4f}, {fx + fw + 0.6f, fy + 1.4f},
                                       {fx + fw - 1.4f, fy + 13.6f}, {fx + 1.4f, fy + 13.6f}};
        fill_quad(outline, 0, 0, black);
        fill_quad(inner, 0, 0, white);
    }
    const char* text = label ? label : "";
    // Adding 0.99 before the cut rounds a fractional width up: 40.2 becomes 41, while 40.0 stays
    // 40.
    int32_t text_width = int32_t(gfx_text_width(1, text) + 0.99f);
    // The extra 1 follows the lean, whose middle lies one unit right of x + width / 2.
    gfx_label(x + (width - text_width) / 2 + 1, y + 1, 1, hit.focused ? 0xFFFFFFu : 0u, text);
    return hit.activated;
}

void gfx_box(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colorref)
{
    gfx_draw_begin();
    fill_rect(float(x), float(y), float(width), float(height), gfx_argb(colorref));
}

void gfx_panel(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t fill, uint32_t border)
{
    gfx_draw_begin();
    const float fx = float(x), fy = float(y), fw = float(width), fh = float(height);
    if (height > 30) fill_rect(fx + 4, fy + 4, fw, fh, blue);   // tall panels cast a shadow
    fill_rect(fx, fy, fw, fh, gfx_argb(border));
    fill_rect(fx + 1.5f, fy + 1.5f, fw - 3, fh - 3, gfx_argb(fill));
}

void gfx_title_badge(int32_t x, int32_t y)
{
    static const char name[] = "COPPER KETTLE";
    gfx_draw_begin();
    const float fx = float(x), fy = float(y);
    const float t = canvas_measure_text(0, 15, name) + 18;
    // Moving the origin to the badge's middle, turning and moving back makes it turn in place; a
    // bare rotation would also shift it by an amount depending on x and y.
    canvas_translate(fx + t / 2, fy + 14);
    canvas_rotate(-3);
    canvas_translate(-(fx + t / 2), -(fy + 14));
    const canvas_point outline[4] = {{fx + 4, fy + 2}, {fx + t + 4, fy + 2}, {fx + t, fy + 24}, {fx, fy + 24}};
    fill_quad(outline, 2.5f, 2.5f, red);
    fill_quad(outline, 0, 0, black);
    fill_text(0, 15, fx + 9, fy + 19, white, name);
}

void gfx_tag(int32_t x, int32_t y, const char* text)
{
    const char* s = text ? text : "";
    gfx_draw_begin();
    const float fx = float(x), fy = float(y);
    const float t = canvas_measure_text(1, 10, s);
    const canvas_point quad[4] = {{fx + 3, fy - 2}, {fx + t + 15, fy - 2}, {fx + t + 12, fy + 11}, {fx, fy + 11}};
    fill_quad(quad, 0, 0, black);
    fill_text(1, 10, fx + 6, fy + 8.5f, white, s);
}

void gfx_label(int32_t x, int32_t y, int32_t style, uint32_t colorref, const char* text)
{
    gfx_text_style st = gfx_style(style);
    gfx_draw_begin();
    // y is the top of the line, while canvas_text takes a baseline: an ascent of 10 puts it at y +
    // 10.
    float baseline = float(y) + 1 + 0.9f * canvas_font_ascent(st.slot, st.size);
    fill_text(st.slot, st.size, float(x), baseline, gfx_argb(colorref), gfx_text_shown(text).c_str());
}

bool gfx_checkbox(int32_t x, int32_t y, const char* label, int32_t* flag)
{
    const char* text = label ? label : "";
    int32_t text_width = int32_t(gfx_text_width(1, text) + 0.99f);
    gfx_hit hit = gfx_widget(x, y, text_width + 16, 13);
    gfx_draw_begin();
    const float fx = float(x), fy = float(y);
    if (hit.focused) {
        // The focus mark lies left of x, outside the area claimed above.
        const canvas_point mark[3] = {{fx - 9, fy + 2.5f}, {fx - 3.5f, fy + 6}, {fx - 9, fy + 9.5f}};
        canvas_begin_path();
        canvas_polygon(mark, 3);
        canvas_fill(red);
    }
    fill_rect(fx, fy + 1, 11, 11, black);
    fill_rect(fx + 1.5f, fy + 2.5f, 8, 8, white);
    // This shows the flag as it was before the activation below flips it, so the new state appears
    // with the next drawing. Without a flag the box stays empty, yet activation is still returned.
    if (flag && *flag) fill_rect(fx + 3, fy + 4, 5, 5, black);
    gfx_label(x + 16, y, 1, hit.focused ? 0x2A20E4u : 0u, text);
    if (hit.activated && flag) *flag = *flag ? 0 : 1;
    return hit.activated;
}

void gfx_label_clipped(int32_t x, int32_t y, int32_t max_width, int32_t style, uint32_t colorref, const char* text)
{
    // Characters go from the text as shown, so a mark for bytes that are no
    // UTF-8 goes whole too.
    const std::string whole = gfx_text_shown(text);
    std::string shown = whole;
    const char* rest = whole.c_str();
    // Text is cut from the front to keep its end: "abcdef" becomes "...bcdef", then "...cdef". The
    // width test includes the dots, and once no character is left "..." is drawn even if it is
    // wider than max_width.
    while (*rest && int32_t(gfx_text_width(style, shown.c_str()) + 0.99f) > max_width) {
        // One whole UTF-8 character goes: its lead byte and what continues it.
        rest++;
        while ((uint8_t(*rest) & 0xC0) == 0x80) rest++;
        shown = std::string("...") + rest;
    }
    gfx_label(x, y, style, colorref, shown.c_str());
}
