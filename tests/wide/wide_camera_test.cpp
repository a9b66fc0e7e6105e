// The camera: its target within the level's bounds, the follow of at most 12
// columns per frame on patched levels in H40, and the redraw flag.
#include "wide_rig.h"
#include "game/wide_frame.h"
#include <gtest/gtest.h>

namespace {

struct target_case { const char* name; int32_t x, left_bound, right_bound; int32_t want; };
static const target_case targets[] = {
    {"open level centres the view", 1000, 0, 10000, 54},
    {"near the right bound the extra columns go left", 1000, 0, 1030, 108 - 30},
    {"at the right bound all go left", 1000, 0, 1000, 108},
    {"near the left bound the extra columns go right", 1000, 980, 10000, 20},
    {"at the left bound all go right", 1000, 1000, 10000, 0},
    {"left of the left bound is clamped to 0", 900, 1000, 10000, 0},
    {"a level narrower than the view follows the right bound", 1000, 950, 1000, 108},
    {"beyond the right bound is clamped to 108", 1200, 0, 1000, 108},
};

TEST(wide_camera, target_within_bounds)
{
    for (const target_case& c : targets) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wide_camera_target(c.x, c.left_bound, c.right_bound), c.want);
    }
}

struct follow_fixture : ::testing::Test {
    void SetUp() override
    {
        power_on_clean();
        ASSERT_TRUE(load_hook_program()) << CK_WIDE_PROGRAM;
        vdp_write_control(0x8144);   // mode 5, display on
        vdp_write_control(0x8C81);   // H40
        ASSERT_EQ(vdp.active_width, 320);
        wide_set_enabled(1);
        wide_patch_update();
        ASSERT_EQ(wide.patch_applied, 1);
    }
    // The game's frame: positions and bounds, then the set-up at frame start.
    void frame(int32_t x, int32_t left_bound, int32_t right_bound)
    {
        set_work_word(0x1926, x);
        set_work_word(0xF728, left_bound);
        set_work_word(0xF72A, right_bound);
        wide_patch_update();
        wide_frame_setup();
    }
};

TEST_F(follow_fixture, level_without_started_camera_has_no_extra_columns)
{
    frame(1000, 0, 10000);
    EXPECT_EQ(vdp_wide.extra_left, 0);
    EXPECT_EQ(vdp_wide.extra_right, 0);
}

TEST_F(follow_fixture, unpatched_level_has_no_extra_columns)
{
    wide_set_enabled(0);
    wide_patch_update();
    wide_set_enabled(1);   // on again, but the patch comes only with the next update
    camera_memory(1000, 1000, 0, 10000);
    wide_camera_init();
    wide_frame_setup();
    EXPECT_EQ(vdp_wide.extra_left + vdp_wide.extra_right, 0);
}

TEST_F(follow_fixture, jump_from_0_to_108_takes_nine_frames)
{
    camera_memory(1000, 1000, 1000, 10000);
    wide_camera_init();
    ASSERT_EQ(wide.camera_extra_left, 0);
    for (int f = 1; f <= 9; f++) {
        SCOPED_TRACE(f);
        frame(1000, 1000, 1000);   // the right bound moves onto the player
        EXPECT_EQ(vdp_wide.extra_left, 12 * f);
        EXPECT_EQ(vdp_wide.extra_right, 108 - 12 * f);
        EXPECT_EQ(wide.redraw_flag, 1);
    }
    frame(1000, 1000, 1000);
    EXPECT_EQ(vdp_wide.extra_left, 108);
    EXPECT_EQ(wide.redraw_flag, 0);
}

TEST_F(follow_fixture, left_bound_only_moves_left)
{
    camera_memory(1000, 1000, 500, 10000);
    wide_camera_init();
    frame(1000, 800, 10000);
    EXPECT_EQ(wide.camera_left_bound, 500);
    frame(1000, 300, 10000);
    EXPECT_EQ(wide.camera_left_bound, 300);
}

TEST_F(follow_fixture, h32_frames_keep_the_split)
{
    camera_memory(1000, 1000, 1000, 10000);
    wide_camera_init();
    vdp_write_control(0x8C00);
    frame(1000, 1000, 1000);
    EXPECT_EQ(vdp_wide.extra_left + vdp_wide.extra_right, 0);
    EXPECT_EQ(wide.camera_extra_left, 0);
}

// One frame's move from u = 54 at x = 1000: the player's new position and the
// bounds give the target; the flag is clear only when the split arrived and
// the game's own scroll (the change of x) covered the step in its direction.
struct redraw_case { const char* name; int32_t x, left_bound, right_bound; int32_t want_u; uint8_t want_flag; };
static const redraw_case redraws[] = {
    {"no move", 1000, 0, 10000, 54, 0},
    {"step right covered by the scroll", 1006, 0, 1054, 60, 0},
    {"step right, scroll further", 1010, 0, 1058, 60, 0},
    {"step right, scroll shorter", 1005, 0, 1053, 60, 1},
    {"step left covered by the scroll", 994, 946, 10000, 48, 0},
    {"step left against the scroll", 1006, 958, 10000, 48, 1},
    {"step not finished", 1040, 0, 1068, 66, 1},
};

TEST_F(follow_fixture, redraw_flag)
{
    for (const redraw_case& c : redraws) {
        SCOPED_TRACE(c.name);
        camera_memory(1000, 1000, 0, 10000);
        wide_camera_init();
        ASSERT_EQ(wide.camera_extra_left, 54);
        wide.camera_left_bound = c.left_bound;
        frame(c.x, c.left_bound, c.right_bound);
        EXPECT_EQ(wide.camera_extra_left, c.want_u);
        EXPECT_EQ(wide.redraw_flag, c.want_flag);
        EXPECT_EQ(vdp_wide.extra_left, c.want_u);
        EXPECT_EQ(vdp_wide.extra_right, 108 - c.want_u);
    }
}

}  // namespace
