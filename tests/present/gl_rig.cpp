// tests/present/gl_rig.cpp — the platform's window with the presenter on it.
#include "gl_rig.h"
#include <cstdio>
#include <string>
#include "platform/platform.h"

bool rig_window(char* err, int err_size)
{
    static bool made = false;
    if (!made) made = win_create_window(err, err_size);
    return made;
}

void rig_window_size(int32_t width, int32_t height)
{
    int w = 0, h = 0;
    win_client_size(&w, &h);
    if (w >= width && h >= height) return;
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
    rig_window_size(width, height);
    gl_set_output_size(width, height);
    return true;
}

std::vector<uint32_t> rig_read()
{
    std::vector<uint32_t> px(size_t(gl_output_width()) * size_t(gl_output_height()));
    gl_read_back(px.data());
    return px;
}
