// host/settings.h — the front end's one settings block: sixteen options and the
// bindings of sixteen actions, their defaults and load-time clamps, the file
// "copperkettle.ini" that stores them, the action and pad-button names, and
// the two ways bindings become input: binding_pressed for hotkeys and
// bindings_pad_bits for the console's controller port. The menu edits the
// block in place; the audio output and the main loop read it, and the
// presenter gets its look from it (screens/settings_look.h).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int BINDING_SLOTS = 16;

// Action slots; 0 to 11 are the console pad's buttons.
enum binding_slot : int {
    SLOT_UP, SLOT_DOWN, SLOT_LEFT, SLOT_RIGHT, SLOT_A, SLOT_B, SLOT_C, SLOT_START,
    SLOT_X, SLOT_Y, SLOT_Z, SLOT_MODE, SLOT_FAST_FORWARD, SLOT_SAVE_STATE, SLOT_LOAD_STATE, SLOT_MENU
};

struct binding_set {
    int32_t key[BINDING_SLOTS];   // Windows virtual-key code, 0 = none
    int32_t pad[BINDING_SLOTS];   // pad bit + 1, 0 = none
};

struct settings_block {
    int32_t filter;          // 0 Sharp, 1 Smooth, 2 Scale4x, 3 CRT
    int32_t crt_mask;        // 0 Grille, 1 Shadow, 2 Slot
    int32_t crt_curvature;   // 0 off, 1 on
    int32_t crt_scanlines;   // 0..100
    int32_t crt_glow;        // 0..100
    int32_t screen;          // 0 4:3, 1 16:9 blur-fill, 2 True16:9
    int32_t wide_fill;       // in True16:9, the sides of 4:3 screens: 0 black bars, 1 blur-fill
    int32_t integer_scale;   // 0 off, 1 on
    int32_t fullscreen;      // 0 windowed, 1 borderless full screen
    int32_t vsync;           // 0 timer pacing, 1 pace by the display
    int32_t show_fps;        // 0 hidden, 1 shown
    int32_t sound;           // 0 Accurate, 1 Clean
    int32_t volume;          // percent, 0..100
    int32_t ff_speed;        // frames per loop iteration while fast-forwarding, 2..8
    int32_t six_button;      // 0 three-button pad, 1 six-button pad
    int32_t intro;           // 0 remastered movie when available, 1 the game's own opening
    binding_set bindings;
};

extern settings_block settings;

// console_pad_bits: the 16-bit word the controller port takes; a set bit is a pressed button.
enum console_pad_bit : uint16_t {
    CONSOLE_UP = 1, CONSOLE_DOWN = 2, CONSOLE_LEFT = 4, CONSOLE_RIGHT = 8,
    CONSOLE_B = 16, CONSOLE_C = 32, CONSOLE_A = 64, CONSOLE_START = 128,
    CONSOLE_Z = 256, CONSOLE_Y = 512, CONSOLE_X = 1024, CONSOLE_MODE = 2048
};
using console_pad_bits = uint16_t;

extern const char* const binding_slot_names[BINDING_SLOTS];   // "Up" ... "Menu"

// The values an option may take, as its menu row offers them; a loaded value
// outside is brought inside (filter, screen, sound and intro to their
// defaults, the others to the nearer end).
struct setting_range {
    int32_t min, max;
};
setting_range settings_range(int32_t settings_block::*field);

void settings_defaults(settings_block& s);           // every option and binding at its default
void bindings_reset_defaults(settings_block& s);     // the sixteen default keys and pads only
// Binds a key (a pad value) to a slot; another slot that held it loses it, so
// one key never does two things. A value of 0 only clears the slot.
void bindings_set_key(settings_block& s, int slot, int32_t key);
void bindings_set_pad(settings_block& s, int slot, int32_t pad);
// The slot whose key is vk, or -1: the program's fixed hotkeys (pause, the
// slot choice, full screen, screenshots) leave a key bound to an action alone.
int binding_slot_of_key(int32_t vk);
// Defaults, then the file's values over them, then each option brought into
// its range; a key or pad binding that names no key or button keeps its
// default. A missing or unreadable file leaves the defaults; lines that do
// not parse are skipped. Only the first settings_max_bytes of a longer file are read.
constexpr size_t settings_max_bytes = 64 * 1024;   // far more than the program ever writes
void settings_load(const char* path);
// Writes the whole block to a temporary file beside the path, flushes it to
// disk and renames it over the file (disc/safe_write.h), so a failure at any
// point keeps the previous settings. False with a readable error when nothing
// was replaced.
bool settings_save(const char* path, char* err = nullptr, size_t err_size = 0);

bool binding_pressed(int slot);                      // the slot's key is down or its pad button is set
console_pad_bits bindings_pad_bits();                // the console's pad word from slots 0 to 11 and the left stick
const char* pad_button_name(int value);              // a pad binding's display name; "-" for none
