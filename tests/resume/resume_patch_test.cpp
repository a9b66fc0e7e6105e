// tests/resume/resume_patch_test.cpp — finding and patching the act starts:
// exactly the 22 places change, only the game's exact code is patched, and a
// reloaded program is patched again by the next frame.
#include "tests/resume/resume_fixture.h"
#include "console/machine.h"
#include "console/scheduler.h"
#include "game/resume_patch.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> work_snapshot() { return std::vector<uint8_t>(machine.work_ram, machine.work_ram + sizeof machine.work_ram); }

void put_word(uint32_t address, uint16_t value)
{
    work_byte(address) = uint8_t(value >> 8);
    work_byte(address + 1) = uint8_t(value);
}

const uint8_t check_unpatched[8] = {0x0C, 0x39, 0x00, 0x00, 0x00, 0xFF, 0x15, 0x06};
const uint8_t check_patched[8] = {0xA9, 0x01, 0x4E, 0x71, 0x4E, 0x71, 0x4E, 0x71};

TEST(resume_patch, fixture_holds_the_unpatched_game_code)
{
    ASSERT_TRUE(power_on_with_fixture()) << "fixture program missing: " << CK_RESUME_PROGRAM;
    EXPECT_EQ(resume_patch_check(), 0);
}

TEST(resume_patch, apply_changes_only_the_level_check_and_the_act_calls)
{
    ASSERT_TRUE(power_on_with_fixture());
    std::vector<uint8_t> before = work_snapshot();
    ASSERT_EQ(resume_patch_apply(), 0);

    // The fixture's only BSR.W opcodes are the 21 act starts, in its level code.
    std::vector<uint8_t> want = before;
    memcpy(&want[0x11C], check_patched, 8);
    int calls = 0;
    for (uint32_t a = 0x19A; a < 0x31A; a += 2)
        if (want[a] == 0x61 && want[a + 1] == 0x00) {
            want[a] = 0xA9;
            calls++;
        }
    EXPECT_EQ(calls, 21);
    std::vector<uint8_t> after = work_snapshot();
    for (size_t a = 0; a < after.size(); a++)
        EXPECT_EQ(after[a], want[a]) << "work RAM 0xFF" << std::hex << a;

    EXPECT_EQ(resume_patch_check(), 1);
    EXPECT_EQ(resume_patch_apply(), 1) << "patched code is recognised as such";
    EXPECT_TRUE(work_snapshot() == after) << "a second apply wrote something";
}

struct damage_case {
    const char* name;
    bool patched_first;
    void (*damage)();
};

const damage_case damage_cases[] = {
    {"an act call leading elsewhere", false, [] { put_word(0xFF0268, uint16_t(work_word(0xFF0268) + 2)); }},
    {"an act start that is a BRA.W, not a call", false, [] { put_word(0xFF0266, 0x6000); }},
    {"a level check testing another byte", false, [] { work_byte(0xFF0123) = 0x07; }},
    {"a level check comparing with 1", false, [] { work_byte(0xFF011F) = 0x01; }},
    {"one act start hooked among calls", false, [] { put_word(0xFF0266, 0xA900); }},
    {"the patched level check over unpatched calls", false, [] { memcpy(&work_byte(0xFF011C), check_patched, 8); }},
    {"hooked calls under the unpatched level check", true, [] { memcpy(&work_byte(0xFF011C), check_unpatched, 8); }},
    {"one hooked call leading elsewhere", true, [] { put_word(0xFF0314, uint16_t(work_word(0xFF0314) - 2)); }},
    {"one call unhooked in patched code", true, [] { put_word(0xFF02A2, 0x6100); }},
    {"empty work RAM", false, [] { memset(machine.work_ram, 0, sizeof machine.work_ram); }},
};

TEST(resume_patch, code_matching_neither_form_is_left_alone)
{
    for (const auto& c : damage_cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(power_on_with_fixture());
        if (c.patched_first) {
            ASSERT_EQ(resume_patch_apply(), 0);
        }
        c.damage();
        std::vector<uint8_t> before = work_snapshot();
        EXPECT_EQ(resume_patch_check(), -1);
        EXPECT_EQ(resume_patch_apply(), -1);
        EXPECT_TRUE(work_snapshot() == before) << "the patch wrote over foreign code";
    }
}

TEST(resume_patch, every_frame_patches_a_newly_loaded_program)
{
    ASSERT_TRUE(power_on_with_fixture());
    work_byte(FIXTURE_LEVEL) = 7;  // no such level: the fixture goes straight to its end
    start_main_at(0xFF0000);
    sys_run_frame();
    EXPECT_EQ(resume_patch_check(), 1) << "the first frame patched the program";
    EXPECT_EQ(work_word(FIXTURE_DONE), 0x600D) << "the patched program ran to its end, main PC " << std::hex << main_cpu.pc;

    load_fixture();  // the game loads its main program again
    EXPECT_EQ(resume_patch_check(), 0);
    sys_run_frame();
    EXPECT_EQ(resume_patch_check(), 1);
}

}  // namespace
