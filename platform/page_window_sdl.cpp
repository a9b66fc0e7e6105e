// platform/page_window_sdl.cpp — the page window on SDL2: a plain window (no
// OpenGL) whose surface takes the page's pixels one to one.
#include "platform/page_window_backend.h"
#include "platform/sdl_shared.h"

#include <cstdio>
#include <cstring>

namespace {

struct page_sdl_state {
    SDL_Window* window = nullptr;
    char drop[1024] = {};     // the path of the last PAGE_DROP
    bool entered = false;     // the pointer just came into the window
};

page_sdl_state page_sdl;

bool sdl_desktop_size(int* width, int* height)
{
    SDL_DisplayMode mode;
    if (!sdl_start_video(nullptr, 0) || SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
    if (width) *width = mode.w;
    if (height) *height = mode.h;
    return true;
}

void sdl_close()
{
    if (!page_sdl.window) return;
    SDL_DestroyWindow(page_sdl.window);
    page_sdl.window = nullptr;
    // Whatever the page window still had queued must not reach a window made later.
    SDL_Event e;
    while (sdl_take_window_event(&e)) {
        if (e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT) SDL_free(e.drop.file);
    }
}

bool sdl_open(const char* title, int width, int height, char* err, int err_size)
{
    sdl_close();
    if (!sdl_start_video(err, err_size)) return false;
    // Without a display SDL falls back to drivers that show nothing; a page
    // nobody can see would wait for its user forever.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0) {
        if (err && err_size > 0) snprintf(err, size_t(err_size), "no display to show a window on");
        return false;
    }
    // Centred on the primary display, as the desktop's own dialogs are.
    SDL_Rect bounds = {0, 0, 0, 0};
    SDL_GetDisplayBounds(0, &bounds);
    int x = bounds.w > 0 ? bounds.x + (bounds.w - width) / 2 : int(SDL_WINDOWPOS_CENTERED);
    int y = bounds.h > 0 ? bounds.y + (bounds.h - height) / 2 : int(SDL_WINDOWPOS_CENTERED);
    page_sdl.window = SDL_CreateWindow(title ? title : "", x, y, width, height, SDL_WINDOW_SHOWN);
    if (!page_sdl.window) {
        if (err && err_size > 0) snprintf(err, size_t(err_size), "no window: %s", SDL_GetError());
        return false;
    }
    sdl_apply_icon(page_sdl.window);
    SDL_RaiseWindow(page_sdl.window);
    // Keys arrive as key events only; no on-screen text composition is wanted.
    SDL_StopTextInput();
    return true;
}

bool sdl_next_event(page_event* out)
{
    SDL_Event e;
    while (sdl_take_window_event(&e)) {
        *out = {};
        // SDL follows the pointer's entering with a motion to where it is. A
        // window that opens under a resting pointer must not take that for
        // a move (it would focus whatever lies there), so it is skipped.
        bool after_enter = page_sdl.entered;
        page_sdl.entered = e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_ENTER;
        if (after_enter && e.type == SDL_MOUSEMOTION) continue;
        switch (e.type) {
        case SDL_QUIT:
            out->kind = PAGE_CLOSE;
            return true;
        case SDL_WINDOWEVENT:
            if (e.window.event != SDL_WINDOWEVENT_CLOSE) break;
            out->kind = PAGE_CLOSE;
            return true;
        case SDL_KEYDOWN:
            out->vk = sdl_virtual_key(e.key.keysym.scancode);
            if (!out->vk) break;
            out->kind = PAGE_KEY_DOWN;
            return true;
        case SDL_MOUSEMOTION:
            out->kind = PAGE_POINTER_MOVE;
            out->x = e.motion.x;
            out->y = e.motion.y;
            return true;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button != SDL_BUTTON_LEFT) break;
            out->kind = PAGE_BUTTON_DOWN;
            out->x = e.button.x;
            out->y = e.button.y;
            return true;
        case SDL_DROPFILE: {
            if (!e.drop.file) break;
            snprintf(page_sdl.drop, sizeof page_sdl.drop, "%s", e.drop.file);
            // A path too long for the buffer is dropped rather than cut into another path.
            bool fits = strlen(e.drop.file) < sizeof page_sdl.drop;
            SDL_free(e.drop.file);
            if (!fits) break;
            out->kind = PAGE_DROP;
            out->path = page_sdl.drop;
            return true;
        }
        }
        if (e.type == SDL_DROPTEXT && e.drop.file) SDL_free(e.drop.file);
    }
    return false;
}

bool sdl_shift_held() { return (SDL_GetModState() & KMOD_SHIFT) != 0; }

void sdl_show(const uint32_t* pixels, int width, int height)
{
    if (!page_sdl.window) return;
    SDL_Surface* surface = SDL_GetWindowSurface(page_sdl.window);
    if (!surface) return;
    int w = width < surface->w ? width : surface->w;
    int h = height < surface->h ? height : surface->h;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    // The surface has the display's pixel layout; SDL converts when it is not ARGB.
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, pixels, width * 4, surface->format->format, surface->pixels,
                      surface->pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(page_sdl.window);
}

void sdl_refresh()
{
    if (page_sdl.window) SDL_UpdateWindowSurface(page_sdl.window);
}

void sdl_wait(int ms)
{
    if (ms > 0) SDL_Delay(Uint32(ms));
}

}  // namespace

const page_window_backend page_window_sdl = {
    sdl_desktop_size, sdl_open, sdl_close, sdl_next_event, sdl_shift_held, sdl_show, sdl_refresh, sdl_wait,
};
