// platform/page_window.cpp — the page window calls, handed to the chosen backend.
#include "platform/page_window_backend.h"

// Each call looks up the backend through this pointer, so switching it redirects the next call but
// neither closes nor carries over an open window.
const page_window_backend* page_backend = &page_window_sdl;

bool page_window_desktop_size(int* width, int* height) { return page_backend->desktop_size(width, height); }

bool page_window_open(const char* title, int width, int height, char* err, int err_size)
{
    return page_backend->open(title, width, height, err, err_size);
}

void page_window_close() { page_backend->close(); }
bool page_window_next_event(page_event* e) { return e && page_backend->next_event(e); }
bool page_window_shift_held() { return page_backend->shift_held(); }

void page_window_show(const uint32_t* pixels, int width, int height)
{
    // Backends read the pixels without checks of their own, so a null or empty frame ends here and
    // never counts as shown.
    if (pixels && width > 0 && height > 0) page_backend->show(pixels, width, height);
}

void page_window_refresh() { page_backend->refresh(); }
void page_window_wait(int ms) { page_backend->wait(ms); }
