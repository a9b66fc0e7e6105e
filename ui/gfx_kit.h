// ui/gfx_kit.h — the gfx kit: a small immediate-mode toolkit for one fixed-size
// page window (the disc picker, the installer's pages).
//
// gfx_run opens the window and calls the page once per frame; the page draws
// itself with the widget calls below, in logical units scaled by a whole
// factor, and a widget reacts to the mouse and keys as it is drawn. Widgets are
// known by their call order within the frame. One kit window at a time, on the
// thread that calls gfx_run.
//
// Colours of the widget calls are 0x00BBGGRR values (the form the pages are
// written in); the kit fills with the opaque 0xFFRRGGBB of each.
//
// A program adds a widget of its own with the pieces at the end: gfx_widget
// for its identity, focus and activation, gfx_draw_begin before it draws, and
// gfx_argb, gfx_style and gfx_label for its colours and text.
#pragma once
#include <cstdint>
#include <string>

#include "platform/platform.h"

// Returns 0 to go on, anything else to end gfx_run with that value.
typedef int32_t (*gfx_page)();

struct gfx_state {
    bool open;                        // the window exists
    uint8_t close_flag;               // set by the close box
    uint32_t key;                     // virtual key of the last key-down of this frame
    int32_t mouse_x = -1, mouse_y = -1;   // pointer in logical units
    uint8_t moved_flag;               // the pointer moved this frame
    uint8_t click_flag;               // the left button went down this frame
    int32_t factor = 2;               // whole window scale
    float scale = 1.0f;               // the same, for drawing
    int32_t width, height;            // page in logical units
    int32_t pixel_width, pixel_height;
    uint32_t* pixels;                 // ARGB, pixel_width x pixel_height, kept between runs
    int32_t focus;                    // identity of the widget with the keyboard focus
    int32_t widget_counter;           // identities handed out this frame
    int32_t widget_count;             // identities handed out in the previous frame
    char drop_path[1024];             // a file dropped on the window this frame
    uint8_t drop_flag;
    const char* name = "copperkettle";   // the program's name, first on the kit's lines on standard error
};
extern gfx_state gfx;

enum : int32_t {
    gfx_closed = -1,                  // gfx_run: the user closed the window
    gfx_no_window = -2,               // gfx_run: no window could be made (the reason is on standard error)
    gfx_frame_ms = 16,                // pause after every frame
};

// Window factor for a page height on a screen height: 55 % of the screen, at least 2.
int32_t gfx_scale_factor(int32_t screen_height, int32_t page_height);

int32_t gfx_run(const char* title, int32_t width, int32_t height, gfx_page page);  // the page's value, or gfx_closed / gfx_no_window
int32_t gfx_frame(gfx_page page, bool shift_down);   // one frame: focus keys, background, page, bookkeeping
void gfx_wndproc(const page_event& e);                // one window event into the kit's input state
// While a modal helper (the file chooser) runs: keeps the window drawn, holds
// on to a close request and ignores other input. True once the user closed the window.
bool gfx_modal_idle(void* unused);
const char* gfx_dropped_file();                       // the file dropped on the window this frame, or null

// Widgets, in logical units from the page's top left.
void gfx_background();                                // the kit's own art behind every page (gfx_frame draws it)
bool gfx_button(int32_t x, int32_t y, int32_t width, const char* label);  // slanted, 15 high; true when activated
void gfx_box(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colorref);
void gfx_panel(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t fill, uint32_t border);
void gfx_title_badge(int32_t x, int32_t y);
void gfx_tag(int32_t x, int32_t y, const char* text);
// Styles: 0 heading (slot 0, 18), 1 body (slot 2, 10.5), 2 hint (slot 3, 9.5), 3 narrow (slot 1, 11).
void gfx_label(int32_t x, int32_t y, int32_t style, uint32_t colorref, const char* text);  // top at y
// A check box with its label; a hit flips *flag between 0 and 1. True when activated.
bool gfx_checkbox(int32_t x, int32_t y, const char* label, int32_t* flag);
// A label that shows the end of a text too wide for max_width: leading
// characters give way to "..." until it fits.
void gfx_label_clipped(int32_t x, int32_t y, int32_t max_width, int32_t style, uint32_t colorref, const char* text);

// Building blocks for widgets.
struct gfx_hit {
    int32_t id;
    bool focused;                     // after this frame's pointer move
    bool activated;                   // clicked, or Enter/Space while focused
};
gfx_hit gfx_widget(int32_t x, int32_t y, int32_t width, int32_t height);  // hit box in logical units
void gfx_draw_begin();                         // canvas on the kit's pixels, scaled to logical units
uint32_t gfx_argb(uint32_t colorref);          // 0x00BBGGRR to opaque 0xFFRRGGBB
struct gfx_text_style {
    int32_t slot;
    float size;
};
gfx_text_style gfx_style(int32_t style);       // font slot and size of a label style (style 1 for unknown ones)
float gfx_text_width(int32_t style, const char* text);  // advance in logical units
// The text as the kit draws and measures it: what is not well-formed UTF-8 (a
// name in another encoding, say) is shown as U+FFFD, one for each longest run
// of bytes that began a character and could not finish it.
std::string gfx_text_shown(const char* text);
