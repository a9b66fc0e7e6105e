// platform/keys_x11.cpp — what SDL's key map leaves out and a key's name
// needs, asked of the X server: whether Shift types the capital of the key's
// letter (a key cap then shows the capital), and the accent of a dead key
// (SDL gives such keys no symbol at all).
#include "platform/sdl_shared.h"

#include <SDL2/SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The X key code of each key of the character block: the kernel's input code
// plus 8, as every X server with the kernel's input driver numbers them.
struct x_key_row {
    SDL_Scancode scancode;
    uint8_t x_code;
};
const x_key_row x_keys[] = {
    {SDL_SCANCODE_GRAVE, 49}, {SDL_SCANCODE_1, 10}, {SDL_SCANCODE_2, 11}, {SDL_SCANCODE_3, 12},
    {SDL_SCANCODE_4, 13}, {SDL_SCANCODE_5, 14}, {SDL_SCANCODE_6, 15}, {SDL_SCANCODE_7, 16}, {SDL_SCANCODE_8, 17},
    {SDL_SCANCODE_9, 18}, {SDL_SCANCODE_0, 19}, {SDL_SCANCODE_MINUS, 20}, {SDL_SCANCODE_EQUALS, 21},
    {SDL_SCANCODE_Q, 24}, {SDL_SCANCODE_W, 25}, {SDL_SCANCODE_E, 26}, {SDL_SCANCODE_R, 27}, {SDL_SCANCODE_T, 28},
    {SDL_SCANCODE_Y, 29}, {SDL_SCANCODE_U, 30}, {SDL_SCANCODE_I, 31}, {SDL_SCANCODE_O, 32}, {SDL_SCANCODE_P, 33},
    {SDL_SCANCODE_LEFTBRACKET, 34}, {SDL_SCANCODE_RIGHTBRACKET, 35}, {SDL_SCANCODE_A, 38}, {SDL_SCANCODE_S, 39},
    {SDL_SCANCODE_D, 40}, {SDL_SCANCODE_F, 41}, {SDL_SCANCODE_G, 42}, {SDL_SCANCODE_H, 43}, {SDL_SCANCODE_J, 44},
    {SDL_SCANCODE_K, 45}, {SDL_SCANCODE_L, 46}, {SDL_SCANCODE_SEMICOLON, 47}, {SDL_SCANCODE_APOSTROPHE, 48},
    {SDL_SCANCODE_BACKSLASH, 51}, {SDL_SCANCODE_Z, 52}, {SDL_SCANCODE_X, 53}, {SDL_SCANCODE_C, 54},
    {SDL_SCANCODE_V, 55}, {SDL_SCANCODE_B, 56}, {SDL_SCANCODE_N, 57}, {SDL_SCANCODE_M, 58},
    {SDL_SCANCODE_COMMA, 59}, {SDL_SCANCODE_PERIOD, 60}, {SDL_SCANCODE_SLASH, 61}, {SDL_SCANCODE_NONUSBACKSLASH, 94},
};

// Dead keys by their X symbol (dead_grave onwards), as the accent alone.
const uint32_t dead_accents[] = {
    0x60, 0xB4, 0x5E, 0x7E, 0xAF, 0x2D8, 0x2D9, 0xA8, 0x2DA, 0x2DD, 0x2C7, 0xB8, 0x2DB,
};
constexpr KeySym first_dead_key = 0xFE50;

}  // namespace

bool sdl_x11_keys_info(SDL_Window* window, const SDL_Scancode* scancodes, int count, bool* capital_on_shift,
                       uint32_t* dead_accent)
{
    for (int i = 0; i < count; i++) {
        capital_on_shift[i] = false;
        dead_accent[i] = 0;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return false;
    Display* display = info.info.x11.display;
    // The group SDL's key map was made from: the one in use now.
    XkbStateRec state;
    int group = XkbGetState(display, XkbUseCoreKbd, &state) == Success ? int(state.group) : 0;
    for (int i = 0; i < count; i++) {
        int x_code = 0;
        for (const x_key_row& row : x_keys)
            if (row.scancode == scancodes[i]) x_code = row.x_code;
        if (!x_code) continue;
        KeySym plain = XkbKeycodeToKeysym(display, KeyCode(x_code), group, 0);
        KeySym shifted = XkbKeycodeToKeysym(display, KeyCode(x_code), group, 1);
        if (plain >= first_dead_key && plain < first_dead_key + sizeof dead_accents / sizeof dead_accents[0])
            dead_accent[i] = dead_accents[plain - first_dead_key];
        KeySym lower, upper;
        XConvertCase(plain, &lower, &upper);
        capital_on_shift[i] = plain != NoSymbol && lower != upper && shifted == upper;
    }
    return true;
}
