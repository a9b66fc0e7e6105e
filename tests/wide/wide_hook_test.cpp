// The hooks: the hook program run on the interpreter with the patch on, for
// the widths the camera can give, and each hook's edge cases called directly.
#include "wide_rig.h"
#include "console/scheduler.h"
#include <gtest/gtest.h>

namespace {

struct record { uint16_t sr; uint32_t d[8]; };

// Records lie packed, SR first and then D0 to D7, so they are 2 + 8 * 4 = 34 bytes apart. Record 1
// starts at work-RAM offset 0x8022 and its D5 is at 0x8022 + 2 + 20 = 0x8038. Record i belongs to
// row i of first_set.
static record read_record(int i)
{
    uint32_t a = RECORD_AREA + uint32_t(i) * RECORD_SIZE;
    record r;
    r.sr = work_word(a);
    for (int k = 0; k < 8; k++) r.d[k] = work_long(a + 2 + 4u * k);
    return r;
}

struct hook_fixture : ::testing::Test {
    void SetUp() override
    {
        power_on_clean();
        ASSERT_TRUE(load_hook_program()) << CK_WIDE_PROGRAM;
    }
    // Runs the program from its entry; D1 and D3 have high words to keep.
    void run_program()
    {
        main_cpu_at(PROGRAM_ENTRY);
        // Hook 4 replaces a word move from D3 to D1, so D1 must keep 0xABCD above the new low
        // word. A hook that wrote the whole long would lose it.
        main_cpu.d[1] = 0xABCD0000;
        main_cpu.d[3] = 0x12340100;
        main_cpu.d[5] = 0x5555AAAA;
        // The object hook 6 works on: its kind byte is at work-RAM offset 0x9000 and the word at
        // 8(A0) is at 0x9008.
        main_cpu.a[0] = 0xFF9000;
        ASSERT_TRUE(run_main_to(PROGRAM_DONE));
    }
};

TEST_F(hook_fixture, unpatched_program_runs_the_games_instructions)
{
    machine.work_ram[0x9000] = 7;
    set_work_word(0x9008, 0x0200);
    run_program();
    for (int i = 0; i < 18; i++) {
        SCOPED_TRACE(first_set[i].offset);
        record r = read_record(i);
        switch (first_set[i].hook) {
        case 1: EXPECT_EQ(r.d[5], 0xFFFFFFF0u); break;
        // The game's MOVE.W leaves the high word of D5 as it was, so just the low word is checked.
        case 2: EXPECT_EQ(r.d[5] & 0xFFFF, 320u); break;
        case 3: EXPECT_EQ(r.d[6], 21u); break;
        case 4: EXPECT_EQ(r.d[1], 0xABCD0100u); break;
        case 5: EXPECT_EQ(r.sr & 0xF, SR_N | SR_C); break;  // 256 - 320
        case 6: EXPECT_EQ(r.d[3], 0x12340200u); break;
        case 7: EXPECT_EQ(r.d[5], 0u); break;
        }
    }
}

// u from the camera memory; first drawn column, end column and 16-pixel
// columns as the widened code must see them.
struct width_case {
    const char* name;
    int32_t start_x, left_bound, right_bound;
    // The columns follow from u: first is -16 - u rounded down to a multiple of 16, end is 428 - u
    // rounded up to one, and columns is (end - first) / 16. For u 54, -70 becomes -80, 374 becomes
    // 384, and 464 / 16 is 29. The game's own values give (320 + 16) / 16 = 21.
    int32_t u, first, end, columns;
};
// The start position against the bounds sets u: at the left bound nothing is added on the left, at
// the right bound all 108 columns go there, and far from both bounds they split evenly.
static const width_case widths[] = {
    {"all extra columns right (u 0)", 1000, 1000, 10000, 0, -16, 432, 28},
    {"centred (u 54)", 1000, 0, 10000, 54, -80, 384, 29},
    {"all extra columns left (u 108)", 1000, 0, 1000, 108, -128, 320, 28},
};

TEST_F(hook_fixture, patched_program_gets_the_widened_values)
{
    for (const width_case& c : widths) {
        SCOPED_TRACE(c.name);
        // The round before left patched words in word RAM and its records in work RAM. Both are
        // renewed, so a row that writes no record cannot pass on old values.
        ASSERT_TRUE(load_hook_program());
        memset(machine.work_ram, 0, sizeof machine.work_ram);
        camera_memory(c.start_x, 0, c.left_bound, c.right_bound);
        machine.work_ram[0x9000] = 25;          // an object whose column ignores the centring
        set_work_word(0x9008, 0x0200);
        // The reset comes before the bound and the setting, which it would wipe. It also leaves
        // the camera not started, so that hook 7 has to start it.
        wide = wide_state{};
        wide.camera_left_bound = c.left_bound;  // as left by an earlier camera
        wide_set_enabled(1);
        wide_patch_update();
        ASSERT_EQ(wide.patch_applied, 1);
        run_program();

        // Hook 4 adds u to the 0x0100 in D3 and hook 5 compares the sum with 428 - u. Here u 0
        // gives 256 against 428, u 54 gives 310 against 374, and u 108 gives 364 against 320, so
        // both outcomes of the compare occur.
        uint16_t d1 = uint16_t(0x0100 + c.u);
        uint16_t limit = uint16_t(428 - c.u);
        for (int i = 0; i < 18; i++) {
            SCOPED_TRACE(first_set[i].offset);
            record r = read_record(i);
            switch (first_set[i].hook) {
            case 1:
            case 7: EXPECT_EQ(int32_t(r.d[5]), c.first); break;
            // Hook 2 stands for a word move, so the high word stays 0xFFFF from the negative long
            // that hook 1 put in D5 before it.
            case 2: EXPECT_EQ(r.d[5] & 0xFFFF, uint32_t(c.end)); EXPECT_EQ(r.d[5] >> 16, 0xFFFFu); break;
            case 3: EXPECT_EQ(r.d[6], uint32_t(c.columns)); break;
            case 4: EXPECT_EQ(r.d[1], 0xABCD0000u | d1); break;
            case 5: EXPECT_EQ(r.sr & 0xF, d1 < limit ? SR_N | SR_C : d1 == limit ? SR_Z : 0); break;
            case 6: EXPECT_EQ(r.d[3], 0x12340000u | uint16_t(0x0200 - c.u)); break;
            }
        }
        EXPECT_EQ(wide.camera_ready, 1) << "hook 7 started the camera";
        EXPECT_EQ(wide.camera_extra_left, c.u);
    }
}

TEST_F(hook_fixture, frame_patches_the_module_and_runs_the_widened_code)
{
    camera_memory(1000, 0, 0, 10000);   // u 54
    machine.work_ram[0x9000] = 7;
    set_work_word(0x9008, 0x0200);
    wide_set_enabled(1);
    main_cpu_at(PROGRAM_ENTRY);
    main_cpu.d[3] = 0x00000100;
    main_cpu.a[0] = 0xFF9000;
    // No explicit patch update here: the frame has to apply the patch before the CPU reaches the
    // first row. It also ends by time and not at an address, so the program must stay at
    // PROGRAM_DONE once there.
    sys_run_frame();
    EXPECT_EQ(main_cpu.pc, PROGRAM_DONE);
    EXPECT_EQ(int32_t(read_record(0).d[5]), -80);
    EXPECT_EQ(read_record(6).d[5] & 0xFFFF, 384u);
    EXPECT_EQ(read_record(11).d[6], 29u);
    EXPECT_EQ(read_record(15).d[1] & 0xFFFF, 0x0100u + 54);
    EXPECT_EQ(read_record(17).d[3] & 0xFFFF, 0x0200u);   // 54 - u for an ordinary object
}

TEST_F(hook_fixture, each_handled_hook_costs_the_trap_charge_only)
{
    for (int n = 1; n <= 7; n++) {
        SCOPED_TRACE(n);
        // Word-RAM offset 0x1000 is 0x201000 for the main CPU. A hook steps over its own opcode
        // word alone; for two-word instructions the patch fills the second word with a NOP.
        set_wram_word(0x1000, uint16_t(0xA800 | n));
        main_cpu_at(0x201000);
        m68k_step(&main_cpu);
        EXPECT_EQ(main_cpu.cycles, 4);
        EXPECT_EQ(main_cpu.pc, 0x201002u);
    }
}

TEST_F(hook_fixture, other_a8_opcodes_raise_the_line_a_exception)
{
    // Vector 10 in the main CPU's boot area.
    machine.boot_rom[0x28] = 0x00;
    machine.boot_rom[0x29] = 0xFF;
    machine.boot_rom[0x2A] = 0x01;
    machine.boot_rom[0x2B] = 0x00;
    // The values just below and just above the handled range 0xA801 to 0xA807, and the last one of
    // the 0xA8 group.
    for (uint16_t op : {uint16_t(0xA800), uint16_t(0xA808), uint16_t(0xA8FF)}) {
        SCOPED_TRACE(op);
        set_wram_word(0x1000, op);
        main_cpu_at(0x201000);
        uint32_t d5 = main_cpu.d[5];
        m68k_step(&main_cpu);
        EXPECT_EQ(main_cpu.pc, 0xFF0100u);
        // The trap charge of 4 comes on top of the 34 cycles the 68000 takes for the exception.
        EXPECT_EQ(main_cpu.cycles, 4 + 34);
        EXPECT_EQ(main_cpu.d[5], d5);
    }
}

// Hook 5 compares D1 with 428 - u, keeping X.
struct compare_case { const char* name; uint16_t d1; uint16_t want_ccr; };
// With u 54 the limit is 374. For 0x8000 the word result is 0x8000 - 0x0176 = 0x7E8A: no borrow
// and not negative, but the signed subtraction overflows, which leaves V alone set.
static const compare_case compares[] = {
    {"equal sets Z", 374, SR_Z},
    {"above clears N and C", 375, 0},
    {"below sets N and C", 373, SR_N | SR_C},
    {"negative D1 is above unsigned", 0x8000, SR_V},
    {"small D1 is below: N and C", 0x0001, SR_N | SR_C},
};

TEST_F(hook_fixture, hook5_flags_at_u_54)
{
    wide.camera_ready = 1;
    wide.camera_extra_left = 54;
    for (const compare_case& c : compares) {
        SCOPED_TRACE(c.name);
        for (uint16_t x : {uint16_t(0), SR_X}) {
            // All four result flags start set, so a flag that the hook forgets to clear shows up.
            // X is tried both ways because a compare must not touch it.
            main_cpu.sr = uint16_t(0x2700 | x | SR_N | SR_Z | SR_V | SR_C);
            main_cpu.d[1] = 0x77770000u | c.d1;
            EXPECT_EQ(wide_hook(&main_cpu, 5), 1);
            EXPECT_EQ(main_cpu.sr, uint16_t(0x2700 | x | c.want_ccr));
            EXPECT_EQ(main_cpu.d[1], 0x77770000u | c.d1) << "a compare writes nothing";
        }
    }
}

// Hook 6: the object kind decides whether the centring is added; the redraw
// flag asks the game to redraw through work-RAM byte 0xFFF754.
struct column_case { const char* name; uint8_t kind; uint8_t redraw; uint16_t want_d3; uint8_t want_flags; };
// With u 30 the centring leaves 54 - 30 = 24 to add. The flag byte starts at 0x01, and setting
// bits 2 and 3 gives 0x01 | 0x0C = 0x0D, so the bit already there must survive.
static const column_case columns[] = {
    {"kind 25 subtracts u", 25, 0, 0x1000 - 30, 0x01},
    {"kind 28 subtracts u", 28, 0, 0x1000 - 30, 0x01},
    {"other kinds add 54 - u", 26, 0, 0x1000 + 24, 0x01},
    {"redraw flag sets bits 2 and 3", 0, 1, 0x1000 + 24, 0x0D},
};

TEST_F(hook_fixture, hook6_column_of_an_object)
{
    wide.camera_ready = 1;
    wide.camera_extra_left = 30;
    for (const column_case& c : columns) {
        SCOPED_TRACE(c.name);
        wide.redraw_flag = c.redraw;
        machine.work_ram[0xF754] = 0x01;
        main_cpu.a[0] = 0x00FFA010;   // only the low word addresses work RAM
        machine.work_ram[0xA010] = c.kind;
        set_work_word(0xA018, 0x1000);
        main_cpu.d[3] = 0xCAFE0000;
        EXPECT_EQ(wide_hook(&main_cpu, 6), 1);
        EXPECT_EQ(main_cpu.d[3], 0xCAFE0000u | c.want_d3);
        EXPECT_EQ(machine.work_ram[0xF754], c.want_flags);
    }
}

TEST_F(hook_fixture, hooks_before_the_camera_starts_compute_u_without_storing)
{
    camera_memory(1000, 0, 0, 10000);   // u 54
    main_cpu.d[5] = 0;
    EXPECT_EQ(wide_hook(&main_cpu, 1), 1);
    EXPECT_EQ(int32_t(main_cpu.d[5]), -80);
    EXPECT_EQ(wide.camera_ready, 0);
    EXPECT_EQ(wide.camera_extra_left, 0);

    // Hook 7 starts the camera from the same memory.
    wide.redraw_flag = 1;
    EXPECT_EQ(wide_hook(&main_cpu, 7), 1);
    EXPECT_EQ(int32_t(main_cpu.d[5]), -80);
    EXPECT_EQ(wide.camera_ready, 1);
    EXPECT_EQ(wide.camera_extra_left, 54);
    // The previous position comes from the start position, 1000, and not from the followed
    // position, which is 0 here.
    EXPECT_EQ(wide.camera_prev_x, 1000);
    EXPECT_EQ(wide.redraw_flag, 0);

    // From now on the stored value counts, whatever the memory says.
    camera_memory(1000, 0, 0, 1000);
    EXPECT_EQ(wide_hook(&main_cpu, 1), 1);
    EXPECT_EQ(int32_t(main_cpu.d[5]), -80);
}

}  // namespace
