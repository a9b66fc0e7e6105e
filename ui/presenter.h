// ui/presenter.h — puts every picture on the window through OpenGL 2.1: the
// console's frame (pixel aspect, 4:3 / blur-fill / True16:9 box, integer
// scaling, Sharp / Smooth / Scale4x / CRT), the intro movie's YUV planes, and
// ARGB overlays; reads the back buffer for screenshots. GLSL programs when the
// driver builds them, else fixed-function nearest or linear filtering.
// Main thread only: the context is current on the thread that made the window.
#pragma once
#include <cstdint>
#include "ui/gl_api.h"
#include "ui/present_layout.h"
#include "ui/yuv_frame.h"

// What the presenter needs from the window's GL context; the platform layer
// fills it when it has made the context current.
struct gl_context_hooks {
    gl_proc_loader get_proc;                         // entry point by name
    bool (*set_swap_interval)(int32_t interval, void* user);  // null or false: no swap control
    void (*swap)(void* user);                        // present the back buffer
    void* user;
    bool fixed_function;  // draw without GLSL even when the driver has it
};

// Uniform locations of one program, looked up once when it is built.
struct gl_uniforms {
    GLint tex, texsize, scale, nearest;                                    // sharp (tex also CRT, blur)
    GLint lines, outsize, outorg, masktype, scan, glow, curv, crop;         // CRT
    GLint ty, tu, tv, full, bt709, fade;                                    // YUV (scale shared)
};

struct presenter_state {
    gl_context_hooks hooks;
    int32_t out_width, out_height;    // client size, each at least 1
    int32_t tex_width, tex_height;    // the game picture last uploaded
    int32_t game_alloc_width, game_alloc_height;  // storage of game_texture (0: none yet)
    int32_t applied_vsync;            // -1 until the first frame applies it
    GLuint game_texture, overlay_texture, yuv_textures[3];
    GLuint program_sharp, program_crt, program_blur, program_yuv;  // 0: did not build
    gl_uniforms u_sharp, u_crt, u_blur, u_yuv;
    bool shaders_ok;                  // the sharp and CRT programs exist: GLSL drawing
    int32_t yuv_serial;               // serial of the movie picture last uploaded
    int32_t plane_width[3], plane_height[3], plane_depth;  // movie plane storage
};
extern presenter_state presenter;

// Fetches the entry points, builds the programs (unless hooks.fixed_function)
// and makes the textures. False, with the reason in err, when no context is
// current or a basic function is missing. May be called again on a new context.
bool gl_init(const gl_context_hooks& hooks, char* err, size_t err_size);

void gl_set_output_size(int32_t width, int32_t height);  // each raised to at least 1
int32_t gl_output_width();
int32_t gl_output_height();

// Applies a changed vsync setting (nonzero: swaps wait for the display; the
// first call always applies it), sets the viewport to the whole client area
// and clears it to (r, g, b).
void gl_begin_frame(float r, float g, float b, int32_t vsync);

// The game picture: 0xAARRGGBB pixels, rows top-down. Mipmaps are made on upload.
void gl_upload_frame(const uint32_t* pixels, int32_t width, int32_t height);

// Draws the uploaded picture into r with the look's box, aspect and filter;
// (s0, t0)-(s1, t1) crops it (the magnifier); (0, 0, 1, 1) is the whole picture.
void gl_draw_frame(const present_look& look, gl_rect r, float s0, float t0, float s1, float t1);

// Draws a movie picture letterboxed into r, dimmed by fade (0..1). Planes are
// uploaded only when the frame's serial changed. Null draws nothing.
void gl_draw_movie_frame(const yuv_frame* f, gl_rect r, float fade);
bool gl_movie_supported();

// Uploads and draws an overlay (straight alpha) into r; blend mixes it over
// what is drawn, else it replaces it.
void gl_draw_overlay(const uint32_t* pixels, int32_t width, int32_t height, gl_rect r, bool blend);

// One textured quad in window pixels with the bound texture and program.
void gl_draw_quad(int32_t x, int32_t y, int32_t w, int32_t h, float s0, float t0, float s1, float t1);

// The back buffer as out_width x out_height 0xFFRRGGBB pixels, rows top-down.
void gl_read_back(uint32_t* pixels);

void gl_swap();
void gl_finish();

// The hooks of the platform layer's window context (win_gl_proc, win_swap,
// win_set_swap_interval).
gl_context_hooks gl_platform_hooks(bool fixed_function);
