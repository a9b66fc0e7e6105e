// screens/menu_draw.h — the menu's pictures: a logical 1,280 x 800 layout fitted
// into the window, the art drawn once per page into a cached background, and
// each frame's list or controls page drawn over a copy of it into the frame
// buffer that the presenter puts on screen. Sizes are logical units unless a
// comment says window pixels. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "screens/menu.h"
#include "screens/overlays.h"   // overlay_bitmap

namespace menu_colour {
constexpr uint32_t black = 0xFF000000, white = 0xFFFFFFFF, red = 0xFFE4202A, yellow = 0xFFFFDD00,
                   blue = 0xFF0B4FCF, green = 0xFF00965A, grey = 0xFF9A9A9A;
}

// One row of the list as it is drawn.
struct menu_row {
    const char* label;
    const char* value_text;   // null: none
    int32_t filled, ticks;    // slider squares: solid ones and all
    uint8_t enabled, arrows;
    char text[32];            // the value text's own storage
};

struct menu_draw_state {
    float s = 1.0f, ox = 0, oy = 0;   // layout: scale and offsets in window pixels
    int32_t w = 0, h = 0;             // window size of the buffers
    uint32_t* background = nullptr;   // the art, redrawn only when the key changes
    uint32_t* frame = nullptr;        // what goes on screen this frame
    int32_t cache_key = -1;           // (booted ? 1 : 0) + 2 x page of the background; -1 invalid
    menu_row rows[MENU_MAX_ITEMS] = {};
    gl_rect update_button = {};     // the footer's button, zero when there is none
    gl_rect picture = {};           // the preview box's picture area
    gl_rect magnifier = {};         // the magnifier's picture area, when it is drawn
    bool magnifier_shown = false;
    // The magnifier's frame on a transparent bitmap of its own and where it
    // goes: the preview picture is drawn over the frame buffer, so the frame
    // goes on screen after it (no bitmap: no frame).
    overlay_bitmap lens = {};
    gl_rect lens_rect = {};
};
extern menu_draw_state menu_draw;

// Both buffers at width x height (reallocated, and the cache invalidated, when
// the size changes). False, with no buffers, when the memory is not there.
bool menu_buffers_fit(int32_t width, int32_t height);
void menu_fit(int32_t width, int32_t height);                // s, ox, oy for a window size
void menu_layout(uint32_t* buffer, int32_t width, int32_t height);  // binds the canvas and sets the layout matrix
void menu_pointer_to_layout(int32_t x, int32_t y, float* lx, float* ly);
gl_rect menu_pixel_rect(float x, float y, float width, float height);   // logical to window pixels

// Drawing primitives (each one fill).
void slanted_quad(float x, float y, float w, float h, float skew, uint32_t colour);
void slanted_bar(float x, float y, float w, float h);
void rect_outline(float x, float y, float w, float h, float t, uint32_t colour);
void fill_rect(float x, float y, float w, float h, uint32_t colour);
void boxed_rect(float x, float y, float w, float h, uint32_t colour, float t);   // filled, with a black outline t wide
void text_fill(int32_t font, float size, float x, float baseline, uint32_t colour, const char* text);
void triangle_marker(float cx, float cy, float r, float angle, float stroke, uint32_t colour);
void wave_line(float x, float y, float length, float amplitude, float cycles, float angle, float width, uint32_t colour);
void wave_line_n(float x, float y, float length, float step, float amplitude, float angle, float width, uint32_t colour);
// Letters one by one with gap units after each, the run centred on cx; the
// width of the run (advances and gaps).
float spaced_text_width(int32_t font, float size, float gap, const char* text);
void spaced_text(int32_t font, float size, float gap, float x, float baseline, uint32_t colour, const char* text);

// The art (menu_art.cpp). The logo and the badge each have a tag stuck on
// their plate, drawn last; the pieces can be drawn on their own.
void menu_background(bool booted);
void title_logo();      // title_plate, then logo_tag
void title_plate();
void logo_tag();
void credit_badge();    // badge_plate, then badge_tag
void badge_plate();
void badge_tag();

// The list page and its parts.
void menu_list_page(bool booted);
void menu_fill_rows(const menu_item* items, int32_t count, menu_row* rows);
void menu_list(const menu_row* rows, int32_t count, float top, float row_height, float highlight, int32_t hover);
void help_box(const char* text);
void menu_footer(const char* const* keys, const char* const* labels, int32_t count, const char* right_text,
                 bool right_is_button);
gl_rect update_button_rect();
gl_rect preview_box(bool draw);    // draw false only works out the picture area
gl_rect magnifier_box();           // draws the frame into menu_draw.lens; the zoom's picture area
void preview_placeholder(const char* text);
void pause_banner();

// Where the list starts and how big its text is.
constexpr float MENU_LIST_TOP = 296, MENU_LIST_LEFT = 56, MENU_LIST_RIGHT = 604, MENU_LIST_SPACE = 426;
