// platform/page_headless.h — the page window without a display, for tests.
// page_headless_begin switches every page_window_* call to it: the desktop has
// the size given, events come from a script (each one taken once a number of
// frames has been shown), and what the window shows is kept in memory.
#pragma once
#include "platform/platform.h"

#include <cstdint>
#include <string>
#include <vector>

struct page_headless_record {
    bool open;
    std::string title;
    int x, y, width, height;              // where the window stands, centred on the desktop
    int opens, closes;
    int frames_shown;                     // page_window_show calls since page_headless_begin
    std::vector<uint32_t> pixels;         // the last frame shown
    int pixel_width, pixel_height;
    int refreshes;                        // page_window_refresh calls
    int64_t waited_ms;                    // the sum of every page_window_wait
    int waits;
};

void page_headless_begin(int desktop_width, int desktop_height);  // fresh record and an empty script
void page_headless_end();                                         // back to the real windows
const page_headless_record& page_headless_state();

// Script: an event becomes waiting once `frame` frames have been shown
// (0: before the first), in the order pushed. A PAGE_DROP path is copied.
void page_headless_push(int frame, const page_event& e);
void page_headless_shift(int frame, bool held);                    // Shift goes down or up then
void page_headless_fail_next_open(const char* error);              // the next open fails with this text
// Runs after every frame shown, with its number (1 for the first).
void page_headless_on_frame(void (*fn)(void* user, int frame), void* user);
