// The controls page: moving, rebinding by key and pad button (a key another
// action holds moves), clearing, the defaults, and the pads named on the
// status line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/input.h"
#include "host/settings.h"
#include "tests/menu/menu_rig.h"
#include "screens/controls_page.h"
#include "screens/menu.h"
#include "screens/menu_draw.h"

namespace {

// Masks for rig_frame's pad argument. They are not the numbers the bindings store: the cases
// expect West to be stored as 3, South as 1 and Start as 10.
const uint32_t SOUTH = pad_mask(PAD_SOUTH), WEST = pad_mask(PAD_WEST), START = pad_mask(PAD_START);
constexpr int VK_Q = 'Q';

// One frame of a case: what is held at time t (in seconds) and what the menu must say afterwards.
// A key listed in two steps running is held, not pressed twice, and an empty list lets it go. In
// the cases page 1 is the controls page and 0 the list; capture is 0 for none, 1 for a key and 2
// for a pad button.
struct page_step {
    double t;
    std::vector<int> keys;
    uint32_t pad;
    int32_t page, row, column, capture;   // after the frame
};

// The steps build on each other, since nothing is reset between them. In the capture cases slot
// equals row; the cases that only move check a slot that has to keep its default.
struct page_case {
    const char* name;
    int32_t row, column;   // where the page starts
    std::vector<page_step> steps;
    int32_t slot;          // the binding checked at the end
    int32_t key, pad;      // its values then
};

// Default bindings of the slots the cases check.
constexpr int32_t KEY_LEFT = 37, PAD_LEFT = 16, KEY_A = 90, PAD_A = 3, KEY_B = 88, PAD_B = 1, KEY_C = 67,
                  PAD_C = 2, KEY_START = 13, PAD_START_BUTTON = 10, KEY_UP = 38, PAD_UP = 14;

// The Start case traced: Enter opens the pad capture (2), the empty frame lets Enter go, Start at
// 0.2 binds and drops capture to 0, and holding it through 0.9 leaves page at 1. Only the fresh
// press at 1.1, after the release at 1.0, gives page 0. South, Start and Enter are already their
// slots' defaults, so those cases turn on the page and capture columns, not on the stored value.
const page_case cases[] = {
    {"Up on row 0 selects Back, Down on Back row 0", 0, 0,
     {{0, {VK_UP}, 0, 1, 17, 0, 0}, {0.1, {}, 0, 1, 17, 0, 0}, {0.2, {}, 0, 1, 17, 0, 0},
      {0.3, {VK_DOWN}, 0, 1, 0, 0, 0}},
     0, KEY_UP, PAD_UP},
    {"Left and Right together flip the column once", 0, 0, {{0, {VK_LEFT, VK_RIGHT}, 0, 1, 0, 1, 0}}, 0, KEY_UP,
     PAD_UP},
    {"Enter starts a key capture that the held Enter does not end; a new key binds", 4, 0,
     {{0, {VK_ENTER}, 0, 1, 4, 0, 1}, {0.1, {VK_ENTER}, 0, 1, 4, 0, 1}, {0.2, {}, 0, 1, 4, 0, 1},
      {0.3, {VK_Q}, 0, 1, 4, 0, 0}},
     4, VK_Q, PAD_A},
    {"a key pressed before the capture started is not taken", 4, 0,
     {{0, {VK_Q}, 0, 1, 4, 0, 0}, {0.1, {VK_ENTER}, 0, 1, 4, 0, 1}, {0.2, {}, 0, 1, 4, 0, 1}},
     4, KEY_A, PAD_A},
    {"Esc cancels a key capture and stays on the page", 4, 0,
     {{0, {VK_ENTER}, 0, 1, 4, 0, 1}, {0.1, {}, 0, 1, 4, 0, 1}, {0.2, {VK_ESC}, 0, 1, 4, 0, 0},
      {0.7, {VK_ESC}, 0, 1, 4, 0, 0}},
     4, KEY_A, PAD_A},
    {"Backspace clears the key in a key capture", 4, 0,
     {{0, {VK_ENTER}, 0, 1, 4, 0, 1}, {0.1, {}, 0, 1, 4, 0, 1}, {0.2, {VK_BACK}, 0, 1, 4, 0, 0}},
     4, 0, PAD_A},
    {"a pad button binds in the pad column", 5, 1,
     {{0, {VK_ENTER}, 0, 1, 5, 1, 2}, {0.1, {}, 0, 1, 5, 1, 2}, {0.2, {}, WEST, 1, 5, 1, 0}},
     5, KEY_B, 3},
    {"a key is no pad button", 5, 1,
     {{0, {VK_ENTER}, 0, 1, 5, 1, 2}, {0.1, {}, 0, 1, 5, 1, 2}, {0.2, {VK_Q}, 0, 1, 5, 1, 2}},
     5, KEY_B, PAD_B},
    {"Esc cancels a pad capture", 6, 1,
     {{0, {VK_ENTER}, 0, 1, 6, 1, 2}, {0.1, {}, 0, 1, 6, 1, 2}, {0.2, {VK_ESC}, 0, 1, 6, 1, 0}},
     6, KEY_C, PAD_C},
    {"Backspace clears the pad button in a pad capture", 6, 1,
     {{0, {VK_ENTER}, 0, 1, 6, 1, 2}, {0.1, {}, 0, 1, 6, 1, 2}, {0.2, {VK_BACK}, 0, 1, 6, 1, 0}},
     6, KEY_C, 0},
    {"binding Start stays on the page until Start is let go and pressed again", 7, 1,
     {{0, {VK_ENTER}, 0, 1, 7, 1, 2},
      {0.1, {}, 0, 1, 7, 1, 2},
      {0.2, {}, START, 1, 7, 1, 0},
      {0.3, {}, START, 1, 7, 1, 0},
      {0.9, {}, START, 1, 7, 1, 0},   // long past a repeat: still no Esc
      {1.0, {}, 0, 1, 7, 1, 0},
      {1.05, {}, 0, 1, 7, 1, 0},
      {1.061, {}, 0, 1, 7, 1, 0},
      {1.1, {}, START, 0, 7, 1, 0}},
     7, KEY_START, PAD_START_BUTTON},
    {"binding South does not start another capture while South is held", 5, 1,
     {{0, {VK_ENTER}, 0, 1, 5, 1, 2}, {0.1, {}, 0, 1, 5, 1, 2}, {0.2, {}, SOUTH, 1, 5, 1, 0},
      {0.8, {}, SOUTH, 1, 5, 1, 0}},
     5, KEY_B, 1},
    {"binding Enter as a key does not start another capture while it is held", 7, 0,
     {{0, {VK_ENTER}, 0, 1, 7, 0, 1}, {0.1, {}, 0, 1, 7, 0, 1}, {0.2, {VK_ENTER}, 0, 1, 7, 0, 0},
      {0.8, {VK_ENTER}, 0, 1, 7, 0, 0}},
     7, KEY_START, PAD_START_BUTTON},
    {"holding Backspace clears the focused column only", 2, 1, {{0, {VK_BACK}, 0, 1, 2, 1, 0}}, 2, KEY_LEFT, 0},
    {"Backspace in the key column clears the key only", 2, 0, {{0, {VK_BACK}, 0, 1, 2, 0, 0}}, 2, 0, PAD_LEFT},
    {"Enter on Back returns to the list", 17, 0, {{0, {VK_ENTER}, 0, 0, 17, 0, 0}}, 0, KEY_UP, PAD_UP},
    {"Esc returns to the list", 3, 1, {{0, {VK_ESC}, 0, 0, 3, 1, 0}}, 3, 39, 17},
};

class controls_page : public testing::Test {
protected:
    void SetUp() override { rig_reset(); }
};

TEST_F(controls_page, cases)
{
    for (const page_case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so each case resets again; otherwise Q, bound to
        // slot 4 by one case, would still be there when the next expects 90.
        rig_reset();
        menu_set_page(0, PAGE_CONTROLS);
        menu.controls_row = c.row;
        menu.controls_column = c.column;
        for (const page_step& s : c.steps) {
            SCOPED_TRACE(testing::Message() << "at " << s.t << " s");
            if (s.pad) {
                // Asked for only in steps that press a pad button, so the key cases do not depend
                // on a pad. A failure here ends the whole test, not just this case.
                ASSERT_TRUE(rig_pad_ready());
            }
            // Going back to the list (page 0) still counts as staying: the page changes, the
            // frame's result does not.
            EXPECT_EQ(rig_frame(s.t, s.keys, s.pad, true), MENU_STAY) << "the page never leaves the menu";
            EXPECT_EQ(menu.page, s.page);
            EXPECT_EQ(menu.controls_row, s.row);
            EXPECT_EQ(menu.controls_column, s.column);
            EXPECT_EQ(menu.capture, s.capture);
        }
        // Both columns are compared, so a change meant for one must leave the other alone:
        // Backspace on row 2's key gives 0 there and keeps pad 16.
        EXPECT_EQ(settings.bindings.key[c.slot], c.key);
        EXPECT_EQ(settings.bindings.pad[c.slot], c.pad);
    }
}

// A key another action holds moves to the row it is bound on, and the page
// shows the loser's "-" in the very frame the capture ends: the picture is
// the one of a page whose bindings were that way from the start.
TEST_F(controls_page, rebinding_a_held_key_moves_it_and_shows_at_once)
{
    constexpr int VK_Z = 'Z';   // A's key by default
    struct frame_keys { double t; std::vector<int> keys; };
    // Enter opens the capture on B, the empty frame releases it, Z binds, and the last frame
    // releases Z. The second run below reuses only the times.
    const frame_keys play[] = {{0, {}}, {0.1, {VK_ENTER}}, {0.2, {}}, {0.3, {VK_Z}}, {0.4, {}}};
    auto page_at_b = [] {
        rig_reset();
        menu_set_page(0, PAGE_CONTROLS);
        menu.controls_row = SLOT_B;
        menu.controls_column = 0;
    };
    auto row_pixels = [](int row) {
        // The keyboard cell of a row, in window pixels (1280 x 800: one per unit).
        std::vector<uint32_t> px;
        // The rows share 392 units from y 330. A row's end is computed as the next row's start, so
        // the rounding leaves no gap and no overlap.
        int y0 = int(330 + row * 392.0f / CONTROLS_ROWS), y1 = int(330 + (row + 1) * 392.0f / CONTROLS_ROWS);
        for (int y = y0; y < y1; y++)
            for (int x = 470; x < 790; x++) px.push_back(menu_draw.frame[size_t(y) * 1280 + size_t(x)]);
        return px;
    };

    page_at_b();
    rig_frame(0, {});
    menu_compose(false);
    // Copied now, because the later pictures are drawn into the same buffer.
    const std::vector<uint32_t> a_before = row_pixels(SLOT_A);
    for (const frame_keys& f : play) rig_frame(f.t, f.keys);
    ASSERT_EQ(menu.capture, CAPTURE_NONE) << "Z ended the capture";
    EXPECT_EQ(settings.bindings.key[SLOT_B], VK_Z);
    EXPECT_EQ(settings.bindings.key[SLOT_A], 0) << "A lost Z";
    for (int i = 0; i < BINDING_SLOTS; i++)
        if (i != SLOT_A && i != SLOT_B) EXPECT_NE(settings.bindings.key[i], VK_Z) << binding_slot_names[i];
    menu_compose(false);
    const std::vector<uint32_t> swapped(menu_draw.frame, menu_draw.frame + size_t(menu_draw.w) * size_t(menu_draw.h));
    // Saved before the two pictures are compared, so a failing run leaves it to look at.
    ASSERT_TRUE(rig_save_png("controls_rebind_moves_key.png", swapped.data(), menu_draw.w, menu_draw.h));
    EXPECT_NE(row_pixels(SLOT_A), a_before) << "A's key cell still shows Z";

    page_at_b();
    // Set after page_at_b, whose reset would put the defaults back.
    settings.bindings.key[SLOT_A] = 0;
    settings.bindings.key[SLOT_B] = VK_Z;
    // The same clock without keys, so anything drawn by time matches and only the way the bindings
    // came about differs.
    for (const frame_keys& f : play) rig_frame(f.t, {});
    menu_compose(false);
    EXPECT_TRUE(std::equal(swapped.begin(), swapped.end(), menu_draw.frame))
        << "look at build/pictures/controls_rebind_moves_key.png";
}

TEST_F(controls_page, reset_to_defaults_restores_all_32_bindings_and_nothing_else)
{
    settings_block want;
    settings_defaults(want);
    for (int i = 0; i < BINDING_SLOTS; i++) {
        // Each slot gets values of its own, such as 203 and 43 for slot 3 (defaults 39 and 17), so
        // a slot the reset passes over shows up.
        settings.bindings.key[i] = 200 + i;
        settings.bindings.pad[i] = 40 + i;
    }
    settings.filter = 3;
    settings.volume = 20;
    menu_set_page(0, PAGE_CONTROLS);
    menu.controls_row = CONTROLS_RESET_ROW;
    rig_frame(0, {VK_ENTER});
    for (int i = 0; i < BINDING_SLOTS; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(settings.bindings.key[i], want.bindings.key[i]);
        EXPECT_EQ(settings.bindings.pad[i], want.bindings.pad[i]);
    }
    EXPECT_EQ(settings.filter, 3);
    EXPECT_EQ(settings.volume, 20);
    EXPECT_EQ(menu.page, PAGE_CONTROLS);
}

TEST_F(controls_page, reopening_the_menu_ends_a_capture)
{
    menu_set_page(0, PAGE_CONTROLS);
    menu.controls_row = 4;
    rig_frame(0, {VK_ENTER});
    ASSERT_EQ(menu.capture, CAPTURE_KEY);
    // Ends the capture and goes back to the list but keeps the row, so the place on the page is
    // not lost.
    menu_reset();
    EXPECT_EQ(menu.capture, CAPTURE_NONE);
    EXPECT_EQ(menu.page, PAGE_LIST);
    EXPECT_EQ(menu.controls_row, 4);
}

TEST_F(controls_page, the_status_line_names_up_to_three_pads)
{
    char line[200];
    // Pads outlast a single check, so the test starts from none and drops its own at the end.
    rig_drop_pads();
    controls_status_line(line, sizeof line);
    EXPECT_STREQ(line, "No pads found. Plug one in any time.");

    ASSERT_TRUE(rig_pad_ready());
    controls_status_line(line, sizeof line);
    EXPECT_STREQ(line, "Pads: Test Pad");
    ASSERT_TRUE(rig_add_pad("Pad B"));
    ASSERT_TRUE(rig_add_pad("Pad C"));
    ASSERT_TRUE(rig_add_pad("Pad D"));
    // Makes sure the fourth pad is there, so its absence from the line comes from the limit of
    // three.
    ASSERT_EQ(pad_count(), 4);
    controls_status_line(line, sizeof line);
    EXPECT_STREQ(line, "Pads: Test Pad Pad B Pad C");

    // Long names: the line stops when it is full and stays terminated.
    rig_drop_pads();
    const std::string long_name(120, 'N');
    ASSERT_TRUE(rig_add_pad(long_name.c_str()));
    ASSERT_TRUE(rig_add_pad(long_name.c_str()));
    controls_status_line(line, sizeof line);
    // The 200 bytes hold 199 characters and the terminator: "Pads: Test Pad " takes 15, the first
    // long name 120, a space 1, and 63 letters of the second fill the rest.
    EXPECT_EQ(strlen(line), 199u);
    EXPECT_EQ(std::string(line).rfind("Pads: Test Pad " + long_name.substr(0, 40), 0), 0u);
    // Seven characters and the terminator fit, which cuts the line inside the first pad's name.
    char tiny[8];
    controls_status_line(tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "Pads: T");
    rig_drop_pads();
}

}  // namespace
