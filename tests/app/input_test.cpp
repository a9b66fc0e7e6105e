// The input layer: key presses as the window reports them, and gamepads as
// SDL's virtual joysticks opened through the platform seam's gamepad view.
#include "host/input.h"
#include "platform/platform.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Kept at namespace scope because the callback that fills it is a lambda without captures;
// gamepads::SetUp empties it so that a test counts its own messages.
std::vector<std::string> toasts;

void key(int kind, int vk, bool repeat = false) { key_window_message(kind, vk, repeat); }

class keyboard : public testing::Test {
protected:
    // The key state lives in the input layer, not in the fixture, so a key left down by one test
    // would otherwise still be held in the next.
    void SetUp() override { input_reset(); }
};

TEST_F(keyboard, a_press_between_two_polls_reads_as_down_until_the_next_poll)
{
    // Both messages come before a poll, so the key is already up when the poll runs: the press has
    // to be remembered by itself. The first poll shows it, the second drops it.
    key(WIN_KEY_DOWN, 'Z');
    key(WIN_KEY_UP, 'Z');
    EXPECT_FALSE(key_down('Z')) << "not before the poll takes the press";
    input_poll();
    EXPECT_TRUE(key_down('Z'));
    input_poll();
    EXPECT_FALSE(key_down('Z'));
}

TEST_F(keyboard, holding_a_key_is_one_press_whatever_the_auto_repeat)
{
    key(WIN_KEY_DOWN, 38);
    // The first down is the one press; the five repeats add none, so key_last_pressed gives 38
    // once and then 0, because reading it also clears it.
    for (int i = 0; i < 5; i++) key(WIN_KEY_DOWN, 38, true);
    input_poll();
    EXPECT_EQ(key_last_pressed(), 38);
    EXPECT_EQ(key_last_pressed(), 0) << "taken once";
    key(WIN_KEY_DOWN, 38, true);
    key(WIN_KEY_DOWN, 38);   // a down for a key already held (no repeat flag) is no new press either
    input_poll();
    EXPECT_EQ(key_last_pressed(), 0);
    EXPECT_TRUE(key_down(38));
    input_poll();
    EXPECT_TRUE(key_down(38)) << "still held";
}

TEST_F(keyboard, losing_focus_releases_every_held_key)
{
    key(WIN_KEY_DOWN, 160);
    key(WIN_KEY_DOWN, 161);
    // The first poll would show even a key that was tapped. After the second, only keys still held
    // read as down, so the checks below rest on the held state.
    input_poll();
    input_poll();
    ASSERT_TRUE(key_down(160));
    ASSERT_TRUE(key_down(161));
    // No poll follows: focus loss must release keys at once. If the held state survived, the next
    // down for 160 would count as already held and key_last_pressed would give 0.
    key(WIN_FOCUS_LOST, 0);
    EXPECT_FALSE(key_down(160));
    EXPECT_FALSE(key_down(161));
    key(WIN_KEY_DOWN, 160);
    EXPECT_EQ(key_last_pressed(), 160) << "after focus loss the next down is a new press";
}

TEST_F(keyboard, left_and_right_shift_are_separate_keys)
{
    key(WIN_KEY_DOWN, 160);
    key(WIN_KEY_DOWN, 161);
    key(WIN_KEY_UP, 161);
    // Key 161 was pressed and released, so one poll would still report it down; the second poll
    // lets that short press expire.
    input_poll();
    input_poll();
    EXPECT_TRUE(key_down(160));
    EXPECT_FALSE(key_down(161));
}

TEST_F(keyboard, codes_outside_one_to_255_are_never_down)
{
    // These must leave no trace, neither as a held key nor as the last key pressed. The same test
    // then sends 255, the highest code accepted.
    key(WIN_KEY_DOWN, 0);
    key(WIN_KEY_DOWN, 256);
    key(WIN_KEY_DOWN, -5);
    input_poll();
    EXPECT_EQ(key_last_pressed(), 0);
    for (int vk : {0, 256, -5, 1000}) EXPECT_FALSE(key_down(vk)) << vk;
    key(WIN_KEY_DOWN, 255);
    input_poll();
    EXPECT_TRUE(key_down(255));
}

TEST_F(keyboard, clear_last_forgets_the_last_key_and_button)
{
    key(WIN_KEY_DOWN, 13);
    input_clear_last();
    EXPECT_EQ(key_last_pressed(), 0);
    EXPECT_EQ(pad_last_pressed(), -1);
}

TEST(key_names, fixed_names_function_keys_and_the_layout)
{
    struct name_case {
        int vk;
        const char* want;
    };
    // Function keys count up from 112, so 124 is F13 (112 + 12) and 135 is F24 (112 + 23). Codes
    // without a name, such as 7 and 255, fall back to "Key" and the number, and 0 gives a dash.
    static const name_case cases[] = {
        {0, "-"}, {8, "Backspace"}, {9, "Tab"}, {13, "Enter"}, {17, "Ctrl"}, {18, "Alt"}, {27, "Esc"},
        {32, "Space"}, {37, "Left"}, {38, "Up"}, {39, "Right"}, {40, "Down"}, {112, "F1"}, {124, "F13"},
        {135, "F24"}, {160, "Left Shift"}, {161, "Right Shift"}, {'A', "A"}, {46, "Delete"}, {255, "Key 255"}, {7, "Key 7"},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.vk);
        EXPECT_STREQ(key_name(c.vk), c.want);
    }
}

// ---- Gamepads ---------------------------------------------------------------

// SDL's virtual joysticks, as gamepads with every button and axis.
class gamepads : public testing::Test {
protected:
    std::vector<SDL_Joystick*> devices;   // the test's handles, for setting state

    void SetUp() override
    {
        ASSERT_TRUE(pad_init());
        input_reset();
        input_set_toast([](const char* text) { toasts.push_back(text); });
        toasts.clear();
        input_poll();
    }
    void TearDown() override
    {
        // Uses close_device and not detach, which erases from devices and would invalidate this
        // loop. The poll afterwards lets the input layer see the removals before it is reset and
        // loses its toast callback.
        for (SDL_Joystick* j : devices) close_device(j);
        input_poll();
        input_reset();
        input_set_toast(nullptr);
    }

    // Creates the device and opens the test's own handle to it; returns null if either fails. The
    // input layer takes the pad in only at its next poll, so tests poll before they read pad
    // state.
    SDL_Joystick* attach(const char* name)
    {
        SDL_VirtualJoystickDesc desc = {};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = 6;
        desc.nbuttons = 15;
        desc.name = name;
        int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0) return nullptr;
        SDL_Joystick* j = SDL_JoystickOpen(index);
        if (j) devices.push_back(j);
        return j;
    }

    void close_device(SDL_Joystick* j)
    {
        // The instance ID is read while the handle is still open. It is needed because SDL
        // detaches by device index, and indexes shift when other devices go away.
        SDL_JoystickID id = SDL_JoystickInstanceID(j);
        SDL_JoystickClose(j);
        for (int i = 0; i < SDL_NumJoysticks(); i++)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }

    // Unplugs a pad in the middle of a test and forgets its handle, so TearDown does not close it
    // a second time.
    void detach(SDL_Joystick* j)
    {
        close_device(j);
        std::erase(devices, j);
    }
};

// Turns a PAD_ number into its mask: pad_bits returns masks, pad_last_pressed the plain number.
constexpr uint32_t bit(int n) { return uint32_t(1) << n; }

// The virtual device's trigger axis spans the whole signed range and SDL scales
// it to 0..32,767; finds the raw value at which SDL reports exactly `want`.
int raw_trigger_for(SDL_Joystick* j, int axis, int want)
{
    // Finds only a controller that is already open, so the caller must have polled since attaching
    // the pad; otherwise the result is -99999, which no 16-bit axis value can equal.
    SDL_GameController* gc = SDL_GameControllerFromInstanceID(SDL_JoystickInstanceID(j));
    SDL_GameControllerAxis which = axis == 4 ? SDL_CONTROLLER_AXIS_TRIGGERLEFT : SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
    auto reported = [&](int v) {
        SDL_JoystickSetVirtualAxis(j, axis, Sint16(v));
        SDL_JoystickUpdate();
        return SDL_GameControllerGetAxis(gc, which);
    };
    if (!gc) return -99999;
    int lo = -32768, hi = 32767;   // the lowest raw value reported at `want` or above (the scale only rises)
    while (lo < hi) {
        // Rounds towards lo, so the range shrinks at each step. With negative bounds (lo + hi) / 2
        // would not: for -3 and -2 it gives -2, which is hi again, and the loop could run forever.
        int mid = lo + (hi - lo) / 2;
        if (reported(mid) >= want) hi = mid;
        else lo = mid + 1;
    }
    // The scale maps about two raw values to one reported value, so 12,850 is found near raw
    // -7,067. The check catches a value the scale skips.
    if (reported(lo) == want) return lo;
    return -99999;
}

TEST_F(gamepads, buttons_triggers_and_stick_make_the_pad_word)
{
    SDL_Joystick* j = attach("Test Pad");
    ASSERT_NE(j, nullptr) << SDL_GetError();
    input_poll();
    ASSERT_EQ(pad_count(), 1);
    EXPECT_STREQ(pad_name(0), "Test Pad");
    EXPECT_STREQ(pad_name(1), "");
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0], "Controller connected: Test Pad");

    // The virtual device's buttons in SDL's order: A, B, X, Y, Back, Guide,
    // Start, L3, R3, LB, RB, D-pad up, down, left, right.
    static const int button_bits[15] = {PAD_SOUTH, PAD_EAST, PAD_WEST, PAD_NORTH, PAD_BACK, PAD_HOME, PAD_START,
                                        PAD_L3, PAD_R3, PAD_L1, PAD_R1, PAD_DPAD_UP, PAD_DPAD_DOWN,
                                        PAD_DPAD_LEFT, PAD_DPAD_RIGHT};
    // Each button is released before the next is pressed, so each press is a newly set bit, and
    // Back and Start are never down together, which would add PAD_HOME.
    for (int b = 0; b < 15; b++) {
        SCOPED_TRACE(b);
        SDL_JoystickSetVirtualButton(j, b, 1);
        input_poll();
        EXPECT_EQ(pad_bits(), bit(button_bits[b]));
        EXPECT_EQ(pad_last_pressed(), button_bits[b]);
        SDL_JoystickSetVirtualButton(j, b, 0);
        input_poll();
        EXPECT_EQ(pad_bits(), 0u);
    }

    // Triggers as SDL reports them: 12,850 is released, 12,851 pressed.
    struct trigger_case {
        const char* name;
        int axis, reported;
        uint32_t want;
    };
    static const trigger_case triggers[] = {
        {"left trigger at the threshold", 4, 12850, 0},
        {"left trigger one above", 4, 12851, bit(PAD_L2)},
        {"right trigger at the threshold", 5, 12850, 0},
        {"right trigger one above", 5, 12851, bit(PAD_R2)},
    };
    for (const trigger_case& c : triggers) {
        SCOPED_TRACE(c.name);
        // The search itself swings the trigger across the threshold before the poll. The rows at
        // 12,850 still expect 0, so such a swing must not be latched as a short button press is.
        int raw = raw_trigger_for(j, c.axis, c.reported);
        ASSERT_NE(raw, -99999);
        SDL_JoystickSetVirtualAxis(j, c.axis, Sint16(raw));
        input_poll();
        EXPECT_EQ(pad_bits(), c.want);
        // A trigger rests at the bottom of its range; raw 0 would be half pulled, about 16,383,
        // and read as pressed. The sticks below rest at 0.
        SDL_JoystickSetVirtualAxis(j, c.axis, -32768);   // released
        input_poll();
        EXPECT_EQ(pad_bits(), 0u);
    }

    struct axis_case {
        const char* name;
        int axis, value;
        uint32_t want;
    };
    // The limit of 16,000 is itself still neutral, in both directions. Up is tried at -32768,
    // which has no positive counterpart in 16 bits.
    static const axis_case axes[] = {
        {"stick right at the threshold", 0, 16000, 0},
        {"stick right beyond", 0, 16001, bit(PAD_STICK_RIGHT)},
        {"stick left at the threshold", 0, -16000, 0},
        {"stick left beyond", 0, -16001, bit(PAD_STICK_LEFT)},
        {"stick down beyond", 1, 16001, bit(PAD_STICK_DOWN)},
        {"stick up beyond", 1, -32768, bit(PAD_STICK_UP)},
        {"right stick is no direction", 2, 32767, 0},
    };
    for (const axis_case& c : axes) {
        SCOPED_TRACE(c.name);
        SDL_JoystickSetVirtualAxis(j, c.axis, Sint16(c.value));
        input_poll();
        EXPECT_EQ(pad_bits(), c.want);
        SDL_JoystickSetVirtualAxis(j, c.axis, 0);
        input_poll();
        EXPECT_EQ(pad_bits(), 0u);
    }
}

TEST_F(gamepads, back_with_start_is_home)
{
    SDL_Joystick* j = attach("Test Pad");
    ASSERT_NE(j, nullptr);
    input_poll();
    SDL_JoystickSetVirtualButton(j, 4, 1);   // Back
    input_poll();
    EXPECT_EQ(pad_bits(), bit(PAD_BACK));
    // Back is already held, so this one poll sets two new bits, Start and the combined Home; Back
    // is not new and cannot be the last pressed.
    SDL_JoystickSetVirtualButton(j, 6, 1);   // Start
    input_poll();
    EXPECT_EQ(pad_bits(), bit(PAD_BACK) | bit(PAD_START) | bit(PAD_HOME));
    EXPECT_EQ(pad_last_pressed(), PAD_START) << "the lowest newly set bit";
}

TEST_F(gamepads, a_press_shorter_than_a_poll_is_latched_once)
{
    SDL_Joystick* j = attach("Test Pad");
    ASSERT_NE(j, nullptr);
    input_poll();
    SDL_JoystickSetVirtualButton(j, 0, 1);
    // SDL samples a virtual device only when it updates. Without this pump the release would
    // overwrite the press and no event would ever tell of it.
    SDL_PumpEvents();   // SDL sees the press ...
    SDL_JoystickSetVirtualButton(j, 0, 0);
    SDL_PumpEvents();   // ... and the release before the program polls
    input_poll();
    EXPECT_EQ(pad_bits(), bit(PAD_SOUTH));
    EXPECT_EQ(pad_last_pressed(), PAD_SOUTH);
    input_poll();
    EXPECT_EQ(pad_bits(), 0u);
}

TEST_F(gamepads, a_ninth_pad_is_refused_and_a_removal_moves_the_last_into_the_gap)
{
    // Keeps the order of attachment for the whole test, while detach shortens devices and shifts
    // its indexes.
    std::vector<SDL_Joystick*> pads;
    static const char* const names[9] = {"Pad 1", "Pad 2", "Pad 3", "Pad 4", "Pad 5",
                                         "Pad 6", "Pad 7", "Pad 8", "Pad 9"};
    for (const char* name : names) {
        SDL_Joystick* j = attach(name);
        ASSERT_NE(j, nullptr) << SDL_GetError();
        pads.push_back(j);
    }
    input_poll();
    ASSERT_EQ(pad_count(), 8);
    for (int i = 0; i < 8; i++) EXPECT_STREQ(pad_name(i), names[i]);
    EXPECT_EQ(toasts.size(), 8u);

    toasts.clear();
    detach(pads[0]);
    input_poll();
    // Pad 8 moves from slot 7 to slot 0 and slots 1 to 6 stay as they were. Pad 9 is still
    // attached but does not take the free place, so the count is 7, not 8.
    ASSERT_EQ(pad_count(), 7);
    EXPECT_STREQ(pad_name(0), "Pad 8") << "the last pad fills the gap";
    EXPECT_STREQ(pad_name(6), "Pad 7");
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0], "Controller disconnected: Pad 1");

    detach(pads[8]);   // the refused pad was never open: nothing to say
    input_poll();
    EXPECT_EQ(pad_count(), 7);
    EXPECT_EQ(toasts.size(), 1u);
}

TEST_F(gamepads, every_open_pad_adds_to_the_one_word)
{
    SDL_Joystick* a = attach("Pad A");
    SDL_Joystick* b = attach("Pad B");
    ASSERT_TRUE(a && b);
    input_poll();
    ASSERT_EQ(pad_count(), 2);
    SDL_JoystickSetVirtualButton(a, 0, 1);
    // Button 14 is D-pad right. The two presses come from different pads, so the expected word
    // holds both only if the pads are combined with OR.
    SDL_JoystickSetVirtualButton(b, 14, 1);
    input_poll();
    EXPECT_EQ(pad_bits(), bit(PAD_SOUTH) | bit(PAD_DPAD_RIGHT));
}

}  // namespace
