// The generated tables and block functions linked into this test program,
// checked against the invariants the dispatcher relies on. Built with the
// lockstep programs' tables and with the game program's.
#include "lockstep_machine.h"
#include "tools/translator/translator.h"
#include <gtest/gtest.h>
#include <map>
#include <set>

static int instruction_words(const rc_block_record& b, int i)
{
    int end = i + 1 < b.entry_count ? b.entry_offsets[i + 1] : b.word_count;
    return end - b.entry_offsets[i];
}

TEST(generated_tables, block_records_are_well_formed)
{
    ASSERT_GT(rc_block_count, 0u);
    for (uint32_t n = 0; n < rc_block_count; n++) {
        SCOPED_TRACE("block " + std::to_string(n));
        const rc_block_record& b = rc_block_table[n];
        ASSERT_NE(b.fn, nullptr);
        ASSERT_GE(b.entry_count, 1);
        ASSERT_LE(b.entry_count, 256);
        ASSERT_GE(b.word_count, 1);
        ASSERT_LE(b.word_count, 512);
        EXPECT_EQ(b.entry_offsets[0], 0);
        for (int i = 0; i < b.entry_count; i++) {
            if (i > 0) {
                EXPECT_GT(b.entry_offsets[i], b.entry_offsets[i - 1]);
            }
            int n_words = instruction_words(b, i);
            ASSERT_GE(n_words, 1);
            ASSERT_LE(n_words, 5);
            // Lengths and classes agree with the interpreter's decoder; only
            // the last instruction may change the flow.
            tr_instruction_info info = tr_decode(b.words + b.entry_offsets[i], n_words);
            EXPECT_EQ(info.length, n_words) << "instruction " << i;
            EXPECT_NE(info.kind, TR_UNTRANSLATED) << "instruction " << i;
            if (i + 1 < b.entry_count) {
                EXPECT_NE(info.kind, TR_TRANSFER) << "instruction " << i;
            }
        }
    }
}

TEST(generated_tables, rows_are_sorted_unique_and_name_every_entry)
{
    ASSERT_GT(rc_entry_count, 0u);
    std::set<std::pair<uint32_t, uint32_t>> named;
    for (uint32_t r = 0; r < rc_entry_count; r++) {
        uint32_t key = rc_entry_keys[r], value = rc_entry_values[r];
        if (r > 0) {
            uint32_t pk = rc_entry_keys[r - 1], pv = rc_entry_values[r - 1];
            ASSERT_TRUE(pk < key || (pk == key && pv < value)) << "row " << r << " out of order or repeated";
        }
        ASSERT_LE(key >> 24, 1u) << "row " << r;
        ASSERT_LT(value >> 8, rc_block_count) << "row " << r;
        ASSERT_LT(value & 0xFF, rc_block_table[value >> 8].entry_count) << "row " << r;
        named.insert({value >> 8, value & 0xFF});
    }
    for (uint32_t n = 0; n < rc_block_count; n++)
        for (uint32_t i = 0; i < rc_block_table[n].entry_count; i++)
            EXPECT_TRUE(named.count({n, i})) << "block " << n << " entry " << i << " has no row";
}

// Every row belongs to a placement whose other instructions have rows too.
TEST(generated_tables, rows_come_in_whole_placements)
{
    std::set<std::pair<uint32_t, uint32_t>> rows;
    for (uint32_t r = 0; r < rc_entry_count; r++) rows.insert({rc_entry_keys[r], rc_entry_values[r]});
    for (uint32_t r = 0; r < rc_entry_count; r++) {
        uint32_t key = rc_entry_keys[r], value = rc_entry_values[r];
        const rc_block_record& b = rc_block_table[value >> 8];
        uint32_t cpu = key & 0xFF000000, start = (key - 2 * b.entry_offsets[value & 0xFF]) & 0xFFFFFF;
        for (uint32_t i = 0; i < b.entry_count; i++) {
            uint32_t k = cpu | ((start + 2u * b.entry_offsets[i]) & 0xFFFFFF);
            ASSERT_TRUE(rows.count({k, (value & ~0xFFu) | i})) << "row " << r << " lacks its instruction " << i;
        }
    }
}

// The words each block function checks are its record's words: with the
// record's words in memory an entry runs one instruction (limit one cycle
// away); with any single word of that instruction changed it runs nothing.
// Checked where code words are read through the bus and where they are
// compared straight from work RAM and PRG-RAM.
TEST(generated_tables, block_functions_check_the_record_words)
{
    struct place { const char* name; uint8_t cpu; uint32_t origin; };
    static const place places[] = {
        {"main CPU, bus", 0, 0x001000}, {"main CPU, work RAM", 0, 0xFF0000}, {"sub CPU, PRG-RAM", 1, 0x010000}};
    static lm_machine m;
    for (const place& where : places) {
        SCOPED_TRACE(where.name);
        lm_program p;
        p.cpu = where.cpu;
        p.origin = where.origin;
        p.code.assign(2, 0);
        p.sr = 0x2700;
        for (int i = 0; i < 7; i++) p.a[i] = 0x300000 + 0x2000 * uint32_t(i) + 0x1000;
        lm_load(m, p);
        lm_select(m);
        m.code_hi = where.origin + 0x1000;
        for (uint32_t n = 0; n < rc_block_count; n++) {
            const rc_block_record& b = rc_block_table[n];
            for (int e = 0; e < b.entry_count; e++) {
                SCOPED_TRACE("block " + std::to_string(n) + " entry " + std::to_string(e));
                uint32_t at = where.origin + 2u * b.entry_offsets[e];
                for (int change = -1; change < instruction_words(b, e); change++) {
                    for (int w = 0; w < b.word_count; w++) {
                        uint16_t v = b.words[w];
                        if (w == b.entry_offsets[e] + change) v ^= 0x0100;
                        m.mem[where.origin + 2 * w] = uint8_t(v >> 8);
                        m.mem[where.origin + 2 * w + 1] = uint8_t(v);
                    }
                    m.c.pc = at;
                    m.c.sr = 0x2700;
                    m.c.irq_level = 0;
                    m.c.cycles = 0;
                    b.fn(&m.c, 1, e);
                    if (change < 0) {
                        EXPECT_EQ(m.c.ppc, at);
                        EXPECT_GT(m.c.cycles, 0);
                    } else {
                        EXPECT_EQ(m.c.cycles, 0) << "ran with word " << change << " changed";
                        EXPECT_EQ(m.c.pc, at);
                    }
                    // Registers drift between calls; keep the address registers in the data area.
                    for (int i = 0; i < 7; i++) m.c.a[i] = p.a[i];
                    m.c.a[7] = 0x8000;
                }
            }
        }
    }
}

TEST(generated_tables, an_entry_index_out_of_range_starts_at_the_first_instruction)
{
    static lm_machine m;
    lm_program p;
    p.cpu = 0;
    p.origin = 0x001000;
    p.code.assign(2, 0);
    for (int i = 0; i < 7; i++) p.a[i] = 0x300000 + 0x2000 * uint32_t(i) + 0x1000;
    lm_load(m, p);
    lm_select(m);
    int checked = 0;
    for (uint32_t n = 0; n < rc_block_count && checked < 20; n++) {
        const rc_block_record& b = rc_block_table[n];
        if (b.entry_count < 2 || b.entry_count == 256) continue;
        for (int w = 0; w < b.word_count; w++) {
            m.mem[0x001000 + 2 * w] = uint8_t(b.words[w] >> 8);
            m.mem[0x001000 + 2 * w + 1] = uint8_t(b.words[w]);
        }
        m.c.pc = 0x001000;
        m.c.cycles = 0;
        b.fn(&m.c, 1, b.entry_count);
        EXPECT_EQ(m.c.ppc, 0x001000u) << "block " << n;
        checked++;
    }
    EXPECT_GT(checked, 0);
}
