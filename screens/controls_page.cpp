// screens/controls_page.cpp — the controls page's input and drawing.
#include "screens/controls_page.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/input.h"
#include "host/settings.h"
#include "screens/menu.h"
#include "screens/menu_draw.h"
#include "ui/canvas.h"

namespace {

// Turns one frame of presses into moves over the binding table, or into a new binding while a
// capture runs, and draws the table. Input and drawing meet only in menu and settings: Enter on a
// binding row sets menu.capture, later frames poll for a key or button until one binds, clears or
// cancels, and the drawing picks its prompts by the same field. Navigation reads menu.pressed, so
// the frame's repeat keys must be worked out before the input runs.
constexpr int32_t VK_BACKSPACE = 8, VK_ESC = 27;
// The 18 rows share 392 units, about 21.8 each, so the table runs from 330 to 722 and its text is
// about 14.4 high.
constexpr float TOP = 330, ROW_H = 392.0f / CONTROLS_ROWS, TEXT = 0.66f * ROW_H;
constexpr float KEY_X = 470, PAD_X = 820, LABEL_X = 84;

// Returns a reference so that the caller can clear the slot in place. The row is not checked here:
// it must be a binding row, not one of the two rows below them.
int32_t& binding_in_column(int32_t row, int32_t column)
{
    return column == 0 ? settings.bindings.key[row] : settings.bindings.pad[row];
}

void end_capture() { menu.capture = CAPTURE_NONE; }

// Runs on each frame of a key capture. Key 0 means nothing was pressed yet and leaves the capture
// open. Esc and Backspace are tested first, so neither can be bound here.
void capture_key()
{
    int32_t key = key_last_pressed();
    pad_last_pressed();   // taken, not used: only a key binds here
    if (key == VK_ESC) end_capture();
    else if (key == VK_BACKSPACE) {
        settings.bindings.key[menu.controls_row] = 0;
        end_capture();
    } else if (key != 0) {
        // A key another action holds moves here: that row shows "-" at once.
        bindings_set_key(settings, menu.controls_row, key);
        end_capture();
    }
}

void capture_pad()
{
    // The keyboard is still read during a pad capture, for Esc and Backspace alone; other keys
    // leave the capture waiting.
    int32_t key = key_last_pressed();
    int32_t button = pad_last_pressed();
    if (key == VK_ESC) end_capture();
    else if (key == VK_BACKSPACE) {
        settings.bindings.pad[menu.controls_row] = 0;
        end_capture();
    } else if (button >= 0) {
        // Buttons count from 0 but are stored one higher, because 0 in the settings means no
        // button: button 0 is kept as 1.
        bindings_set_pad(settings, menu.controls_row, button + 1);
        end_capture();
    }
}

void controls_cell(float x, float y, float w, float h, const char* text, bool focused, bool capturing)
{
    if (focused || capturing) boxed_rect(x - 8, y + 2, w, h - 4, menu_colour::yellow, 2);
    // In a row of 21.8 units this gives text about 13.1 high, with its baseline 10.9 + 4.7 = 15.6
    // below the row's top.
    float g = std::fmin(18.0f, 0.6f * h);
    text_fill(2, g, x, y + h / 2 + 0.36f * g, menu_colour::black, text);
}

void controls_header()
{
    text_fill(1, 22, LABEL_X, 320, menu_colour::black, "Action");
    text_fill(1, 22, KEY_X, 320, menu_colour::black, "Keyboard");
    text_fill(1, 22, PAD_X, 320, menu_colour::black, "Pad");
}

}  // namespace

void controls_page_input()
{
    // A capture takes the whole frame, so the Esc that cancels it does not also leave the page.
    // The holds below are renewed on each of its frames, the last one included.
    if (menu.capture == CAPTURE_KEY || menu.capture == CAPTURE_PAD) {
        if (menu.capture == CAPTURE_KEY) capture_key();
        else capture_pad();
        // The key or button just bound (Enter, Start, South...) must be let go
        // before it can act as Enter or Esc on the page.
        key_repeat_hold(menu.keys[MKEY_ENTER]);
        key_repeat_hold(menu.keys[MKEY_ESC]);
        return;
    }
    int32_t& row = menu.controls_row;
    // Adding 17 instead of subtracting 1 keeps the remainder from going negative: row 0 goes to
    // 17.
    if (menu.pressed[MKEY_UP]) row = (row + CONTROLS_ROWS - 1) % CONTROLS_ROWS;
    if (menu.pressed[MKEY_DOWN]) row = (row + 1) % CONTROLS_ROWS;
    if (menu.pressed[MKEY_LEFT] || menu.pressed[MKEY_RIGHT]) menu.controls_column ^= 1;
    // Guards the binding arrays, which have no entry for the reset and back rows.
    bool binding_row = row >= 0 && row < BINDING_SLOTS;
    if (key_down(VK_BACKSPACE) && binding_row) binding_in_column(row, menu.controls_column) = 0;
    if (menu.pressed[MKEY_ENTER]) {
        if (binding_row) {
            menu.capture = menu.controls_column == 0 ? CAPTURE_KEY : CAPTURE_PAD;
            // Without this, the Enter or button that opened the capture could be taken as the new
            // binding on the next frame.
            input_clear_last();
        } else if (row == CONTROLS_RESET_ROW) {
            bindings_reset_defaults(settings);
        } else {
            menu.page = PAGE_LIST;
        }
    }
    if (menu.pressed[MKEY_ESC]) menu.page = PAGE_LIST;
}

void controls_status_line(char* out, size_t size)
{
    if (size == 0) return;
    int32_t n = pad_count();
    if (n <= 0) {
        snprintf(out, size, "%s", "No pads found. Plug one in any time.");
        return;
    }
    snprintf(out, size, "Pads:");
    for (int32_t i = 0; i < n && i < 3; i++) {
        // The length is measured again for each name, since snprintf returns the length it wanted,
        // not what fitted. With size 8, "Pads:" uses 5, the first name adds a space and one
        // character, and the loop stops at 7.
        size_t used = strlen(out);
        if (used + 1 >= size) break;
        snprintf(out + used, size - used, " %s", pad_name(i));
    }
}

void menu_controls_page()
{
    using namespace menu_colour;
    controls_header();
    const float base = ROW_H / 2 + 0.36f * TEXT;
    // Drawn before the rows so that their text lies on top. The bar glides, while the text colour
    // changes with the row at once. menu_smooth also advances the easing, so it is called once per
    // frame.
    slanted_bar(60, TOP + ROW_H * menu_smooth(float(menu.controls_row)), 1150, ROW_H);
    for (int32_t i = 0; i < CONTROLS_ROWS; i++) {
        float y = TOP + i * ROW_H;
        bool current = i == menu.controls_row;
        uint32_t colour = current ? white : black;
        // Must come before the lookups below, which are valid for binding rows only.
        if (i >= BINDING_SLOTS) {
            text_fill(2, TEXT, LABEL_X, y + base, colour, i == CONTROLS_RESET_ROW ? "Reset to defaults" : "Back");
            continue;
        }
        text_fill(2, TEXT, LABEL_X, y + base, colour, binding_slot_names[i]);
        bool capturing_key = current && menu.capture == CAPTURE_KEY;
        bool capturing_pad = current && menu.capture == CAPTURE_PAD;
        const char* key_text = capturing_key ? "Press a key" : key_name(settings.bindings.key[i]);
        const char* pad_text = capturing_pad ? "Press a button" : pad_button_name(settings.bindings.pad[i]);
        if (!current) {
            text_fill(2, TEXT, KEY_X, y + base, black, key_text);
            text_fill(2, TEXT, PAD_X, y + base, black, pad_text);
            continue;
        }
        controls_cell(KEY_X, y, 320, ROW_H, key_text, menu.controls_column == 0, capturing_key);
        controls_cell(PAD_X, y, 380, ROW_H, pad_text, menu.controls_column == 1, capturing_pad);
        if (menu.controls_column == 0) text_fill(2, TEXT, PAD_X, y + base, white, pad_text);
        else text_fill(2, TEXT, KEY_X, y + base, white, key_text);
    }

    char status[200];
    controls_status_line(status, sizeof status);
    if (menu.capture == CAPTURE_NONE) {
        static const char* const keys[] = {"ENTER", "\u2190\u2192", "BACKSPACE", "ESC"};
        static const char* const labels[] = {"Rebind", "Key or pad", "Clear", "Back"};
        menu_footer(keys, labels, 4, status, false);
    } else {
        static const char* const keys[] = {"ESC", "BACKSPACE"};
        static const char* const labels[] = {"Cancel", "Clear"};
        menu_footer(keys, labels, 2, status, false);
    }
}
