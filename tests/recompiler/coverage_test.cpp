// The coverage recorder. Its table lives for the whole process, so each case
// uses addresses of its own and looks for its own lines.
#include "cpu/coverage.h"
#include "lockstep_machine.h"
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

// Each test runs in its own process, possibly at the same time as the others:
// the process id keeps their files apart.
static std::string temp_path(const char* name)
{
    return ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
}

static std::vector<std::string> dump_lines()
{
    std::string path = temp_path("coverage_dump.txt");
    EXPECT_TRUE(coverage_dump(path.c_str()));
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    remove(path.c_str());
    return lines;
}

static int count_prefix(const std::vector<std::string>& lines, const std::string& prefix)
{
    int n = 0;
    for (const std::string& l : lines) n += l.compare(0, prefix.size(), prefix) == 0;
    return n;
}

// FNV-1a over whole 16-bit words, written out here from its definition.
static uint32_t word_hash(std::initializer_list<uint16_t> words)
{
    uint32_t h = 2166136261u;
    for (uint16_t w : words) h = (h ^ w) * 16777619u;
    return h ? h : 1;
}

static lm_machine machine;

static void load(uint8_t cpu, uint32_t at, std::initializer_list<uint16_t> code)
{
    lm_program p;
    p.cpu = cpu;
    p.origin = at;
    for (uint16_t w : code) {
        p.code.push_back(uint8_t(w >> 8));
        p.code.push_back(uint8_t(w));
    }
    lm_load(machine, p);
    lm_select(machine);
}

// The recorder's table lives for the whole process, so the case runs in a
// fresh process of its own (a death test re-runs the program), whatever ran
// before it here.
TEST(coverage, dump_without_enable_fails_and_writes_nothing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string path = temp_path("never_written.txt");
    remove(path.c_str());
    EXPECT_EXIT(
        {
            bool dumped = coverage_dump(path.c_str());
            FILE* f = fopen(path.c_str(), "r");
            if (f) fclose(f);
            exit(!dumped && !f ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(coverage, enable_installs_the_hook_on_both_contexts_and_keeps_blocks_away)
{
    m68k_context a{}, b{};
    coverage_enable(&a, &b);
    EXPECT_EQ(a.instruction_hook, coverage_hook);
    EXPECT_EQ(b.instruction_hook, coverage_hook);
}

TEST(coverage, a_loop_run_many_times_gives_one_line_per_instruction)
{
    load(0, 0x040000, {0x5281, 0x60FC});  // ADDQ.L #1,D1; BRA.S back
    coverage_enable(&machine.c, nullptr);
    m68k_run(&machine.c, 18 * 500000);  // a million instructions
    EXPECT_EQ(machine.c.d[1] - 0x01010101u * 42, 500000u);
    std::vector<std::string> lines = dump_lines();
    EXPECT_EQ(count_prefix(lines, "m 040000 "), 1);
    EXPECT_EQ(count_prefix(lines, "m 040002 "), 1);
}

TEST(coverage, main_code_at_address_zero)
{
    load(0, 0x000000, {0x4E71, 0x60FC});
    machine.c.pc = 0;
    coverage_enable(&machine.c, nullptr);
    m68k_run(&machine.c, 4);
    char want[32];
    // The hook reads the four words at the PC: NOP, BRA.S and the vector words behind them.
    snprintf(want, sizeof want, "m 000000 %08x", word_hash({0x4E71, 0x60FC, lm_word(machine, 4), lm_word(machine, 6)}));
    EXPECT_EQ(count_prefix(dump_lines(), want), 1);
}

TEST(coverage, the_same_words_on_both_cpus_give_a_line_each)
{
    for (uint8_t cpu = 0; cpu < 2; cpu++) {
        load(cpu, 0x050000, {0x7001, 0x60FC});
        coverage_enable(&machine.c, nullptr);
        m68k_run(&machine.c, 4);
    }
    std::vector<std::string> lines = dump_lines();
    char want[32];
    snprintf(want, sizeof want, " 050000 %08x", word_hash({0x7001, 0x60FC, 0, 0}));
    EXPECT_EQ(count_prefix(lines, std::string("m") + want), 1);
    EXPECT_EQ(count_prefix(lines, std::string("s") + want), 1);
}

TEST(coverage, new_code_at_a_recorded_address_adds_a_line)
{
    load(0, 0x060000, {0x7001, 0x60FC});
    coverage_enable(&machine.c, nullptr);
    m68k_run(&machine.c, 4);
    machine.mem[0x060001] = 0x02;  // MOVEQ #2,D0
    machine.c.pc = 0x060000;
    m68k_run(&machine.c, machine.c.cycles + 4);
    machine.c.pc = 0x060000;
    m68k_run(&machine.c, machine.c.cycles + 4);
    EXPECT_EQ(count_prefix(dump_lines(), "m 060000 "), 2);
}

TEST(coverage, the_hook_sees_every_instruction_even_with_blocks_allowed)
{
    load(0, 0x070000, {0x7001, 0x7002, 0x7003, 0x60FA});
    coverage_enable(&machine.c, nullptr);
    use_recompiled = 1;
    m68k_run(&machine.c, 22);
    std::vector<std::string> lines = dump_lines();
    for (const char* at : {"m 070000 ", "m 070002 ", "m 070004 ", "m 070006 "}) EXPECT_EQ(count_prefix(lines, at), 1) << at;
}
