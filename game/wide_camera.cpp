// game/wide_camera.cpp — the camera of the patched action levels: how many
// of the 108 extra columns go to the left, following the player's position
// within the level's bounds, at most 12 columns per frame.
#include "console/machine.h"
#include "console/vdp.h"
#include "game/wide_frame.h"
#include "game/wide_state.h"

// Work-RAM addresses of the game's camera variables.
constexpr uint32_t POSITION_AT_START = 0xF700;
constexpr uint32_t POSITION = 0x1926;
constexpr uint32_t LEFT_BOUND = 0xF728;
constexpr uint32_t RIGHT_BOUND = 0xF72A;
constexpr int32_t MAX_STEP = 12;

int16_t wide_work_word(uint32_t address)
{
    uint32_t a = address & 0xFFFE;
    return int16_t(uint16_t(machine.work_ram[a] << 8 | machine.work_ram[a + 1]));
}

int32_t wide_camera_target(int32_t x, int32_t left_bound, int32_t right_bound)
{
    // e: first column of the 428-column view; x - 54 centres it on the game's
    // 320-column view, and the view stays inside the bounds where they allow.
    int32_t half = WIDE_EXTRA_COLUMNS / 2;
    int32_t e = right_bound - WIDE_EXTRA_COLUMNS < x - half ? right_bound - WIDE_EXTRA_COLUMNS : x - half;
    if (e < left_bound && left_bound <= right_bound - WIDE_EXTRA_COLUMNS) e = left_bound;
    int32_t t = x - e;
    return t < 0 ? 0 : t > WIDE_EXTRA_COLUMNS ? WIDE_EXTRA_COLUMNS : t;
}

void wide_camera_init()
{
    wide.camera_ready = 1;
    wide.camera_left_bound = wide_work_word(LEFT_BOUND);
    int32_t x = wide_work_word(POSITION_AT_START);
    wide.camera_prev_x = x;
    wide.redraw_flag = 0;
    wide.camera_extra_left = wide_camera_target(x, wide.camera_left_bound, wide_work_word(RIGHT_BOUND));
}

int32_t wide_camera_extra_left()
{
    if (wide.camera_ready) return wide.camera_extra_left;
    return wide_camera_target(wide_work_word(POSITION_AT_START), wide.camera_left_bound, wide_work_word(RIGHT_BOUND));
}

void wide_camera_follow()
{
    if (!wide.patch_applied || !wide.camera_ready || vdp.active_width != 320) return;
    int32_t lb = wide_work_word(LEFT_BOUND);
    if (lb < wide.camera_left_bound) wide.camera_left_bound = lb;
    int32_t x = wide_work_word(POSITION);
    int32_t t = wide_camera_target(x, wide.camera_left_bound, wide_work_word(RIGHT_BOUND));

    int32_t step = t - wide.camera_extra_left;
    step = step < -MAX_STEP ? -MAX_STEP : step > MAX_STEP ? MAX_STEP : step;
    wide.camera_extra_left += step;
    int32_t d = x - wide.camera_prev_x;
    wide.camera_prev_x = x;
    // The game redraws the columns its own scroll uncovers; a split that moved
    // further, or against the scroll, needs the columns redrawn by hook 6.
    bool covered = wide.camera_extra_left == t && ((0 <= step && step <= d) || (d <= step && step <= 0));
    wide.redraw_flag = covered ? 0 : 1;

    vdp_wide.extra_left = wide.camera_extra_left;
    vdp_wide.extra_right = WIDE_EXTRA_COLUMNS - wide.camera_extra_left;
}
