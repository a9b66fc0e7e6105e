// tests/resume/resume_hook_test.cpp — the two hooks, one interpreted step at a
// time on the patched fixture: what they record in the save file, where they
// send the CPU, what they leave on the stack and what they charge.
#include "tests/resume/resume_fixture.h"
#include "console/machine.h"
#include "game/resume_patch.h"
#include <gtest/gtest.h>
#include <cstring>

namespace {

// Runs single interpreter steps on patched hook opcodes and compares the save file, work RAM,
// registers and cycle count with expected values. Act-start hooks write a record into the save
// file and then behave as the call they replaced; the level-entry hook reads that record and
// either jumps to the act or does a compare. Each case begins with patched_fixture, which powers
// on and patches afresh, then adds a save file, then steps, because machine and store are global.
constexpr uint32_t RECORD = 676;
// A record byte that still holds this value after a step was not written.
constexpr uint8_t SENTINEL = 0xEE;

// Game state the record is formed from, each byte distinct.
struct game_byte { uint32_t address; uint8_t value; };
const game_byte game_state[] = {
    {0xFF0F02, 0x12}, {0xFF0F18, 0x23}, {0xFF0F19, 0x34}, {0xFF0F1A, 0x45}, {0xFF0F1D, 0x01},
    {0xFF0F21, 0x56}, {0xFF0F20, 0x67}, {0xFF156A, 0x78}, {0xFF156D, 0x89}, {0xFF158E, 0x9A},
};

bool patched_fixture()
{
    if (!power_on_with_fixture()) return false;
    // The state goes in after power-on has copied the program, so the copy cannot overwrite it.
    // The byte at 0xFF0F1D starts as 0x01, with bit 6 clear, so the tests can see a hook set it.
    for (const auto& b : game_state) work_byte(b.address) = b.value;
    return resume_patch_apply() == 0;
}

// The save file with every byte around and in the record set to the sentinel.
bram_file* sentinel_save(uint8_t mode = 0, uint16_t blocks = 11)
{
    bram_file* f = add_save_file(mode, blocks);
    // The fill runs from byte 672 to 694: the 15 record bytes at 676 to 690 and four guard bytes
    // on each side.
    memset(f->data + RECORD - 4, SENTINEL, 15 + 8);
    return f;
}

// Registers are set up anew but memory is not, so a second call sees the save file and work RAM
// the first one left.
void step_at(uint32_t pc)
{
    start_main_at(pc);
    m68k_step(&main_cpu);
}

void expect_call(uint32_t target, uint32_t return_address)
{
    EXPECT_EQ(main_cpu.pc, target);
    // A call pushes one long, the return address. BSR.W is two words, so that address is the call
    // site plus 4, for example 0xFF0266 + 4 = 0xFF026A.
    EXPECT_EQ(main_cpu.a[7], FIXTURE_STACK - 4);
    EXPECT_EQ(work_long(FIXTURE_STACK - 4), return_address);
    EXPECT_EQ(main_cpu.cycles, 18) << "as the BSR.W it replaces";
}

TEST(resume_hook, second_act_start_records_progress_and_makes_the_call)
{
    ASSERT_TRUE(patched_fixture());
    bram_file* save = sentinel_save();
    step_at(0xFF0266);  // level 3, act 1

    expect_call(0xFF046C, 0xFF026A);
    // Bytes 5 to 7 of the record must stay untouched. Byte 4 is the flag byte with bit 6 added,
    // 0x01 | 0x40 = 0x41, bytes 8 and 9 take 0xFF0F21 before 0xFF0F20, and bytes 10 and 11 are the
    // act and the level.
    const uint8_t want[15] = {0x12, 0x23, 0x34, 0x45, 0x41, SENTINEL, SENTINEL, SENTINEL,
                              0x56, 0x67, 0x01, 0x03, 0x78, 0x89, 0x9A};
    for (int i = 0; i < 15; i++) EXPECT_EQ(save->data[RECORD + i], want[i]) << "record byte " << RECORD + i;
    EXPECT_EQ(save->data[RECORD - 1], SENTINEL) << "byte before the record";
    EXPECT_EQ(save->data[RECORD + 15], SENTINEL) << "byte after the record";
    EXPECT_EQ(work_byte(0xFF0F1D), 0x41) << "the game's flag byte gains bit 6";
    EXPECT_TRUE(bram_is_dirty());
}

struct act_case { const char* name; uint32_t site; uint32_t target; uint8_t level, act; };
// The call site alone tells the hook which level and act is starting; no case sets a level in work
// RAM. The call of level 1 act 1 is at 0xFF01F6, while resuming it enters eight bytes earlier, at
// 0xFF01EE.
const act_case act_cases[] = {
    {"level 0 act 1", 0xFF019E, 0xFF03DC, 0, 1},
    {"level 0 act 2", 0xFF01A2, 0xFF03EC, 0, 2},
    {"level 1 act 1, apart from its resume entry", 0xFF01F6, 0xFF040C, 1, 1},
    {"level 2 act 2", 0xFF0232, 0xFF044C, 2, 2},
    {"level 4 act 1", 0xFF029E, 0xFF049A, 4, 1},
    {"level 5 act 2", 0xFF02DA, 0xFF04D4, 5, 2},
    {"level 6 act 1", 0xFF030E, 0xFF04F2, 6, 1},
    {"level 6 act 2", 0xFF0312, 0xFF0500, 6, 2},
};

TEST(resume_hook, every_later_act_start_records_its_level_and_act)
{
    for (const auto& c : act_cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(patched_fixture());
        bram_file* save = sentinel_save();
        step_at(c.site);
        expect_call(c.target, c.site + 4);
        EXPECT_EQ(save->data[686], c.act);
        EXPECT_EQ(save->data[687], c.level);
    }
}

TEST(resume_hook, first_act_start_forgets_the_recorded_act)
{
    ASSERT_TRUE(patched_fixture());
    bram_file* save = sentinel_save();
    // A recorded act 2 of level 3 is in place, so clearing the act is a visible change.
    save->data[686] = 2;
    save->data[687] = 3;
    step_at(0xFF0262);  // level 3, act 0

    expect_call(0xFF045C, 0xFF0266);
    EXPECT_EQ(save->data[686], 0);
    EXPECT_EQ(save->data[687], 3) << "only the act is cleared";
    for (int i = 676; i <= 685; i++) EXPECT_EQ(save->data[i], SENTINEL) << "record byte " << i;
    EXPECT_EQ(work_byte(0xFF0F1D), 0x01) << "the flag byte is left alone";
    EXPECT_TRUE(bram_is_dirty());
}

TEST(resume_hook, an_unchanged_record_leaves_the_store_clean)
{
    ASSERT_TRUE(patched_fixture());
    bram_file* save = sentinel_save();
    // The act is already 0, so the hook has nothing to change and must not mark the store dirty.
    save->data[686] = 0;
    step_at(0xFF019A);  // level 0, act 0, nothing recorded
    EXPECT_FALSE(bram_is_dirty()) << "first act with no act recorded";

    // Here the record still holds sentinels, so the first start writes it. The second forms the
    // same bytes, bit 6 of the flag byte being set already, and finds them equal.
    step_at(0xFF022E);  // level 2, act 1
    ASSERT_TRUE(bram_is_dirty());
    bram.dirty = 0;
    step_at(0xFF022E);
    EXPECT_FALSE(bram_is_dirty()) << "the same act again";
    expect_call(0xFF043C, 0xFF0232);
}

struct save_case { const char* name; const char* file_name; uint8_t mode; uint16_t blocks; bool holds_record; };
// The record ends at byte 691, so the file must hold at least that many. A block counts 64 bytes
// in mode 0 and 32 in mode 1, which is why 21 protected blocks are too few and 11 plain ones are
// enough.
const save_case save_cases[] = {
    {"no save file", nullptr, 0, 0, false},
    {"another game's file", "VASKOCD___X", 0, 11, false},
    {"640 bytes (10 blocks)", "VASKOCD____", 0, 10, false},
    {"672 bytes (protected, 21 blocks)", "VASKOCD____", 1, 21, false},
    {"704 bytes (11 blocks)", "VASKOCD____", 0, 11, true},
    {"704 bytes (protected, 22 blocks)", "VASKOCD____", 1, 22, true},
};

TEST(resume_hook, act_start_records_only_in_a_save_file_large_enough)
{
    for (const auto& c : save_cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(patched_fixture());
        bram_file* save = nullptr;
        if (c.file_name) {
            save = sentinel_save(c.mode, c.blocks);
            memcpy(save->name, c.file_name, BRAM_NAME_BYTES);
        }
        step_at(0xFF02D6);  // level 5, act 1
        // The call is made whether or not anything could be recorded; only the record and bit 6 of
        // the flag byte depend on the save file.
        expect_call(0xFF04C6, 0xFF02DA);
        EXPECT_EQ(bram_is_dirty(), c.holds_record);
        EXPECT_EQ(work_byte(0xFF0F1D), c.holds_record ? 0x41 : 0x01);
        if (save) {
            EXPECT_EQ(save->data[686], c.holds_record ? 1 : SENTINEL);
        }
    }
}

struct entry_case {
    const char* name;
    uint8_t level_byte;
    bool save;
    uint8_t record_level, record_act;
    uint16_t sr_before;
    uint32_t want_pc;
    uint16_t want_sr;
    int want_cycles;
    bool want_restored;
};
constexpr uint32_t AFTER_HOOK = 0xFF011E;  // the three NOPs
// A resume leaves SR as it was and takes 4 cycles. Otherwise the hook acts as a compare of the
// level byte with zero in 8 cycles: 0x2717 with level 0x80 keeps X, sets N and clears Z, V and C,
// giving 0x2718.
const entry_case entry_cases[] = {
    {"recorded act 2 of level 3 resumes at its call", 3, true, 3, 2, 0x2713, 0xFF026A, 0x2713, 4, true},
    {"recorded act 1 of level 1 resumes ahead of its call", 1, true, 1, 1, 0x2700, 0xFF01EE, 0x2700, 4, true},
    {"recorded act 1 of level 6", 6, true, 6, 1, 0x2700, 0xFF030E, 0x2700, 4, true},
    {"recorded act 0 enters the level normally", 3, true, 3, 0, 0x2700, AFTER_HOOK, 0x2700, 8, false},
    {"a record of another level is ignored", 2, true, 3, 2, 0x2704, AFTER_HOOK, 0x2700, 8, false},
    {"act 3 is no act", 3, true, 3, 3, 0x2700, AFTER_HOOK, 0x2700, 8, false},
    {"level 7 is no level", 7, true, 7, 1, 0x2700, AFTER_HOOK, 0x2700, 8, false},
    {"level 0x80 without a save: N set, V and C cleared, X kept", 0x80, false, 0, 0, 0x2717, AFTER_HOOK, 0x2718, 8, false},
    {"level 0 without a save: Z set, N cleared", 0, false, 0, 0, 0x270B, AFTER_HOOK, 0x2704, 8, false},
    {"level 2 with a record of level 2 act 2 but no save file", 2, false, 2, 2, 0x2700, AFTER_HOOK, 0x2700, 8, false},
};

TEST(resume_hook, level_entry_resumes_the_recorded_act_or_compares)
{
    for (const auto& c : entry_cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(patched_fixture());
        bram_file* save = sentinel_save();
        save->data[686] = c.record_act;
        save->data[687] = c.record_level;
        save->data[688] = 0xA1;
        save->data[689] = 0xB2;
        save->data[690] = 0xC3;
        // Renaming the file hides the save but leaves the record bytes in place, so a hook that
        // skipped the name check would still find them and resume.
        if (!c.save) memcpy(save->name, "VASKOCD___X", BRAM_NAME_BYTES);
        work_byte(FIXTURE_LEVEL) = c.level_byte;
        start_main_at(0xFF011C);
        main_cpu.sr = c.sr_before;
        m68k_step(&main_cpu);

        EXPECT_EQ(main_cpu.pc, c.want_pc);
        EXPECT_EQ(main_cpu.sr, c.want_sr);
        EXPECT_EQ(main_cpu.cycles, c.want_cycles);
        // A resume is a jump, not a call, so nothing may be pushed.
        EXPECT_EQ(main_cpu.a[7], FIXTURE_STACK);
        // Only a resume copies the three bytes at 688 to 690 back to the game; otherwise the
        // values from game_state must remain.
        const uint8_t want_restored[3] = {uint8_t(c.want_restored ? 0xA1 : 0x78), uint8_t(c.want_restored ? 0xB2 : 0x89),
                                          uint8_t(c.want_restored ? 0xC3 : 0x9A)};
        EXPECT_EQ(work_byte(0xFF156A), want_restored[0]);
        EXPECT_EQ(work_byte(0xFF156D), want_restored[1]);
        EXPECT_EQ(work_byte(0xFF158E), want_restored[2]);
        EXPECT_FALSE(bram_is_dirty()) << "entering a level records nothing";
    }
}

// Hooks the patch does not place are the 68000's line-A exception.
struct foreign_case { const char* name; uint32_t address; uint16_t opcode; };
// The opcode alone is not enough: 0xA900 counts only at a patched call site. The last row puts it
// on the second word of the call at 0xFF0266.
const foreign_case foreign_cases[] = {
    {"0xA902, a hook the patch never places", 0xFF0700, 0xA902},
    {"0xA9FF", 0xFF0700, 0xA9FF},
    {"0xA900 away from any act start", 0xFF0700, 0xA900},
    {"0xA900 on an act call's displacement word", 0xFF0268, 0xA900},
};

TEST(resume_hook, foreign_hooks_raise_the_line_a_exception)
{
    for (const auto& c : foreign_cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(patched_fixture());
        bram_file* save = sentinel_save();
        const uint32_t handler = 0xFF0780;
        // Line-A is exception vector 10, so its handler address is the big-endian long at 10 * 4 =
        // 0x28: the bytes 00 FF 07 80.
        machine.boot_rom[0x28] = uint8_t(handler >> 24);
        machine.boot_rom[0x29] = uint8_t(handler >> 16);
        machine.boot_rom[0x2A] = uint8_t(handler >> 8);
        machine.boot_rom[0x2B] = uint8_t(handler);
        // The opcode is written after the patch has been applied, so the patch has no part in
        // placing it.
        work_byte(c.address) = uint8_t(c.opcode >> 8);
        work_byte(c.address + 1) = uint8_t(c.opcode);
        step_at(c.address);

        EXPECT_EQ(main_cpu.pc, handler);
        // The 68000 pushes the program counter first and SR below it, so the long just under the
        // old stack top is the return address.
        EXPECT_EQ(work_long(FIXTURE_STACK - 4), c.address) << "the exception returns to the opcode";
        EXPECT_EQ(main_cpu.cycles, 4 + 34);
        EXPECT_EQ(save->data[686], SENTINEL);
        EXPECT_FALSE(bram_is_dirty());
    }
}

}  // namespace
