// tests/asic/asic_timing_test.cpp — the ASIC's pace: one line per line cost,
// the busy bit and the level-1 interrupt exactly at the end, no start in 1M
// mode, and a restart while running.
#include "tests/asic/asic_rig.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

// A 256-dot map of stamp 1 whose pixels are all 3, traced one pixel per step.
void rig_simple_scene(uint32_t lines)
{
    rig_power_on();
    memset(machine.word_ram + 128, 0x33, 128);
    for (uint32_t i = 0; i < 256; i++) rig_put_word(0x3FE00 + 2 * i, 1);
    for (uint32_t line = 0; line < lines; line++) rig_put_trace(0x30000 + 8 * line, 0, uint16_t(8 * line), 0x800, 0);
    machine.int_mask = 0x02;
}

void start_simple(uint16_t width, uint16_t lines, uint16_t offset = 0)
{
    uint16_t regs[8] = {0, 0x3FE00 / 4, 31, 0x20000 / 4, offset, width, lines, 0x30000 / 4};
    rig_start(regs);
}

bool busy() { return (asic_read_reg(0) & 0x8000) != 0; }

}  // namespace

// Line cost in sub cycles by width and first-pixel offset: two cycles per
// pixel plus a quarter cycle per pixel group, all times three.
struct cost_case {
    const char* name;
    uint16_t width;
    uint16_t offset;
    uint32_t cost;
};

static const cost_case cost_cases[] = {
    {"a 256-pixel line costs 1,740", 256, 0, 1740},
    {"an empty line still costs 12", 0, 0, 12},
    {"one pixel costs 21", 1, 0, 21},
    {"an offset column of 1 adds a group to an empty line", 0, 1, 15},
    {"only the offset's low two bits count", 0, 4, 12},
    {"offset 7 counts as 3", 0, 7, 15},
    {"the widest line, offset 3", 511, 3, 3465},
    {"a 320-pixel line at offset 2", 320, 2, 3 * (2 * 322 + 81)},
};

TEST(asic_timing, line_cost)
{
    for (const cost_case& c : cost_cases) {
        SCOPED_TRACE(c.name);
        rig_simple_scene(3);
        start_simple(c.width, 3, c.offset);
        asic_run(c.cost - 1);
        EXPECT_EQ(asic_read_reg(6), 3) << "no line before one line cost";
        asic_run(1);
        EXPECT_EQ(asic_read_reg(6), 2) << "the first line at one line cost";
        asic_run(c.cost - 1);
        EXPECT_EQ(asic_read_reg(6), 2);
        asic_run(1);
        EXPECT_EQ(asic_read_reg(6), 1);
        asic_run(c.cost - 1);
        EXPECT_TRUE(busy());
        EXPECT_TRUE(raised_levels.empty());
        asic_run(1);
        EXPECT_FALSE(busy()) << "done with the last line, no wait after it";
        EXPECT_EQ(raised_levels, std::vector<int>{1});
    }
}

// Eight 256-pixel lines in the scheduler's 64-cycle slices: line k appears in
// the slice that reaches k x 1,740 cycles, the interrupt with the eighth.
TEST(asic_timing, lines_and_interrupt_in_scheduler_slices)
{
    rig_simple_scene(8);
    start_simple(256, 8);
    uint64_t spent = 0;
    uint64_t raised_at = 0;
    while (spent < 20000) {
        asic_run(64);
        spent += 64;
        uint32_t due = uint32_t(spent / 1740);
        uint32_t drawn = 8 - asic_read_reg(6);
        if (due <= 8) {
            ASSERT_EQ(drawn, due) << "after " << spent << " cycles";
        }
        // The line just drawn is there, the next is not.
        if (due >= 1 && due < 8) {
            ASSERT_EQ(machine.word_ram[0x20000 + (due - 1) * 4], 0x33);
            ASSERT_EQ(machine.word_ram[0x20000 + due * 4], 0x00);
        }
        if (!raised_levels.empty() && raised_at == 0) raised_at = spent;
    }
    EXPECT_EQ(raised_at, (8 * 1740 + 63) / 64 * 64);
    EXPECT_EQ(raised_levels, std::vector<int>{1});
    EXPECT_NE(machine.int_pending & 2, 0);
}

// A slice that passes several line times draws all of them at once, no more.
TEST(asic_timing, long_slice_catches_up_whole_lines)
{
    rig_simple_scene(8);
    start_simple(16, 8);   // 3 * (36 + 4) = 120 cycles a line
    asic_run(359);
    EXPECT_EQ(asic_read_reg(6), 6);
    asic_run(1);
    EXPECT_EQ(asic_read_reg(6), 5);
    asic_run(1000000);
    EXPECT_FALSE(busy());
    EXPECT_EQ(asic_read_reg(6), 0);
}

TEST(asic_timing, interrupt_only_when_unmasked)
{
    rig_simple_scene(2);
    machine.int_mask = 0x7C;
    start_simple(8, 2);
    rig_run_to_end();
    EXPECT_FALSE(busy());
    EXPECT_TRUE(raised_levels.empty());
    EXPECT_EQ(machine.int_pending, 0);
}

TEST(asic_timing, zero_lines_busy_for_one_line_cost)
{
    rig_simple_scene(1);
    std::vector<uint8_t> before(machine.word_ram, machine.word_ram + sizeof machine.word_ram);
    start_simple(256, 0);
    asic_run(1739);
    EXPECT_TRUE(busy());
    asic_run(1);
    EXPECT_FALSE(busy());
    EXPECT_EQ(raised_levels, std::vector<int>{1});
    EXPECT_TRUE(std::equal(before.begin(), before.end(), machine.word_ram)) << "nothing drawn";
}

TEST(asic_timing, no_start_in_1m_mode)
{
    rig_simple_scene(4);
    machine.wram_1m = 1;
    std::vector<uint8_t> before(machine.word_ram, machine.word_ram + sizeof machine.word_ram);
    start_simple(64, 4);
    EXPECT_EQ(asic_read_reg(7), 0x30000 / 4) << "the register is stored";
    EXPECT_FALSE(busy());
    asic_run(100000);
    EXPECT_EQ(asic_read_reg(6), 4);
    EXPECT_TRUE(raised_levels.empty());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), machine.word_ram)) << "nothing drawn";

    // Back in 2M mode nothing starts until register 7 is written again.
    machine.wram_1m = 0;
    asic_run(100000);
    EXPECT_FALSE(busy());
    asic_write_reg(7, 0x30000 / 4);
    EXPECT_TRUE(busy());
}

// A register-7 write while running starts over from the new table with a full
// line cost to wait.
TEST(asic_timing, restart_while_running)
{
    rig_simple_scene(4);
    rig_put_trace(0x31000, 0, 0, 0, 0x800);   // a column instead of a row
    memset(machine.word_ram + 128, 0x30, 128);  // stamp 1: left pixel 3, right pixel 0
    start_simple(4, 4);                        // 3 * (12 + 1) = 39 cycles a line
    asic_run(39 * 2);
    EXPECT_EQ(asic_read_reg(6), 2);
    asic_write_reg(5, 2);                      // 3 * (8 + 1) = 27 cycles a line
    asic_write_reg(7, 0x31000 / 4);
    asic_run(26);
    EXPECT_EQ(asic_read_reg(6), 2) << "a full new line cost first";
    asic_run(1);
    EXPECT_EQ(asic_read_reg(6), 1);
    // The new table's first line goes to row 0 again: two pixels down the
    // stamp's left column (3, 3) over the first operation's 3, 0, 3, 0.
    EXPECT_EQ(machine.word_ram[0x20000], 0x33);
    EXPECT_EQ(machine.word_ram[0x20001], 0x30) << "two pixels wide now";
}
