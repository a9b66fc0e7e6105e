// tests/present/gl_rig.cpp — the platform's window with the presenter on it.
#include "gl_rig.h"
#include <cstdio>
#include <string>
#include "platform/platform.h"
#include "tools/png_file.h"

bool rig_window(char* err, int err_size)
{
    static bool made = false;
    // A failed attempt leaves the flag false, so the next caller tries again and gets its own err
    // text.
    if (!made) made = win_create_window(err, err_size);
    return made;
}

void rig_window_size(int32_t width, int32_t height)
{
    int w = 0, h = 0;
    win_client_size(&w, &h);
    if (w >= width && h >= height) return;
    // The window grows but does not shrink: with 1280 x 800 there, a request for 640 x 900 asks
    // for 1280 x 900. Tests therefore draw into an output size that may be smaller than the
    // window.
    win_set_client_size(std::max(w, int(width)), std::max(h, int(height)));
    // The drawable follows once the window system has answered and a buffer swap has passed.
    for (int i = 0; i < 200; i++) {
        win_pump_messages();
        win_swap();
        win_client_size(&w, &h);
        if (w >= width && h >= height) break;
    }
}

bool rig_start(bool fixed, int32_t width, int32_t height)
{
    char err[256];
    if (!gl_init(gl_platform_hooks(fixed), err, sizeof err)) {
        fprintf(stderr, "gl_init: %s\n", err);
        return false;
    }
    // The hooks need the context that rig_window creates, so callers go through that first. The
    // output size is set after the drawable has had its chance to grow.
    rig_window_size(width, height);
    gl_set_output_size(width, height);
    return true;
}

std::vector<uint32_t> rig_draw(const std::vector<uint32_t>& pic, int32_t width, int32_t height,
                               const present_look& look, gl_rect r, float s0, float t0, float s1, float t1)
{
    gl_upload_frame(pic.data(), width, height);
    gl_begin_frame(0, 0, 0, 0);
    gl_draw_frame(look, r, s0, t0, s1, t1);
    return rig_read();
}

std::vector<uint32_t> rig_read()
{
    // Sized by the presenter's output size, not by the window, so an earlier gl_set_output_size
    // decides how many pixels come back.
    std::vector<uint32_t> px(size_t(gl_output_width()) * size_t(gl_output_height()));
    gl_read_back(px.data());
    return px;
}

bool rig_picture(const char* path, const std::vector<uint32_t>& pixels, int32_t width, int32_t height)
{
    char err[256];
    if (png_write(path, pixels.data(), width, height, err, sizeof err)) return true;
    fprintf(stderr, "%s\n", err);
    return false;
}

bool rig_read_bmp(const char* path, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height)
{
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    uint8_t h[54];
    // 54 bytes are the 14-byte file header and the 40-byte info header; byte 28 is the low byte of
    // the bits per pixel.
    bool ok = fread(h, 1, sizeof h, f) == sizeof h && h[0] == 'B' && h[1] == 'M' && h[28] == 32;
    if (ok) {
        width = int32_t(h[18] | h[19] << 8 | h[20] << 16 | uint32_t(h[21]) << 24);
        // A top-down height of 224 is stored as -224 and negated here; a bottom-up file comes out
        // negative and fails the range check below.
        height = -int32_t(h[22] | h[23] << 8 | h[24] << 16 | uint32_t(h[25]) << 24);  // stored top-down
        ok = width > 0 && width <= 4096 && height > 0 && height <= 4096;
    }
    if (ok) {
        pixels.assign(size_t(width) * size_t(height), 0);
        std::vector<uint8_t> raw(pixels.size() * 4);
        ok = fread(raw.data(), 1, raw.size(), f) == raw.size();
        for (size_t i = 0; ok && i < pixels.size(); i++)
            pixels[i] = raw[4 * i] | raw[4 * i + 1] << 8 | raw[4 * i + 2] << 16 | uint32_t(raw[4 * i + 3]) << 24;
    }
    fclose(f);
    return ok;
}
