// platform/sdl_shared.h — what the seam's SDL windows share (used inside platform/ only).
#pragma once
#include <SDL2/SDL.h>

int sdl_virtual_key(SDL_Scancode scancode);        // Windows virtual key under the layout in use, 0 when it has none
SDL_Window* sdl_main_window();                     // the main window, null without one
// For each key of the character block: whether its Shift types the capital of
// its letter, and the accent of a dead key (0 for others). False (and nothing
// known) when the window is not on an X server.
bool sdl_x11_keys_info(SDL_Window* window, const SDL_Scancode* scancodes, int count, bool* capital_on_shift,
                       uint32_t* dead_accent);
bool sdl_start_video(char* err, int err_size);                // SDL's video and events, started once
bool sdl_take_window_event(SDL_Event* e);                     // one waiting event that is not a gamepad's
void sdl_apply_icon(SDL_Window* window);                      // the icon of win_set_icon, when one was given
