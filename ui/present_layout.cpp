// ui/present_layout.cpp — the arithmetic of the presenter's boxes. The
// console's pixels are not square: 320 columns fill a 4:3 screen at 14/15 of
// a line's height, 256 (and the True16:9 340) at 7/6.
#include "ui/present_layout.h"

// The True16:9 box: 428 columns of 320-mode pixels over 224 lines.
static const double wide_box = 1.7833333333333332;

frame_layout present_frame_layout(const present_look& look, int32_t tex_width, int32_t tex_height, gl_rect r,
                                  float s0, float t0, float s1, float t1, bool shaders_ok, bool blur_ok)
{
    frame_layout L = {};
    L.uncropped = s0 == 0.0f && t0 == 0.0f && s1 == 1.0f && t1 == 1.0f;

    // A Scale4x picture arrives 4x as high; it counts at its emulated width.
    int32_t g = tex_height >= 448 ? tex_height / 224 : 1;
    L.w0 = tex_width / g;
    L.pixel_aspect = (L.w0 == 256 || L.w0 == 340) ? 7.0 / 6.0 : 14.0 / 15.0;

    if (L.uncropped && look.screen == 2) {
        L.box = wide_box;
        L.image = L.w0 * L.pixel_aspect / 224.0;
    } else if (L.uncropped) {
        L.box = L.image = 4.0 / 3.0;
    } else {
        L.box = L.image = r.height > 0 ? double(r.width) / double(r.height) : 0.0;
    }

    if (look.filter == 3 && shaders_ok) L.path = path_crt;
    else if (shaders_ok) L.path = look.filter == 0 ? path_sharp : path_smooth;
    else L.path = look.filter == 0 ? path_fixed_nearest : path_fixed_linear;

    if (r.width <= 0 || r.height <= 0) {
        L.picture = {r.x, r.y, 0, 0};
        return L;
    }

    int32_t h = int32_t(double(r.width) / L.box);
    if (r.height < h) h = r.height;
    if (look.integer_scale && L.uncropped && h >= 224) h = h / 224 * 224;
    int32_t w = int32_t(h * L.image + 0.5);
    int32_t y = r.y + (r.height - h) / 2;
    L.picture = {r.x + (r.width - w) / 2, y, w, h};

    bool fill = look.screen == 1 || (look.screen == 2 && look.wide_fill && (L.w0 == 256 || L.w0 == 320));
    L.strips = fill && L.uncropped && shaders_ok && blur_ok && w < r.width;
    if (L.strips) {
        int32_t F = (r.width - w) / 2;
        L.left = {r.x, y, F + 2, h};
        L.right = {r.x + F + w - 2, y, r.width - F - w + 2, h};
    }
    return L;
}

gl_rect present_movie_rect(const yuv_frame& f, gl_rect r)
{
    if (f.width <= 0 || f.height <= 0 || r.width <= 0 || r.height <= 0) return {r.x, r.y, 0, 0};
    double a = double(f.width) / double(f.height);
    int32_t w = r.width;
    int32_t h = int32_t(r.width / a + 0.5);
    if (h > r.height) {
        h = r.height;
        w = int32_t(r.height * a + 0.5);
    }
    return {r.x + (r.width - w) / 2, r.y + (r.height - h) / 2, w, h};
}

bool present_overlay_linear(int32_t width, gl_rect r)
{
    return width >= r.width;
}
