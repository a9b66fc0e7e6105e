// host/input.cpp — keyboard state from the window's key events, gamepads
// through the platform seam, and the names shown for both.
#include "host/input.h"

#include "platform/platform.h"

#include <cstdio>
#include <cstring>

// Turns window key events and gamepad events into state the rest of the program can query, all of
// it held in this one object. Key events update it as they arrive, while input_poll drains the
// gamepad queue, samples the open pads and takes over the presses gathered since the previous
// poll. Queries such as key_down and pad_bits combine the current state with those taken-over
// presses, so a tap that begins and ends between two polls is still seen for one whole iteration.
// Window events must therefore be handled before input_poll runs.
input_state input = {{}, {}, {}, 0, false, {}, {}, 0, 0, 0, 0, 0, -1, nullptr};

namespace {

// Pad bit of each gamepad button; triggers and stick directions come from axes.
constexpr int8_t button_bit[WIN_PAD_BUTTON_COUNT] = {
    PAD_SOUTH, PAD_EAST, PAD_WEST, PAD_NORTH, PAD_L1, PAD_R1, PAD_BACK, PAD_START,
    PAD_L3, PAD_R3, PAD_HOME, PAD_DPAD_UP, PAD_DPAD_DOWN, PAD_DPAD_LEFT, PAD_DPAD_RIGHT,
};
static_assert(WIN_PAD_SOUTH == 0 && WIN_PAD_DPAD_RIGHT == 14, "button_bit follows the seam's button order");

constexpr uint32_t bit(int n) { return uint32_t(1) << n; }

// Back is bit 8 and Start bit 9, so a word of 0x300 becomes 0x1300 with Home at bit 12.
uint32_t with_home(uint32_t word)
{
    constexpr uint32_t back_start = bit(PAD_BACK) | bit(PAD_START);
    return (word & back_start) == back_start ? word | bit(PAD_HOME) : word;
}

uint32_t read_pad(win_pad* pad)
{
    uint32_t word = 0;
    for (int b = 0; b < WIN_PAD_BUTTON_COUNT; b++)
        if (win_pad_button(pad, b)) word |= bit(button_bit[b]);
    if (win_pad_axis(pad, WIN_PAD_LEFT_TRIGGER) > PAD_TRIGGER_THRESHOLD) word |= bit(PAD_L2);
    if (win_pad_axis(pad, WIN_PAD_RIGHT_TRIGGER) > PAD_TRIGGER_THRESHOLD) word |= bit(PAD_R2);
    int x = win_pad_axis(pad, WIN_PAD_LEFT_X), y = win_pad_axis(pad, WIN_PAD_LEFT_Y);
    // Negative y is up. The comparisons are strict, and a diagonal sets two direction bits at
    // once.
    if (y < -PAD_STICK_THRESHOLD) word |= bit(PAD_STICK_UP);
    if (y > PAD_STICK_THRESHOLD) word |= bit(PAD_STICK_DOWN);
    if (x < -PAD_STICK_THRESHOLD) word |= bit(PAD_STICK_LEFT);
    if (x > PAD_STICK_THRESHOLD) word |= bit(PAD_STICK_RIGHT);
    return word;
}

void toast_pad(const char* what, win_pad* pad)
{
    if (!input.toast) return;
    const char* name = win_pad_name(pad);
    char text[160];
    snprintf(text, sizeof text, "Controller %s: %s", what, name ? name : "Gamepad");
    input.toast(text);
}

int find_pad(int32_t id)
{
    for (int i = 0; i < input.pad_count; i++)
        if (input.pad_ids[i] == id) return i;
    return -1;
}

}  // namespace

void input_reset()
{
    // The handles must be closed before the state is overwritten, since the pad list is their only
    // record here.
    for (int i = 0; i < input.pad_count; i++) win_pad_close(input.pads[i]);
    void (*toast)(const char*) = input.toast;
    bool ready = input.pads_ready;
    input = input_state{};
    // Bit 0 is PAD_SOUTH, so "none" has to be -1, not the zero that value-initialisation leaves.
    input.last_pad_button = -1;
    input.toast = toast;
    input.pads_ready = ready;
}

void input_set_toast(void (*toast)(const char* text)) { input.toast = toast; }

bool pad_init()
{
    input.pads_ready = win_pads_start();
    return input.pads_ready;
}

void key_window_message(int kind, int vk, bool repeat)
{
    if (kind == WIN_FOCUS_LOST) {
        // Only the held keys are released; a press still pending is delivered at the next poll.
        memset(input.held, 0, sizeof input.held);
        return;
    }
    if (vk < 1 || vk > 255) return;
    if (kind == WIN_KEY_DOWN) {
        // Auto-repeat and a key already held change nothing: one press per press.
        if (!repeat && !input.held[vk]) {
            input.last_key = vk;
            input.pressed_pending[vk] = true;
        }
        // Set for repeats too: a key still down after focus was lost counts as held again, but not
        // as a new press.
        input.held[vk] = true;
    } else if (kind == WIN_KEY_UP) {
        input.held[vk] = false;
    }
}

void pad_event(const win_pad_event& e)
{
    switch (e.kind) {
    case WIN_PAD_BUTTON_DOWN:
        // Latched, so a press shorter than one loop iteration is not lost.
        if (e.button >= 0 && e.button < WIN_PAD_BUTTON_COUNT) input.button_latch |= bit(button_bit[e.button]);
        break;
    case WIN_PAD_ADDED: {
        // A pad already in the list is not opened twice, and pads beyond the eighth are ignored.
        if (input.pad_count == INPUT_MAX_PADS || find_pad(e.id) >= 0) break;
        win_pad* pad = win_pad_open(e.device);
        if (!pad) break;
        input.pads[input.pad_count] = pad;
        input.pad_ids[input.pad_count] = win_pad_id(pad);
        input.pad_count++;
        toast_pad("connected", pad);
        break;
    }
    case WIN_PAD_REMOVED: {
        int i = find_pad(e.id);
        if (i < 0) break;
        // The name is read from the pad, so the message has to come before the close.
        toast_pad("disconnected", input.pads[i]);
        win_pad_close(input.pads[i]);
        int last = input.pad_count - 1;
        // The last pad fills the gap, keeping indices 0 to pad_count - 1 in use; pads and pad_ids
        // must move together.
        input.pads[i] = input.pads[last];
        input.pad_ids[i] = input.pad_ids[last];
        input.pads[last] = nullptr;
        input.pad_count = last;
        break;
    }
    default:
        break;
    }
}

void input_poll()
{
    uint32_t polled = 0;
    if (input.pads_ready) {
        win_pad_event e;
        while (win_pad_next_event(&e)) pad_event(e);
        for (int i = 0; i < input.pad_count; i++) polled |= read_pad(input.pads[i]);
    }
    input.latched_word = input.button_latch;
    input.button_latch = 0;
    memcpy(input.pressed_latched, input.pressed_pending, sizeof input.pressed_latched);
    memset(input.pressed_pending, 0, sizeof input.pressed_pending);
    input.polled_word = polled;
    uint32_t combined = with_home(polled | input.latched_word);
    // Bits set now but not at the previous poll. With Back held, adding Start takes 0x100 to
    // 0x1300; the fresh bits are 0x1200, and the lowest, Start, is recorded rather than Home.
    uint32_t fresh = combined & ~input.previous_combined;
    for (int b = 0; b < PAD_BIT_COUNT; b++)
        if (fresh & bit(b)) {
            input.last_pad_button = b;
            break;
        }
    input.previous_combined = combined;
}

bool key_down(int vk)
{
    // Code 0 marks an unbound key, so it never reads as down.
    if (vk < 1 || vk > 255) return false;
    return input.held[vk] || input.pressed_latched[vk];
}

int key_last_pressed()
{
    int k = input.last_key;
    input.last_key = 0;
    return k;
}

int pad_last_pressed()
{
    int b = input.last_pad_button;
    input.last_pad_button = -1;
    return b;
}

void input_clear_last()
{
    input.last_key = 0;
    input.last_pad_button = -1;
}

uint32_t pad_bits() { return with_home(input.latched_word | input.polled_word); }

int pad_count() { return input.pad_count; }

const char* pad_name(int index)
{
    if (index < 0 || index >= input.pad_count) return "";
    const char* name = win_pad_name(input.pads[index]);
    return name ? name : "Gamepad";
}

const char* key_name(int vk)
{
    static char text[32];
    struct fixed_name {
        int vk;
        const char* name;
    };
    static const fixed_name fixed[] = {
        {0, "-"}, {8, "Backspace"}, {9, "Tab"}, {13, "Enter"}, {17, "Ctrl"}, {18, "Alt"}, {27, "Esc"},
        {32, "Space"}, {37, "Left"}, {38, "Up"}, {39, "Right"}, {40, "Down"}, {160, "Left Shift"},
        {161, "Right Shift"},
    };
    for (const fixed_name& f : fixed)
        if (f.vk == vk) return f.name;
    // Codes 112 to 135 give F1 to F24.
    if (vk >= 112 && vk <= 135) {
        snprintf(text, sizeof text, "F%d", vk - 111);
        return text;
    }
    if (!win_key_display_name(vk, text, sizeof text)) snprintf(text, sizeof text, "Key %d", vk);
    return text;
}
