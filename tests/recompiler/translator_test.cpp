// The translator's input checks and block building, on small inputs made here.
#include "cpu/coverage.h"
#include "cpu/m68k.h"
#include "tools/translator/translator.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>

// Feeds small hand-made inputs to the translator and checks what it accepts, how it cuts code into
// blocks and which instructions it treats as quiet. The input tests write text or bytes to
// temporary files and read them back through the parsers. The block tests describe code as 68000
// words plus the word offsets that ran; program_builder turns these into images and matching
// coverage, and the tests compare block sizes, keys and values with hand-worked lists. The quiet
// tests run the interpreter's own handlers against bus stubs that log each data access, so they
// need the opcode table built first.
static std::string write_temp(const char* name, const std::string& text)
{
    std::string path = ::testing::TempDir() + name;
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    return path;
}

// The text of each case is a whole coverage file, so a case can also place its bad line after good
// ones.
struct bad_coverage_case { const char* name; const char* text; };
static const bad_coverage_case bad_coverage[] = {
    {"unknown CPU letter", "x 001000 12345678\n"},
    {"address past 24 bits", "m 1000000 12345678\n"},
    {"zero hash, which the recorder never writes", "m 001000 00000000\n"},
    {"missing hash", "m 001000\n"},
    {"trailing text", "m 001000 12345678 9\n"},
    {"bad line after good ones", "m 001000 12345678\ns 000010 00000001\nnonsense\n"},
};

TEST(translator_input, coverage_lines_are_checked)
{
    for (const bad_coverage_case& k : bad_coverage) {
        SCOPED_TRACE(k.name);
        std::vector<tr_coverage_entry> entries;
        char err[256] = "";
        EXPECT_FALSE(tr_read_coverage(write_temp("bad_cov.txt", k.text).c_str(), entries, err, sizeof err));
        // The message must name the file followed by a colon, so a reader that fails for another
        // reason without pointing into the file does not pass.
        EXPECT_NE(std::string(err).find("bad_cov.txt:"), std::string::npos) << err;
    }
    std::vector<tr_coverage_entry> entries;
    char err[256];
    // The empty line between the two entries must be skipped, not rejected, and the letter s must
    // come out as CPU 1.
    ASSERT_TRUE(tr_read_coverage(write_temp("good_cov.txt", "m 001000 12345678\n\ns ff0002 00000001\n").c_str(),
                                 entries, err, sizeof err))
        << err;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].cpu, 1);
    EXPECT_EQ(entries[1].address, 0xFF0002u);
    EXPECT_EQ(entries[0].hash, 0x12345678u);
    EXPECT_FALSE(tr_read_coverage("/nonexistent/cov.txt", entries, err, sizeof err));
}

TEST(translator_input, image_specs_are_checked)
{
    // The size matters for the range cases: 32 bytes from 0xFFFFF0 would end at 0x1000010, past
    // the 24-bit space, while 32 bytes from 0xFFFFE0 end at exactly 0x1000000 and are accepted
    // below.
    std::string file = write_temp("image.bin", std::string(32, '\x4e'));
    struct spec_case { const char* name; std::string spec; };
    const spec_case bad[] = {
        {"unknown CPU", "q:1000:" + file},
        {"base not hexadecimal", "m:zz:" + file},
        {"base past 24 bits", "m:1000000:" + file},
        {"no base", "m::" + file},
        {"no path", "m:1000"},
        {"missing file", "m:1000:/nonexistent/image.bin"},
        {"bytes past the 24-bit end", "m:fffff0:" + file},
    };
    for (const spec_case& k : bad) {
        SCOPED_TRACE(k.name);
        tr_image image;
        char err[256] = "";
        EXPECT_FALSE(tr_read_image(k.spec.c_str(), image, err, sizeof err));
        // The buffer starts empty, so a non-zero first character proves that the failure was
        // explained.
        EXPECT_NE(err[0], 0);
    }
    tr_image image;
    char err[256];
    ASSERT_TRUE(tr_read_image(("s:ffffe0:" + file).c_str(), image, err, sizeof err)) << err;
    EXPECT_EQ(image.cpu, 1);
    EXPECT_EQ(image.base, 0xFFFFE0u);
    EXPECT_EQ(image.bytes.size(), 32u);
}

// An image of the given words at base, and coverage for the listed word offsets.
struct program_builder {
    std::vector<tr_image> images;
    std::vector<tr_coverage_entry> coverage;

    // Offsets in ran count words, not bytes, and must name the first word of an instruction.
    // Calling this twice with the same base gives two images of one address, as when code is
    // loaded over other code.
    void add(uint8_t cpu, uint32_t base, const std::vector<uint16_t>& words, const std::vector<int>& ran)
    {
        tr_image image;
        image.cpu = cpu;
        image.base = base;
        for (uint16_t w : words) {
            image.bytes.push_back(uint8_t(w >> 8));
            image.bytes.push_back(uint8_t(w));
        }
        // Without these zero bytes, hashing an instruction in the last word would read three words
        // past the end of the image.
        image.bytes.resize(image.bytes.size() + 8, 0);  // the recorder hashes four words
        for (int at : ran) {
            uint16_t four[4];
            // Image bytes are in the 68000's big-endian order, so the first byte of each pair is
            // the high half of the word.
            for (int i = 0; i < 4; i++) four[i] = uint16_t(image.bytes[2 * (at + i)] << 8 | image.bytes[2 * (at + i) + 1]);
            // The hash comes from the image's own words, so each entry matches until a test alters
            // it. Word offset 4 at base 0x1000 is logged as address 0x1008.
            coverage.push_back({cpu, base + 2u * uint32_t(at), coverage_code_hash(four)});
        }
        images.push_back(image);
    }
    tr_program build(tr_options options = {})
    {
        tr_program p;
        tr_build_program(coverage, images, options, p);
        return p;
    }
};

static std::vector<size_t> block_sizes(const tr_program& p)
{
    std::vector<size_t> sizes;
    // A block holds one offset per instruction, so these sizes count instructions, not words.
    for (const tr_block& b : p.blocks) sizes.push_back(b.offsets.size());
    return sizes;
}

TEST(translator_blocks, a_straight_run_ending_in_a_branch_is_one_block_entered_anywhere)
{
    program_builder b;
    b.add(0, 0x1000, {0x7001, 0x41F9, 0x0020, 0x0000, 0x60F8}, {0, 1, 4});  // MOVEQ, LEA abs.L, BRA.S
    tr_program p = b.build();
    ASSERT_EQ(p.blocks.size(), 1u);
    // LEA takes three words, so the branch starts at word 4 and its key is 0x1000 + 2 * 4 =
    // 0x1008.
    EXPECT_EQ(p.blocks[0].offsets, (std::vector<uint16_t>{0, 1, 4}));
    EXPECT_EQ(p.keys, (std::vector<uint32_t>{0x1000, 0x1002, 0x1008}));
    // A value is the block number shifted left by 8 with the instruction's index in the low byte.
    // All three instructions have a row, so execution can enter the block at any of them.
    EXPECT_EQ(p.values, (std::vector<uint32_t>{0x000, 0x001, 0x002}));
}

TEST(translator_blocks, where_blocks_end)
{
    struct end_case {
        const char* name;
        std::vector<uint16_t> words;
        std::vector<int> ran;
        std::vector<size_t> sizes;
        bool through_branches;
    };
    // Sizes list the instructions of each block in order. In the TRAP case the NOP before it forms
    // a block of one, the TRAP belongs to none, and the NOP and RTS after it form a block of two.
    // In the coverage case word 2 never ran, so the run breaks there although its bytes are valid
    // code.
    const end_case cases[] = {
        {"after a jump", {0x4E71, 0x4ED0, 0x4E71, 0x4E75}, {0, 1, 2, 3}, {2, 2}, true},
        {"before an interpreted TRAP, which is left out", {0x4E71, 0x4E40, 0x4E71, 0x4E75}, {0, 1, 2, 3}, {1, 2}, true},
        {"where coverage stops", {0x4E71, 0x4E71, 0x4E71, 0x4E75}, {0, 1, 3}, {2, 1}, true},
        {"not at a conditional branch", {0x4E71, 0x6702, 0x4E71, 0x4E75}, {0, 1, 2, 3}, {4}, true},
        {"at a conditional branch when asked", {0x4E71, 0x6702, 0x4E71, 0x4E75}, {0, 1, 2, 3}, {2, 2}, false},
        {"after BSR", {0x4E71, 0x6102, 0x4E71, 0x4E75}, {0, 1, 2, 3}, {2, 2}, true},
    };
    for (const end_case& k : cases) {
        SCOPED_TRACE(k.name);
        program_builder b;
        b.add(0, 0x2000, k.words, k.ran);
        tr_options options;
        options.through_branches = k.through_branches;
        EXPECT_EQ(block_sizes(b.build(options)), k.sizes);
    }
}

TEST(translator_blocks, words_that_do_not_match_the_logged_hash_are_not_translated)
{
    program_builder b;
    b.add(0, 0x3000, {0x7001, 0x4E75}, {0, 1});
    // Flipping one bit makes the logged hash disagree with the image. Only the MOVEQ is dropped;
    // the RTS at 0x3002 still gets its own block.
    b.coverage[0].hash ^= 1;
    tr_program p = b.build();
    ASSERT_EQ(p.blocks.size(), 1u);
    EXPECT_EQ(p.keys, (std::vector<uint32_t>{0x3002}));
}

TEST(translator_blocks, one_block_at_every_place_and_cpu_where_its_words_stand)
{
    program_builder b;
    const std::vector<uint16_t> words = {0x7001, 0x4E75};
    b.add(0, 0x1000, words, {0, 1});
    b.add(0, 0x200000, words, {0, 1});
    b.add(1, 0x1000, words, {0, 1});
    tr_program p = b.build();
    ASSERT_EQ(p.blocks.size(), 1u);
    // Sharing is by content: three placements of one two-instruction block give six rows. The CPU
    // number sits in bits 24 and up of the key, so the second CPU's copy at 0x1000 has key
    // 0x01001000 and sorts last.
    EXPECT_EQ(p.placements.size(), 3u);
    EXPECT_EQ(p.keys, (std::vector<uint32_t>{0x001000, 0x001002, 0x200000, 0x200002, 0x01001000, 0x01001002}));
}

TEST(translator_blocks, different_code_at_one_address_gives_candidates_in_block_order)
{
    program_builder b;
    b.add(0, 0x4000, {0x7001, 0x4E75}, {0, 1});
    b.add(0, 0x4000, {0x7002, 0x4E75}, {0, 1});
    tr_program p = b.build();
    ASSERT_EQ(p.blocks.size(), 2u);
    EXPECT_EQ(p.keys, (std::vector<uint32_t>{0x4000, 0x4000, 0x4002, 0x4002}));
    // Rows with equal keys are ordered by value, so block 0 comes before block 1 at each address:
    // 0x000 and 0x100 for the first instruction, 0x001 and 0x101 for the second.
    EXPECT_EQ(p.values, (std::vector<uint32_t>{0x000, 0x100, 0x001, 0x101}));
}

TEST(translator_blocks, long_runs_split_at_the_block_limit)
{
    program_builder b;
    // An instruction's index must fit the low byte of a row's value, which allows 256 instructions
    // per block. The run has 301, leaving 45 for the second block.
    std::vector<uint16_t> words(300, 0x4E71);
    words.push_back(0x4E75);
    std::vector<int> ran;
    for (int i = 0; i < 301; i++) ran.push_back(i);
    b.add(0, 0x5000, words, ran);
    tr_program p = b.build();
    // The first 256 NOPs, then one block for the other 44 NOPs and the RTS
    // (the same words as nothing else, so no sharing).
    EXPECT_EQ(block_sizes(p), (std::vector<size_t>{256, 45}));
}

TEST(translator_blocks, long_runs_split_at_512_words)
{
    program_builder b;
    std::vector<uint16_t> words;
    std::vector<int> ran;
    for (int i = 0; i < 200; i++) {  // MOVE.L $12345678,$00FF0000: five words each
        ran.push_back(int(words.size()));
        words.insert(words.end(), {0x23F9, 0x1234, 0x5678, 0x00FF, 0x0000});
    }
    b.add(0, 0x6000, words, ran);
    tr_program p = b.build();
    // The word limit is reached before the instruction limit: 102 instructions fill 510 words and
    // one more would make 515. An instruction is not cut in two, so the first block stops short of
    // 512 and the other 98 follow.
    ASSERT_EQ(block_sizes(p), (std::vector<size_t>{102, 98}));
    EXPECT_EQ(p.blocks[0].words.size(), 510u);
}

TEST(translator_output, a_missing_folder_is_an_error)
{
    program_builder b;
    b.add(0, 0x1000, {0x4E75}, {0});
    char err[256] = "";
    // The folder must already exist, and the message has to carry its path.
    EXPECT_FALSE(tr_write_output(b.build(), tr_options{}, "/nonexistent/folder", err, sizeof err));
    EXPECT_NE(std::string(err).find("/nonexistent/folder"), std::string::npos) << err;
}

// Blocks test only the limit before an instruction that follows a "quiet" one,
// so a quiet instruction must never reach the bus (where the console could
// raise an interrupt), change T or the mask, or raise an exception (which
// pushes onto the stack). Every opcode the translator calls quiet runs here,
// under every condition code and with a zero and a non-zero counter register.
static std::vector<uint32_t> quiet_bus_log;
// A quiet instruction has no reason to read a byte, so every byte read is logged, wherever it
// falls.
static uint8_t quiet_read8(m68k_context*, uint32_t a) { quiet_bus_log.push_back(a); return 0; }
static uint16_t quiet_read16(m68k_context* c, uint32_t a)
{
    // The longest 68000 instruction is five words, so the ten bytes from ppc may be read as code.
    // With ppc at 0x1000, a read at 0x100A is already logged as data.
    if (a < c->ppc || a >= c->ppc + 10) quiet_bus_log.push_back(a);  // extension words are not data
    // As an extension word this is a displacement of +2, which keeps the targets of word branches
    // and DBcc even.
    return 0x0002;
}
static void quiet_write8(m68k_context*, uint32_t a, uint8_t) { quiet_bus_log.push_back(a); }
static void quiet_write16(m68k_context*, uint32_t a, uint16_t) { quiet_bus_log.push_back(a); }

TEST(translator_quiet, quiet_instructions_leave_the_bus_and_the_system_byte_alone)
{
    // The handler table is indexed directly below, so it has to be filled before the loop.
    m68k_build_opcode_table();
    int quiet_count = 0;
    for (uint32_t op = 0; op < 0x10000; op++) {
        if (!tr_quiet_instruction(uint16_t(op))) continue;
        quiet_count++;
        // The five low bits of SR are X, N, Z, V and C, so 0 to 31 covers each combination and
        // makes every conditional branch both taken and not taken.
        for (uint16_t flags = 0; flags < 32; flags++) {
            // DBcc behaves differently by counter: 0 becomes -1 and falls through, 5 becomes 4 and
            // branches.
            for (uint32_t counter : {0u, 5u}) {
                m68k_context c{};
                c.read8 = quiet_read8;
                c.read16 = quiet_read16;
                c.write8 = quiet_write8;
                c.write16 = quiet_write16;
                // Supervisor mode, trace off and interrupt mask 3; the level 2 request set below
                // stays under that mask.
                c.sr = uint16_t(0x2300 | flags);
                c.irq_level = 2;
                c.a[7] = 0x8000;
                for (uint32_t& d : c.d) d = counter;
                // This is the state just after the opcode fetch: ppc names the instruction and pc
                // the word after it. quiet_read16 relies on ppc to tell code from data.
                c.ppc = 0x1000;
                c.pc = 0x1002;
                c.ir = uint16_t(op);
                quiet_bus_log.clear();
                m68k_handler_table[op](&c, uint16_t(op));
                // Only the upper byte of SR is compared, since a quiet instruction such as MOVEQ
                // may change the condition codes. A moved stack pointer reveals an exception or a
                // pushed return address.
                if (!quiet_bus_log.empty() || (c.sr & 0xFF00) != 0x2300 || c.irq_level != 2 || c.stopped || c.halted ||
                    c.a[7] != 0x8000) {
                    ADD_FAILURE() << std::hex << "opcode " << op << " with flags " << flags << " is not quiet";
                    // One failing opcode ends the test, which avoids thousands of repeated
                    // reports.
                    return;
                }
            }
        }
    }
    // Guards against a classifier that calls nothing quiet, which would pass the loop without
    // running a handler.
    EXPECT_GT(quiet_count, 0);
}

struct quiet_case { uint16_t opcode; bool quiet; const char* what; };
// The false rows lie close to true ones: BSR shares the branch opcodes but pushes a return
// address, and 0x7100 differs from a MOVEQ only in bit 8.
static const quiet_case quiet_cases[] = {
    {0x67F8, true, "BEQ.S"},           {0x6000, true, "BRA.W"},        {0x51C8, true, "DBRA"},
    {0x7001, true, "MOVEQ"},           {0x6100, false, "BSR.W"},       {0x61FE, false, "BSR.S"},
    {0x4E75, false, "RTS"},            {0x0838, false, "BTST abs.W"},  {0x4EF8, false, "JMP abs.W"},
    {0x46FC, false, "MOVE to SR"},     {0x4E4F, false, "TRAP"},        {0x7100, false, "not MOVEQ (bit 8)"},
};

TEST(translator_quiet, which_instructions_are_quiet)
{
    for (const quiet_case& k : quiet_cases) EXPECT_EQ(tr_quiet_instruction(k.opcode), k.quiet) << k.what;
}

// A block jumps straight to a quiet branch's target: a wrong distance would
// run the wrong instruction (the words it compares would not match).
TEST(translator_quiet, branch_targets_from_the_opcode)
{
    struct target_case { std::vector<uint16_t> words; bool known; int32_t target; const char* what; };
    // Targets are byte distances from the opcode itself, while the 68000 counts displacements from
    // the word after it, so each is the displacement plus 2. For 0x67F8 the byte 0xF8 is -8,
    // giving -6; for DBRA the word 0xFFFC is -4, giving -2.
    const target_case cases[] = {
        {{0x67F8}, true, -6, "BEQ.S back"},
        {{0x6602}, true, 4, "BNE.S forward"},
        {{0x6000, 0x0010}, true, 0x12, "BRA.W forward"},
        {{0x6700, 0xFFF0}, true, -14, "BEQ.W back"},
        {{0x51C8, 0xFFFC}, true, -2, "DBRA back"},
        {{0x6100, 0x0010}, false, 0, "BSR.W"},
        {{0x7001}, false, 0, "MOVEQ, not a branch"},
        {{0x4EF8, 0x1000}, false, 0, "JMP abs.W"},
    };
    for (const target_case& k : cases) {
        // No case expects this value, so a function that reports success without setting the
        // target fails.
        int32_t target = 12345;
        EXPECT_EQ(tr_quiet_branch_target(k.words.data(), int(k.words.size()), target), k.known) << k.what;
        if (k.known) {
            EXPECT_EQ(target, k.target) << k.what;
        }
    }
}
