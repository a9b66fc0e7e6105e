// platform/page_window_backend.h — the page window's backends: the page_window_*
// calls of platform.h go to one of these (SDL, or the headless one tests choose).
#pragma once
#include "platform/platform.h"

struct page_window_backend {
    bool (*desktop_size)(int* width, int* height);
    bool (*open)(const char* title, int width, int height, char* err, int err_size);
    void (*close)();
    bool (*next_event)(page_event* e);
    bool (*shift_held)();
    void (*show)(const uint32_t* pixels, int width, int height);
    void (*refresh)();
    void (*wait)(int ms);
};

extern const page_window_backend page_window_sdl;
extern const page_window_backend page_window_headless;
extern const page_window_backend* page_backend;   // page_window_sdl unless a test switched
