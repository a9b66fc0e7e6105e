// host/input.h — the keyboard and up to eight gamepads, as the front end reads
// them: whether a virtual key is down or was pressed since the last poll, one
// 21-bit button word for all gamepads together, the last newly pressed key
// and pad button (for capturing a binding), the pads' names, and display names
// for virtual keys. Keys arrive from the window's events (key_window_message);
// gamepads are read once per loop iteration (input_poll). Main thread only.
#pragma once
#include <cstdint>

struct win_pad;
struct win_pad_event;

// Pad bits of pad_bits(); a binding stores the bit number + 1.
enum pad_bit : int {
    PAD_SOUTH = 0, PAD_EAST = 1, PAD_WEST = 2, PAD_NORTH = 3, PAD_L1 = 4, PAD_R1 = 5, PAD_L2 = 6, PAD_R2 = 7,
    PAD_BACK = 8, PAD_START = 9, PAD_L3 = 10, PAD_R3 = 11, PAD_HOME = 12,
    PAD_DPAD_UP = 13, PAD_DPAD_DOWN = 14, PAD_DPAD_LEFT = 15, PAD_DPAD_RIGHT = 16,
    PAD_STICK_UP = 17, PAD_STICK_DOWN = 18, PAD_STICK_LEFT = 19, PAD_STICK_RIGHT = 20,
    PAD_BIT_COUNT = 21
};

constexpr int INPUT_MAX_PADS = 8;
constexpr int PAD_TRIGGER_THRESHOLD = 12850;   // a trigger counts as pressed above this
constexpr int PAD_STICK_THRESHOLD = 16000;     // a stick direction counts beyond this

struct input_state {
    bool held[256];              // by virtual key, while the key is down
    bool pressed_pending[256];   // first down since the last poll
    bool pressed_latched[256];   // the pending set taken over at the last poll
    int last_key;                // newest first press, 0 = none

    bool pads_ready;             // gamepad support started
    win_pad* pads[INPUT_MAX_PADS];   // open pads in connection order
    int32_t pad_ids[INPUT_MAX_PADS];
    int pad_count;
    uint32_t button_latch;       // buttons that went down since the last poll
    uint32_t latched_word;       // the latch taken over at the last poll
    uint32_t polled_word;        // the pads' state at the last poll
    uint32_t previous_combined;
    int last_pad_button;         // newest newly set pad bit, -1 = none

    void (*toast)(const char* text);   // where connect/disconnect messages go; may be null
};

extern input_state input;

void input_reset();                                 // everything released, no pads (pads already open are closed)
void input_set_toast(void (*toast)(const char* text));
bool pad_init();                                    // starts gamepad support; pads present now are opened at the next poll
void input_poll();                                  // once per loop iteration, after the window's events

void key_window_message(int kind, int vk, bool repeat);   // one key event from the window (win_key_kind)
void pad_event(const win_pad_event& e);             // one gamepad event (called by input_poll)

bool key_down(int vk);                              // held, or pressed since the previous poll
int key_last_pressed();                             // the last newly pressed key, then 0
int pad_last_pressed();                             // the last newly pressed pad bit, then -1
void input_clear_last();
uint32_t pad_bits();                                // latched | polled, plus Home when Back and Start are both down
int pad_count();
const char* pad_name(int index);                    // the pad's own name, "Gamepad" without one, "" past the count
const char* key_name(int vk);                       // display name; the next call overwrites the text
