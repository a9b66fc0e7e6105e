// ui/gfx_kit.cpp — the kit's window run, its frame, its input and the widget
// identity that every interactive widget shares.
#include "ui/gfx_kit.h"
#include "ui/canvas.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// Window events are folded into one shared input state, which the page's widgets read while they
// draw. A run sizes the pixel buffer and resets that state, then repeats a cycle: drain events,
// build a frame, show it, pause. Within a frame, focus keys are applied before the page runs, and
// one-frame input is cleared after it. Widget identity is just a counter, so focus stays on the
// same widget only while the page makes its widget calls in the same order.
gfx_state gfx;

// Integer division rounds down: a 2160-high screen gives 1188, and a 240-high page then gets
// factor 4. An unknown screen height arrives as 0 and yields 2.
int32_t gfx_scale_factor(int32_t screen_height, int32_t page_height)
{
    int32_t m = screen_height * 55 / 100;
    int32_t factor = page_height > 0 ? m / page_height : 0;
    return factor <= 1 ? 2 : factor;
}

void gfx_wndproc(const page_event& e)
{
    switch (e.kind) {
    case PAGE_CLOSE:
        gfx.close_flag = 1;
        break;
    case PAGE_KEY_DOWN:
        gfx.key = uint32_t(e.vk);   // a later key of the same frame replaces it
        break;
    case PAGE_POINTER_MOVE:
        gfx.moved_flag = 1;
        gfx.mouse_x = e.x / gfx.factor;
        gfx.mouse_y = e.y / gfx.factor;
        break;
    case PAGE_BUTTON_DOWN:
        // A press says where it is too (a touch screen may send no move first).
        gfx.click_flag = 1;
        gfx.mouse_x = e.x / gfx.factor;
        gfx.mouse_y = e.y / gfx.factor;
        break;
    case PAGE_DROP:
        // snprintf returns the full length needed, so a path of 1024 bytes or more leaves the flag
        // unset and a cut-off name is never reported.
        if (e.path && snprintf(gfx.drop_path, sizeof gfx.drop_path, "%s", e.path) < int(sizeof gfx.drop_path))
            gfx.drop_flag = 1;
        break;
    default:
        break;
    }
}

int32_t gfx_frame(gfx_page page, bool shift_down)
{
    int32_t n = gfx.widget_count;
    if (n > 0) {
        uint32_t k = gfx.key;
        // The count comes from the previous frame, as this one has not run yet. Going back adds n
        // first to avoid a negative remainder: with n = 3, focus 0 becomes 2.
        if (k == 39 || k == 40 || (k == 9 && !shift_down)) gfx.focus = (gfx.focus + 1) % n;
        else if (k == 37 || k == 38 || (k == 9 && shift_down)) gfx.focus = (gfx.focus + n - 1) % n;
    }
    gfx.widget_counter = 0;
    gfx_background();
    int32_t r = page();
    // A different count suggests another set of widgets, where the old identity would mean
    // something else, so the next frame starts at the first.
    if (gfx.widget_counter != gfx.widget_count) gfx.focus = 0;
    gfx.widget_count = gfx.widget_counter;
    gfx.moved_flag = 0;
    gfx.click_flag = 0;
    gfx.key = 0;
    gfx.drop_flag = 0;
    return r;
}

int32_t gfx_run(const char* title, int32_t width, int32_t height, gfx_page page)
{
    int screen_width = 0, screen_height = 0;
    if (!page_window_desktop_size(&screen_width, &screen_height)) screen_height = 0;
    // The factor must be set before any event is handled, because pointer positions are divided by
    // it.
    gfx.factor = gfx_scale_factor(screen_height, height);
    gfx.scale = float(gfx.factor);
    gfx.width = width;
    gfx.height = height;
    int32_t pw = int32_t(float(width) * gfx.scale + 0.5f), ph = int32_t(float(height) * gfx.scale + 0.5f);
    if (!gfx.pixels || pw != gfx.pixel_width || ph != gfx.pixel_height) {
        free(gfx.pixels);
        gfx.pixels = static_cast<uint32_t*>(calloc(size_t(pw) * size_t(ph), sizeof(uint32_t)));
        // Zero sizes after a failed allocation keep the recorded dimensions in step with the null
        // buffer.
        gfx.pixel_width = gfx.pixels ? pw : 0;
        gfx.pixel_height = gfx.pixels ? ph : 0;
        if (!gfx.pixels) {
            fprintf(stderr, "%s: no memory for a %dx%d window\n", gfx.name, pw, ph);
            return gfx_no_window;
        }
    }
    char err[256] = "";
    if (!page_window_open(title, pw, ph, err, sizeof err)) {
        fprintf(stderr, "%s: %s\n", gfx.name, err);
        return gfx_no_window;
    }
    // Input belongs to one window run.
    gfx.open = true;
    gfx.close_flag = 0;
    gfx.focus = 0;
    gfx.widget_count = 0;
    gfx.key = 0;
    gfx.mouse_x = gfx.mouse_y = -1;
    gfx.moved_flag = gfx.click_flag = gfx.drop_flag = 0;

    int32_t r;
    do {
        page_event e;
        while (page_window_next_event(&e)) gfx_wndproc(e);
        // Checked before the page is called, so a close request ends the run without another
        // frame.
        if (gfx.close_flag) {
            r = gfx_closed;
            break;
        }
        r = gfx_frame(page, page_window_shift_held());
        page_window_show(gfx.pixels, pw, ph);
        page_window_wait(gfx_frame_ms);
    } while (r == 0);
    page_window_close();
    gfx.open = false;
    return r;
}

// The flag outlives the helper: if the page then returns 0, the loop in gfx_run sees it on its
// next pass.
bool gfx_modal_idle(void*)
{
    page_event e;
    while (page_window_next_event(&e))
        if (e.kind == PAGE_CLOSE) gfx.close_flag = 1;
    page_window_refresh();
    return gfx.close_flag != 0;
}

const char* gfx_dropped_file() { return gfx.drop_flag ? gfx.drop_path : nullptr; }

gfx_hit gfx_widget(int32_t x, int32_t y, int32_t width, int32_t height)
{
    gfx_hit h;
    h.id = gfx.widget_counter++;
    bool inside = x <= gfx.mouse_x && gfx.mouse_x < x + width && y <= gfx.mouse_y && gfx.mouse_y < y + height;
    // Only a moving pointer takes focus; one at rest over a widget leaves keyboard navigation
    // alone.
    if (inside && gfx.moved_flag) gfx.focus = h.id;
    h.focused = h.id == gfx.focus;
    h.activated = (gfx.click_flag && inside) || (h.focused && (gfx.key == 13 || gfx.key == 32));
    return h;
}

void gfx_draw_begin()
{
    canvas_bind(gfx.pixels, gfx.pixel_width, gfx.pixel_height);
    // Scaling multiplies into the current matrix, so without this reset the factor would build up
    // with every widget drawn.
    canvas_identity();
    canvas_scale(gfx.scale, gfx.scale);
}

uint32_t gfx_argb(uint32_t colorref)
{
    // Red and blue swap places: 0x00112233 becomes 0xFF332211.
    return 0xFF000000u | (colorref & 0xFFu) << 16 | (colorref & 0xFF00u) | (colorref >> 16 & 0xFFu);
}

gfx_text_style gfx_style(int32_t style)
{
    static const gfx_text_style styles[4] = {{0, 18.0f}, {2, 10.5f}, {3, 9.5f}, {1, 11.0f}};
    return style >= 0 && style < 4 ? styles[style] : styles[1];
}

float gfx_text_width(int32_t style, const char* text)
{
    gfx_text_style s = gfx_style(style);
    return canvas_measure_text(s.slot, s.size, gfx_text_shown(text).c_str());
}

std::string gfx_text_shown(const char* text)
{
    std::string out;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text ? text : "");
    while (*s) {
        uint8_t b = *s;
        // Length by lead byte; 0 marks bytes that cannot begin a character, such as a stray
        // continuation byte.
        size_t n = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        // The second byte's range excludes overlong forms, surrogates and
        // values past U+10FFFF; the later ones are any continuation byte.
        uint8_t low = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
        uint8_t high = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
        // Counts the leading bytes that are valid so far. The terminator fails the range test, so
        // a sequence cut short never reads past the end.
        size_t good = n ? 1 : 0;
        while (good < n && s[good] >= (good == 1 ? low : 0x80) && s[good] <= (good == 1 ? high : 0xBF)) good++;
        if (n && good == n) {
            out.append(reinterpret_cast<const char*>(s), n);
            s += n;
        } else {
            out += "\xEF\xBF\xBD";
            // E2 82 41 gives one U+FFFD for the first two bytes, and 41 is then read afresh as
            // "A".
            s += good ? good : 1;
        }
    }
    return out;
}
