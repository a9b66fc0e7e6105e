// platform/sdl_shared.h — what the seam's SDL windows share (used inside platform/ only).
#pragma once
#include <SDL2/SDL.h>

int sdl_virtual_key(SDL_Scancode scancode, SDL_Keycode key);  // Windows virtual key, 0 when it has none
bool sdl_start_video(char* err, int err_size);                // SDL's video and events, started once
bool sdl_take_window_event(SDL_Event* e);                     // one waiting event that is not a gamepad's
void sdl_apply_icon(SDL_Window* window);                      // the icon of win_set_icon, when one was given
