// tests/cd/bram_bios_test.cpp — the backup-RAM BIOS calls: results, carry,
// cycles and the store's limits.
#include "tests/cd/cd_fixture.h"
#include "console/bram.h"
#include "console/machine.h"
#include "cpu/m68k_run.h"
#include <cstring>
#include <string>

constexpr uint32_t NAME_AT = 0x2000;    // name, mode, blocks
constexpr uint32_t DATA_AT = 0x10000;

class bram_bios : public cd_machine {
protected:
    void SetUp() override
    {
        // The store is a global that outlives a test, so each one starts by emptying it.
        cd_machine::SetUp();
        memset(&bram, 0, sizeof bram);
    }
    // 11-byte name padded with '_', then mode and big-endian blocks.
    void put_name(const char* name, uint8_t mode = 0, uint16_t blocks = 0)
    {
        memset(&machine.prg_ram[NAME_AT], '_', 11);
        memcpy(&machine.prg_ram[NAME_AT], name, strlen(name));
        machine.prg_ram[NAME_AT + 11] = mode;
        machine.prg_ram[NAME_AT + 12] = uint8_t(blocks >> 8);
        machine.prg_ram[NAME_AT + 13] = uint8_t(blocks);
    }
    void fill_data(uint32_t bytes, uint8_t seed)
    {
        for (uint32_t k = 0; k < bytes; k++) machine.prg_ram[DATA_AT + k] = uint8_t(seed + k * 3);
    }
    // One call with fresh cycles; returns the carry.
    bool call(uint16_t code, uint32_t a0 = NAME_AT, uint32_t a1 = DATA_AT)
    {
        // The upper half of d0 holds a marker so a test can see that a call changes only the low
        // word. d1 is not set here: tests that pass something in it, or check its upper part, set
        // it before calling.
        sub_cpu.d[0] = 0x55550000u | code;
        sub_cpu.a[0] = a0;
        sub_cpu.a[1] = a1;
        sub_cpu.cycles = 0;
        hle_buram(&sub_cpu);
        return sub_cpu.sr & SR_C;
    }
    // Returns true on success, the opposite sense of call(), which returns the carry that signals
    // failure. The name record and data stay in PRG-RAM afterwards, so a test can use them again
    // for the next call or comparison.
    bool write(const char* name, uint8_t mode, uint16_t blocks, uint8_t seed = 1)
    {
        put_name(name, mode, blocks);
        uint32_t size = bram_data_size(mode, blocks);
        // Capped because the refused sizes are tried too: 0xFFFF blocks of 64 bytes would have the
        // fill run over about 4 MB.
        fill_data(size < BRAM_DATA_BYTES ? size : BRAM_DATA_BYTES, seed);
        return !call(4);
    }
    uint16_t d0w() const { return uint16_t(sub_cpu.d[0]); }
    uint16_t d1w() const { return uint16_t(sub_cpu.d[1]); }
};

TEST_F(bram_bios, init_then_status_on_an_empty_store)
{
    // Carry starts set, so the call has to clear it rather than just leave it alone.
    sub_cpu.sr |= SR_C;
    EXPECT_FALSE(call(0, 0, 0x3000));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&machine.prg_ram[0x3000]), 12), "RAM_CARTRIDG");
    EXPECT_EQ(d0w(), 125);
    EXPECT_EQ(d1w(), 0);
    EXPECT_EQ(sub_cpu.d[0] >> 16, 0x5555u) << "only the low word changes";
    EXPECT_EQ(sub_cpu.cycles, 0);
    EXPECT_FALSE(call(1));
    EXPECT_EQ(d0w(), 125);
    EXPECT_EQ(d1w(), 0);
}

TEST_F(bram_bios, status_counts_free_blocks_and_files)
{
    write("A", 0, 10);
    write("B", 1, 20);
    call(1);
    // 125 - 10 - 20 = 95: a mode-1 file takes up its full blocks although it holds half the data.
    EXPECT_EQ(d0w(), 95);
    EXPECT_EQ(d1w(), 2);
}

TEST_F(bram_bios, write_then_read_back_with_cycles)
{
    ASSERT_TRUE(write("SAVE1", 0, 3, 7));
    // Writing costs 1024 cycles for a 64-byte block and reading it back 512, that is 16 and 8
    // cycles a byte.
    EXPECT_EQ(sub_cpu.cycles, 3 * 1024);
    EXPECT_TRUE(bram_is_dirty());
    // The filler shows where the read stops: 3 blocks * 64 = 192 bytes, and the byte after that
    // must still be 0xEE.
    memset(&machine.prg_ram[0x30000], 0xEE, 4096);
    // The record now says 0 blocks, so the size of the read has to come from the stored file.
    put_name("SAVE1");
    EXPECT_FALSE(call(3, NAME_AT, 0x30000));
    EXPECT_EQ(d0w(), 3);
    EXPECT_EQ(sub_cpu.d[1] & 0xFF, 0u);
    EXPECT_EQ(sub_cpu.cycles, 3 * 512);
    EXPECT_EQ(memcmp(&machine.prg_ram[0x30000], &machine.prg_ram[DATA_AT], 192), 0);
    EXPECT_EQ(machine.prg_ram[0x30000 + 192], 0xEE);
}

TEST_F(bram_bios, protected_file_moves_32_bytes_a_block)
{
    ASSERT_TRUE(write("PROT", 1, 4, 9));
    // Half the cost of a mode-0 block, in step with the 32 bytes moved instead of 64.
    EXPECT_EQ(sub_cpu.cycles, 4 * 512);
    memset(&machine.prg_ram[0x30000], 0xEE, 4096);
    put_name("PROT");
    sub_cpu.d[1] = 0xAAAAAAAA;
    EXPECT_FALSE(call(3, NAME_AT, 0x30000));
    EXPECT_EQ(sub_cpu.d[1], 0xAAAAAA01u) << "mode in the low byte";
    EXPECT_EQ(sub_cpu.cycles, 4 * 256);
    EXPECT_EQ(memcmp(&machine.prg_ram[0x30000], &machine.prg_ram[DATA_AT], 128), 0);
    EXPECT_EQ(machine.prg_ram[0x30000 + 128], 0xEE) << "read back as 128 bytes";
    uint32_t size = 0;
    uint8_t name[11];
    memcpy(name, &machine.prg_ram[NAME_AT], 11);
    uint8_t* data = bram_find(name, &size);
    // The stored file spans 4 * 64 = 256 bytes, of which the reported size covers the first 128.
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 128u);
    EXPECT_EQ(data[128], 0) << "the rest of the block data is zero";
}

TEST_F(bram_bios, search)
{
    write("ONE", 0, 2);
    write("TWO", 5, 6);
    put_name("TWO");
    sub_cpu.d[1] = 0x12345678;
    EXPECT_FALSE(call(2));
    EXPECT_EQ(d0w(), 6);
    EXPECT_EQ(sub_cpu.d[1], 0x12345605u);
    put_name("THREE");
    EXPECT_TRUE(call(2));
}

TEST_F(bram_bios, names_compare_on_all_eleven_bytes)
{
    write("ABCDEFGHIJK", 0, 1);
    put_name("ABCDEFGHIJ");   // eleventh byte '_'
    EXPECT_TRUE(call(2));
}

TEST_F(bram_bios, own_blocks_count_as_free_when_rewriting)
{
    // The second write fits only if the old copy is not counted: 100 + 100 would exceed 125. OTHER
    // then has 25 blocks left, so 30 fails and 25 fills the store.
    EXPECT_TRUE(write("BIG", 0, 100));
    EXPECT_TRUE(write("BIG", 0, 100)) << "the file's own 100 blocks are free to it";
    EXPECT_EQ(bram.count, 1);
    // Cleared by hand so that the flag can tell whether the failed write touched the store.
    bram.dirty = 0;
    EXPECT_FALSE(write("OTHER", 0, 30));
    EXPECT_EQ(bram.count, 1) << "a failed write changes nothing";
    EXPECT_FALSE(bram_is_dirty());
    EXPECT_EQ(sub_cpu.cycles, 0);
    EXPECT_TRUE(write("OTHER", 0, 25)) << "exactly full";
    EXPECT_EQ(bram_used_blocks(), 125);
}

TEST_F(bram_bios, write_limits)
{
    struct { const char* name; uint16_t blocks; bool ok; } rows[] = {
        {"126 blocks never fit", 126, false},
        {"a huge count is refused", 0xFFFF, false},
        {"125 blocks fit an empty store", 125, true},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row needs an empty store, above all the last one, which takes all 125 blocks.
        memset(&bram, 0, sizeof bram);
        EXPECT_EQ(write("F", 0, r.blocks), r.ok);
    }
}

TEST_F(bram_bios, thirty_third_file_fails_with_blocks_free)
{
    // These take 32 of the 125 blocks, so it is the number of files that stops the next one, not
    // the space.
    for (int i = 0; i < 32; i++) ASSERT_TRUE(write(("F" + std::to_string(i)).c_str(), 0, 1));
    EXPECT_FALSE(write("F32", 0, 1));
    EXPECT_EQ(bram.count, 32);
    EXPECT_TRUE(write("F7", 0, 2)) << "rewriting an existing file still works";
}

TEST_F(bram_bios, rewrite_zero_fills_and_takes_the_new_mode)
{
    write("X", 0, 2, 1);
    // The new file is shorter than the old one: 32 bytes against 128. Offsets 32 and 100 held
    // nonzero bytes of the first write (97 and 45), so reading zero there proves the old data was
    // wiped.
    write("X", 1, 1, 50);
    uint8_t name[11];
    memcpy(name, &machine.prg_ram[NAME_AT], 11);
    uint32_t size;
    uint8_t* data = bram_find(name, &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 32u);
    EXPECT_EQ(data[0], 50);
    EXPECT_EQ(data[32], 0);
    EXPECT_EQ(data[100], 0);
}

TEST_F(bram_bios, delete_moves_later_files_up)
{
    write("A", 0, 1);
    write("B", 0, 2);
    write("C", 0, 3);
    bram.dirty = 0;
    put_name("B");
    EXPECT_FALSE(call(5));
    EXPECT_TRUE(bram_is_dirty());
    ASSERT_EQ(bram.count, 2);
    // C moves from index 2 to 1 and must bring its block count along.
    EXPECT_EQ(bram.files[1].name[0], 'C');
    EXPECT_EQ(bram.files[1].blocks, 3);
    bram.dirty = 0;
    // The record still names B, so the same call now finds nothing and must leave the dirty flag
    // clear.
    EXPECT_TRUE(call(5)) << "B is gone";
    EXPECT_FALSE(bram_is_dirty());
}

TEST_F(bram_bios, format_empties_the_store)
{
    write("A", 0, 1);
    bram.dirty = 0;
    EXPECT_FALSE(call(6));
    EXPECT_EQ(bram.count, 0);
    EXPECT_TRUE(bram_is_dirty());
}

struct dir_case { const char* name; uint16_t skip, wanted; int written; bool carry; };
static const dir_case dir_cases[] = {
    {"skip 2, want 3 of 4: two entries, nothing left", 2, 3, 2, false},
    {"skip 0, want 3 of 4: three entries, one left", 0, 3, 3, true},
    {"skip 0, want 4 of 4: all, nothing left", 0, 4, 4, false},
    {"skip past the end: nothing written, carry clear", 5, 3, 0, false},
    {"want 0: nothing written, files left", 1, 0, 0, true},
};

TEST_F(bram_bios, directory_listing)
{
    const char* names[] = {"AA", "BB", "CC", "DD"};
    // Mode and block count differ from one file to the next, so an entry taken from the wrong file
    // is noticed.
    for (int i = 0; i < 4; i++) write(names[i], uint8_t(i & 1), uint16_t(i + 1));
    for (const dir_case& c : dir_cases) {
        SCOPED_TRACE(c.name);
        memset(&machine.prg_ram[0x40000], 0xEE, 256);
        // The number of files to skip goes in the high word and the number wanted in the low word:
        // skip 2, want 3 is 0x00020003. Carry here means that files remain after the last one
        // listed, not that the call failed.
        sub_cpu.d[1] = uint32_t(c.skip) << 16 | c.wanted;
        EXPECT_EQ(call(7, 0x40000), c.carry);
        for (int e = 0; e < c.written; e++) {
            const uint8_t* p = &machine.prg_ram[0x40000 + 14 * e];
            int file = c.skip + e;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 2), names[file]);
            EXPECT_EQ(p[2], '_');
            EXPECT_EQ(p[11], file & 1) << "mode";
            EXPECT_EQ(p[12] << 8 | p[13], file + 1) << "blocks, big-endian";
        }
        // Entries are 14 bytes apart, so this is the first byte after the last one written.
        EXPECT_EQ(machine.prg_ram[0x40000 + 14 * c.written], 0xEE) << "nothing beyond";
    }
}

TEST_F(bram_bios, verify)
{
    write("V", 0, 2, 3);
    // poke is the offset of the data byte to flip, or -1 for none. Offset 127 is the last of the 2
    // * 64 bytes compared in mode 0. Offset 64 is the first one beyond the 2 * 32 compared in mode
    // 1, so that change goes unseen, and the stored file being mode 0 is no mismatch either.
    struct { const char* name; uint8_t mode; uint16_t blocks; int poke; bool carry; } rows[] = {
        {"same name, blocks and data", 0, 2, -1, false},
        {"a data byte differs", 0, 2, 127, true},
        {"other blocks", 0, 3, -1, true},
        {"a mode-1 verify compares only 32 bytes a block", 1, 2, 64, false},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.name);
        put_name("V", r.mode, r.blocks);
        // Refilled for each row, which also undoes the byte flipped by the row before.
        fill_data(128, 3);
        if (r.poke >= 0) machine.prg_ram[DATA_AT + uint32_t(r.poke)] ^= 0xFF;
        sub_cpu.sr |= SR_C;
        EXPECT_EQ(call(8), r.carry);
        EXPECT_EQ(sub_cpu.cycles, 0);
    }
    put_name("W", 0, 2);
    EXPECT_TRUE(call(8)) << "no such file";
}

TEST_F(bram_bios, unknown_code_is_logged_and_fails)
{
    testing::internal::CaptureStderr();
    EXPECT_TRUE(call(9));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "hle: BURAM function 9\n");
}

TEST_F(bram_bios, a_sub_program_saves_and_reads_back_a_file)
{
    put_name("CKTEST", 0, 1);
    fill_data(64, 40);
    // Makes the calls from 68000 code instead of calling hle_buram directly: opcode 0xA103 with
    // the function code in d0. Branch offsets count from the word after the branch, so 0x6510 at
    // 1010 goes to 1012 + 10 = 1022, and 0x6504 at 101C also lands there. The result is left in
    // d5: 1 when both calls return carry clear, -1 otherwise.
    static const uint16_t program[] = {
        0x207C, 0x0000, 0x2000,   // 1000 movea.l #$2000,a0
        0x227C, 0x0001, 0x0000,   // 1006 movea.l #$10000,a1
        0x7004,                   // 100C moveq #4,d0
        0xA103,                   // 100E write
        0x6510,                   // 1010 bcs.s fail
        0x227C, 0x0001, 0x1000,   // 1012 movea.l #$11000,a1
        0x7003,                   // 1018 moveq #3,d0
        0xA103,                   // 101A read
        0x6504,                   // 101C bcs.s fail
        0x7A01,                   // 101E moveq #1,d5
        0x60FE,                   // 1020 bra.s *
        0x7AFF,                   // 1022 fail: moveq #-1,d5
        0x60FE,                   // 1024 bra.s *
    };
    for (size_t i = 0; i < sizeof program / 2; i++) {
        // The 68000 reads words high byte first.
        machine.prg_ram[0x1000 + 2 * i] = uint8_t(program[i] >> 8);
        machine.prg_ram[0x1001 + 2 * i] = uint8_t(program[i]);
    }
    sub_cpu.pc = 0x1000;
    // Supervisor mode with interrupts masked and carry clear.
    sub_cpu.sr = 0x2700;
    sub_cpu.a[7] = 0x5E80;
    // Runs in short slices until the program reaches one of its two endless loops. The limit of
    // 100 slices keeps a program that goes astray from hanging the test.
    for (int n = 0; n < 100 && sub_cpu.pc != 0x1020 && sub_cpu.pc != 0x1024; n++) {
        sub_cpu.cycles = 0;
        m68k_run(&sub_cpu, 64);
    }
    EXPECT_EQ(sub_cpu.d[5], 1u) << "both calls succeed";
    EXPECT_EQ(memcmp(&machine.prg_ram[0x11000], &machine.prg_ram[DATA_AT], 64), 0);
    EXPECT_EQ(bram.count, 1);
    EXPECT_TRUE(bram_is_dirty());
}
