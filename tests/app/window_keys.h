// tests/app/window_keys.h — keys for the windowed program as the window
// system's events, for scripts that play it in their own process.
#pragma once
#include <SDL.h>

inline void push_key(SDL_Scancode code, bool down)
{
    SDL_Event e = {};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    SDL_PushEvent(&e);
}

// Down and up within one loop iteration: seen as one press.
inline void tap(SDL_Scancode code)
{
    push_key(code, true);
    push_key(code, false);
}
