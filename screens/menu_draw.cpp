// screens/menu_draw.cpp — the menu's layout, drawing primitives, the list page and
// its parts, and the composition of one frame into the frame buffer.
#include "screens/menu_draw.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/settings.h"
#include "host/update_check.h"
#include "screens/controls_page.h"
#include "ui/canvas.h"

// Works out where the menu's 1,280 x 800 layout falls in the window and draws each frame into
// memory. menu_compose redraws the cached background only when its key changes, copies it into the
// frame buffer and draws the current page on top. The drawing and the pixel rectangles share the
// scale and offsets that menu_fit stores in menu_draw, so a layout has to be set before either is
// used. Buffers come first: menu_buffers_fit has to succeed before menu_compose draws anything.
// Rectangles needed later, for the preview picture, magnifier and footer button, are left in
// menu_draw.
menu_draw_state menu_draw;

using namespace menu_colour;

// ---- Layout -------------------------------------------------------------------

bool menu_buffers_fit(int32_t width, int32_t height)
{
    // Testing frame alone is enough: the two buffers are set together and cleared together.
    if (width == menu_draw.w && height == menu_draw.h && menu_draw.frame) return true;
    free(menu_draw.background);
    free(menu_draw.frame);
    menu_draw.background = menu_draw.frame = nullptr;
    menu_draw.w = menu_draw.h = 0;
    // New memory holds no art. Real keys start at 0, so -1 makes the next menu_compose draw the
    // background again.
    menu_draw.cache_key = -1;
    if (width <= 0 || height <= 0) return false;
    // Widening each factor before multiplying keeps the product out of 32-bit arithmetic.
    size_t bytes = size_t(width) * size_t(height) * sizeof(uint32_t);
    menu_draw.background = static_cast<uint32_t*>(malloc(bytes));
    menu_draw.frame = static_cast<uint32_t*>(malloc(bytes));
    if (!menu_draw.background || !menu_draw.frame) {
        free(menu_draw.background);
        free(menu_draw.frame);
        menu_draw.background = menu_draw.frame = nullptr;
        return false;
    }
    menu_draw.w = width;
    menu_draw.h = height;
    return true;
}

void menu_fit(int32_t width, int32_t height)
{
    // The smaller ratio lets the whole layout fit, and the spare space is split evenly. At 1920 x
    // 1080 the ratios are 1.5 and 1.35, so s is 1.35, the layout is 1728 pixels wide, ox is 96 and
    // oy is 0.
    float s = std::fmin(float(width) / 1280.0f, float(height) / 800.0f);
    menu_draw.s = s;
    menu_draw.ox = (float(width) - 1280.0f * s) / 2;
    menu_draw.oy = (float(height) - 800.0f * s) / 2;
}

void menu_layout(uint32_t* buffer, int32_t width, int32_t height)
{
    canvas_bind(buffer, width, height);
    menu_fit(width, height);
    canvas_identity();
    // The offsets are window pixels, so they go before the scale; the other way round they would
    // be scaled too.
    canvas_translate(menu_draw.ox, menu_draw.oy);
    canvas_scale(menu_draw.s, menu_draw.s);
}

// The inverse of the layout matrix. Points in the margins come out below 0 or beyond 1280 or 800.
// It divides by s, so menu_fit must have run with a size above zero.
void menu_pointer_to_layout(int32_t x, int32_t y, float* lx, float* ly)
{
    *lx = (float(x) - menu_draw.ox) / menu_draw.s;
    *ly = (float(y) - menu_draw.oy) / menu_draw.s;
}

gl_rect menu_pixel_rect(float x, float y, float width, float height)
{
    // Only the layout's scale and offsets count here; a rotation or shift put on the canvas since
    // then is ignored. With s 1.5 and no offsets, the picture area 650, 182, 560, 420 becomes 975,
    // 273, 840, 630.
    const float s = menu_draw.s;
    return {int32_t(std::lround(s * x + menu_draw.ox)), int32_t(std::lround(s * y + menu_draw.oy)),
            int32_t(std::lround(s * width)), int32_t(std::lround(s * height))};
}

// ---- Primitives ---------------------------------------------------------------

void slanted_quad(float x, float y, float w, float h, float skew, uint32_t colour)
{
    // Only the top edge moves by skew, so a positive value leans the shape right while its base
    // stays at x.
    const canvas_point q[] = {{x + skew, y}, {x + w + skew, y}, {x + w, y + h}, {x, y + h}};
    canvas_begin_path();
    canvas_polygon(q, 4);
    canvas_fill(colour);
}

void slanted_bar(float x, float y, float w, float h)
{
    float k = 0.28f * h;
    slanted_quad(x + 6, y + 4, w, h - 2, k, red);
    slanted_quad(x, y, w, h - 2, k, black);
}

void rect_outline(float x, float y, float w, float h, float t, uint32_t colour)
{
    // The four bars lie inside the rectangle, so an outline adds nothing to its outer size.
    canvas_begin_path();
    canvas_rect(x, y, w, t);
    canvas_rect(x, y + h - t, w, t);
    canvas_rect(x, y, t, h);
    canvas_rect(x + w - t, y, t, h);
    canvas_fill(colour);
}

void fill_rect(float x, float y, float w, float h, uint32_t colour)
{
    canvas_begin_path();
    canvas_rect(x, y, w, h);
    canvas_fill(colour);
}

void boxed_rect(float x, float y, float w, float h, uint32_t colour, float t)
{
    fill_rect(x, y, w, h, colour);
    rect_outline(x, y, w, h, t, black);
}

void text_fill(int32_t font, float size, float x, float baseline, uint32_t colour, const char* text)
{
    canvas_begin_path();
    canvas_text(font, size, x, baseline, text);
    canvas_fill(colour);
}

static float radians(float degrees) { return degrees * 0.017453292f; }

void triangle_marker(float cx, float cy, float r, float angle, float stroke, uint32_t colour)
{
    canvas_point p[3];
    for (int i = 0; i < 3; i++) {
        // The -90 puts the first corner straight up at angle 0, as y grows downwards. An angle of
        // 90 makes it point right and -90 left.
        float a = radians(angle - 90 + 120.0f * i);
        p[i] = {cx + r * std::cos(a), cy + r * std::sin(a)};
    }
    canvas_begin_path();
    // A stroke of 0 asks for a solid triangle.
    if (stroke > 0) canvas_stroke_polyline(p, 3, stroke, true);
    else canvas_polygon(p, 3);
    canvas_fill(colour);
}

static void stroke_turned(float x, float y, float angle, const canvas_point* p, int32_t n, float width,
                          uint32_t colour)
{
    // The points start from their own origin, so moving there before rotating turns the line about
    // its starting point x, y.
    canvas_save();
    canvas_translate(x, y);
    canvas_rotate(angle);
    canvas_begin_path();
    canvas_stroke_polyline(p, n, width, false);
    canvas_fill(colour);
    canvas_restore();
}

void wave_line(float x, float y, float length, float amplitude, float cycles, float angle, float width, uint32_t colour)
{
    // 96 segments need 97 points, which puts the last one exactly at length.
    canvas_point p[97];
    for (int i = 0; i <= 96; i++)
        p[i] = {length * float(i) / 96, amplitude * std::sin(float(i) / 96 * cycles * 6.2831855f)};
    stroke_turned(x, y, angle, p, 97, width, colour);
}

void wave_line_n(float x, float y, float length, float step, float amplitude, float angle, float width, uint32_t colour)
{
    canvas_point p[64];
    // Only whole steps are drawn: length 230 with step 11 gives 21 points ending at 220. The cap
    // matches the array, and a step of zero or less gives one point instead of a division by zero.
    int n = step > 0 ? std::min(64, int(length / step) + 1) : 1;
    for (int i = 0; i < n; i++) p[i] = {step * float(i), (i & 1) ? amplitude : 0.0f};
    stroke_turned(x, y, angle, p, n, width, colour);
}

// One UTF-8 character at a time (the art only spaces out plain capitals, but a
// multi-byte character must stay whole).
static int utf8_length(unsigned char c) { return c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4; }

float spaced_text_width(int32_t font, float size, float gap, const char* text)
{
    float width = 0;
    int letters = 0;
    for (const char* p = text; *p;) {
        char one[5] = {};
        int n = utf8_length(static_cast<unsigned char>(*p));
        for (int i = 0; i < n && p[i]; i++) one[i] = p[i];
        // Advancing by the bytes actually copied stops at the terminator even when the last
        // character is cut short.
        p += strlen(one);
        width += canvas_measure_text(font, size, one);
        letters++;
    }
    // Gaps count only between letters, so six letters with a gap of 14 add 70. Empty text gives 0,
    // not a negative gap.
    return letters > 0 ? width + gap * float(letters - 1) : 0;
}

void spaced_text(int32_t font, float size, float gap, float x, float baseline, uint32_t colour, const char* text)
{
    canvas_begin_path();
    for (const char* p = text; *p;) {
        char one[5] = {};
        int n = utf8_length(static_cast<unsigned char>(*p));
        for (int i = 0; i < n && p[i]; i++) one[i] = p[i];
        p += strlen(one);
        // The letters are split just as in spaced_text_width, so a caller can centre the run by
        // starting half that width to the left. The gap after the last letter moves x but draws
        // nothing.
        x += canvas_text(font, size, x, baseline, one) + gap;
    }
    canvas_fill(colour);
}

// ---- The list page -------------------------------------------------------------

void menu_fill_rows(const menu_item* items, int32_t count, menu_row* rows)
{
    // rows needs room for count entries. A value_text set here points into its own row's text
    // array, so a copied row would still point at the old one.
    for (int32_t i = 0; i < count; i++) {
        const menu_item& it = items[i];
        menu_row& r = rows[i];
        r.label = it.label;
        r.value_text = nullptr;
        r.filled = r.ticks = 0;
        r.enabled = menu_item_enabled(it);
        r.arrows = it.kind == MENU_CHOICE;
        if (!it.value) continue;
        int32_t v = *it.value;
        // ff_speed is the one slider shown as a number, such as 4x, instead of squares.
        if (it.kind == MENU_SLIDER && it.value != &settings.ff_speed) {
            r.ticks = 10;
            // 64-bit arithmetic keeps extreme limits from overflowing. Division rounds down within
            // the range: 55 between 0 and 100 fills 5 of the 10 squares. An empty range fills
            // none.
            int64_t span = int64_t(it.max) - it.min;
            int64_t filled = span > 0 ? (int64_t(v) - it.min) * 10 / span : 0;
            // A hand-edited value outside the range shows as empty or full.
            r.filled = int32_t(filled < 0 ? 0 : filled > 10 ? 10 : filled);
            continue;
        }
        if (it.kind == MENU_SLIDER) snprintf(r.text, sizeof r.text, "%dx", v);
        else if (it.choices && v >= it.min && v <= it.max) snprintf(r.text, sizeof r.text, "%s", it.choices[v]);
        else snprintf(r.text, sizeof r.text, "%d", v);   // outside the choices: the bare number
        r.value_text = r.text;
        r.arrows = 1;
    }
}

void menu_list(const menu_row* rows, int32_t count, float top, float h, float highlight, int32_t hover)
{
    // highlight is counted in rows and can be fractional, so the bar can sit between two rows. It
    // is drawn first so that the labels land on top.
    float bar_y = top + h * highlight;
    slanted_quad(66, bar_y + 4, 540, h - 2, 0.28f * h, red);
    slanted_quad(60, bar_y, 540, h - 2, 0.28f * h, black);
    float r = std::round(highlight), f = highlight - r;
    // Text shrinks with the row but stops growing at 19. A row 36 high gives size 19 and a
    // baseline 24.84 below the row's top.
    float t = std::fmin(19.0f, 0.66f * h), b = 0.5f * h + 0.36f * t;
    for (int32_t i = 0; i < count; i++) {
        const menu_row& row = rows[i];
        float y = top + float(i) * h;
        // A label turns white only while the bar is within a quarter row of it: 2.1 lights row 2,
        // but 2.4 lights none.
        bool lit = float(i) == r && std::fabs(f) < 0.25f;
        uint32_t colour = !row.enabled ? grey : lit ? white : black;
        if (i == hover && !lit) triangle_marker(68, y + 0.5f * h - 1, 5, 90, 0, red);
        text_fill(2, t, 84, y + b, colour, row.label);
        if (row.ticks > 0) {
            // q is a square's side and p the step to the next. The last square has no gap after
            // it, hence the 0.45q taken off, and the run is centred on 490 like the text values.
            float q = 0.55f * t, p = 1.45f * q;
            float x0 = 400 + (180 - (float(row.ticks) * p - 0.45f * q)) / 2, y0 = y + (h - 2 - q) / 2;
            for (int32_t k = 0; k < row.ticks; k++) {
                float x = x0 + float(k) * p;
                if (k < row.filled) fill_rect(x, y0, q, q, colour);
                else rect_outline(x, y0, q, q, 0.18f * q, colour);
            }
        } else if (row.value_text) {
            float w = canvas_measure_text(2, t, row.value_text);
            text_fill(2, t, 490 - w / 2, y + b, colour, row.value_text);
            if (lit && row.arrows && row.enabled) {
                triangle_marker(406, y + 0.5f * h - 1, 0.3f * t, -90, 0, yellow);
                triangle_marker(574, y + 0.5f * h - 1, 0.3f * t, 90, 0, yellow);
            }
        }
    }
}

void help_box(const char* text)
{
    fill_rect(658, 636, 560, 86, blue);
    boxed_rect(650, 628, 560, 86, white, 3);
    canvas_begin_path();
    canvas_text_wrapped(3, 18, 668, 660, 524, 24, text ? text : "");
    canvas_fill(black);
}

void menu_footer(const char* const* keys, const char* const* labels, int32_t count, const char* right_text,
                 bool right_is_button)
{
    float x = 40;
    for (int32_t i = 0; i < count; i++) {
        text_fill(1, 21, x, 778, yellow, keys[i]);
        x += canvas_measure_text(1, 21, keys[i]) + 8;
        text_fill(2, 16, x, 778, white, labels[i]);
        x += canvas_measure_text(2, 16, labels[i]) + 28;
    }
    // Cleared first, so a footer with plain text or nothing on the right leaves no button from an
    // earlier frame.
    menu_draw.update_button = {};
    if (!right_text || !right_text[0]) return;
    if (right_is_button) {
        float w = canvas_measure_text(2, 16, right_text);
        // The right edge stays at 1240 and the button grows leftwards with its text, with 12 units
        // of padding on each side.
        slanted_quad(1240 - w - 24, 756, w + 24, 30, 6, yellow);
        text_fill(2, 16, 1240 - w - 12, 778, black, right_text);
        menu_draw.update_button = menu_pixel_rect(1240 - w - 24, 756, w + 24, 30);
    } else {
        float w = canvas_measure_text(3, 16, right_text);
        text_fill(3, 16, 1240 - w, 778, white, right_text);
    }
}

gl_rect update_button_rect() { return menu_draw.update_button; }

gl_rect preview_box(bool draw)
{
    if (draw) {
        fill_rect(660, 192, 572, 432, red);
        fill_rect(644, 176, 572, 432, black);
    }
    // The picture area sits 6 units inside the black box and is 4:3. It has to match the box
    // above, which is drawn only into the background.
    return menu_pixel_rect(650, 182, 560, 420);
}

gl_rect magnifier_box()
{
    const float x = 1007.3333f, y = 446, w = 194.66667f, h = 148;
    const float s = menu_draw.s, ox = menu_draw.ox, oy = menu_draw.oy;
    // Whole pixels around the frame, its anti-aliased edges included.
    const int32_t x0 = int32_t(std::floor(s * x + ox)), y0 = int32_t(std::floor(s * y + oy));
    const int32_t x1 = int32_t(std::ceil(s * (x + w) + ox)), y1 = int32_t(std::ceil(s * (y + h) + oy));
    overlay_bitmap& lens = menu_draw.lens;
    // An empty rectangle tells scene_preview there is no frame to draw if the bitmap can't be had.
    menu_draw.lens_rect = {};
    if (overlay_bitmap_fit(lens, x1 - x0, y1 - y0)) {
        canvas_bind(lens.pixels, lens.width, lens.height);
        canvas_clear(0);
        canvas_identity();
        // Window pixel x0, y0 becomes the bitmap's origin at the same scale, so the frame lines up
        // with the layout when placed at lens_rect.
        canvas_translate(ox - float(x0), oy - float(y0));
        canvas_scale(s, s);
        boxed_rect(x, y, w, h, white, 2);
        menu_draw.lens_rect = {x0, y0, lens.width, lens.height};
        menu_layout(menu_draw.frame, menu_draw.w, menu_draw.h);   // back on the frame
    }
    return menu_pixel_rect(x + 4, y + 4, w - 8, h - 8);
}

void preview_placeholder(const char* text)
{
    // 930 is the middle of the picture area, 650 plus half of 560.
    float w = canvas_measure_text(2, 22, text);
    text_fill(2, 22, 930 - w / 2, 400, white, text);
}

void pause_banner()
{
    canvas_save();
    canvas_translate(668, 142);
    canvas_rotate(-4);
    float a = canvas_measure_text(1, 26, "PAUSED"), b = canvas_measure_text(4, 18, "\u30DD\u30FC\u30BA");
    slanted_quad(-6, 0, a + b + 40, 38, 6, red);
    text_fill(1, 26, 10, 29, white, "PAUSED");
    text_fill(4, 18, a + 22, 27, white, "\u30DD\u30FC\u30BA");
    canvas_restore();
}

void menu_list_page(bool booted)
{
    int32_t count = menu.item_count;
    menu_fill_rows(menu.items, count, menu_draw.rows);
    menu_list(menu_draw.rows, count, MENU_LIST_TOP, menu_row_height(count), menu_smooth(float(menu.selected)),
              menu.hover);
    const menu_item& selected = menu.items[menu.selected];
    help_box(selected.help);

    // Three hints are fixed and two optional, which fills both arrays; another hint needs larger
    // ones.
    const char* keys[5] = {"\u2191\u2193", "\u2190\u2192", "ENTER"};
    const char* labels[5] = {"Choose", "Change", "Select"};
    int32_t n = 3;
    if (booted) {
        keys[n] = "ESC";
        labels[n++] = "Resume";
    }
    if (selected.preview >= PREVIEW_ANY) {
        keys[n] = "TAB";
        labels[n++] = "Other scene";
    }
    const char* right = booted ? nullptr : update_status_text();
    menu_footer(keys, labels, n, right, !booted && update_available());
}

// ---- One frame -----------------------------------------------------------------

void menu_compose(bool booted)
{
    // The list page reads menu.items at the selected index, so an empty menu must stop here.
    if (!menu_draw.frame || menu.item_count <= 0) return;
    const int32_t w = menu_draw.w, h = menu_draw.h;
    // Each page has two keys, one per booted state: page 1 gives 2, or 3 when booted.
    int32_t key = (booted ? 1 : 0) + 2 * menu.page;
    if (menu_draw.cache_key != key) {
        menu_layout(menu_draw.background, w, h);
        menu_background(booted);
        if (menu.page == PAGE_LIST) preview_box(true);
        menu_draw.cache_key = key;
    }
    // The copy also wipes whatever the last frame drew over the art.
    memcpy(menu_draw.frame, menu_draw.background, size_t(w) * size_t(h) * sizeof(uint32_t));
    // Needed even when the cache was valid, and after a redraw it moves the canvas off the
    // background, which must stay free of page content.
    menu_layout(menu_draw.frame, w, h);
    // The box itself is in the background; only its picture area is needed here.
    menu_draw.picture = preview_box(false);
    menu_draw.magnifier_shown = false;
    if (menu.page == PAGE_CONTROLS) {
        menu_controls_page();
    } else {
        menu_list_page(booted);
        if (booted) pause_banner();
        int32_t preview = menu.items[menu.selected].preview;
        // Both scenes must be there before either is previewed, the same test menu_present makes,
        // so the placeholder shows until then.
        bool scenes = menu.scenes[0] && menu.scenes[1];
        if (preview == PREVIEW_INTRO ? !menu.images[0] : !scenes)
            preview_placeholder(menu.note ? menu.note : "Warming up\u2026");
        if (preview != PREVIEW_INTRO && scenes) {
            menu_draw.magnifier = magnifier_box();
            menu_draw.magnifier_shown = true;
        }
    }
    // Taken after the page is drawn, because menu_footer sets the rectangle as it draws.
    menu.update_button = update_button_rect();
}
