// A window with the presenter on it, for tests and benchmarks that read back
// what was drawn. One window per process; the presenter is started afresh
// (gl_init on the same context) by every test that needs it.
#pragma once
#include <cstdint>
#include <vector>
#include "ui/presenter.h"

// Creates the window once (a second call reuses it). False when there is no
// display or no GL context; err says why.
bool rig_window(char* err, int err_size);

// gl_init through the platform's context (fixed: no GLSL) and the output size.
bool rig_start(bool fixed, int32_t width, int32_t height);

// Makes the window's drawable at least width x height (Mesa resizes its
// buffers at the next swap).
void rig_window_size(int32_t width, int32_t height);

// The back buffer as read by gl_read_back.
std::vector<uint32_t> rig_read();

// Uploads a game picture, draws it on black with the look into r, reads back.
std::vector<uint32_t> rig_draw(const std::vector<uint32_t>& pic, int32_t width, int32_t height,
                               const present_look& look, gl_rect r, float s0 = 0, float t0 = 0, float s1 = 1,
                               float t1 = 1);

// A picture for a person to look at (PNG), and the runner's BMP shots read back.
bool rig_picture(const char* path, const std::vector<uint32_t>& pixels, int32_t width, int32_t height);
bool rig_read_bmp(const char* path, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height);

inline int chan(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }
inline int red(uint32_t p) { return chan(p, 16); }
inline int green(uint32_t p) { return chan(p, 8); }
inline int blue(uint32_t p) { return chan(p, 0); }
