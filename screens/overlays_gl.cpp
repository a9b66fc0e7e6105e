// screens/overlays_gl.cpp — the toast, the FPS counter and the caption badge put
// on screen, blended over what is drawn.
#include <cmath>
#include <cstdio>

#include "host/settings.h"
#include "screens/overlays.h"
#include "ui/presenter.h"

void fps_overlay(double fps)
{
    const char* counter = nullptr;
    if (settings.show_fps != 0) {
        snprintf(overlays.counter, sizeof overlays.counter, "%.1f fps", fps);
        counter = overlays.counter;
    }
    // An expired toast keeps its text in the buffer; the null pointer is what leaves it out of
    // both the size and the drawing.
    const char* toast = toast_visible() ? overlays.toast : nullptr;
    if (!toast && !counter) return;
    // An output 1600 pixels high gives s = 2 and a bitmap 1280 wide; below 480 the floor of 0.6
    // holds.
    float s = std::fmax(0.6f, float(gl_output_height()) / 800.0f);
    overlay_bitmap& b = overlays.fps;
    int32_t width, height;
    fps_toast_size(toast, s, &width, &height);
    if (!overlay_bitmap_fit(b, width, height)) return;
    fps_toast_render(b.pixels, b.width, b.height, s, toast, counter);
    int32_t margin = int32_t(8 * s);
    gl_draw_overlay(b.pixels, b.width, b.height, {margin, margin, b.width, b.height}, true);
}

void toast_draw(const char* text, float alpha, gl_rect rect)
{
    // Negated so that a NaN alpha returns here too.
    if (!(alpha > 0) || !text) return;
    float s = std::fmax(0.6f, float(rect.height) / 800.0f * 1.25f);
    int32_t w, h;
    toast_measure(text, s, &w, &h);
    overlay_bitmap& b = overlays.caption;
    if (!overlay_bitmap_fit(b, w, h)) return;
    toast_render(b.pixels, w, h, s, text);
    // The fade scales the stored alpha bytes in place, so it needs the fresh render above: on a
    // reused bitmap, successive fades would multiply.
    overlay_fade(b.pixels, size_t(w) * size_t(h), alpha);
    int32_t margin = int32_t(10 * s);
    gl_draw_overlay(b.pixels, w, h, {rect.x + rect.width - margin - w, rect.y + rect.height - margin - h, w, h}, true);
}
