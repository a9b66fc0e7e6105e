// platform/keys_sdl.cpp — SDL's keys as Windows virtual-key codes, and their
// names as the key caps show them.
//
// Keys outside the character block (arrows, function keys, the keypad,
// modifiers) have the code of their place on the board. Keys of the character
// block follow the keyboard layout, as the system's own codes do: a key has
// the code of the symbol it types (a letter, a digit or one of the symbols
// that have a code of their own, such as 222 for the apostrophe), so the key
// that types Q is 81 under any layout. A key whose symbol has no code (é, ö,
// ß, ù, ², a dead accent, a Cyrillic letter) keeps the code of its place on a
// US board; where another key's symbol already took that code, it gets the
// first code left free of those kept for such keys. So under one layout every
// key has one code of its own, and under the US layout every key has the
// code of its place.
#include "platform/platform.h"
#include "platform/sdl_shared.h"

#include <cstdio>
#include <cstring>

namespace {

struct key_map_row {
    SDL_Scancode scancode;
    uint8_t vk;
};

// Keys whose code follows their place on the board, whatever the layout.
const key_map_row key_map[] = {
    {SDL_SCANCODE_BACKSPACE, 8}, {SDL_SCANCODE_TAB, 9}, {SDL_SCANCODE_RETURN, 13}, {SDL_SCANCODE_KP_ENTER, 13},
    {SDL_SCANCODE_LSHIFT, 160}, {SDL_SCANCODE_RSHIFT, 161}, {SDL_SCANCODE_LCTRL, 17}, {SDL_SCANCODE_RCTRL, 17},
    {SDL_SCANCODE_LALT, 18}, {SDL_SCANCODE_RALT, 18}, {SDL_SCANCODE_PAUSE, 19}, {SDL_SCANCODE_CAPSLOCK, 20},
    {SDL_SCANCODE_ESCAPE, 27}, {SDL_SCANCODE_SPACE, 32}, {SDL_SCANCODE_PAGEUP, 33}, {SDL_SCANCODE_PAGEDOWN, 34},
    {SDL_SCANCODE_END, 35}, {SDL_SCANCODE_HOME, 36}, {SDL_SCANCODE_LEFT, 37}, {SDL_SCANCODE_UP, 38},
    {SDL_SCANCODE_RIGHT, 39}, {SDL_SCANCODE_DOWN, 40}, {SDL_SCANCODE_PRINTSCREEN, 44}, {SDL_SCANCODE_INSERT, 45},
    {SDL_SCANCODE_DELETE, 46},
    {SDL_SCANCODE_LGUI, 91}, {SDL_SCANCODE_RGUI, 92}, {SDL_SCANCODE_APPLICATION, 93},
    {SDL_SCANCODE_KP_0, 96}, {SDL_SCANCODE_KP_1, 97}, {SDL_SCANCODE_KP_2, 98}, {SDL_SCANCODE_KP_3, 99},
    {SDL_SCANCODE_KP_4, 100}, {SDL_SCANCODE_KP_5, 101}, {SDL_SCANCODE_KP_6, 102}, {SDL_SCANCODE_KP_7, 103},
    {SDL_SCANCODE_KP_8, 104}, {SDL_SCANCODE_KP_9, 105}, {SDL_SCANCODE_KP_MULTIPLY, 106}, {SDL_SCANCODE_KP_PLUS, 107},
    {SDL_SCANCODE_KP_MINUS, 109}, {SDL_SCANCODE_KP_PERIOD, 110}, {SDL_SCANCODE_KP_DIVIDE, 111},
    {SDL_SCANCODE_F1, 112}, {SDL_SCANCODE_F2, 113}, {SDL_SCANCODE_F3, 114}, {SDL_SCANCODE_F4, 115},
    {SDL_SCANCODE_F5, 116}, {SDL_SCANCODE_F6, 117}, {SDL_SCANCODE_F7, 118}, {SDL_SCANCODE_F8, 119},
    {SDL_SCANCODE_F9, 120}, {SDL_SCANCODE_F10, 121}, {SDL_SCANCODE_F11, 122}, {SDL_SCANCODE_F12, 123},
    {SDL_SCANCODE_F13, 124}, {SDL_SCANCODE_F14, 125}, {SDL_SCANCODE_F15, 126}, {SDL_SCANCODE_F16, 127},
    {SDL_SCANCODE_F17, 128}, {SDL_SCANCODE_F18, 129}, {SDL_SCANCODE_F19, 130}, {SDL_SCANCODE_F20, 131},
    {SDL_SCANCODE_F21, 132}, {SDL_SCANCODE_F22, 133}, {SDL_SCANCODE_F23, 134}, {SDL_SCANCODE_F24, 135},
    {SDL_SCANCODE_NUMLOCKCLEAR, 144}, {SDL_SCANCODE_SCROLLLOCK, 145},
};

// The character block, row by row, with each key's code on a US board.
const key_map_row layout_keys[] = {
    {SDL_SCANCODE_GRAVE, 192}, {SDL_SCANCODE_1, '1'}, {SDL_SCANCODE_2, '2'}, {SDL_SCANCODE_3, '3'},
    {SDL_SCANCODE_4, '4'}, {SDL_SCANCODE_5, '5'}, {SDL_SCANCODE_6, '6'}, {SDL_SCANCODE_7, '7'},
    {SDL_SCANCODE_8, '8'}, {SDL_SCANCODE_9, '9'}, {SDL_SCANCODE_0, '0'}, {SDL_SCANCODE_MINUS, 189},
    {SDL_SCANCODE_EQUALS, 187},
    {SDL_SCANCODE_Q, 'Q'}, {SDL_SCANCODE_W, 'W'}, {SDL_SCANCODE_E, 'E'}, {SDL_SCANCODE_R, 'R'},
    {SDL_SCANCODE_T, 'T'}, {SDL_SCANCODE_Y, 'Y'}, {SDL_SCANCODE_U, 'U'}, {SDL_SCANCODE_I, 'I'},
    {SDL_SCANCODE_O, 'O'}, {SDL_SCANCODE_P, 'P'}, {SDL_SCANCODE_LEFTBRACKET, 219}, {SDL_SCANCODE_RIGHTBRACKET, 221},
    {SDL_SCANCODE_BACKSLASH, 220},
    {SDL_SCANCODE_A, 'A'}, {SDL_SCANCODE_S, 'S'}, {SDL_SCANCODE_D, 'D'}, {SDL_SCANCODE_F, 'F'},
    {SDL_SCANCODE_G, 'G'}, {SDL_SCANCODE_H, 'H'}, {SDL_SCANCODE_J, 'J'}, {SDL_SCANCODE_K, 'K'},
    {SDL_SCANCODE_L, 'L'}, {SDL_SCANCODE_SEMICOLON, 186}, {SDL_SCANCODE_APOSTROPHE, 222},
    {SDL_SCANCODE_NONUSBACKSLASH, 226}, {SDL_SCANCODE_Z, 'Z'}, {SDL_SCANCODE_X, 'X'}, {SDL_SCANCODE_C, 'C'},
    {SDL_SCANCODE_V, 'V'}, {SDL_SCANCODE_B, 'B'}, {SDL_SCANCODE_N, 'N'}, {SDL_SCANCODE_M, 'M'},
    {SDL_SCANCODE_COMMA, 188}, {SDL_SCANCODE_PERIOD, 190}, {SDL_SCANCODE_SLASH, 191},
};
constexpr int layout_key_count = int(sizeof layout_keys / sizeof layout_keys[0]);

// Codes for keys whose place was taken, in the order they are handed out:
// those the system leaves to makers' own keys, then unassigned ones. None of
// them is a place of the character block or in key_map.
const uint8_t spare_codes[] = {
    223, 225, 227, 228, 230, 233, 234, 235, 236, 237, 238, 239, 240, 241, 242, 243,
    244, 245, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159,
};

// The code of the symbol a key types, 0 when the symbol has none.
int symbol_code(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + int(key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return int(key);
    switch (key) {
    case ';': return 186;
    case '=': return 187;
    case '+': return 187;   // the plus key of boards where + is not shifted =
    case ',': return 188;
    case '-': return 189;
    case '.': return 190;
    case '/': return 191;
    case '`': return 192;
    case '[': return 219;
    case '\\': return 220;
    case ']': return 221;
    case '\'': return 222;
    default: return 0;
    }
}

// The character block under the layout SDL reports now, with the names its
// keys show (made when first asked for).
struct layout_state {
    bool made = false;
    SDL_Keycode keys[layout_key_count] = {};   // what each key types: the layout the codes were made for
    uint8_t code[layout_key_count] = {};
    bool named = false;
    SDL_Window* named_for = nullptr;           // the window whose X server helped, if any
    char name[layout_key_count][8] = {};
};
layout_state layout;

void layout_assign_codes()
{
    bool taken[256] = {};
    for (int i = 0; i < layout_key_count; i++) layout.code[i] = 0;
    // Symbols first, and a key that types the symbol of its own place keeps it
    // even when another key types the same symbol.
    for (int pass = 0; pass < 2; pass++)
        for (int i = 0; i < layout_key_count; i++) {
            int c = symbol_code(layout.keys[i]);
            bool at_home = c == layout_keys[i].vk;
            if (!c || layout.code[i] || taken[c] || at_home != (pass == 0)) continue;
            layout.code[i] = uint8_t(c);
            taken[c] = true;
        }
    size_t spare = 0;
    for (int i = 0; i < layout_key_count; i++) {
        if (layout.code[i]) continue;
        int c = layout_keys[i].vk;
        while (taken[c] && spare < sizeof spare_codes) c = spare_codes[spare++];
        if (taken[c]) continue;   // out of codes: the key is not seen
        layout.code[i] = uint8_t(c);
        taken[c] = true;
    }
}

// Brings the codes up to the layout in use (it can change while the program runs).
void layout_update()
{
    SDL_Keycode keys[layout_key_count];
    for (int i = 0; i < layout_key_count; i++) keys[i] = SDL_GetKeyFromScancode(layout_keys[i].scancode);
    if (layout.made && memcmp(keys, layout.keys, sizeof keys) == 0) return;
    memcpy(layout.keys, keys, sizeof keys);
    layout_assign_codes();
    layout.made = true;
    layout.named = false;
}

// The capital of a small letter of the Latin, Greek and Cyrillic alphabets;
// any other character as it is.
uint32_t capital_of(uint32_t c)
{
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c == 0xFF) return 0x178;
    if ((c >= 0x101 && c <= 0x137 && c != 0x131 && (c & 1)) || (c >= 0x14B && c <= 0x177 && (c & 1))) return c - 1;
    if ((c >= 0x13A && c <= 0x148 && !(c & 1)) || (c >= 0x17A && c <= 0x17E && !(c & 1))) return c - 1;
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    return c;
}

void put_utf8(uint32_t c, char* out)
{
    if (c < 0x80) {
        out[0] = char(c);
        out[1] = 0;
    } else if (c < 0x800) {
        out[0] = char(0xC0 | c >> 6);
        out[1] = char(0x80 | (c & 0x3F));
        out[2] = 0;
    } else if (c < 0x10000) {
        out[0] = char(0xE0 | c >> 12);
        out[1] = char(0x80 | ((c >> 6) & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        out[3] = 0;
    } else {
        out[0] = char(0xF0 | c >> 18);
        out[1] = char(0x80 | ((c >> 12) & 0x3F));
        out[2] = char(0x80 | ((c >> 6) & 0x3F));
        out[3] = char(0x80 | (c & 0x3F));
        out[4] = 0;
    }
}

// A key cap shows the symbol the key types, a letter as its capital. Where the
// X server can tell, a letter whose capital is not on the same key (ù on a
// French board, whose Shift gives %) stays small, as its cap shows it.
void layout_name_keys()
{
    SDL_Window* window = sdl_main_window();
    bool capital_on_shift[layout_key_count];
    uint32_t dead_accent[layout_key_count];
    SDL_Scancode scancodes[layout_key_count];
    for (int i = 0; i < layout_key_count; i++) scancodes[i] = layout_keys[i].scancode;
    bool on_x = sdl_x11_keys_info(window, scancodes, layout_key_count, capital_on_shift, dead_accent);
    for (int i = 0; i < layout_key_count; i++) {
        SDL_Keycode key = layout.keys[i];
        char* name = layout.name[i];
        name[0] = 0;
        if (key > ' ' && key < 0x110000 && key != 0x7F) {
            uint32_t c = uint32_t(key);
            bool capital = !on_x || capital_on_shift[i];
            put_utf8(capital ? capital_of(c) : c, name);
        } else if (dead_accent[i]) {
            put_utf8(dead_accent[i], name);
        } else {
            snprintf(name, sizeof layout.name[i], "%s", SDL_GetScancodeName(layout_keys[i].scancode));
        }
    }
    layout.named = true;
    layout.named_for = window;
}

}  // namespace

int sdl_virtual_key(SDL_Scancode scancode)
{
    for (int i = 0; i < layout_key_count; i++) {
        if (layout_keys[i].scancode != scancode) continue;
        layout_update();
        return layout.code[i];
    }
    for (const key_map_row& row : key_map)
        if (row.scancode == scancode) return row.vk;
    return 0;
}

bool win_key_display_name(int vk, char* out, int out_size)
{
    if (!out || out_size <= 0) return false;
    out[0] = 0;
    if (vk <= 0 || vk > 255) return false;
    const char* name = nullptr;
    layout_update();
    for (int i = 0; i < layout_key_count && !name; i++) {
        if (layout.code[i] != vk) continue;
        // Named again when the window changed: the X server may say more than SDL alone.
        if (!layout.named || layout.named_for != sdl_main_window()) layout_name_keys();
        name = layout.name[i];
    }
    for (const key_map_row& row : key_map) {
        if (name || row.vk != vk) continue;
        // The layout's name once the window exists, the key's place before.
        SDL_Keycode key = SDL_GetKeyFromScancode(row.scancode);
        name = key != SDLK_UNKNOWN ? SDL_GetKeyName(key) : SDL_GetScancodeName(row.scancode);
    }
    if (!name || !name[0]) return false;
    snprintf(out, size_t(out_size), "%s", name);
    return true;
}
