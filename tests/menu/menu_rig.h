// tests/menu/menu_rig.h — drives the menu as a player would, with no window:
// a clock the test sets, keys through the input layer's window events, and
// pad buttons on one of SDL's virtual gamepads read through the platform seam.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "screens/menu.h"

// Virtual keys the tests press.
enum : int { VK_BACK = 8, VK_TAB = 9, VK_ENTER = 13, VK_ESC = 27, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39,
             VK_DOWN = 40 };
// Pad bits (the input layer's numbering) as masks.
constexpr uint32_t pad_mask(int bit) { return uint32_t(1) << bit; }

extern double rig_now;                        // the menu's and the overlays' clock
extern std::vector<std::string> rig_opened;   // web pages the update button opened

// Everything back to the program's start state: menu, drawing caches kept,
// input released, settings at their defaults, no sample playing, the clock at
// 0; then menu_reset as the main loop does when it opens the menu, and two
// frames with nothing held (at -1 s and -0.5 s) so no key counts as held.
void rig_reset();

// One menu frame at time t with exactly these keys and pad bits held.
int32_t rig_frame(double t, const std::vector<int>& keys, uint32_t pad = 0, bool booted = false,
                  int32_t width = 1280, int32_t height = 800);
// Holds the keys and pad bits without running a frame (held when the menu opens).
void rig_hold(const std::vector<int>& keys, uint32_t pad = 0);

// The virtual gamepad (attached on first use, kept for the process); false
// when SDL cannot make one.
bool rig_pad_ready();
// Extra pads, named, for the status line; rig_drop_pads removes every pad
// (the test pad comes back at the next rig_pad_ready).
bool rig_add_pad(const char* name);
void rig_drop_pads();

// Pictures for a person to look at, under build/pictures/, and a checksum of pixels.
bool rig_save_png(const char* name, const uint32_t* pixels, int32_t width, int32_t height);
uint64_t rig_checksum(const uint32_t* pixels, size_t count);
