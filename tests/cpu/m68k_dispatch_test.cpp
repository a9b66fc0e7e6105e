// The dispatcher against a small set of recompiled-code tables defined here
// (they take the place of the translator's output in this test program).
// The fake blocks follow the block contract: before each instruction they
// check the limit, T, a pending interrupt and the instruction's words, and
// they stop when control does not fall through.
#include "cpu/m68k_run.h"
#include "test_bus.h"
#include <gtest/gtest.h>
#include <string>

// Block 0: NOP; NOP; MOVEQ #1,D0            placed on the main CPU at 0x1000
// Block 1: MOVEQ #3,D0                       first candidate at main 0x2000
// Block 2: MOVEQ #4,D0                       second candidate at main 0x2000
// Block 3: NOP; BRA.S -4                     placed on the sub CPU at 0x0100
// Block 1 also at main 0x9002, a key that shares its cache slot with 0x1000.
// Block 4: NOP, a block that returns without running anything, at main 0x3100
// Block 5: MOVEQ #5,D0                       at main 0x0000 (the key an empty cache slot holds)
static const uint16_t block0_words[] = {0x4E71, 0x4E71, 0x7001};
static const uint16_t block0_offsets[] = {0, 1, 2};
static const uint16_t block1_words[] = {0x7003};
static const uint16_t block2_words[] = {0x7004};
static const uint16_t block3_words[] = {0x4E71, 0x60FC};
static const uint16_t block3_offsets[] = {0, 1};
static const uint16_t block5_words[] = {0x7005};
static const uint16_t single_offset[] = {0};

static int block_calls[6];

static void run_fake_block(m68k_context* c, int32_t limit, int entry, int b);
template <int B> static void fake_block(m68k_context* c, int32_t limit, int entry) { run_fake_block(c, limit, entry, B); }

const rc_block_record rc_block_table[] = {
    {fake_block<0>, block0_words, block0_offsets, 3, 3},
    {fake_block<1>, block1_words, single_offset, 1, 1},
    {fake_block<2>, block2_words, single_offset, 1, 1},
    {fake_block<3>, block3_words, block3_offsets, 2, 2},
    {fake_block<4>, block3_words, single_offset, 1, 1},
    {fake_block<5>, block5_words, single_offset, 1, 1},
};
const uint32_t rc_entry_keys[] = {0x000000, 0x001000, 0x001002, 0x001004, 0x002000, 0x002000,
                                  0x003100, 0x009002, 0x01000100, 0x01000102};
const uint32_t rc_entry_values[] = {0x500, 0x000, 0x001, 0x002, 0x100, 0x200, 0x400, 0x100, 0x300, 0x301};
const uint32_t rc_entry_count = 10;
const uint32_t rc_block_count = 6;

static void run_fake_block(m68k_context* c, int32_t limit, int entry, int b)
{
    block_calls[b]++;
    if (b == 4) return;
    const rc_block_record& r = rc_block_table[b];
    int first = (r.entry_count > 1 && entry >= 1 && entry < r.entry_count) ? entry : 0;
    for (int i = first; i < r.entry_count; i++) {
        int n = (i + 1 < r.entry_count ? r.entry_offsets[i + 1] : r.word_count) - r.entry_offsets[i];
        if (c->cycles >= limit || (c->sr & SR_T) || m68k_irq_pending(c)) return;
        for (int j = 0; j < n; j++)
            if (rc_read_code_word(c, c->pc + 2 * j) != r.words[r.entry_offsets[i] + j]) return;
        c->ppc = c->pc;
        c->ir = r.words[r.entry_offsets[i]];
        c->pc += 2;
        m68k_handler_table[c->ir](c, c->ir);
        if (i + 1 < r.entry_count && c->pc != c->ppc + 2 * n) return;
    }
}

struct dispatch_fixture : cpu_fixture {
    rc_cpu_stats before[2];
    int calls_before[6];
    dispatch_fixture()
    {
        use_recompiled = 1;
        memcpy(before, rc_stats, sizeof before);
        memcpy(calls_before, block_calls, sizeof calls_before);
        code(0x1000, {0x4E71, 0x4E71, 0x7001, 0x60F8});  // ... BRA.S back to 0x1000
    }
    uint64_t blocks_run(int cpu = 0) const { return rc_stats[cpu].blocks_run - before[cpu].blocks_run; }
    uint64_t interpreted(int cpu = 0) const { return rc_stats[cpu].interpreted - before[cpu].interpreted; }
    int calls(int b) const { return block_calls[b] - calls_before[b]; }
};

TEST(dispatcher, a_counter_at_the_limit_runs_nothing)
{
    dispatch_fixture f;
    f.c.cycles = 100;
    m68k_run(&f.c, 100);
    EXPECT_EQ(f.c.pc, 0x1000u);
    EXPECT_EQ(f.c.cycles, 100);
    EXPECT_EQ(f.blocks_run() + f.interpreted(), 0u);
}

TEST(dispatcher, runs_blocks_where_the_words_match_and_interprets_the_rest)
{
    dispatch_fixture f;
    m68k_run(&f.c, 22);  // NOP NOP MOVEQ in the block (12), BRA interpreted (10)
    EXPECT_EQ(f.calls(0), 1);
    EXPECT_EQ(f.interpreted(), 1u);
    EXPECT_EQ(f.c.pc, 0x1000u);
    EXPECT_EQ(f.c.d[0], 1u);
    EXPECT_EQ(f.c.cycles, 22);
}

TEST(dispatcher, same_states_with_and_without_recompiled_code)
{
    dispatch_fixture a, b;
    m68k_run(&a.c, 1001);
    use_recompiled = 0;
    m68k_run(&b.c, 1001);
    use_recompiled = 1;
    EXPECT_GT(a.blocks_run(), 0u);
    EXPECT_EQ(b.blocks_run(), a.blocks_run());  // both fixtures share the statistics
    EXPECT_EQ(a.c.cycles, b.c.cycles);
    EXPECT_EQ(a.c.pc, b.c.pc);
    EXPECT_EQ(a.c.d[0], b.c.d[0]);
}

TEST(dispatcher, enters_a_block_in_the_middle)
{
    dispatch_fixture f;
    f.c.pc = 0x1002;
    m68k_run(&f.c, 1);
    EXPECT_EQ(f.calls(0), 1);
    EXPECT_EQ(f.c.pc, 0x1004u);
    EXPECT_EQ(f.c.cycles, 4) << "one instruction starts below the limit";
}

TEST(dispatcher, changed_words_fall_back_to_the_interpreter)
{
    dispatch_fixture f;
    m68k_run(&f.c, 1);  // block 0 is now the cached one for 0x1000
    ASSERT_EQ(f.c.pc, 0x1002u);
    uint64_t interpreted_before = f.interpreted();
    f.code(0x1000, {0x7009});  // MOVEQ #9,D0 where the block expects NOP
    f.c.pc = 0x1000;
    m68k_run(&f.c, f.c.cycles + 1);
    EXPECT_EQ(f.interpreted() - interpreted_before, 1u) << "the cached block ran nothing";
    EXPECT_EQ(f.c.d[0], 9u);
    EXPECT_EQ(f.c.pc, 0x1002u);
}

TEST(dispatcher, a_block_stops_before_an_instruction_patched_behind_its_entry)
{
    dispatch_fixture f;
    f.code(0x1004, {0x7009});
    m68k_run(&f.c, 12);
    EXPECT_EQ(f.calls(0), 1);
    EXPECT_EQ(f.c.d[0], 9u) << "the patched instruction ran on the interpreter";
    EXPECT_EQ(f.interpreted(), 1u);
}

TEST(dispatcher, tries_candidates_in_table_order_and_caches_the_one_that_matches)
{
    dispatch_fixture f;
    f.code(0x2000, {0x7004, 0x60FC});  // MOVEQ #4,D0; BRA.S back
    f.c.pc = 0x2000;
    m68k_run(&f.c, 1);
    EXPECT_EQ(f.calls(1), 0);
    EXPECT_EQ(f.calls(2), 1);
    EXPECT_EQ(f.c.d[0], 4u);
    uint32_t key = 0x2000;
    const rc_cache_slot& slot = rc_cache[((key >> 14) ^ key) & 0x3FFF];
    EXPECT_EQ(slot.key, key);
    EXPECT_EQ(slot.value, 0x200u);

    // The code changes back: the cached value fails and the search finds block 1.
    f.code(0x2000, {0x7003});
    f.c.pc = 0x2000;
    m68k_run(&f.c, f.c.cycles + 1);
    EXPECT_EQ(f.calls(1), 1);
    EXPECT_EQ(f.c.d[0], 3u);
    EXPECT_EQ(slot.value, 0x100u);
}

// 0x1000 and 0x9002 share a cache slot: each visit after the other searches
// again and runs its own block, never the other key's.
TEST(dispatcher, two_keys_of_one_slot_alternate)
{
    dispatch_fixture f;
    f.code(0x9002, {0x7003, 0x4E71});
    auto slot_of = [](uint32_t key) { return ((key >> 14) ^ key) & 0x3FFF; };
    ASSERT_EQ(slot_of(0x1000), slot_of(0x9002));
    const rc_cache_slot& slot = rc_cache[slot_of(0x1000)];
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        f.c.pc = 0x1000;
        f.c.d[0] = 0;
        m68k_run(&f.c, f.c.cycles + 1);
        EXPECT_EQ(f.c.d[0], 0u) << "block 0 began with a NOP";
        EXPECT_EQ(f.c.pc, 0x1002u);
        EXPECT_EQ(slot.key, 0x1000u);
        EXPECT_EQ(slot.value, 0x000u);
        f.c.pc = 0x9002;
        m68k_run(&f.c, f.c.cycles + 1);
        EXPECT_EQ(f.c.d[0], 3u) << "block 1 ran";
        EXPECT_EQ(slot.key, 0x9002u);
        EXPECT_EQ(slot.value, 0x100u);
    }
    EXPECT_EQ(f.calls(0), 3);
    EXPECT_EQ(f.calls(1), 3);
    EXPECT_EQ(f.interpreted(), 0u);
}

TEST(dispatcher, a_block_that_runs_nothing_is_followed_by_one_interpreted_step)
{
    dispatch_fixture f;
    f.code(0x3100, {0x4E71, 0x4E71});
    f.c.pc = 0x3100;
    m68k_run(&f.c, 1);
    EXPECT_EQ(f.calls(4), 1);
    EXPECT_EQ(f.blocks_run(), 1u) << "the call counts though it ran nothing";
    EXPECT_EQ(f.interpreted(), 1u);
    EXPECT_EQ(f.c.pc, 0x3102u);
    EXPECT_EQ(f.c.cycles, 4);
}

// An empty slot holds key 0 and no block: at main 0x000000 it is searched like
// a miss, so the block there runs instead of the interpreter for good.
TEST(dispatcher, an_empty_slot_is_searched_for_key_0)
{
    dispatch_fixture f;
    f.code(0x0000, {0x7005, 0x4E71});
    rc_cache[0] = {};
    f.c.pc = 0x0000;
    m68k_run(&f.c, 1);
    EXPECT_EQ(f.calls(5), 1);
    EXPECT_EQ(f.interpreted(), 0u);
    EXPECT_EQ(f.c.d[0], 5u);
    EXPECT_EQ(rc_cache[0].key, 0u);
    EXPECT_EQ(rc_cache[0].value, 0x500u);
}

TEST(dispatcher, a_key_without_rows_is_remembered)
{
    dispatch_fixture f;
    f.code(0x3000, {0x4E71});
    f.c.pc = 0x3000;
    m68k_run(&f.c, 1);
    uint32_t key = 0x3000;
    const rc_cache_slot& slot = rc_cache[((key >> 14) ^ key) & 0x3FFF];
    EXPECT_EQ(slot.key, key);
    EXPECT_EQ(slot.value, RC_NO_BLOCK);
}

TEST(dispatcher, keys_carry_the_cpu)
{
    dispatch_fixture f;
    f.code(0x0100, {0x4E71, 0x60FC});
    f.c.pc = 0x0100;
    m68k_run(&f.c, 1);  // main CPU: no rows at 0x100
    EXPECT_EQ(f.calls(3), 0);
    f.c.cpu_id = 1;
    f.c.pc = 0x0100;
    m68k_run(&f.c, f.c.cycles + 1);
    EXPECT_EQ(f.calls(3), 1);
    EXPECT_EQ(f.blocks_run(1), 1u);
}

struct interpreted_case {
    const char* name;
    void (*setup)(m68k_context& c);
};

static const interpreted_case interpreted_cases[] = {
    {"odd PC", [](m68k_context& c) { c.pc = 0x1001; }},
    {"interrupt above the mask", [](m68k_context& c) { c.sr = 0x2000; c.irq_level = 1; }},
    {"level 7 with mask 7", [](m68k_context& c) { c.irq_level = 7; }},
    {"trace bit", [](m68k_context& c) { c.sr |= SR_T; }},
    {"stopped", [](m68k_context& c) { c.stopped = 1; }},
    {"halted", [](m68k_context& c) { c.halted = 1; }},
    {"instruction hook", [](m68k_context& c) { c.instruction_hook = [](m68k_context*) {}; }},
};

TEST(dispatcher, steps_that_the_interpreter_must_take)
{
    for (const interpreted_case& k : interpreted_cases) {
        SCOPED_TRACE(k.name);
        dispatch_fixture f;
        k.setup(f.c);
        m68k_run(&f.c, 1);
        EXPECT_EQ(f.calls(0), 0);
        EXPECT_EQ(f.interpreted(), 1u);
    }
}

TEST(dispatcher, an_interrupt_at_the_mask_does_not_prevent_a_block)
{
    dispatch_fixture f;
    f.c.sr = 0x2300;
    f.c.irq_level = 3;
    m68k_run(&f.c, 1);
    EXPECT_EQ(f.calls(0), 1);
}

TEST(dispatcher, stopped_idles_count_as_interpreted_steps)
{
    dispatch_fixture f;
    f.c.stopped = 1;
    m68k_run(&f.c, 40);
    EXPECT_EQ(f.interpreted(), 10u);
    EXPECT_EQ(f.c.cycles, 40);
}

static std::string read_all(FILE* f)
{
    std::string s;
    rewind(f);
    char buf[256];
    while (fgets(buf, sizeof buf, f)) s += buf;
    return s;
}

TEST(dispatcher, reports)
{
    FILE* out = tmpfile();
    rc_print_info(out);
    EXPECT_EQ(read_all(out), "6 recompiled blocks, 10 entry points\n");
    EXPECT_EQ(rc_info_exit_status(), 0);
    fclose(out);

    ASSERT_TRUE(rc_hotspots_enable());
    dispatch_fixture f;
    f.code(0x5000, {0x4E71, 0x4E71, 0x60FA});  // interpreted loop over two granules
    f.c.pc = 0x5000;
    m68k_run(&f.c, 18 * 3);                     // three rounds: 0x5000 counts 9, none elsewhere
    for (int i = 0; i < 20; i++) rc_hotspot_counts[(1 << 20) + 0x100 + i] = 2;  // sub CPU ties
    rc_hotspot_counts[0x600] = 2;               // a main-CPU tie wins over the sub CPU

    out = tmpfile();
    rc_print_stats(out);
    std::string report = read_all(out);
    fclose(out);
    EXPECT_NE(report.find("main: "), std::string::npos);
    EXPECT_NE(report.find("  main 005000: 9\n  main 006000: 2\n  sub 001000: 2\n"), std::string::npos) << report;
    int hot_lines = 0;
    for (size_t p = 0; (p = report.find("\n  ", p)) != std::string::npos; p++) hot_lines++;
    EXPECT_EQ(hot_lines, 12);

    // The report empties what it printed; the rest is still there.
    out = tmpfile();
    rc_print_stats(out);
    report = read_all(out);
    fclose(out);
    EXPECT_EQ(report.find("main 005000"), std::string::npos);
    EXPECT_NE(report.find("  sub 001"), std::string::npos);
}
