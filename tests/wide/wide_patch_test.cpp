// The patch sets: matching word RAM, applying and reverting, when updates may
// act, and tables of further sets.
#include "wide_rig.h"
#include "console/scheduler.h"
#include "console/sub_map.h"
#include <gtest/gtest.h>
#include <cstring>

namespace {

struct patch_fixture : ::testing::Test {
    std::vector<uint8_t> program;
    void SetUp() override
    {
        power_on_clean();
        // Kept as the reference for holds_program, since the copy in word RAM is what the tests
        // change.
        program = hook_program();
        ASSERT_FALSE(program.empty()) << "hook program missing: " << CK_WIDE_PROGRAM;
        ASSERT_TRUE(load_hook_program());
    }
    // Some tests select a table of their own; passing null for it keeps that choice from reaching
    // the next test.
    void TearDown() override { wide_patch_use_table(nullptr, nullptr, 0); }

    bool holds_patched_words()
    {
        // A two-word row has its second word at offset + 2. The 18 rows cover 23 words, and a
        // single one left unpatched makes the answer false.
        for (const known_row& r : first_set) {
            const hook_words& w = words_of_hook[r.hook];
            for (int k = 0; k < w.count; k++)
                if (wram_word(r.offset + 2u * k) != w.patched[k]) return false;
        }
        return true;
    }
    // Compares just the program's own length from offset 0; word RAM beyond it is not looked at.
    bool holds_program() { return memcmp(machine.word_ram, program.data(), program.size()) == 0; }
};

TEST_F(patch_fixture, built_in_table_holds_the_first_modules_set)
{
    const wide_patch_table& t = wide_patch_builtin;
    // At least one set, so that more modules can be added behind the first without changing this
    // test.
    ASSERT_GE(t.set_count, 1);
    EXPECT_STREQ(t.sets[0].name, "DEMO11A.MMD");
    ASSERT_EQ(t.sets[0].row_count, 18);
    for (int i = 0; i < 18; i++) {
        // Sets share one row array, and a set finds its rows from first_row on. The index i counts
        // within the set.
        const wide_patch_row& row = t.rows[t.sets[0].first_row + i];
        const hook_words& w = words_of_hook[first_set[i].hook];
        SCOPED_TRACE(i);
        EXPECT_EQ(row.offset, first_set[i].offset);
        EXPECT_EQ(row.word_count, w.count);
        for (int k = 0; k < w.count; k++) {
            EXPECT_EQ(row.unpatched[k], w.game[k]);
            EXPECT_EQ(row.patched[k], w.patched[k]);
        }
    }
    EXPECT_EQ(wide_patch_table_fault(t), nullptr);
}

TEST_F(patch_fixture, program_holds_the_unpatched_set)
{
    // The result tells the state of the memory: 0 for the game's words, 1 for the patched words,
    // and -1 when neither fits or the index names no set.
    EXPECT_EQ(wide_patch_match(0), 0);
    EXPECT_EQ(wide_patch_match(1), -1) << "no such set";
    EXPECT_EQ(wide_patch_match(-1), -1);
}

TEST_F(patch_fixture, enabled_update_patches_and_disabled_update_restores)
{
    wide_set_enabled(1);
    wide_patch_update();
    EXPECT_TRUE(wide_patch_active());
    EXPECT_EQ(wide.patch_applied, 1);
    EXPECT_TRUE(holds_patched_words());
    EXPECT_EQ(wide_patch_match(0), 1);
    EXPECT_EQ(wide.camera_ready, 0) << "patched just now: the camera starts at hook 7";

    wide_patch_update();
    EXPECT_TRUE(holds_patched_words()) << "a second update changes nothing";

    wide_set_enabled(0);
    EXPECT_TRUE(holds_patched_words()) << "the setting acts only at the next update";
    wide_patch_update();
    EXPECT_EQ(wide.patch_applied, 0);
    // Active means that a set is recognised in word RAM, not that its patch is on. After
    // restoring, the set stays known while patch_applied is 0.
    EXPECT_TRUE(wide_patch_active());
    EXPECT_TRUE(holds_program());
}

TEST_F(patch_fixture, patched_set_found_with_wide_off_is_restored)
{
    wide_set_enabled(1);
    wide_patch_update();
    // Forgetting the module drops the recognised set but leaves word RAM patched. The next update
    // must therefore recognise the patched words too, or the hooks would stay in the code with the
    // setting off.
    wide_forget_module();   // as after loading a state saved with True16:9 on
    EXPECT_FALSE(wide_patch_active());
    wide_set_enabled(0);
    wide_patch_update();
    EXPECT_TRUE(holds_program());
    EXPECT_EQ(wide.patch_applied, 0);
    EXPECT_EQ(wide.camera_ready, 0);
}

TEST_F(patch_fixture, patched_set_found_with_wide_on_starts_the_camera)
{
    camera_memory(1000, 0, 0, 10000);
    wide_set_enabled(1);
    wide_patch_update();
    wide_forget_module();
    EXPECT_EQ(wide.camera_ready, 0);
    // Here the update finds the patch already in place, so the module may be past its hook 7. The
    // update itself starts the camera, from the same memory: start 1000 far from both bounds gives
    // u 54.
    wide_patch_update();
    EXPECT_EQ(wide.camera_ready, 1);
    EXPECT_EQ(wide.camera_extra_left, 54);
    EXPECT_EQ(wide.patch_applied, 1);
    EXPECT_TRUE(holds_patched_words());
}

struct ownership_case { const char* name; uint8_t wram_1m; uint8_t ret; };
// The main CPU can use the whole of word RAM just when wram_1m is 0 and ret is 1. These rows are
// the other three combinations.
static const ownership_case not_owned[] = {
    {"1M mode", 1, 1},
    {"1M mode, other bank", 1, 0},
    {"2M mode given to the sub CPU", 0, 0},
};

TEST_F(patch_fixture, no_action_unless_main_cpu_owns_word_ram_in_2m_mode)
{
    for (const ownership_case& c : not_owned) {
        SCOPED_TRACE(c.name);
        // Tried with both values, so that an update which clears or sets patch_applied without
        // owning the memory is caught.
        for (uint8_t was_applied : {0, 1}) {
            ASSERT_TRUE(load_hook_program());
            wide = wide_state{};
            wide.patch_applied = was_applied;
            wide_set_enabled(1);
            machine.wram_1m = c.wram_1m;
            machine.ret = c.ret;
            wide_patch_update();
            EXPECT_TRUE(holds_program());
            EXPECT_FALSE(wide_patch_active()) << "no match attempted";
            EXPECT_EQ(wide.patch_applied, was_applied);
        }
    }
}

TEST_F(patch_fixture, memory_that_differs_from_the_set_is_left_alone)
{
    struct change { const char* name; uint32_t offset; uint16_t word; };
    // Each row changes one word. The last one puts a correct patched word among unpatched rows: a
    // set has to be wholly in one state or the other, so a mixture matches neither.
    const change changes[] = {
        {"first word of the first row", 0x3128, 0x7AF1},
        {"second word of a two-word row", 0x316E + 2, 0x0141},
        {"last row", 0x3C54, 0x3629},
        {"one row already patched, the rest not", 0x3B2A, 0xA804},
    };
    wide_set_enabled(1);
    for (const change& c : changes) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(load_hook_program());
        set_wram_word(c.offset, c.word);
        // The copy takes in all of word RAM, so a stray write outside the set's rows is noticed as
        // well.
        std::vector<uint8_t> before(machine.word_ram, machine.word_ram + sizeof machine.word_ram);
        EXPECT_EQ(wide_patch_match(0), -1);
        wide_patch_update();
        EXPECT_FALSE(wide_patch_active());
        EXPECT_EQ(wide.patch_applied, 0);
        EXPECT_EQ(memcmp(before.data(), machine.word_ram, before.size()), 0);
    }
}

TEST_F(patch_fixture, sub_cpu_returning_word_ram_updates_the_patch)
{
    wide_set_enabled(1);
    machine.ret = 0;   // the sub CPU owns word RAM
    wide_patch_update();
    EXPECT_TRUE(holds_program());
    // Handing the memory back must run the update at once. No frame starts in this test, and the
    // main CPU could run the module before the next one.
    sub_write8(0xFF8003, 0x01);   // RET: word RAM back to the main CPU
    EXPECT_EQ(machine.ret, 1);
    EXPECT_TRUE(holds_patched_words());
    EXPECT_EQ(wide.patch_applied, 1);
}

TEST_F(patch_fixture, frame_start_applies_the_patch)
{
    wide_set_enabled(1);
    // The CPU spins in work RAM for the whole frame, so the hook program in word RAM does not run
    // and the compare sees just what the patch did.
    set_work_word(0x0000, 0x60FE);   // BRA.S to itself
    main_cpu_at(0xFF0000);
    sys_run_frame();
    EXPECT_TRUE(holds_patched_words());
    wide_set_enabled(0);
    sys_run_frame();
    EXPECT_TRUE(holds_program());
}

// Two modules at different offsets, to follow a change of module.
static const wide_patch_row two_rows[] = {
    {0x1000, 1, {0x7AF0, 0}, {0xA801, 0}},
    {0x1010, 2, {0x3A3C, 0x0140}, {0xA802, 0x4E71}},
    {0x2000, 1, {0x7C15, 0}, {0xA803, 0}},
};
// Each set gives its first row and row count: A has rows 0 and 1, B has row 2.
static const wide_patch_set two_sets[] = {{"A.MMD", 0, 2}, {"B.MMD", 2, 1}};
static const wide_patch_table two_modules = {two_sets, 2, two_rows, 3};

TEST_F(patch_fixture, a_new_module_is_found_by_its_own_set)
{
    char err[128];
    ASSERT_TRUE(wide_patch_use_table(&two_modules, err, sizeof err)) << err;
    memset(machine.word_ram, 0, sizeof machine.word_ram);
    // Of both sets, just B's single word is present, so the search has to go past set 0.
    set_wram_word(0x2000, 0x7C15);
    wide_set_enabled(1);
    wide_patch_update();
    EXPECT_EQ(wide.patch_set_index, 1);
    EXPECT_EQ(wram_word(0x2000), 0xA803);

    // The game loads module A over B.
    set_wram_word(0x2000, 0x1234);
    set_wram_word(0x1000, 0x7AF0);
    set_wram_word(0x1010, 0x3A3C);
    set_wram_word(0x1012, 0x0140);
    wide_patch_update();
    EXPECT_EQ(wide.patch_set_index, 0);
    EXPECT_EQ(wram_word(0x1000), 0xA801);
    EXPECT_EQ(wram_word(0x1010), 0xA802);
    EXPECT_EQ(wram_word(0x1012), 0x4E71);
    EXPECT_EQ(wram_word(0x2000), 0x1234);

    // Nothing of either set: forgotten, memory untouched.
    set_wram_word(0x1000, 0);
    wide_patch_update();
    EXPECT_FALSE(wide_patch_active());
    EXPECT_EQ(wide.patch_applied, 0);
    EXPECT_EQ(wram_word(0x1010), 0xA802);
}

TEST_F(patch_fixture, faulty_tables_are_refused)
{
    // Row 0 is sound and the others have one fault each, so a set reaches a fault by its first
    // row. Row 1 starts at 0x3FFFE, where its second word would be at 0x40000, just past the 256
    // KB of word RAM.
    static const wide_patch_row rows[] = {
        {0x1000, 1, {0x7AF0, 0}, {0xA801, 0}},
        {0x3FFFE, 2, {0x3A3C, 0x0140}, {0xA802, 0x4E71}},
        {0x1001, 1, {0x7AF0, 0}, {0xA801, 0}},
        {0x1000, 3, {0x7AF0, 0}, {0xA801, 0}},
        {0x1000, 1, {0x7AF0, 0}, {0x7AF0, 0}},
    };
    static const wide_patch_set empty[] = {{"EMPTY.MMD", 0, 0}};
    static const wide_patch_set beyond[] = {{"BEYOND.MMD", 1, 1}};
    static const wide_patch_set odd[] = {{"ODD.MMD", 2, 1}};
    static const wide_patch_set three_words[] = {{"THREE.MMD", 3, 1}};
    // With equal words in both forms, a match could not tell whether the patch is on.
    static const wide_patch_set same[] = {{"SAME.MMD", 4, 1}};
    // Rows 0 to 5 are asked for, but the table states five rows, 0 to 4.
    static const wide_patch_set past_end[] = {{"PAST.MMD", 0, 6}};
    struct fault_case { const char* name; wide_patch_table table; };
    const fault_case cases[] = {
        {"a set without rows would match any memory", {empty, 1, rows, 5}},
        {"a row reaching past word RAM", {beyond, 1, rows, 5}},
        {"a row at an odd offset", {odd, 1, rows, 5}},
        {"a row of three words", {three_words, 1, rows, 5}},
        {"a set whose patch changes nothing", {same, 1, rows, 5}},
        {"a set reaching past the rows", {past_end, 1, rows, 5}},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.name);
        char err[128] = "";
        EXPECT_FALSE(wide_patch_use_table(&c.table, err, sizeof err));
        // The buffer starts empty, so a first character other than the terminator shows that the
        // refusal came with a reason.
        EXPECT_NE(err[0], '\0');
        EXPECT_EQ(wide.table, &wide_patch_builtin) << "the old table stays";
    }
}

TEST_F(patch_fixture, reset_forgets_set_and_modules)
{
    wide_set_enabled(1);
    wide_patch_update();
    // Values other than the reset ones, so that the -1 checked below must come from wide_reset.
    wide.module_count = 3;
    wide.current_module = 1;
    wide_reset();
    EXPECT_FALSE(wide_patch_active());
    EXPECT_EQ(wide.module_count, -1);
    EXPECT_EQ(wide.current_module, -1);
    EXPECT_EQ(wide.wide_enabled, 1) << "the setting outlives power-on";
}

}  // namespace
