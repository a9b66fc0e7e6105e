// screens/controls_page.h — page 1 of the menu: the sixteen actions with their key
// and pad button, rebinding by pressing the new one, clearing, and the
// defaults. Its row, column and capture state live in the menu state.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t CONTROLS_RESET_ROW = 16, CONTROLS_BACK_ROW = 17;

void controls_page_input();     // one frame of the page's input (after the menu's repeat keys)
void menu_controls_page();      // draws the page into the menu's frame buffer
// "Pads:" and the names of up to three gamepads, or the hint that there are none.
void controls_status_line(char* out, size_t size);
