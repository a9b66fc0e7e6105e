// ui/present_layout.h — where the presenter puts things on the window: the
// game picture's box, aspect and integer scaling, the blurred side strips,
// the movie's letterbox and the overlay filter. Pure arithmetic, so every
// rule can be checked without a GL context.
#pragma once
#include <cstdint>
#include "ui/yuv_frame.h"

// The look the game picture is drawn with; the caller fills it (from the
// player's settings in the program).
struct present_look {
    int32_t filter;          // 0 Sharp, 1 Smooth, 2 Scale4x, 3 CRT
    int32_t crt_mask;        // 0 Grille, 1 Shadow, 2 Slot
    int32_t crt_curvature;   // 0 off, 1 on
    int32_t crt_scanlines;   // 0..100
    int32_t crt_glow;        // 0..100
    int32_t screen;          // 0 4:3, 1 16:9 blur-fill, 2 True16:9
    int32_t wide_fill;       // in True16:9, the sides of 4:3 screens: 0 black bars, 1 blur-fill
    int32_t integer_scale;   // 0 off, 1 on
};

// A rectangle in window pixels, y downward from the client area's top left.
struct gl_rect {
    int32_t x, y, width, height;
};

enum present_path : int32_t {
    path_sharp,           // sharp program, point sampling
    path_smooth,          // sharp program, flat texels with blended borders
    path_crt,             // CRT program
    path_fixed_nearest,   // no shaders: fixed-function nearest filtering
    path_fixed_linear     // no shaders: fixed-function linear filtering
};

struct frame_layout {
    bool uncropped;           // the crop is exactly (0, 0, 1, 1)
    int32_t w0;               // the picture's emulated width (an upscaled one counts at 1x)
    double pixel_aspect;      // 7/6 for 256 and 340 columns, else 14/15
    double box, image;        // aspect of the box fitted into the rectangle, and of the picture
    gl_rect picture;          // where the picture goes (may reach beyond the rectangle)
    bool strips;              // draw the blurred side strips
    gl_rect left, right;      // the strips, overlapping the picture by 2 pixels
    present_path path;
};

// Places a tex_width x tex_height game picture, cropped to (s0, t0)-(s1, t1)
// in texture coordinates, into r, by the look's filter, screen, wide_fill
// and integer_scale. shaders_ok: the sharp and CRT programs exist; blur_ok:
// the blur program exists. An empty rectangle gives an empty picture.
frame_layout present_frame_layout(const present_look& look, int32_t tex_width, int32_t tex_height, gl_rect r,
                                  float s0, float t0, float s1, float t1, bool shaders_ok, bool blur_ok);

// The movie picture fitted into r keeping the frame's aspect, centred; an
// empty rectangle for a frame without size.
gl_rect present_movie_rect(const yuv_frame& f, gl_rect r);

// Overlays drawn at their own size or smaller are filtered linearly; enlarged
// ones keep crisp pixels.
bool present_overlay_linear(int32_t width, gl_rect r);
