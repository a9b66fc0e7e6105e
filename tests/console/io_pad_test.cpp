// tests/console/io_pad_test.cpp — the controller ports: both protocols, the
// press latch, the six-button time-out and the port registers.
#include "console/io_pads.h"
#include "console/machine.h"
#include "console/main_map.h"
#include "tests/console/fake_m68k.h"
#include <gtest/gtest.h>

namespace {

// Plays the part of a game polling the controller ports: it sets TH, reads the data register and
// checks the bits, where 0 means pressed. In six-button mode machine.pad_phase counts falling
// edges of TH and selects what the next reads show, so the order of th and pad calls matters. Time
// moves when a test changes master_clock or main_cpu.cycles. The first six buttons below have the
// same bit positions as a read with TH high.
enum : uint16_t {
    UP = 1, DOWN = 2, LEFT = 4, RIGHT = 8, B = 16, C = 32, A = 64, START = 128,
    Z = 256, Y = 512, X = 1024, MODE = 2048,
};

struct io_pads_test : ::testing::Test {
    void SetUp() override
    {
        fake_cpu_clear();
        sys_power_on();
        io_six_button = false;
        io_write(0xA10009, 0x40);   // port 1: TH is an output
    }
    // The mode flag is a global, so it is switched off again before other tests run.
    void TearDown() override { io_six_button = false; }
    void th(int level) { io_write(0xA10003, level ? 0x40 : 0x00); }
    uint8_t pad() { return io_read(0xA10003) & 0x3F; }
};

// want is the low six bits, active low. With TH low, bits 2 and 3 read 0 even when nothing is
// pressed, which gives 0x33; A and Start then clear bits 4 and 5, leaving 0x03.
struct three_case { const char* name; uint16_t buttons; int th; uint8_t want; };
const three_case three_cases[] = {
    {"nothing pressed, TH high", 0, 1, 0x3F},
    {"nothing pressed, TH low", 0, 0, 0x33},
    {"A and Start with TH low", A | START, 0, 0x03},
    {"C B Right Left Down Up with TH high", C | B | RIGHT | LEFT | DOWN | UP, 1, 0x00},
    {"directions with TH low show only Up and Down", RIGHT | LEFT | DOWN | UP, 0, 0x30},
    {"six-button keys are invisible", X | Y | Z | MODE, 1, 0x3F},
};

TEST_F(io_pads_test, three_button_protocol)
{
    for (const three_case& c : three_cases) {
        SCOPED_TRACE(c.name);
        // Starts each row from power-on, because a press from the row before could still be held
        // in the latch.
        SetUp();
        io_set_pad(0, c.buttons);
        th(c.th);
        EXPECT_EQ(pad(), c.want);
        // TH itself reads back the output latch; bit 7 is the data register's.
        EXPECT_EQ(io_read(0xA10003) & 0x40, c.th ? 0x40 : 0);
    }
}

// The steps form one sequence and depend on each other. With TH high, C clears bit 5 and Up bit 0,
// giving 0x1E. In phase 3 bits 3 to 0 are Mode, X, Y and Z, so C, Mode, X and Z give 0x12.
TEST_F(io_pads_test, six_button_phases)
{
    io_six_button = true;
    io_set_pad(0, A | START | C | Z | X | MODE | UP);
    const struct { int th; uint8_t want; const char* name; } steps[] = {
        {1, 0x1E, "TH high, phase 0: C B R L D U"},
        {0, 0x02, "first falling edge: Start A 0 0 D U"},
        {1, 0x1E, "phase 1 high"},
        {0, 0x02, "second falling edge"},
        {1, 0x1E, "phase 2 high"},
        {0, 0x00, "third falling edge: bits 0-3 read 0"},
        {1, 0x12, "phase 3 high: C B Mode X Y Z"},
        {0, 0x0F, "fourth falling edge: bits 0-3 read 1"},
        {1, 0x1E, "phase 4 high: the directions again"},
        {0, 0x02, "fifth falling edge starts again at phase 1"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        th(s.th);
        EXPECT_EQ(pad(), s.want);
    }
}

TEST_F(io_pads_test, six_button_times_out_after_80000_master_clocks)
{
    io_six_button = true;
    io_set_pad(0, Z);
    // Three falling edges bring the phase to 3, where bit 0 is Z and not Up once TH goes high.
    for (int i = 0; i < 3; i++) {
        th(1);
        th(0);
    }
    th(1);
    ASSERT_EQ(machine.pad_phase[0], 3);
    EXPECT_EQ(pad() & 1, 0) << "Z in phase 3";
    master_clock += 80000;
    EXPECT_EQ(pad() & 1, 0) << "exactly 80,000 clocks is not yet a time-out";
    master_clock += 1;
    // The time-out needs more than 80,000 clocks, and the read itself applies it: pad_phase is 0
    // afterwards although TH has not moved.
    EXPECT_EQ(pad() & 1, 1) << "phase 0: bit 0 is Up again";
    EXPECT_EQ(machine.pad_phase[0], 0);
    th(0);
    EXPECT_EQ(machine.pad_phase[0], 1);
}

TEST_F(io_pads_test, six_button_times_out_on_a_th_change)
{
    // Two falling edges (phase 2), a long wait with no read, then TH changes.
    // Only the time since the last TH change counts; the changes end with TH
    // low and the read shows phase 3 (bits 0-3 read 0) or phase 1 (Up shown).
    struct row { const char* name; int th_before; uint64_t gap; uint8_t phase_after_change; uint8_t want_phase; uint8_t want_pad; };
    const row rows[] = {
        {"falling edge 80,000 clocks later continues to phase 3", 1, 80000, 3, 3, 0x30},
        {"falling edge 80,001 clocks later starts again at phase 1", 1, 80001, 1, 1, 0x32},
        {"rising edge 80,000 clocks later keeps phase 2", 0, 80000, 2, 3, 0x30},
        {"rising edge 80,001 clocks later clears the phase", 0, 80001, 0, 1, 0x32},
        {"falling edge a frame later starts again at phase 1", 1, 896040, 1, 1, 0x32},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        io_six_button = true;
        io_set_pad(0, UP);
        th(1);
        th(0);
        th(1);
        th(0);
        // Picks the level TH rests at during the wait. Writing 0 while TH is already low is no
        // edge, so the phase is 2 in both cases.
        th(r.th_before);
        ASSERT_EQ(machine.pad_phase[0], 2);
        master_clock += r.gap;
        th(!r.th_before);
        EXPECT_EQ(machine.pad_phase[0], r.phase_after_change);
        EXPECT_EQ(machine.th_change_time[0], master_clock);
        // After a rising edge this is one more falling edge, so phase 2 becomes 3 and a cleared
        // phase becomes 1. After a falling edge TH is already low and nothing changes.
        th(0);
        EXPECT_EQ(machine.pad_phase[0], r.want_phase);
        EXPECT_EQ(pad(), r.want_pad);
    }
}

// A main CPU cycle is 7 master clocks, so 100 cycles into a slice the change is stamped 700,
// although master_clock has not moved yet.
TEST_F(io_pads_test, time_out_counts_from_the_running_slice)
{
    io_six_button = true;
    th(0);
    EXPECT_EQ(machine.th_change_time[0], 0u);
    main_cpu.cycles = 100;
    th(1);
    EXPECT_EQ(machine.th_change_time[0], 700u) << "stamped with sys_clock_now";
    // Cycles left here would shift the time of later tests.
    main_cpu.cycles = 0;
}

// With the mode off, neither the phase nor the stored TH level follows the port: th_level stays 1
// although the loop ends with TH low.
TEST_F(io_pads_test, without_six_button_th_changes_are_not_tracked)
{
    for (int i = 0; i < 3; i++) {
        th(1);
        th(0);
    }
    EXPECT_EQ(machine.pad_phase[0], 0);
    EXPECT_EQ(machine.th_level[0], 1);
    io_set_pad(0, Z);
    th(1);
    EXPECT_EQ(pad(), 0x3F);
}

// A press shorter than the polling interval must still reach the game, so it is held until reads
// at both TH levels have had a chance to see it. Bit 4 is B with TH high and A with TH low.
TEST_F(io_pads_test, short_press_is_latched_until_read_with_both_th_levels)
{
    io_set_pad(0, A);
    io_set_pad(0, 0);   // released before the game polled
    th(0);
    EXPECT_EQ(pad() & 0x10, 0) << "A is still seen with TH low";
    EXPECT_EQ(pad() & 0x10, 0) << "reads at one TH level do not release it";
    th(1);
    // The low level was already read for A. This new press starts the count of seen levels again,
    // so the latch survives the next read with TH high and ends after the one with TH low.
    io_set_pad(0, B);
    io_set_pad(0, 0);   // a new press restarts the latch
    EXPECT_EQ(pad() & 0x10, 0) << "B latched";
    th(0);
    EXPECT_EQ(pad() & 0x10, 0) << "A latched, seen with TH low: now both levels are seen";
    EXPECT_EQ(pad() & 0x10, 0x10) << "released after the read that saw both levels";
    th(1);
    EXPECT_EQ(pad() & 0x10, 0x10);
}

// Reading at both levels empties the latch, but C is still held down, so bit 5 stays 0 from the
// live button state.
TEST_F(io_pads_test, held_button_stays_pressed_after_the_latch_clears)
{
    io_set_pad(0, C);
    th(1);
    pad();
    th(0);
    pad();
    th(1);
    EXPECT_EQ(pad() & 0x20, 0);
    EXPECT_EQ(io_pads.pad_latched[0], 0);
}

// A bit set as output returns what was last written. Up would pull bit 0 low, yet it reads 1 after
// 0xC1 and 0 after 0x40.
TEST_F(io_pads_test, output_bits_read_back_the_data_register)
{
    io_write(0xA10009, 0x41);   // bit 0 and TH are outputs
    io_set_pad(0, UP);
    io_write(0xA10003, 0xC1);
    EXPECT_EQ(io_read(0xA10003), 0x80 | 0x40 | 0x3F) << "bit 0 reads the data bit, whatever the pad holds";
    io_write(0xA10003, 0x40);
    EXPECT_EQ(io_read(0xA10003), 0x40 | 0x3E);
}

// With TH as an input, the 0 in the data register has no effect: bit 6 reads 1 and the pad answers
// as for TH high, where C clears bit 5 and leaves 0x1F.
TEST_F(io_pads_test, th_input_reads_high)
{
    io_write(0xA10009, 0x00);
    io_write(0xA10003, 0x00);
    io_set_pad(0, C);
    EXPECT_EQ(io_read(0xA10003), 0x40 | 0x1F);
}

TEST_F(io_pads_test, port_two_and_registers)
{
    th(1);
    io_write(0xA1000B, 0x40);
    io_write(0xA10005, 0x00);
    io_set_pad(1, START);
    // TH is low on port 2, so Start clears bit 5 of the idle value 0x33.
    EXPECT_EQ(io_read(0xA10005) & 0x3F, 0x13);
    EXPECT_EQ(io_read(0xA10003) & 0x3F, 0x3F) << "port 1 is untouched";
    io_set_pad(2, START);   // ignored

    EXPECT_EQ(io_read(0xA10001), 0x01);
    EXPECT_EQ(io_read(0xA10000), 0x01) << "both bytes of a word read the same register";
    // The third port has its low seven bits reading 1 whatever was written, while bit 7 comes back
    // from the data register.
    io_write(0xA10007, 0x05);
    EXPECT_EQ(io_read(0xA10007), 0x7F);
    io_write(0xA10007, 0x85);
    EXPECT_EQ(io_read(0xA10007), 0xFF);
    io_write(0xA1000D, 0x12);
    EXPECT_EQ(io_read(0xA1000D), 0x12);
    EXPECT_EQ(io_read(0xA10009), 0x40);
    EXPECT_EQ(io_read(0xA1000F), 0);
    // The version register ignores writes.
    io_write(0xA10001, 0x55);
    EXPECT_EQ(io_read(0xA10001), 0x01);
    EXPECT_EQ(main_read16(0xA10002), 0x7F7F & 0xFFFF) << "through the main bus, TH high, nothing pressed";
}

}  // namespace
