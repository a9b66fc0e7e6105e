// The gfx kit's window run, focus, pointer and keys, on the headless page
// window: each case scripts the events of some frames and reads what every
// frame of the page saw.
#include <gtest/gtest.h>

#include <string>

#include "tests/gfx/gfx_rig.h"

namespace {

// Scripts events by frame number on a headless window, runs a page through gfx_run, mostly by way
// of rig_run and a table of buttons, and then compares the recorded frames, the window's record
// and the global gfx. Events are scripted after page_headless_begin and before the run; only the
// modal case pushes them while its page is being called. Frames count from 1 in the scripts but
// from 0 in page.frames, so what frame 3 saw is read at index 2. The colour test needs no window
// and stands outside the fixture.
class gfx_kit : public ::testing::Test {
protected:
    // A desktop 1080 high gives factor 3, which px() has built in; a case on another desktop
    // height can't use px() for its positions.
    void SetUp() override { page_headless_begin(1920, 1080); }
    void TearDown() override { page_headless_end(); }
};

// Three buttons in a row along the bottom, as the pages place them.
const std::vector<rig_button> three = {{18, 130, 84}, {108, 130, 84}, {198, 130, 84}};

// The pixel at the middle of a logical point at factor 3.
int px(int logical) { return logical * 3 + 1; }

struct scale_case {
    const char* name;
    int desktop_width, desktop_height;
    int factor;
};

// The factor is 55 % of the desktop height divided by the page's height, rounded down and never
// below 2: 1080 gives 594, and 594 / 160 gives 3.
TEST_F(gfx_kit, window_is_scaled_from_the_desktop_height_and_centred)
{
    const scale_case cases[] = {
        {"1080 high: 594 / 160 gives 3", 1920, 1080, 3},
        {"600 high: 330 / 160 gives 2", 1024, 600, 2},
        {"below 320 high still 2", 640, 300, 2},
        {"factor 1 becomes 2", 800, 480, 2},
        {"1440 high: 792 / 160 gives 4", 2560, 1440, 4},
        {"2160 high: 1188 / 160 gives 7", 3840, 2160, 7},
        {"no desktop known: 2", 0, 0, 2},
    };
    for (const scale_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Begins anew for each row, so that the record read below belongs to this row's run alone.
        page_headless_begin(c.desktop_width, c.desktop_height);
        rig_page page;
        page.buttons_by_frame = {three};
        page.end_frame = 1;
        // 9 is the rig page's default end_value, so the run ended because the page said so.
        EXPECT_EQ(rig_run(page), 9);
        const page_headless_record& r = page_headless_state();
        EXPECT_EQ(gfx.factor, c.factor);
        EXPECT_EQ(r.width, 320 * c.factor);
        EXPECT_EQ(r.height, 160 * c.factor);
        EXPECT_EQ(r.x, (c.desktop_width - r.width) / 2);
        // The origin may be negative: on the 640 x 300 desktop the window is 320 high, so y is
        // (300 - 320) / 2 = -10.
        EXPECT_EQ(r.y, (c.desktop_height - r.height) / 2);
        EXPECT_EQ(r.pixel_width, 320 * c.factor);
        EXPECT_EQ(r.pixel_height, 160 * c.factor);
        EXPECT_EQ(r.title, "Kit test");
    }
    EXPECT_EQ(gfx_scale_factor(1080, 160), 3);
    // A page height of 0 must give the smallest factor and not a division by zero.
    EXPECT_EQ(gfx_scale_factor(1080, 0), 2);
}

struct key_step {
    int vk;
    bool shift;
};

// keys[i] is pressed in frame i + 2 and want[i] is the focus after that same frame, so want must
// not be longer than keys.
struct focus_case {
    const char* name;
    std::vector<key_step> keys;       // one per frame from the second on (0: no key)
    std::vector<int32_t> want;        // focus after each of those frames
};

TEST_F(gfx_kit, keys_move_the_focus_around_the_widgets)
{
    const focus_case cases[] = {
        {"Tab cycles forward 0, 1, 2, 0", {{9, false}, {9, false}, {9, false}, {9, false}}, {1, 2, 0, 1}},
        {"Shift+Tab goes backwards", {{9, true}, {9, true}, {9, true}}, {2, 1, 0}},
        {"Right and Down go forward", {{39, false}, {40, false}, {39, false}}, {1, 2, 0}},
        {"Left and Up go backwards", {{37, false}, {38, false}, {37, false}}, {2, 1, 0}},
        {"Shift with an arrow is still the arrow", {{39, true}, {37, true}}, {1, 0}},
        {"other keys leave it", {{65, false}, {0, false}, {27, false}}, {0, 0, 0}},
    };
    for (const focus_case& c : cases) {
        SCOPED_TRACE(c.name);
        page_headless_begin(1920, 1080);
        for (size_t i = 0; i < c.keys.size(); i++) {
            int frame = int(i) + 2;
            // rig_at subtracts 1 from the frame itself; page_headless_shift is called directly, so
            // the subtraction is done here.
            page_headless_shift(frame - 1, c.keys[i].shift);
            if (c.keys[i].vk) rig_at(frame, rig_key(c.keys[i].vk));
        }
        rig_page page;
        page.buttons_by_frame = {three};
        // One frame more than there are keys, because the first frame only draws the widgets the
        // keys then move among.
        page.end_frame = int(c.keys.size()) + 1;
        rig_run(page);
        ASSERT_EQ(page.frames.size(), c.keys.size() + 1);
        EXPECT_EQ(page.frames[0].focus, 0);
        for (size_t i = 0; i < c.want.size(); i++) EXPECT_EQ(page.frames[i + 1].focus, c.want[i]) << "frame " << i + 2;
    }
}

// The last expectation tells the rules apart: from focus 0, Left alone wraps to 2, while Tab and
// Left applied in turn would end at 0 again.
TEST_F(gfx_kit, keys_of_the_first_frame_move_nothing_and_a_later_key_replaces_an_earlier)
{
    rig_at(1, rig_key(9));             // no widgets were drawn before the first frame
    rig_at(2, rig_key(9));
    rig_at(2, rig_key(37));            // the frame's key is the last one: Left
    rig_page page;
    page.buttons_by_frame = {three};
    page.end_frame = 2;
    rig_run(page);
    EXPECT_EQ(page.frames[0].focus, 0);
    EXPECT_EQ(page.frames[1].focus, 2);
}

TEST_F(gfx_kit, focus_returns_to_the_first_widget_when_the_widget_count_changes)
{
    const std::vector<rig_button> two = {three[0], three[1]};
    const std::vector<rig_button> two_moved = {{30, 40, 50}, {100, 40, 50}};
    rig_at(2, rig_key(9));
    rig_at(4, rig_key(9));
    rig_page page;
    // 2 widgets, 2, 3 (count changed), 3, then 2 elsewhere (count changed), 2 elsewhere again.
    page.buttons_by_frame = {two, two, three, three, two_moved, two_moved};
    page.end_frame = 6;
    rig_run(page);
    std::vector<int32_t> focus;
    for (const rig_frame& f : page.frames) focus.push_back(f.focus);
    // Frame 5 shows that the count decides, not the range: focus 1 would still be valid among two
    // buttons, yet it goes back to 0. These values are the ones rig_run's frame hook stores over
    // what the page itself noted, so the count check is already in them.
    EXPECT_EQ(focus, (std::vector<int32_t>{0, 1, 0, 1, 0, 0}));

    // The same count in other places keeps the focus.
    page_headless_begin(1920, 1080);
    rig_at(2, rig_key(9));
    rig_page same;
    same.buttons_by_frame = {two, two, two_moved};
    same.end_frame = 3;
    rig_run(same);
    EXPECT_EQ(same.frames[2].focus, 1);
}

struct pointer_case {
    const char* name;
    // Events of the same frame are pushed in the order they stand here.
    std::vector<std::pair<int, page_event>> script;   // (frame, event)
    // The last frame here is the highest one in the script, not the extra frame the test runs
    // after it.
    int32_t want_focus;                               // after the last frame
    std::vector<int32_t> want_activated;              // in the last frame
};

TEST_F(gfx_kit, the_pointer_focuses_by_moving_and_activates_by_clicking)
{
    // The buttons cover x 18 to 101, 108 to 191 and 198 to 281, and y 130 to 144. Rows that start
    // with Tab put the focus on 1 first, so that a hit on button 0, or a wrong reset to it, would
    // show. In the Enter row the pointer rests on button 1 while Left moves the focus to 0: a
    // resting pointer doesn't take the focus back.
    const pointer_case cases[] = {
        {"a move over the second button focuses it", {{3, rig_move(px(150), px(137))}}, 1, {}},
        {"a press without a move activates where it is and leaves the focus", {{3, rig_press(px(240), px(137))}}, 0, {2}},
        {"a press outside every widget does nothing", {{2, rig_key(9)}, {3, rig_press(px(300), px(20))}}, 1, {}},
        {"a move outside every widget keeps the focus", {{2, rig_key(9)}, {3, rig_move(px(300), px(20))}}, 1, {}},
        {"the hit box ends before x + width", {{2, rig_key(9)}, {3, rig_move(px(102), px(137))}}, 1, {}},
        {"its last unit is inside", {{2, rig_key(9)}, {3, rig_move(px(101), px(137))}}, 0, {}},
        {"and the next button's first unit", {{3, rig_move(px(108), px(137))}}, 1, {}},
        {"the hit box is 15 high", {{3, rig_move(px(150), px(145))}}, 0, {}},
        {"its last row is inside", {{3, rig_move(px(150), px(144))}}, 1, {}},
        {"a move and a press in one frame: focused and activated",
         {{3, rig_move(px(240), px(137))}, {3, rig_press(px(240), px(137))}}, 2, {2}},
        {"Enter activates the focused widget with the pointer on another",
         {{2, rig_move(px(150), px(137))}, {3, rig_key(37)}, {4, rig_key(13)}}, 0, {0}},
        {"Space does the same", {{2, rig_key(9)}, {3, rig_key(32)}}, 1, {1}},
        {"a pixel position is divided by the factor", {{3, rig_move(3 * 108 + 2, 3 * 130 + 2)}}, 1, {}},
    };
    for (const pointer_case& c : cases) {
        SCOPED_TRACE(c.name);
        page_headless_begin(1920, 1080);
        int last = 1;
        for (const auto& [frame, e] : c.script) {
            rig_at(frame, e);
            // Keeps the highest frame number, so a script's rows need not be in frame order.
            last = frame > last ? frame : last;
        }
        // One frame more: input lasts one frame, the focus stays.
        rig_page page;
        page.buttons_by_frame = {three};
        page.end_frame = last + 1;
        rig_run(page);
        ASSERT_EQ(page.frames.size(), size_t(last + 1));
        EXPECT_EQ(page.frames[last - 1].focus, c.want_focus);
        EXPECT_EQ(page.frames[last - 1].activated, c.want_activated);
        EXPECT_EQ(page.frames[last].focus, c.want_focus);
        // A press or key that outlived its frame would activate the button a second time here.
        EXPECT_TRUE(page.frames[last].activated.empty());
    }
}

TEST_F(gfx_kit, closing_the_window_ends_the_run_without_calling_the_page_again)
{
    // The close is taken before frame 3 is drawn, so the page is called twice. end_frame stays at
    // 1000, which leaves the close as the only thing that ends this run.
    rig_at(3, rig_close());
    rig_page page;
    page.buttons_by_frame = {three};
    EXPECT_EQ(rig_run(page), gfx_closed);
    EXPECT_EQ(page.frames.size(), 2u);
    const page_headless_record& r = page_headless_state();
    EXPECT_FALSE(r.open);
    EXPECT_EQ(r.opens, 1);
    EXPECT_EQ(r.closes, 1);
    EXPECT_EQ(r.frames_shown, 2);
    EXPECT_FALSE(gfx.open);
}

TEST_F(gfx_kit, every_frame_is_shown_and_followed_by_a_16_ms_pause)
{
    rig_page page;
    page.buttons_by_frame = {three};
    page.end_frame = 5;
    // Differs from the rig's default of 9, so the value returned is shown to come from the page.
    page.end_value = 7;
    EXPECT_EQ(rig_run(page), 7);
    const page_headless_record& r = page_headless_state();
    EXPECT_EQ(r.frames_shown, 5);
    // The frame that ends the run is shown and waited for as well: 5 pauses, 80 ms.
    EXPECT_EQ(r.waits, 5);
    EXPECT_EQ(r.waited_ms, 5 * 16);
    EXPECT_EQ(r.closes, 1);
}

// gfx is global and outlives a run. The first run leaves focus 1 and a pointer position behind;
// the second must start from focus 0 and no pointer, or its Enter would activate button 1.
TEST_F(gfx_kit, a_new_run_starts_with_fresh_input_and_keeps_its_pixels)
{
    rig_at(2, rig_key(9));
    rig_at(2, rig_move(px(150), px(137)));
    rig_page first;
    first.buttons_by_frame = {three};
    first.end_frame = 2;
    rig_run(first);
    EXPECT_EQ(first.frames[1].focus, 1);
    // Only the address is kept, to see that a second run of the same size draws into the same
    // buffer.
    uint32_t* pixels = gfx.pixels;

    page_headless_begin(1920, 1080);
    rig_at(2, rig_key(13));
    rig_page second;
    second.buttons_by_frame = {three};
    second.end_frame = 2;
    rig_run(second);
    EXPECT_EQ(second.frames[0].focus, 0);
    EXPECT_EQ(gfx.mouse_x, -1);
    EXPECT_EQ(second.frames[1].activated, (std::vector<int32_t>{0}));
    EXPECT_EQ(gfx.pixels, pixels);
}

// The failure is reported through the return value, before the page is called even once.
TEST_F(gfx_kit, a_window_that_cannot_open_ends_at_once)
{
    page_headless_fail_next_open("no display here");
    rig_page page;
    page.buttons_by_frame = {three};
    EXPECT_EQ(rig_run(page), gfx_no_window);
    EXPECT_TRUE(page.frames.empty());
    EXPECT_EQ(page_headless_state().opens, 0);
}

TEST_F(gfx_kit, a_dropped_file_is_there_for_one_frame)
{
    // Static, because a lambda handed over as a plain function can't capture locals.
    static std::vector<std::string> seen;
    // A static keeps its content when the test is repeated in one process.
    seen.clear();
    page_event drop = {PAGE_DROP, 0, 0, 0, "/discs/Vasko CD (J).cue"};
    rig_at(2, drop);
    gfx_run("Drop", 320, 160, [] {
        const char* path = gfx_dropped_file();
        // Null means no file was dropped in this frame; the text is copied at once, as the path is
        // there for one frame only.
        seen.push_back(path ? path : "-");
        return seen.size() == 3 ? 1 : 0;
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"-", "/discs/Vasko CD (J).cue", "-"}));
}

TEST_F(gfx_kit, the_modal_wait_keeps_a_close_request_and_ignores_other_input)
{
    // While the page's first frame waits on a helper, the user presses Tab and closes the window.
    static int idle_result;
    static uint32_t key_after;
    idle_result = -1;
    int32_t r = gfx_run("Modal", 320, 160, [] {
        // Pushed from inside the page, so that the modal wait meets these events and not the run's
        // own input step before the frame.
        page_headless_push(0, rig_key(9));
        page_headless_push(0, rig_close());
        idle_result = gfx_modal_idle(nullptr);
        key_after = gfx.key;
        // The page itself doesn't end the run; gfx_closed below can only come from the close
        // request the wait kept.
        return 0;
    });
    EXPECT_EQ(idle_result, 1);
    EXPECT_EQ(key_after, 0u);
    EXPECT_EQ(r, gfx_closed);
    EXPECT_EQ(page_headless_state().refreshes, 1);
    EXPECT_EQ(page_headless_state().frames_shown, 1);
}

TEST(gfx_colours, colorref_becomes_opaque_argb)
{
    // Red sits in the lowest byte of the input and moves to the third: 0xCF4F0B has red 0B, green
    // 4F and blue CF, giving 0xFF0B4FCF. The last row shows that a top byte in the input (AB) is
    // dropped and replaced by FF.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0x000000, 0xFF000000}, {0xFFFFFF, 0xFFFFFFFF}, {0xCF4F0B, 0xFF0B4FCF},
        {0x2A20E4, 0xFFE4202A}, {0x606060, 0xFF606060}, {0xAB123456, 0xFF563412},
    };
    for (const auto& [colorref, argb] : cases) EXPECT_EQ(gfx_argb(colorref), argb) << std::hex << colorref;
}

}  // namespace
