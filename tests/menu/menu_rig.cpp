// tests/menu/menu_rig.cpp — the clock, keys and virtual gamepads of the menu tests.
#include "tests/menu/menu_rig.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "host/audio_out.h"
#include "host/input.h"
#include "host/settings.h"
#include "host/update_check.h"
#include "platform/platform.h"
#include "screens/overlays.h"
#include "tools/png_file.h"

// Turns a described frame, a time with its held keys and pad bits, into input events and one step
// of the menu. rig_frame sets the clock, rig_hold passes key changes and pad state to the input
// layer and polls it, and menu_input then acts on what was polled. The clock, the held keys and
// the attached pads are shared globals that last from test to test. A test therefore calls
// rig_reset first, which installs the fake clock and releases what an earlier test left held.
double rig_now = 0;
std::vector<std::string> rig_opened;

namespace {

double fake_clock() { return rig_now; }
void record_open(const char* url) { rig_opened.push_back(url); }

// Keys that are down after the last set_keys, kept so that the next call can send just the
// changes.
std::vector<int> held_keys;
SDL_Joystick* main_pad = nullptr;
std::vector<SDL_Joystick*> extra_pads;

// The virtual device's buttons in SDL's order: A, B, X, Y, Back, Guide,
// Start, L3, R3, LB, RB, D-pad up, down, left, right.
const int button_bits[15] = {PAD_SOUTH, PAD_EAST, PAD_WEST, PAD_NORTH, PAD_BACK, PAD_HOME, PAD_START, PAD_L3,
                             PAD_R3, PAD_L1, PAD_R1, PAD_DPAD_UP, PAD_DPAD_DOWN, PAD_DPAD_LEFT, PAD_DPAD_RIGHT};

SDL_Joystick* attach(const char* name)
{
    SDL_VirtualJoystickDesc desc = {};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = 6;
    desc.nbuttons = 15;
    desc.name = name;
    // The index returned here is a position in SDL's device list and can shift when devices come
    // or go, so the pad is opened at once and later found by its instance id.
    int index = SDL_JoystickAttachVirtualEx(&desc);
    return index < 0 ? nullptr : SDL_JoystickOpen(index);
}

void detach(SDL_Joystick* j)
{
    // Read before the close, which ends the handle's life. The id is needed afterwards because SDL
    // detaches by device index, which the loop looks up.
    SDL_JoystickID id = SDL_JoystickInstanceID(j);
    SDL_JoystickClose(j);
    for (int i = 0; i < SDL_NumJoysticks(); i++)
        if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
}

void set_keys(const std::vector<int>& keys)
{
    // Releases go out before presses, and a key in both lists gets no message, so holding it over
    // several frames is one press. From {13, 38} to {38, 40}, 13 goes up, 40 goes down and 38
    // stays silent.
    for (int vk : held_keys)
        if (std::find(keys.begin(), keys.end(), vk) == keys.end()) key_window_message(WIN_KEY_UP, vk, false);
    for (int vk : keys)
        if (std::find(held_keys.begin(), held_keys.end(), vk) == held_keys.end())
            key_window_message(WIN_KEY_DOWN, vk, false);
    held_keys = keys;
}

void set_pad(uint32_t bits)
{
    if (!main_pad) {
        // Releasing everything needs no pad, so a test that uses just keys never attaches one.
        if (bits == 0) return;
        if (!rig_pad_ready()) return;
    }
    for (int b = 0; b < 15; b++) SDL_JoystickSetVirtualButton(main_pad, b, (bits & pad_mask(button_bits[b])) ? 1 : 0);
    // Left wins if both directions are set, and no direction writes 0, which centres the stick
    // again. Up is the negative end of axis 1.
    int x = (bits & pad_mask(PAD_STICK_LEFT)) ? -32768 : (bits & pad_mask(PAD_STICK_RIGHT)) ? 32767 : 0;
    int y = (bits & pad_mask(PAD_STICK_UP)) ? -32768 : (bits & pad_mask(PAD_STICK_DOWN)) ? 32767 : 0;
    SDL_JoystickSetVirtualAxis(main_pad, 0, Sint16(x));
    SDL_JoystickSetVirtualAxis(main_pad, 1, Sint16(y));
}

}  // namespace

bool rig_pad_ready()
{
    if (main_pad) return true;
    if (!input.pads_ready && !pad_init()) return false;
    main_pad = attach("Test Pad");
    input_poll();   // opens it
    return main_pad != nullptr;
}

bool rig_add_pad(const char* name)
{
    if (!rig_pad_ready()) return false;
    SDL_Joystick* j = attach(name);
    if (j) extra_pads.push_back(j);
    input_poll();
    return j != nullptr;
}

void rig_drop_pads()
{
    // The extra pads and the test pad are detached before the poll, so the input layer meets the
    // removals together. Clearing main_pad is what lets rig_pad_ready attach a new one.
    for (SDL_Joystick* j : extra_pads) detach(j);
    extra_pads.clear();
    if (main_pad) detach(main_pad);
    main_pad = nullptr;
    input_poll();
}

void rig_reset()
{
    menu_state fresh;
    // The clock goes into the fresh state before it is copied over the menu, so the menu is never
    // left without one.
    fresh.now = fake_clock;
    menu = fresh;
    overlays.now = fake_clock;
    overlays.toast[0] = 0;
    overlays.toast_until = 0;
    rig_now = 0;
    set_keys({});
    set_pad(0);
    input_poll();
    input_poll();
    input_clear_last();
    settings_defaults(settings);
    audio_out_reset();
    update_check.ui_test_mode = true;   // never a real check from a test
    update_check_reset();
    // Installed after the reset, so the hook holds whatever the reset does to it. Opened pages are
    // recorded in rig_opened.
    update_check.open_url = record_open;
    rig_opened.clear();
    // The menu opened a second ago with nothing held: its keys are free again.
    menu_reset();
    // Both frames lie before 0, so a test whose first frame is at 0 still moves time forward. The
    // clock is left at -0.5 until the test sets it.
    rig_frame(-1, {});
    rig_frame(-0.5, {});
}

void rig_hold(const std::vector<int>& keys, uint32_t pad)
{
    set_keys(keys);
    set_pad(pad);
    input_poll();
}

int32_t rig_frame(double t, const std::vector<int>& keys, uint32_t pad, bool booted, int32_t width,
                  int32_t height)
{
    rig_now = t;
    rig_hold(keys, pad);
    return menu_input(booted, width, height);
}

bool rig_save_png(const char* name, const uint32_t* pixels, int32_t width, int32_t height)
{
    // A folder that already exists is no error; one that cannot be made throws.
    std::filesystem::create_directories(CK_PICTURE_DIR);
    std::string path = std::string(CK_PICTURE_DIR) + "/" + name;
    char err[256];
    bool ok = png_write(path.c_str(), pixels, width, height, err, sizeof err);
    if (!ok) fprintf(stderr, "%s\n", err);
    return ok;
}

uint64_t rig_checksum(const uint32_t* pixels, size_t count)
{
    // This is 64-bit FNV-1a, with the product wrapping at 64 bits. Bytes are taken by shifting,
    // lowest first, so the result does not depend on the machine's byte order. A count of 0
    // returns the starting value.
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < count; i++)
        for (int k = 0; k < 4; k++) h = (h ^ ((pixels[i] >> (8 * k)) & 0xFF)) * 0x100000001b3ull;
    return h;
}
