// tests/audio/z80_bus_test.cpp — the Z80's memory map and window, the lines
// the 68000 drives, the one-line interrupt and the run loop.
#include "audio_rig.h"
#include "console/fm_chip.h"
#include "console/psg.h"
#include "console/state_stream.h"
#include <gtest/gtest.h>

namespace {

class z80_bus : public ::testing::Test {
protected:
    void SetUp() override { rig::power_on(); }
};

TEST_F(z80_bus, program_reads_and_writes_68000_memory_through_the_bank_window)
{
    std::vector<uint8_t> program = rig::z80_program("bank_window");
    ASSERT_FALSE(program.empty());
    main_write8(0xFF8010, 0xC3);
    rig::load_and_start(program);
    rig::advance_to(20000);

    main_write8(0xA11100, 1);
    EXPECT_EQ(main_read8(0xA01001), 1) << "program did not finish";
    EXPECT_EQ(main_read8(0xA01000), 0xC3);
    EXPECT_EQ(machine.work_ram[0x8011], 0x5A);
    EXPECT_EQ(z80_bank, 0x1FF);
}

TEST_F(z80_bus, nine_bank_writes_from_the_68000_load_the_first_bit_lowest)
{
    const uint8_t bits[9] = {0, 1, 0, 0, 0, 0, 0, 1, 1};
    for (uint8_t b : bits) main_write8(0xA06000, b);
    EXPECT_EQ(z80_bank, 0x182);   // Z80 0x8000 then shows 68000 0xC10000

    // Only bit 0 of the written value counts, and any address of the page does.
    for (int i = 0; i < 9; i++) main_write8(0xA060FF, 0xFE);
    EXPECT_EQ(z80_bank, 0);
}

// One instruction at Z80 address 0 with the Z80 clock at 0: the master clocks
// it takes and what it leaves in A or in memory.
struct timing_case {
    const char* name;
    uint16_t bank;
    uint8_t code[4];
    uint32_t want_clocks;
    uint8_t want_a;
};

static const timing_case timing_cases[] = {
    {"LD A,(8000h) into work RAM pays 3 wait cycles", 0x1FF, {0x3A, 0x00, 0x80}, (13 + 3) * 15, 0x77},
    {"LD A,(8000h) onto the Z80's own area reads FF with no wait", 0x140, {0x3A, 0x00, 0x80}, 13 * 15, 0xFF},
    {"LD A,(2005h) reads RAM seen a second time", 0, {0x3A, 0x05, 0x20}, 13 * 15, 0x3A},
    {"LD A,(6100h) reads FF from an unmapped page", 0, {0x3A, 0x00, 0x61}, 13 * 15, 0xFF},
    {"LD A,(7F20h) reads FF above the VDP ports", 0, {0x3A, 0x20, 0x7F}, 13 * 15, 0xFF},
    {"LD (8000h),A into work RAM pays 3 wait cycles", 0x1FF, {0x32, 0x00, 0x80}, (13 + 3) * 15, 0xFF},
    {"LD (8000h),A onto the Z80's own area is dropped with no wait", 0x140, {0x32, 0x00, 0x80}, 13 * 15, 0xFF},
};

TEST_F(z80_bus, window_accesses_cost_three_extra_cycles_except_onto_the_z80_area)
{
    for (const timing_case& c : timing_cases) {
        SCOPED_TRACE(c.name);
        rig::power_on();
        for (int i = 0; i < 4; i++) z80_ram[i] = c.code[i];
        z80_ram[5] = 0x3A;
        machine.work_ram[0x8000] = 0x77;
        z80_bank = c.bank;
        z80.af = 0xFF00 | (z80.af & 0xFF);
        machine.z80_reset_line = 1;
        z80_run_until(1);
        EXPECT_EQ(z80_clock, c.want_clocks);
        EXPECT_EQ(z80.af >> 8, c.want_a);
        EXPECT_EQ(z80.pc, 3);
    }
    // The stores: only the work-RAM one lands.
    rig::power_on();
    z80_ram[0] = 0x32; z80_ram[1] = 0x00; z80_ram[2] = 0x80;
    z80.af = 0x4400;
    z80_bank = 0x1FF;
    machine.z80_reset_line = 1;
    z80_run_until(1);
    EXPECT_EQ(machine.work_ram[0x8000], 0x44);
}

TEST_F(z80_bus, the_68000_sees_ram_fm_status_and_ff_elsewhere)
{
    main_write8(0xA00123, 0x9C);
    EXPECT_EQ(main_read8(0xA02123), 0x9C) << "8 KiB seen twice";
    EXPECT_EQ(z80_ram[0x123], 0x9C);
    EXPECT_EQ(main_read8(0xA04000) & 0x80, 0) << "FM idle";
    main_write8(0xA04000, 0x30);
    main_write8(0xA04001, 0x71);           // a data write makes the chip busy
    EXPECT_EQ(main_read8(0xA04000) & 0x80, 0x80);
    EXPECT_EQ(main_read8(0xA05FFF) & 0x80, 0x80) << "every address of the range reads status";
    EXPECT_EQ(main_read8(0xA06000), 0xFF);
    EXPECT_EQ(main_read8(0xA07F00), 0xFF) << "the 68000 cannot read the VDP through the Z80 area";
    EXPECT_EQ(main_read8(0xA08000), 0xFF);
}

TEST_F(z80_bus, psg_bytes_reach_the_chip_from_both_sides)
{
    main_write8(0xA07F11, 0x93);           // tone 0 attenuation 3, through the 68000's Z80 area
    EXPECT_EQ(psg.attenuation[0], 3);
    z80_mem_write(0x7F11, 0xB5);           // tone 1 attenuation 5, from the Z80
    EXPECT_EQ(psg.attenuation[1], 5);
}

TEST_F(z80_bus, bus_request_stops_the_z80_and_the_held_time_is_not_made_up)
{
    rig::load_and_start(rig::z80_program("counter"));
    // Just after power-on the reset line was low: the loaded program starts now.
    const uint64_t pass = 50 * 15;
    rig::advance_to(pass * 1000);
    main_write8(0xA11100, 1);
    EXPECT_EQ(main_read8(0xA11100) & 1, 0) << "bus granted";
    uint16_t held = rig::z80_word_via_68000(0x1000);
    EXPECT_NEAR(held, 1000, 2);

    uint16_t pc = z80.pc;
    rig::advance_to(pass * 3000);
    EXPECT_EQ(z80.pc, pc);
    EXPECT_EQ(rig::z80_word_via_68000(0x1000), held);
    EXPECT_EQ(z80_clock, pass * 3000) << "held time passes";

    main_write8(0xA11100, 0);
    EXPECT_EQ(main_read8(0xA11100) & 1, 1);
    rig::advance_to(pass * 4000);
    main_write8(0xA11100, 1);
    EXPECT_NEAR(rig::z80_word_via_68000(0x1000), held + 1000, 2);
}

TEST_F(z80_bus, reset_holds_the_z80_and_restarts_it_from_zero)
{
    rig::load_and_start(rig::z80_program("counter"));
    rig::advance_to(100000);
    EXPECT_NE(z80.pc, 0);
    main_write8(0xA11200, 0);
    EXPECT_EQ(z80.pc, 0);
    uint16_t count = rig::z80_word_via_68000(0x1000);
    rig::advance_to(200000);
    EXPECT_EQ(z80.pc, 0) << "held in reset";
    EXPECT_EQ(rig::z80_word_via_68000(0x1000), count);
    EXPECT_EQ(z80_clock, 200000u);
    main_write8(0xA11200, 1);
    rig::advance_to(300000);
    EXPECT_GT(rig::z80_word_via_68000(0x1000), count);
}

// Timer A with its flag enabled sets status bit 0 after one period.
static void fm_raise_timer_a_flag(uint64_t& now)
{
    main_write8(0xA04000, 0x24); main_write8(0xA04001, 0xFF);
    main_write8(0xA04000, 0x25); main_write8(0xA04001, 0x03);   // TA = 1023: one sample
    main_write8(0xA04000, 0x27); main_write8(0xA04001, 0x05);   // load and flag A
    now += 3 * FM_SAMPLE_CLOCKS;
    rig::advance_to(now);
}

TEST_F(z80_bus, writing_zero_to_reset_twice_resets_the_fm_chip_once)
{
    uint64_t now = 0;
    main_write8(0xA11200, 1);
    main_write8(0xA11100, 1);              // keep the (empty) Z80 program from running
    fm_raise_timer_a_flag(now);
    ASSERT_EQ(main_read8(0xA04000) & 1, 1);
    main_write8(0xA11200, 0);              // 1 -> 0: FM chip reset
    EXPECT_EQ(main_read8(0xA04000) & 1, 0);
    fm_raise_timer_a_flag(now);
    ASSERT_EQ(main_read8(0xA04000) & 1, 1);
    main_write8(0xA11200, 0);              // 0 -> 0: the Z80 only
    EXPECT_EQ(main_read8(0xA04000) & 1, 1);
}

TEST_F(z80_bus, int_drops_at_the_first_run_at_or_after_one_line)
{
    master_clock = 5000;
    z80_irq();
    EXPECT_EQ(z80.int_line, 1);
    EXPECT_EQ(z80_int_end, 5000u + 3420);
    z80_run_until(5000 + 3419);
    EXPECT_EQ(z80.int_line, 1);
    z80_run_until(5000 + 3420);
    EXPECT_EQ(z80.int_line, 0);
    EXPECT_EQ(z80_int_end, 0u);
}

// Frames of 262 lines with the V interrupt at the start of line 224.
static void run_frames_with_vint(int first, int end)
{
    for (int f = first; f < end; f++) {
        uint64_t base = uint64_t(f) * FRAME_CLOCKS;
        rig::advance_to(base + 224 * LINE_CLOCKS);
        z80_irq();
        rig::advance_to(base + FRAME_CLOCKS);
    }
}

TEST_F(z80_bus, a_handler_longer_than_the_pulse_runs_once_per_frame)
{
    rig::load_and_start(rig::z80_program("irq_long"));
    run_frames_with_vint(0, 6);
    EXPECT_EQ(main_read8(0xA01000), 6);
}

TEST_F(z80_bus, int_is_a_level_so_a_short_handler_is_taken_again_within_the_line)
{
    rig::load_and_start(rig::z80_program("irq_short"));
    run_frames_with_vint(0, 1);
    uint8_t per_frame = main_read8(0xA01000);
    // One pass through the handler takes 82 T-states; INT lasts about 224.
    EXPECT_GE(per_frame, 3);
    EXPECT_LE(per_frame, 5);
    run_frames_with_vint(1, 3);
    EXPECT_EQ(main_read8(0xA01000), per_frame * 3) << "every frame the same";
}

TEST_F(z80_bus, sound_writes_from_the_z80_are_stamped_with_its_own_time)
{
    // LD A,2Bh (7 T); LD (4000h),A (13 T); then JR to itself.
    const uint8_t code[] = {0x3E, 0x2B, 0x32, 0x00, 0x40, 0x18, 0xFE};
    for (size_t i = 0; i < sizeof code; i++) z80_ram[i] = code[i];
    machine.z80_reset_line = 1;
    z80_clock = 10000;
    master_clock = 12000;                  // the main CPU is ahead of the Z80
    z80_run_until(12000);
    EXPECT_EQ(mixer.audio_time, 10000u + 7 * 15) << "catch-up to the start of the writing instruction";
    EXPECT_FALSE(z80_in_run);
}

TEST(z80_bus_state, section_round_trips_and_keeps_the_running_callbacks)
{
    rig::power_on();
    for (int i = 0; i < 0x2000; i++) z80_ram[i] = uint8_t(i * 7 + 1);
    z80.bc = 0x1234; z80.pc = 0x0456; z80.sp = 0x1FF0; z80.im = 2; z80.int_line = 1;
    z80_bank = 0x1AB; z80_clock = 0x123456789ull; z80_int_end = 0x12345ABCDull;

    std::vector<uint8_t> saved;
    state_stream w = state_writer(saved);
    z80_save_state(w);
    ASSERT_EQ(saved.size(), 8290u);
    EXPECT_EQ(saved[8272], 0xAB);
    EXPECT_EQ(saved[8273], 0x01);

    rig::power_on();
    z80.read = nullptr;                    // a load must not bring callbacks back from the file
    std::vector<uint8_t> copy = saved;
    state_stream r = state_reader(copy);
    z80_save_state(r);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(z80.bc, 0x1234); EXPECT_EQ(z80.pc, 0x0456); EXPECT_EQ(z80.im, 2);
    EXPECT_EQ(z80_ram[0x1FFF], uint8_t(0x1FFF * 7 + 1));
    EXPECT_EQ(z80_bank, 0x1AB);
    EXPECT_EQ(z80_clock, 0x123456789ull);
    EXPECT_EQ(z80_int_end, 0x12345ABCDull);
    EXPECT_EQ(z80.read, nullptr);
    EXPECT_EQ(z80.write, &z80_mem_write);

    std::vector<uint8_t> again;
    state_stream w2 = state_writer(again);
    z80_save_state(w2);
    EXPECT_EQ(again, saved);
}

TEST(z80_bus_state, truncated_section_sets_the_error)
{
    rig::power_on();
    std::vector<uint8_t> saved;
    state_stream w = state_writer(saved);
    z80_save_state(w);
    saved.resize(8000);
    state_stream r = state_reader(saved);
    z80_save_state(r);
    EXPECT_TRUE(r.error);
}

} // namespace
