// The menu's list page driven as a player drives it: frames at set times with
// keys and pad buttons held, the pointer and the wheel.
#include <gtest/gtest.h>

#include <climits>

#include "host/audio_out.h"
#include "host/input.h"
#include "host/settings.h"
#include "platform/platform.h"
#include "tests/menu/menu_rig.h"
#include "screens/menu.h"

namespace {

// Rows of the table before a game runs (during one "Reset" is 18 and "Quit" 19).
enum : int32_t { ROW_START, ROW_FILTER, ROW_MASK, ROW_SCANLINES, ROW_GLOW, ROW_CURVATURE, ROW_ASPECT,
                 ROW_SIDES, ROW_INTEGER, ROW_SOUND, ROW_VOLUME, ROW_FULLSCREEN, ROW_VSYNC, ROW_FPS, ROW_FF,
                 ROW_INTRO, ROW_CONTROLLER, ROW_CONTROLS, ROW_QUIT_OR_RESET };

// One mask for each button, as taken by step::pad and rig_frame.
const uint32_t DPAD_DOWN = pad_mask(PAD_DPAD_DOWN), STICK_UP = pad_mask(PAD_STICK_UP),
               SOUTH = pad_mask(PAD_SOUTH), EAST = pad_mask(PAD_EAST), START = pad_mask(PAD_START),
               NORTH = pad_mask(PAD_NORTH);

class menu_nav : public testing::Test {
protected:
    // Every test starts from a reset rig, so no selection, held key or setting is left over from
    // the test before.
    void SetUp() override { rig_reset(); }
};

TEST_F(menu_nav, the_table_has_reset_only_while_a_game_runs)
{
    menu_build(false);
    // Reset goes in at 18 and pushes Quit to 19. The rows above keep their numbers, so the ROW_
    // names up to ROW_CONTROLS hold in both tables.
    ASSERT_EQ(menu.item_count, 19);
    EXPECT_STREQ(menu.items[0].label, "Start game");
    EXPECT_STREQ(menu.items[17].label, "Controls");
    EXPECT_STREQ(menu.items[18].label, "Quit");
    menu_build(true);
    ASSERT_EQ(menu.item_count, 20);
    EXPECT_STREQ(menu.items[0].label, "Resume");
    EXPECT_STREQ(menu.items[18].label, "Reset");
    EXPECT_STREQ(menu.items[19].label, "Quit");

    // Leaving a game with "Reset" selected... the row is gone: the selection stays inside the table.
    menu.selected = 19;
    // Row 19 does not exist in a table of 19, so building it pulls the selection back to the last
    // row, 18. Otherwise the menu would index past its rows.
    menu_build(false);
    EXPECT_EQ(menu.selected, 18);
}

TEST_F(menu_nav, the_intro_rows_help_follows_the_setting)
{
    settings.intro = 1;
    // The help text is chosen while the table is built, so a changed setting shows after the next
    // menu_build.
    menu_build(false);
    EXPECT_STREQ(menu.items[ROW_INTRO].help, "The game's own opening.");
    settings.intro = 0;
    menu_build(false);
    EXPECT_STREQ(menu.items[ROW_INTRO].help, "Berrin's 4K remaster. Needs intro.mkv, see the README.");
}

// ---- Sequences of frames -------------------------------------------------------

struct step {
    // Seconds on the rig's clock, counted from the start of the sequence and not from the step
    // before.
    double t;
    // All the keys down during this frame. A key left out counts as released.
    std::vector<int> keys;
    // Mask of the pad buttons held; 0 means none, and the pad is then not asked for.
    uint32_t pad;
    int32_t selected;   // after the frame
    int32_t result;     // of the frame
};

struct sequence {
    const char* name;
    // Picks the table, 19 or 20 rows, and with it where Up from row 0 lands and whether Esc
    // resumes.
    bool booted;
    std::vector<int> held_at_open;   // keys already down when the menu opens
    std::vector<step> steps;
};

// A repeat is timed from the frame in which the last one happened, not from a fixed grid. The one
// due at 0.52 comes in the frame at 0.522, so the next is due at 0.642: 0.641 does nothing and
// 0.643 moves. The one after is due at 0.763 and comes at 0.764.
const sequence sequences[] = {
    {"Up on row 0 wraps to Quit before a game", false, {}, {{0, {VK_UP}, 0, 18, 0}}},
    {"Up on row 0 wraps to Quit during a game", true, {}, {{0, {VK_UP}, 0, 19, 0}}},
    {"Down on Quit wraps to row 0", false, {}, {{0, {VK_UP}, 0, 18, 0}, {0.1, {}, 0, 18, 0}, {0.2, {VK_DOWN}, 0, 0, 0}}},
    {"a held Down acts at once, after 0.4 s, then every 0.12 s",
     false,
     {},
     {{0, {VK_DOWN}, 0, 1, 0},
      {0.2, {VK_DOWN}, 0, 1, 0},
      {0.399, {VK_DOWN}, 0, 1, 0},
      {0.4, {VK_DOWN}, 0, 2, 0},
      {0.5, {VK_DOWN}, 0, 2, 0},
      {0.519, {VK_DOWN}, 0, 2, 0},
      {0.522, {VK_DOWN}, 0, 3, 0},
      {0.641, {VK_DOWN}, 0, 3, 0},
      {0.643, {VK_DOWN}, 0, 4, 0},
      {0.764, {VK_DOWN}, 0, 5, 0}}},
    {"the pad's D-pad repeats the same way", false, {},
     {{0, {}, DPAD_DOWN, 1, 0}, {0.3, {}, DPAD_DOWN, 1, 0}, {0.401, {}, DPAD_DOWN, 2, 0}}},
    {"the stick's Up moves up", false, {}, {{0, {}, STICK_UP, 18, 0}}},
    {"a key and its pad button together are one press", false, {}, {{0, {VK_DOWN}, DPAD_DOWN, 1, 0}}},
    {"a key held when the menu opens acts only after a release of more than 0.06 s",
     false,
     {VK_DOWN},
     {{0, {VK_DOWN}, 0, 0, 0},
      {0.5, {VK_DOWN}, 0, 0, 0},
      {0.6, {}, 0, 0, 0},
      {0.65, {VK_DOWN}, 0, 0, 0},   // let go for 0.05 s: still the same press
      {0.7, {}, 0, 0, 0},
      {0.75, {}, 0, 0, 0},
      {0.771, {}, 0, 0, 0},
      {0.8, {VK_DOWN}, 0, 1, 0}}},
    {"Esc before a game does nothing", false, {}, {{0, {VK_ESC}, 0, 0, 0}}},
    {"Esc during a game resumes", true, {}, {{0, {VK_ESC}, 0, 0, MENU_RESUME}}},
    {"the pad's East resumes during a game", true, {}, {{0, {}, EAST, 0, MENU_RESUME}}},
    {"the pad's Start resumes during a game", true, {}, {{0, {}, START, 0, MENU_RESUME}}},
    {"Enter on row 0 starts a game", false, {}, {{0, {VK_ENTER}, 0, 0, MENU_START}}},
    {"Enter on row 0 resumes a running game", true, {}, {{0, {VK_ENTER}, 0, 0, MENU_RESUME}}},
    {"the pad's South is Enter", false, {}, {{0, {}, SOUTH, 0, MENU_START}}},
    {"Enter on Quit quits", false, {}, {{0, {VK_UP}, 0, 18, 0}, {0.1, {}, 0, 18, 0}, {0.2, {VK_ENTER}, 0, 18, MENU_QUIT}}},
    {"Enter on Reset restarts the game",
     true,
     {},
     {{0, {VK_UP}, 0, 19, 0}, {0.1, {}, 0, 19, 0}, {0.2, {}, 0, 19, 0}, {0.3, {VK_UP}, 0, 18, 0},
      {0.4, {VK_ENTER}, 0, 18, MENU_RESET}}},
    {"a second press needs a release seen twice, more than 0.06 s apart",
     false,
     {},
     {{0, {VK_DOWN}, 0, 1, 0}, {0.1, {}, 0, 1, 0}, {0.2, {VK_DOWN}, 0, 1, 0}, {0.3, {}, 0, 1, 0},
      {0.35, {}, 0, 1, 0}, {0.38, {VK_DOWN}, 0, 1, 0}, {0.5, {}, 0, 1, 0}, {0.561, {}, 0, 1, 0},
      {0.6, {VK_DOWN}, 0, 2, 0}}},
    {"Esc during a game wins over Enter on Quit",
     true,
     {},
     {{0, {VK_UP}, 0, 19, 0}, {0.1, {}, 0, 19, 0}, {0.2, {VK_ENTER, VK_ESC}, 0, 19, MENU_RESUME}}},
};

TEST_F(menu_nav, sequences)
{
    for (const sequence& c : sequences) {
        SCOPED_TRACE(c.name);
        rig_reset();
        // The keys go down before menu_reset, as when a player opens the menu with a key still
        // held. The menu then has to wait for their release before it takes them as a press.
        if (!c.held_at_open.empty()) {
            rig_hold(c.held_at_open);
            menu_reset();
        }
        // The steps build on one another. A key counts as released once it has been seen up in two
        // frames more than 0.06 s apart: up at 0.3 and 0.35 is too short, up at 0.5 and 0.561 is
        // enough. Hence the empty steps between two presses.
        for (const step& s : c.steps) {
            SCOPED_TRACE(testing::Message() << "at " << s.t << " s");
            // A sequence that uses no buttons runs without a pad.
            if (s.pad) {
                ASSERT_TRUE(rig_pad_ready());
            }
            int32_t result = rig_frame(s.t, s.keys, s.pad, c.booted);
            EXPECT_EQ(menu.selected, s.selected);
            EXPECT_EQ(result, s.result);
        }
    }
}

TEST_F(menu_nav, a_tap_shorter_than_a_frame_is_a_press)
{
    // Both messages arrive before the one poll, so the key is already up when the menu looks. A
    // menu that read only the current state of the key would miss it; the press has to be
    // remembered until the poll.
    key_window_message(WIN_KEY_DOWN, VK_DOWN, false);
    key_window_message(WIN_KEY_UP, VK_DOWN, false);
    input_poll();
    menu_input(false, 1280, 800);
    EXPECT_EQ(menu.selected, 1);
}

// ---- Left, Right and Enter on each kind of row -------------------------------------

struct value_case {
    const char* name;
    // Set before the key is pressed, because they decide which rows can change: the CRT rows need
    // filter 3, and 4:3 screens needs screen 2.
    int32_t filter, screen;
    int32_t row;
    // A pointer to a member, so one table can drive any int32_t setting.
    int32_t settings_block::*field;
    int32_t before;
    int key;
    int32_t after;
};

// Choices wrap and sliders stop at their ends. A value from outside the range is brought back in
// by one press: a mask of 7 goes to 0 either way, -5 goes to the last choice, 2, and a volume of
// 250 goes to 100. The INT_MAX and INT_MIN cases make sure that stepping does not overflow before
// the range is checked.
const value_case value_cases[] = {
    {"Right on Filter at CRT wraps to Sharp", 3, 2, ROW_FILTER, &settings_block::filter, 3, VK_RIGHT, 0},
    {"Left on Filter at Sharp wraps to CRT", 0, 2, ROW_FILTER, &settings_block::filter, 0, VK_LEFT, 3},
    {"Left on Aspect at 4:3 wraps to True16:9", 1, 0, ROW_ASPECT, &settings_block::screen, 0, VK_LEFT, 2},
    {"CRT mask steps while the filter is CRT", 3, 2, ROW_MASK, &settings_block::crt_mask, 0, VK_RIGHT, 1},
    {"CRT mask does not change unless the filter is CRT", 1, 2, ROW_MASK, &settings_block::crt_mask, 0, VK_RIGHT, 0},
    {"Scanlines do not change unless the filter is CRT", 0, 2, ROW_SCANLINES, &settings_block::crt_scanlines, 70,
     VK_LEFT, 70},
    {"Glow does not change unless the filter is CRT", 2, 2, ROW_GLOW, &settings_block::crt_glow, 40, VK_RIGHT, 40},
    {"Curvature does not change unless the filter is CRT", 1, 2, ROW_CURVATURE, &settings_block::crt_curvature, 1,
     VK_RIGHT, 1},
    {"4:3 screens do not change unless True16:9", 1, 1, ROW_SIDES, &settings_block::wide_fill, 1, VK_RIGHT, 1},
    {"4:3 screens wrap in True16:9", 1, 2, ROW_SIDES, &settings_block::wide_fill, 1, VK_RIGHT, 0},
    {"Scanlines step by 10", 3, 2, ROW_SCANLINES, &settings_block::crt_scanlines, 70, VK_RIGHT, 80},
    {"Left on Scanlines at 0 stays 0", 3, 2, ROW_SCANLINES, &settings_block::crt_scanlines, 0, VK_LEFT, 0},
    {"Right on Glow at 100 stays 100", 3, 2, ROW_GLOW, &settings_block::crt_glow, 100, VK_RIGHT, 100},
    {"Right on Fast-forward at 8 stays 8", 1, 2, ROW_FF, &settings_block::ff_speed, 8, VK_RIGHT, 8},
    {"Left on Fast-forward at 2 stays 2", 1, 2, ROW_FF, &settings_block::ff_speed, 2, VK_LEFT, 2},
    {"Fast-forward steps by 1", 1, 2, ROW_FF, &settings_block::ff_speed, 4, VK_RIGHT, 5},
    {"Enter on Volume changes nothing", 1, 2, ROW_VOLUME, &settings_block::volume, 50, VK_ENTER, 50},
    {"Enter on Sound keeps the value", 1, 2, ROW_SOUND, &settings_block::sound, 1, VK_ENTER, 1},
    {"Enter on a choice steps it", 1, 2, ROW_FULLSCREEN, &settings_block::fullscreen, 0, VK_ENTER, 1},
    {"Enter on the last choice wraps it", 1, 2, ROW_CONTROLLER, &settings_block::six_button, 1, VK_ENTER, 0},
    {"a hand-edited mask of 7 comes back by Right", 3, 2, ROW_MASK, &settings_block::crt_mask, 7, VK_RIGHT, 0},
    {"a hand-edited mask of 7 comes back by Left", 3, 2, ROW_MASK, &settings_block::crt_mask, 7, VK_LEFT, 0},
    {"a hand-edited mask of -5 comes back at the top", 3, 2, ROW_MASK, &settings_block::crt_mask, -5, VK_RIGHT, 2},
    {"a hand-edited volume of 250 is clamped", 1, 2, ROW_VOLUME, &settings_block::volume, 250, VK_LEFT, 100},
    {"the largest value does not overflow a slider", 1, 2, ROW_VOLUME, &settings_block::volume, INT_MAX, VK_RIGHT,
     100},
    {"the largest value does not overflow a choice", 1, 2, ROW_CONTROLLER, &settings_block::six_button, INT_MAX,
     VK_RIGHT, 0},
    {"the smallest value does not overflow a choice", 1, 2, ROW_CONTROLLER, &settings_block::six_button, INT_MIN,
     VK_LEFT, 1},
};

TEST_F(menu_nav, left_right_and_enter_on_rows)
{
    for (const value_case& c : value_cases) {
        SCOPED_TRACE(c.name);
        rig_reset();
        settings.filter = c.filter;
        settings.screen = c.screen;
        // Written after filter and screen, because the field under test may be one of those two;
        // its starting value is then the one that counts.
        settings.*c.field = c.before;
        menu_set_page(c.row, 0);
        // Changing a value keeps the menu open and, as the next check says, leaves the selection
        // on its row.
        EXPECT_EQ(rig_frame(0, {c.key}), MENU_STAY);
        EXPECT_EQ(menu.selected, c.row);
        EXPECT_EQ(settings.*c.field, c.after);
    }
}

// ---- The sound sample ----------------------------------------------------------------

class menu_sample : public menu_nav {
protected:
    // Both clips are silent, so the tests tell them apart by address and not by content.
    stereo_frame accurate[8] = {}, clean[8] = {};
    void SetUp() override
    {
        // The base class resets the rig first, and the clips go in after it, so the reset cannot
        // undo them.
        menu_nav::SetUp();
        audio_out_set_preview_clips(accurate, clean);
        const uint32_t* none[2] = {};
        const int32_t widths[2] = {};
        // These tests need no pictures, hence the null pointers and zero widths. The 8 is the
        // length of the clips, and it comes back as audio_out.clip_length.
        menu_set_previews(none, widths, 8);
    }
};

TEST_F(menu_sample, enter_on_sound_plays_the_sample_of_the_chosen_sound)
{
    for (int32_t sound : {0, 1}) {
        SCOPED_TRACE(sound);
        // Stops the clip of the pass before, so that the check below sees the one this Enter
        // started.
        audio_out_stop_clip();
        settings.sound = sound;
        menu_set_page(ROW_SOUND, 0);
        // The passes begin at 0 and 0.5 s. The two empty frames at the end of each let Enter count
        // as released, or the second pass would see a key still held.
        rig_frame(0.5 * sound, {VK_ENTER});
        EXPECT_EQ(audio_out.clip, sound == 0 ? accurate : clean);
        EXPECT_EQ(audio_out.clip_length, 8);
        // Enter plays the sample here, whereas on other choice rows it steps the value.
        EXPECT_EQ(settings.sound, sound);
        rig_frame(0.5 * sound + 0.1, {});
        rig_frame(0.5 * sound + 0.2, {});
    }
}

TEST_F(menu_sample, nothing_plays_before_the_samples_exist)
{
    const uint32_t* none[2] = {};
    const int32_t widths[2] = {};
    // Each half takes away one of the two things a sample needs. Here the clips from SetUp are
    // present but their length is 0; below, the length is 8 and the clips are null.
    menu_set_previews(none, widths, 0);
    menu_set_page(ROW_SOUND, 0);
    rig_frame(0, {VK_ENTER});
    EXPECT_EQ(audio_out.clip, nullptr);
    audio_out_set_preview_clips(nullptr, nullptr);
    menu_set_previews(none, widths, 8);
    // Two frames with Enter up, so that the press at 0.3 is a new one and the silence is due to
    // the missing clips.
    rig_frame(0.1, {});
    rig_frame(0.2, {});
    rig_frame(0.3, {VK_ENTER});
    EXPECT_EQ(audio_out.clip, nullptr);
}

// ---- Tab ----------------------------------------------------------------------------------

TEST_F(menu_nav, tab_fixes_the_scene_then_flips_it)
{
    // Automatic: each row shows its own scene.
    EXPECT_EQ(menu_scene_for(PREVIEW_SCENE1), 1);
    // The menu is in automatic mode here: menu_scene_for gives back the scene that the row itself
    // asks for.
    EXPECT_EQ(menu_scene_for(PREVIEW_SCENE0), 0);
    menu_set_page(ROW_ASPECT, 0);
    // The first Tab leaves automatic mode by choosing the scene that is not on show: Aspect shows
    // 1, so the toggle becomes 0. Each later Tab flips between 0 and 1.
    rig_frame(0, {VK_TAB});
    EXPECT_EQ(menu.scene_toggle, 0) << "Tab on a row showing scene 1 shows scene 0 everywhere";
    EXPECT_EQ(menu_scene_for(PREVIEW_SCENE1), 0);
    // Once a scene is fixed it replaces every row's own wish, including rows that have none.
    EXPECT_EQ(menu_scene_for(PREVIEW_ANY), 0);
    // Key and pad button are one press to the menu, so Tab has to be seen released before North
    // can count as a second one.
    rig_frame(0.1, {});
    rig_frame(0.2, {});
    ASSERT_TRUE(rig_pad_ready());
    rig_frame(0.3, {}, NORTH);   // the pad's North is Tab
    EXPECT_EQ(menu.scene_toggle, 1);
    EXPECT_EQ(menu_scene_for(PREVIEW_SCENE0), 1);
    rig_frame(0.4, {});
    rig_frame(0.5, {});
    rig_frame(0.6, {VK_TAB});
    EXPECT_EQ(menu.scene_toggle, 0);
    menu_reset();
    EXPECT_EQ(menu.scene_toggle, 0) << "reopening the menu keeps the choice";

    // menu_reset keeps the toggle, so a full rig reset is needed to get back to automatic mode.
    rig_reset();
    menu_set_page(ROW_FILTER, 0);
    rig_frame(0, {VK_TAB});
    EXPECT_EQ(menu.scene_toggle, 1) << "Tab on a row showing scene 0 shows scene 1 everywhere";
}

// ---- Reset and pages --------------------------------------------------------------------

TEST_F(menu_nav, reopening_goes_to_the_list_and_row_0_but_keeps_the_controls_place)
{
    // Values that differ from the starting ones, so that a field menu_reset clears can be told
    // from one it keeps.
    menu.selected = 5;
    menu.page = PAGE_CONTROLS;
    menu.controls_row = 7;
    menu.controls_column = 1;
    // A capture left waiting would still be on when the menu is opened again, so reopening has to
    // end it.
    menu.capture = CAPTURE_PAD;
    menu_reset();
    EXPECT_EQ(menu.selected, 0);
    EXPECT_EQ(menu.page, PAGE_LIST);
    EXPECT_EQ(menu.capture, CAPTURE_NONE);
    EXPECT_EQ(menu.controls_row, 7);
    EXPECT_EQ(menu.controls_column, 1);
}

TEST_F(menu_nav, enter_on_controls_opens_its_page_at_the_first_row)
{
    // A place left by an earlier visit. Coming in through the Controls row clears it, whereas
    // menu_reset alone keeps it.
    menu.controls_row = 9;
    menu.controls_column = 1;
    menu_set_page(ROW_CONTROLS, 0);
    EXPECT_EQ(rig_frame(0, {VK_ENTER}), MENU_STAY);
    EXPECT_EQ(menu.page, PAGE_CONTROLS);
    EXPECT_EQ(menu.controls_row, 0);
    EXPECT_EQ(menu.controls_column, 0);
}

// ---- Pointer and wheel ------------------------------------------------------------------

struct hover_case {
    const char* name;
    int32_t width, height;
    // Gives 19 or 20 rows. The list keeps its height of 426 units, so the rows get lower when
    // there are 20.
    bool booted;
    // Window pixels, before the menu's scale and margins are taken off.
    int32_t x, y;
    // The row under the pointer, or -1 for none.
    int32_t want;
};

// At 1280 x 800 the list covers x 56 to 603 and y 296 to 721. With 19 rows, row 1 starts at 296 +
// 22.42 = 318.42, so pixel 318 is still row 0 and 319 is row 1. At 2560 x 1440 the left edge is 56
// x 1.8 + 128 = 228.8 and the top 296 x 1.8 = 532.8, so the first pixel inside is (229, 533).
const hover_case hover_cases[] = {
    {"the list's top-left corner", 1280, 800, false, 56, 296, 0},
    {"left of the list", 1280, 800, false, 55, 296, -1},
    {"above the list", 1280, 800, false, 300, 295, -1},
    {"the last column of the list", 1280, 800, false, 603, 300, 0},
    {"right of the list", 1280, 800, false, 604, 300, -1},
    {"row 1 starts 22.42 units down", 1280, 800, false, 300, 319, 1},
    {"still row 0 just above it", 1280, 800, false, 300, 318, 0},
    {"the last of 19 rows", 1280, 800, false, 300, 721, 18},
    {"below 19 rows", 1280, 800, false, 300, 723, -1},
    {"the last of 20 rows", 1280, 800, true, 300, 721, 19},
    {"row 19 starts 21.3 x 19 units down", 1280, 800, true, 300, 701, 19},
    {"row 18 just above it", 1280, 800, true, 300, 700, 18},
    {"below 20 rows", 1280, 800, true, 300, 723, -1},
    {"2560 x 800: the corner moved by the 640-pixel margin", 2560, 800, false, 696, 296, 0},
    {"2560 x 800: in the left margin", 2560, 800, false, 695, 296, -1},
    {"2560 x 800: the list's last column", 2560, 800, false, 1243, 300, 0},
    {"2560 x 800: right of the list", 2560, 800, false, 1244, 300, -1},
    {"2560 x 800: row 10", 2560, 800, false, 900, 296 + 10 * 426 / 19 + 5, 10},
    {"2560 x 1440: scaled by 1.8 from x 128", 2560, 1440, false, 128 + 101, 533, 0},
    {"2560 x 1440: left of the list", 2560, 1440, false, 128 + 100, 533, -1},
    {"a pointer that never moved", 1280, 800, false, -1, -1, -1},
    {"a window of no size (the pointer at its corner)", 0, 0, false, 0, 0, -1},
};

TEST_F(menu_nav, hover_rows_from_window_pixels)
{
    for (const hover_case& c : hover_cases) {
        SCOPED_TRACE(c.name);
        // Needed in each case: a position of -1, -1 keeps the last known one, so the pointer that
        // never moved has to start without any.
        rig_reset();
        menu_pointer_event(c.x, c.y, false, 0);
        rig_frame(0, {}, 0, c.booted, c.width, c.height);
        EXPECT_EQ(menu.hover, c.want);
    }
}

int32_t row_centre_y(int32_t row, int32_t count) { return int32_t(296 + (row + 0.5) * 426.0 / count); }

TEST_F(menu_nav, a_click_selects_steps_or_acts)
{
    settings.sound = 1;
    stereo_frame clip[4] = {};
    // A sample is ready to play, so the silence after the click is the click's doing and not for
    // want of a clip.
    audio_out_set_preview_clips(clip, clip);
    const uint32_t* none[2] = {};
    const int32_t widths[2] = {};
    menu_set_previews(none, widths, 4);

    // A button that goes down between two frames is a click in the next one. Sound has two values,
    // so the step up from 1 wraps to 0.
    menu_pointer_event(200, row_centre_y(ROW_SOUND, 19), true, 0);
    EXPECT_EQ(rig_frame(0, {}), MENU_STAY);
    EXPECT_EQ(menu.selected, ROW_SOUND);
    EXPECT_EQ(settings.sound, 0) << "a click on Sound changes the value";
    EXPECT_EQ(audio_out.clip, nullptr) << "and plays nothing";

    rig_frame(0.1, {});
    EXPECT_EQ(settings.sound, 0) << "the button still held is no second click";
    // The button has not come up since the first click. The pointer is now over Volume, but a
    // click needs the button to go down anew.
    menu_pointer_event(200, row_centre_y(ROW_VOLUME, 19), true, 0);
    rig_frame(0.2, {});
    EXPECT_EQ(menu.selected, ROW_SOUND) << "moving with the button held clicks nothing";
    // Up and down again between two frames still count as a new click. The keys' wait of more than
    // 0.06 s does not apply to the pointer.
    menu_pointer_event(200, row_centre_y(ROW_VOLUME, 19), false, 0);
    menu_pointer_event(200, row_centre_y(ROW_VOLUME, 19), true, 0);
    settings.volume = 50;
    rig_frame(0.3, {});
    EXPECT_EQ(menu.selected, ROW_VOLUME);
    EXPECT_EQ(settings.volume, 60) << "a click on a slider steps it up";

    // Row 18 of 19 is Quit.
    menu_pointer_event(200, row_centre_y(18, 19), false, 0);
    menu_pointer_event(200, row_centre_y(18, 19), true, 0);
    EXPECT_EQ(rig_frame(0.4, {}), MENU_QUIT) << "a click on an action row is Enter";

    // x 900 is right of the list, which ends at 603. The press is used up without moving the
    // selection from Quit.
    menu_pointer_event(900, 400, false, 0);
    menu_pointer_event(900, 400, true, 0);
    EXPECT_EQ(rig_frame(0.5, {}), MENU_STAY) << "a click outside the list does nothing";
    EXPECT_EQ(menu.selected, 18);
}

TEST_F(menu_nav, the_wheel_steps_the_row_under_the_pointer)
{
    settings.volume = 50;
    menu_pointer_event(300, row_centre_y(ROW_VOLUME, 19), false, 0);
    rig_frame(0, {});
    EXPECT_EQ(menu.selected, 0) << "hovering alone selects nothing";
    EXPECT_EQ(menu.hover, ROW_VOLUME);
    // A position of -1, -1 brings the notch without moving the pointer, so the row found under it
    // before is the one that steps. The notch also selects that row.
    menu_pointer_event(-1, -1, false, +1);   // the pointer has not moved since
    rig_frame(0.1, {});
    EXPECT_EQ(menu.selected, ROW_VOLUME);
    EXPECT_EQ(settings.volume, 60);
    // The two notches add up to -2, but a frame looks only at the direction: the volume goes from
    // 60 to 50 and not to 40.
    menu_pointer_event(-1, -1, false, -1);
    menu_pointer_event(-1, -1, false, -1);
    rig_frame(0.2, {});
    EXPECT_EQ(settings.volume, 50) << "notches in one frame add up to one step down";
    // No new notch comes before this frame. A count that was kept would step the volume again, to
    // 40.
    rig_frame(0.3, {});
    EXPECT_EQ(settings.volume, 50) << "the count is used up";

    // The pointer has left the list, so the next notch finds no row. Volume stays selected, which
    // shows that the wheel acts on the row under the pointer and not on the selected one.
    menu_pointer_event(900, 300, false, 0);   // over the preview, not the list
    rig_frame(0.4, {});
    menu_pointer_event(-1, -1, false, +1);
    rig_frame(0.5, {});
    EXPECT_EQ(settings.volume, 50);
    EXPECT_EQ(menu.selected, ROW_VOLUME);
}

// ---- The highlight -------------------------------------------------------------------------

TEST_F(menu_nav, the_highlight_eases_towards_the_selection)
{
    // Each menu_smooth call moves on from the highlight and the time that the call before left, so
    // these steps depend on their order.
    rig_now = 10;
    EXPECT_FLOAT_EQ(menu_smooth(3), 3) << "the first call jumps";
    rig_now = 10.01;
    // The share of the remaining way is 22 times the seconds passed: 0.01 s gives 0.22. The next
    // 0.01 s covers 0.22 of the 0.78 still to go, which ends at 3.3916.
    EXPECT_NEAR(menu_smooth(4), 3 + 0.22f, 1e-5) << "a tenth of the way per 1/220 s";
    rig_now = 10.02;
    EXPECT_NEAR(menu_smooth(4), 3.22f + 0.22f * 0.78f, 1e-5);
    // 0.98 s x 22 is far above 1. The share has to stop at 1, or the highlight would shoot past
    // the row.
    rig_now = 11;
    EXPECT_FLOAT_EQ(menu_smooth(4), 4) << "a long step arrives";
    // From 4 to 11 is 7 rows, over the limit of 6, so it jumps although just 0.001 s has passed.
    // From 11 to 5 is exactly 6, and it eases by 0.022 x 6 to 10.868.
    rig_now = 11.001;
    EXPECT_FLOAT_EQ(menu_smooth(11), 11) << "more than 6 rows away jumps";
    rig_now = 11.002;
    EXPECT_NEAR(menu_smooth(5), 11 - 0.022f * 6, 1e-4) << "exactly 6 rows away eases";
    menu.ui_test = true;
    EXPECT_FLOAT_EQ(menu_smooth(2), 2) << "the UI-test mode never eases";
    menu.ui_test = false;
    // Put 0.005 short of the row by hand. In the 0.0001 s since the last call easing would cover
    // about 0.002 of that gap, so arriving at 3 can come only from the snap.
    menu.highlight = 2.995f;
    rig_now = 11.0021;
    EXPECT_FLOAT_EQ(menu_smooth(3), 3) << "within 0.01 it snaps";
}

}  // namespace
