// ui/shaders.h — the presenter's GLSL 1.20 programs as text: one vertex
// program shared by four fragment programs (sharp, CRT, blur, YUV). They use
// the fixed-function inputs (texture coordinate set 0, the vertex position,
// the fragment's window position), so the presenter draws with glBegin/glEnd.
#pragma once

// Passes the position through (vertices arrive in normalised device
// coordinates) and copies texture coordinate set 0.
extern const char* const shader_vertex_source;

// Uniforms: tex, texsize (texels), scale (window pixels per texel), nearest
// (1 point sampling, 0 flat texels with a one-window-pixel blend at their borders).
extern const char* const shader_sharp_source;

// Uniforms: tex (mipmapped), texsize, lines (scanlines in view), outsize and
// outorg (the picture's size and lower-left corner in window pixels),
// masktype (0 grille, 1 shadow, 2 slot), scan, glow (0..1), curv (1 curved),
// crop (s0, t0, s1, t1).
extern const char* const shader_crt_source;

// Uniform: tex (mipmapped). A dark, heavily blurred copy for the side strips.
extern const char* const shader_blur_source;

// Uniforms: ty, tu, tv (plane textures on units 0..2), scale (to 0..1 of the
// sample depth), full (1 full range, 0 limited), bt709 (1 BT.709, 0 BT.601),
// fade (0..1).
extern const char* const shader_yuv_source;
