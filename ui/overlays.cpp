// ui/overlays.cpp — the toast text and the overlays' bitmaps, drawn with the
// canvas. Putting them on screen is overlays_gl.cpp.
#include "ui/overlays.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "ui/canvas.h"
#include "ui/menu_draw.h"

// Keeps the current toast and its deadline in one shared state, and draws overlay pictures into
// pixel buffers the caller passes in. A bitmap is sized first with overlay_bitmap_fit, then
// rendered, and may then be faded in place. Time is read through the now pointer, so the clock can
// be replaced.
overlay_state overlays = {.now = win_time_seconds};

using namespace menu_colour;

void toast_show(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Text longer than the buffer is cut, still with its ending zero, and replaces any toast still
    // showing.
    vsnprintf(overlays.toast, sizeof overlays.toast, format, args);
    va_end(args);
    overlays.toast_until = overlays.now() + TOAST_SECONDS;
}

// Passing the text as an argument keeps a percent sign in it from being read as a format.
void toast_text(const char* text) { toast_show("%s", text ? text : ""); }

bool toast_visible() { return overlays.now() < overlays.toast_until; }

bool overlay_bitmap_fit(overlay_bitmap& b, int32_t width, int32_t height)
{
    if (b.pixels && b.width == width && b.height == height) return true;
    free(b.pixels);
    // Clearing the struct after the free means a failure below leaves a null pointer and zero
    // sizes, not a stale address.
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

void fps_toast_render(uint32_t* pixels, int32_t width, int32_t height, float s, const char* toast_text,
                      const char* counter_text)
{
    start_bitmap(pixels, width, height, s);
    // The counter sits at 8 when alone and moves to 56 below a toast, whose black plate ends at
    // 44.
    float y = 8;
    if (toast_text) {
        float w = canvas_measure_text(2, 20, toast_text);
        slanted_quad(14, 12, w + 36, 36, 8, red);
        slanted_quad(8, 8, w + 36, 36, 8, black);
        text_fill(2, 20, 24, 33, white, toast_text);
        y = 56;
    }
    if (counter_text) {
        float w = canvas_measure_text(1, 20, counter_text);
        boxed_rect(8, y, w + 20, 30, yellow, 2);
        text_fill(1, 20, 18, y + 23, black, counter_text);
    }
}

void toast_measure(const char* text, float s, int32_t* width, int32_t* height)
{
    // Slot 3 and size 16 must match toast_render, or the plate drawn there will not fit the bitmap
    // measured here.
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
        // Only alpha is scaled, so the colour bits stay as they were: 0xFF at 0.5 gives 127. A
        // second call fades the already faded value further.
        uint32_t a = uint32_t(float(pixels[i] >> 24) * alpha);
        pixels[i] = (pixels[i] & 0x00FFFFFFu) | (a << 24);
    }
}
