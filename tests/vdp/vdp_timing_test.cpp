// tests/vdp/vdp_timing_test.cpp — the line counter behind the horizontal
// interrupt, the vertical interrupt and the Z80's line, and the frame start.
#include <gtest/gtest.h>
#include "vdp_scene.h"

namespace {

// What one frame raised, as ascending line numbers. A line appears at most once in each list.
struct frame_events {
    std::vector<int> hint_lines;   // lines after which the H interrupt became pending
    std::vector<int> vint_lines;
    std::vector<int> z80_lines;
};

// Runs one frame of 262 lines, acknowledging each interrupt as the CPU would.
frame_events run_frame()
{
    frame_events e;
    vdp_frame_start();
    for (int line = 0; line < 262; line++) {
        // The Z80 count runs on across lines and frames, so only a change during this line counts
        // as an event.
        int z80_before = core.z80_irqs;
        vdp_render_line(line);
        EXPECT_EQ(vdp.render_line, line);
        if (vdp.hint_pending) e.hint_lines.push_back(line);
        if (vdp.vint_pending) e.vint_lines.push_back(line);
        if (core.z80_irqs != z80_before) e.z80_lines.push_back(line);
        // Both levels are acknowledged after each line. Otherwise a pending flag would stay set
        // and be recorded again for the lines that follow.
        vdp_irq_ack(4);
        vdp_irq_ack(6);
    }
    return e;
}

// Both ends are inclusive when the step lands on them: every(3, 4, 223) gives 3, 7, ... 223. The
// step must be positive or the loop does not end.
std::vector<int> every(int first, int step, int last)
{
    std::vector<int> v;
    for (int l = first; l <= last; l += step) v.push_back(l);
    return v;
}

TEST(vdp_timing, horizontal_interrupt_every_reload_plus_one_lines)
{
    struct row { const char* name; uint8_t reload; bool tall; std::vector<int> first_frame, next_frame; };
    const row rows[] = {
        {"reload 0: every active line", 0, false, every(0, 1, 223), every(0, 1, 223)},
        {"reload 3: every fourth line", 3, false, every(0, 4, 220), every(3, 4, 223)},
        {"reload 223: once per frame at the last active line", 223, false, {0}, {223}},
        {"reload 255: never in a frame after the first line", 255, false, {0}, {}},
        {"reload 3 with 240 lines", 3, true, every(0, 4, 236), every(3, 4, 239)},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // The line counter carries over between frames, so each row needs a fresh start.
        scene_reset();
        reg(10, r.reload);
        if (r.tall) reg(1, 0x4C);
        frame_events first = run_frame();
        frame_events next = run_frame();
        EXPECT_EQ(first.hint_lines, r.first_frame);
        EXPECT_EQ(next.hint_lines, r.next_frame);
    }
}

TEST(vdp_timing, vertical_interrupt_at_first_line_below_active_area)
{
    scene_reset();
    frame_events e = run_frame();
    EXPECT_EQ(e.vint_lines, std::vector<int>{224});
    EXPECT_EQ(e.z80_lines, std::vector<int>{224});

    reg(1, 0x4C);                       // 240 lines from the next frame on
    // Rendering a line after the register write shows that the height does not change until a
    // frame starts.
    vdp_render_line(10);
    EXPECT_EQ(vdp.active_height, 224);
    e = run_frame();
    EXPECT_EQ(e.vint_lines, std::vector<int>{240});
    EXPECT_EQ(e.z80_lines, std::vector<int>{240});
}

TEST(vdp_timing, pending_vertical_interrupt_raises_level_6_when_enabled)
{
    scene_reset();
    // 0x64 is 0x44 plus bit 5, the vertical interrupt enable.
    reg(1, 0x64);
    vdp_frame_start();
    for (int line = 0; line < 224; line++) vdp_render_line(line);
    EXPECT_EQ(vdp_irq_level(), 0);
    vdp_render_line(224);
    EXPECT_EQ(vdp_irq_level(), 6);
    vdp_render_line(225);
    EXPECT_EQ(vdp_irq_level(), 6);      // stays pending until acknowledged
    vdp_irq_ack(6);
    EXPECT_EQ(vdp_irq_level(), 0);
}

TEST(vdp_timing, frame_start_toggles_field_and_fixes_height)
{
    scene_reset();
    // The starting field may be 0 or 1; the test only needs it to flip and flip back.
    uint8_t field = vdp.odd_field;
    vdp_frame_start();
    EXPECT_EQ(vdp.odd_field, field ^ 1);
    vdp_frame_start();
    EXPECT_EQ(vdp.odd_field, field);
    reg(1, 0x4C);
    EXPECT_EQ(vdp.active_height, 224);
    vdp_frame_start();
    EXPECT_EQ(vdp.active_height, 240);
    reg(1, 0x44);
    vdp_frame_start();
    EXPECT_EQ(vdp.active_height, 224);
}

}  // namespace
