// screens/overlays.cpp — the toast text and the overlays' bitmaps, drawn with the
// canvas. Putting them on screen is overlays_gl.cpp.
#include "screens/overlays.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "screens/menu_draw.h"
#include "ui/canvas.h"

overlay_state overlays = {.now = win_time_seconds};

using namespace menu_colour;

// Bytes in the UTF-8 character that starts with c (a stray continuation byte
// counts as one, as the text drawing reads it).
static int32_t utf8_length(unsigned char c) { return c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4; }

void toast_show(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = vsnprintf(overlays.toast, sizeof overlays.toast, format, args);
    va_end(args);
    // A cut through a multi-byte character would draw a broken glyph: drop its start.
    if (n >= int(sizeof overlays.toast)) {
        size_t len = strlen(overlays.toast), lead = len;
        while (lead > 0 && (static_cast<unsigned char>(overlays.toast[lead - 1]) & 0xC0) == 0x80) lead--;
        if (lead > 0 && lead - 1 + size_t(utf8_length(static_cast<unsigned char>(overlays.toast[lead - 1]))) > len)
            overlays.toast[lead - 1] = 0;
    }
    overlays.toast_until = overlays.now() + TOAST_SECONDS;
}

void toast_text(const char* text) { toast_show("%s", text ? text : ""); }

bool toast_visible() { return overlays.now() < overlays.toast_until; }

bool overlay_bitmap_fit(overlay_bitmap& b, int32_t width, int32_t height)
{
    if (b.pixels && b.width == width && b.height == height) return true;
    free(b.pixels);
    b = {};
    if (width <= 0 || height <= 0) return false;
    b.pixels = static_cast<uint32_t*>(malloc(size_t(width) * size_t(height) * sizeof(uint32_t)));
    if (!b.pixels) return false;
    b.width = width;
    b.height = height;
    return true;
}

static void start_bitmap(uint32_t* pixels, int32_t width, int32_t height, float s)
{
    canvas_bind(pixels, width, height);
    canvas_clear(0);
    canvas_identity();
    canvas_scale(s, s);
}

namespace {

constexpr int32_t TOAST_FONT = 2;
constexpr float TOAST_SIZE = 20;

// The width of text bytes [start, end) as one run.
float toast_span_width(const char* text, int32_t start, int32_t end)
{
    char run[TOAST_TEXT_SIZE];
    int32_t n = end - start < int32_t(sizeof run) - 1 ? end - start : int32_t(sizeof run) - 1;
    memcpy(run, text + start, size_t(n));
    run[n] = 0;
    return canvas_measure_text(TOAST_FONT, TOAST_SIZE, run);
}

// Where a word too wide for a line is cut: after the longest run of whole
// characters from start that fits (one character at least), or after the
// last '/' in the second half of that run, so a path breaks between folders.
int32_t toast_cut_word(const char* text, int32_t start, int32_t len)
{
    int32_t fit = start;
    while (fit < len) {
        int32_t next = fit + utf8_length(static_cast<unsigned char>(text[fit]));
        if (next > len) next = len;
        if (fit > start && toast_span_width(text, start, next) > TOAST_LINE_WIDTH) break;
        fit = next;
    }
    for (int32_t k = fit; k > start + (fit - start) / 2; k--)
        if (text[k - 1] == '/') return k;
    return fit;
}

}  // namespace

int32_t toast_wrap(const char* text, toast_line* lines, int32_t max_lines)
{
    if (!text) return 0;
    const int32_t len = int32_t(strnlen(text, TOAST_TEXT_SIZE - 1));
    int32_t count = 0, pos = 0;
    while (count < max_lines) {
        if (count > 0)
            while (pos < len && text[pos] == ' ') pos++;   // the spaces between two lines are not drawn
        if (pos >= len) break;
        // Whole words while they fit; a line's own leading spaces stay with it.
        int32_t end = pos;
        while (end < len) {
            int32_t next = end;
            while (next < len && text[next] == ' ') next++;
            while (next < len && text[next] != ' ') next++;
            if (toast_span_width(text, pos, next) > TOAST_LINE_WIDTH) break;
            end = next;
        }
        if (end == pos) end = toast_cut_word(text, pos, len);
        lines[count++] = {pos, end - pos};
        pos = end;
    }
    return count;
}

void fps_toast_size(const char* toast_text, float s, int32_t* width, int32_t* height)
{
    toast_line lines[TOAST_MAX_LINES];
    int32_t n = toast_text ? toast_wrap(toast_text, lines, TOAST_MAX_LINES) : 0;
    float extra = n > 1 ? float(n - 1) * TOAST_LINE_HEIGHT : 0;
    *width = int32_t(640 * s);
    *height = int32_t((110 + extra) * s);
}

void fps_toast_render(uint32_t* pixels, int32_t width, int32_t height, float s, const char* toast_text,
                      const char* counter_text)
{
    start_bitmap(pixels, width, height, s);
    float y = 8;
    toast_line lines[TOAST_MAX_LINES];
    int32_t n = toast_text ? toast_wrap(toast_text, lines, TOAST_MAX_LINES) : 0;
    if (n > 0) {
        // One tag around all the lines, as wide as the widest.
        float w = 0, extra = float(n - 1) * TOAST_LINE_HEIGHT;
        for (int32_t i = 0; i < n; i++)
            w = std::fmax(w, toast_span_width(toast_text, lines[i].start, lines[i].start + lines[i].length));
        slanted_quad(14, 12, w + 36, 36 + extra, 8, red);
        slanted_quad(8, 8, w + 36, 36 + extra, 8, black);
        canvas_begin_path();
        for (int32_t i = 0; i < n; i++) {
            char run[TOAST_TEXT_SIZE];
            memcpy(run, toast_text + lines[i].start, size_t(lines[i].length));
            run[lines[i].length] = 0;
            canvas_text(TOAST_FONT, TOAST_SIZE, 24, 33 + float(i) * TOAST_LINE_HEIGHT, run);
        }
        canvas_fill(white);
        y = 56 + extra;
    }
    if (counter_text) {
        float w = canvas_measure_text(1, 20, counter_text);
        boxed_rect(8, y, w + 20, 30, yellow, 2);
        text_fill(1, 20, 18, y + 23, black, counter_text);
    }
}

void toast_measure(const char* text, float s, int32_t* width, int32_t* height)
{
    float w = canvas_measure_text(3, 16, text);
    *width = int32_t(std::ceil((w + 40) * s));
    *height = int32_t(std::ceil(36 * s));
}

void toast_render(uint32_t* pixels, int32_t width, int32_t height, float s, const char* text)
{
    start_bitmap(pixels, width, height, s);
    float w = canvas_measure_text(3, 16, text);
    slanted_quad(4, 3, w + 30, 28, 6, black);
    text_fill(3, 16, 18, 23, white, text);
}

void overlay_fade(uint32_t* pixels, size_t count, float alpha)
{
    if (alpha >= 1) return;
    if (alpha < 0) alpha = 0;
    for (size_t i = 0; i < count; i++) {
        uint32_t a = uint32_t(float(pixels[i] >> 24) * alpha);
        pixels[i] = (pixels[i] & 0x00FFFFFFu) | (a << 24);
    }
}
