// Lockstep: every program runs on the interpreter alone and with the
// recompiled blocks generated from its trace; after every m68k_run the two
// contexts, their data accesses (in order, with the cycle counter as the
// counter port read it) and finally all of memory must be identical.
#include "lockstep_machine.h"
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Runs each program on two machines that get the same rounds and stops that program at its first
// difference, while the others still run. Both sides share process-wide state: the RAM pointers
// set by lm_select and the use_recompiled switch must be set anew before each m68k_run, and the
// rc_stats counters are read as differences. The second test runs no code; it only inspects the
// generated lookup table for the cases that the programs are meant to produce.
static lm_machine recompiled_side, interpreted_side;

// Reports the first field that differs, registers before pc, sr and cycles; the result carries
// both values for the failure message.
static ::testing::AssertionResult same_context(const m68k_context& a, const m68k_context& b)
{
    auto fail = [](const char* what, uint32_t x, uint32_t y) {
        return ::testing::AssertionFailure() << what << ": recompiled " << std::hex << x << ", interpreted " << y;
    };
    for (int i = 0; i < 8; i++) {
        if (a.d[i] != b.d[i]) return fail("D register", a.d[i], b.d[i]) << " (D" << i << ")";
        if (a.a[i] != b.a[i]) return fail("A register", a.a[i], b.a[i]) << " (A" << i << ")";
    }
    if (a.other_sp != b.other_sp) return fail("other_sp", a.other_sp, b.other_sp);
    if (a.pc != b.pc) return fail("pc", a.pc, b.pc);
    if (a.sr != b.sr) return fail("sr", a.sr, b.sr);
    if (a.ir != b.ir) return fail("ir", a.ir, b.ir);
    if (a.ppc != b.ppc) return fail("ppc", a.ppc, b.ppc);
    if (a.cycles != b.cycles) return fail("cycles", uint32_t(a.cycles), uint32_t(b.cycles));
    if (a.stopped != b.stopped || a.halted != b.halted) return fail("stopped/halted", a.stopped, b.stopped);
    if (a.irq_level != b.irq_level) return fail("irq_level", a.irq_level, b.irq_level);
    return ::testing::AssertionSuccess();
}

// Compares the common part before the lengths, so the message names the first access that went
// astray and not just a differing count. Logs of 5 and 7 entries with the same first five fail on
// length alone.
static ::testing::AssertionResult same_accesses(const std::vector<lm_access>& a, const std::vector<lm_access>& b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; i++) {
        if (!(a[i] == b[i]))
            return ::testing::AssertionFailure()
                   << "access " << i << ": recompiled " << a[i].kind << int(a[i].size) << " " << std::hex << a[i].address
                   << "=" << a[i].value << ", interpreted " << b[i].kind << int(b[i].size) << " " << b[i].address
                   << "=" << b[i].value;
    }
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << a.size() << " accesses recompiled, " << b.size() << " interpreted";
    return ::testing::AssertionSuccess();
}

TEST(lockstep, recompiled_runs_match_the_interpreter_after_every_run)
{
    std::vector<lm_program> programs = lm_programs(RC_BIN_FOLDER);
    // lm_programs skips files it can't read, so without this check a missing binary would only
    // shrink the test.
    ASSERT_EQ(programs.size(), 7 + lm_random_streams) << "an assembled program is missing";
    for (size_t i = 0; i < programs.size(); i++) {
        const lm_program& p = programs[i];
        SCOPED_TRACE(p.name);
        lm_load(recompiled_side, p);
        lm_load(interpreted_side, p);
        uint64_t blocks_before = rc_stats[p.cpu].blocks_run, steps = 0;
        // A seed per program keeps its rounds the same even when an earlier program fails and
        // stops early.
        std::mt19937 rng(1000 + uint32_t(i));
        bool failed = false;
        for (int round = 0; round < lm_rounds && !failed; round++) {
            lm_round r = lm_next_round(rng);
            // Recompiled code takes its words through global pointers, so each side must be
            // selected right before it runs or it would read the other machine's memory.
            lm_select(recompiled_side);
            lm_apply_round(recompiled_side, r);
            use_recompiled = 1;
            // Sampled around this run alone, so steps counts what the recompiled side left to the
            // interpreter and nothing from the reference run.
            uint64_t interpreted_before = rc_stats[p.cpu].interpreted;
            m68k_run(&recompiled_side.c, r.limit);
            steps += rc_stats[p.cpu].interpreted - interpreted_before;
            lm_select(interpreted_side);
            lm_apply_round(interpreted_side, r);
            use_recompiled = 0;
            m68k_run(&interpreted_side.c, r.limit);
            use_recompiled = 1;
            ::testing::AssertionResult same = same_context(recompiled_side.c, interpreted_side.c);
            if (same) same = same_accesses(recompiled_side.log, interpreted_side.log);
            if (!same) {
                ADD_FAILURE() << "round " << round << " (limit " << r.limit << "): " << same.message();
                failed = true;
            }
            // Clearing both logs each round keeps them short and makes the access index in a
            // message count from the start of that round.
            recompiled_side.log.clear();
            interpreted_side.log.clear();
        }
        if (getenv("LOCKSTEP_VERBOSE"))
            printf("%-24s %llu block calls, %llu interpreted steps, %d interrupts\n", p.name.c_str(),
                   (unsigned long long)(rc_stats[p.cpu].blocks_run - blocks_before), (unsigned long long)steps,
                   recompiled_side.acked);
        // After a mismatch the two machines have parted, so comparing their memory would only add
        // a second failure for the same cause.
        if (failed) continue;
        EXPECT_EQ(memcmp(recompiled_side.mem.data(), interpreted_side.mem.data(), recompiled_side.mem.size()), 0);
        // Without this the test could pass with the interpreter running on both sides.
        EXPECT_GT(rc_stats[p.cpu].blocks_run, blocks_before) << "no recompiled block ran";
    }
}

// The programs give one block at several places and on both CPUs, and keys
// with several candidates.
TEST(generated_tables, shared_blocks_and_several_candidates_per_key)
{
    std::map<uint32_t, std::set<uint32_t>> places_of_block;
    std::map<uint32_t, int> candidates;
    bool both_cpus = false;
    for (uint32_t r = 0; r < rc_entry_count; r++) {
        // The block number sits above the low 8 bits of the value. Equal keys collapse in the set
        // of places but are counted one by one as candidates.
        uint32_t block = rc_entry_values[r] >> 8;
        places_of_block[block].insert(rc_entry_keys[r]);
        candidates[rc_entry_keys[r]]++;
    }
    for (const auto& [block, keys] : places_of_block) {
        bool main_cpu = false, sub_cpu = false;
        // The key's top byte tells the CPU: 0x01006000 sets sub_cpu and 0x00001000 sets main_cpu.
        // One block with both flags set is enough for the test.
        for (uint32_t k : keys) (k >> 24 ? sub_cpu : main_cpu) = true;
        both_cpus |= main_cpu && sub_cpu;
    }
    int most = 0;
    for (const auto& [key, n] : candidates) most = std::max(most, n);
    EXPECT_TRUE(both_cpus);
    EXPECT_GE(most, 2);
}
