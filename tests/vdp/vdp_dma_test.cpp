// tests/vdp/vdp_dma_test.cpp — fill, copy and 68000 transfers started through
// the control port: lengths, wrap, the word-RAM delay, the hook and the stall.
#include <gtest/gtest.h>
#include "vdp_scene.h"

namespace {

// Each test loads length, source and mode into the VDP registers, then sends a two-word command to
// the control port. For copies and 68000 transfers that command runs the whole operation at once,
// while a fill stays pending until a word reaches the data port. The results are read straight
// from the global `vdp` state, and the fake bus's read lists in `core` show which source addresses
// were fetched and in what order. Since each operation counts the length registers down to 0, and
// 0 means 65536, the length has to be loaded again before every command.
constexpr uint8_t VRAM = 0x21, CRAM = 0x23, VSRAM = 0x25;   // write codes with CD5 (DMA)

void dma_command(uint16_t address, uint8_t code)
{
    // The first word carries code bits 1-0 above address bits 13-0, the second carries code bits
    // 5-2 in bits 7-4 and address bits 15-14 at the bottom. For VRAM at 0xD800 the words are
    // 0x5800 and 0x0083. The second write can start the DMA, so all registers must be set before
    // this call.
    vdp_write_word(0xC00004, uint16_t((code & 3) << 14 | (address & 0x3FFF)));
    vdp_write_word(0xC00004, uint16_t((code & 0x3C) << 2 | address >> 14));
}

// Only the low 16 bits survive the casts. Copies and VRAM fills count bytes with this value, 68000
// transfers count words.
void dma_length(uint32_t words)
{
    reg(19, uint8_t(words));
    reg(20, uint8_t(words >> 8));
}

// 68000 transfer source: a byte address.
void dma_source(uint32_t address, uint8_t mode_bits = 0)
{
    // The registers hold a word address, so the byte address is halved and its lowest bit is lost.
    // 0xFF0000 becomes 0x7F8000, which gives 0x00, 0x80 and 0x7F in registers 21, 22 and 23.
    uint32_t w = address >> 1;
    reg(21, uint8_t(w));
    reg(22, uint8_t(w >> 8));
    reg(23, uint8_t(((w >> 16) & 0x7F) | mode_bits));
}

class vdp_dma : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset must come first, or it would undo the register write. The table-driven tests
        // call SetUp again for every row, so that no row sees what an earlier one left in memory
        // or registers.
        scene_reset();
        reg(1, 0x54);   // display, DMA, mode 5
    }
};

TEST_F(vdp_dma, fill_vram_writes_word_then_high_byte_at_address_xor_1)
{
    // The data port word lands first, then four single bytes go to address ^ 1, starting at the
    // command address itself. With increment 2 the word puts 0xAB at 0x1000 and the fill then hits
    // 0x1001, 0x1003, 0x1005 and 0x1007, replacing the word's 0xCD at 0x1001.
    struct row { const char* name; uint8_t increment; uint16_t address; uint8_t want[10]; };
    const row rows[] = {
        {"increment 1 from an even address", 1, 0x1000, {0xAB, 0xAB, 0xAB, 0xAB, 0, 0, 0, 0, 0, 0}},
        {"increment 2 from an even address", 2, 0x1000, {0xAB, 0xAB, 0, 0xAB, 0, 0xAB, 0, 0xAB, 0, 0}},
        {"increment 1 from an odd address", 1, 0x1001, {0xAB, 0xAB, 0xAB, 0xAB, 0, 0xAB, 0, 0, 0, 0}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        reg(15, r.increment);
        dma_length(4);
        reg(23, 0x80);
        dma_command(r.address, VRAM);
        EXPECT_EQ(vdp.fill_pending, 1);
        vdp_write_word(0xC00000, 0xABCD);
        EXPECT_EQ(vdp.fill_pending, 0);
        for (int i = 0; i < 10; i++) EXPECT_EQ(vdp.vram[0x1000 + i], r.want[i]) << "byte " << i;
        // The address moves by one increment per filled byte; the opening word adds no step of its
        // own.
        EXPECT_EQ(vdp.address, uint16_t(r.address + 4 * r.increment));
        EXPECT_EQ(vdp.regs[19] | vdp.regs[20], 0);
    }
}

TEST_F(vdp_dma, fill_length_0_fills_65536_bytes)
{
    reg(15, 1);
    dma_length(0);
    reg(23, 0x80);
    dma_command(0x0000, VRAM);
    vdp_write_word(0xC00000, 0x5A00);
    // Mismatches are counted so that a failure gives one message instead of up to 65,536.
    int wrong = 0;
    for (int i = 0; i < 65536; i++) wrong += vdp.vram[i] != 0x5A;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(vdp.regs[19] | vdp.regs[20], 0);
    EXPECT_EQ(vdp.dma_stall, 0);   // fills cost the CPU nothing
}

TEST_F(vdp_dma, fill_cram_and_vsram)
{
    dma_length(3);
    reg(23, 0x80);
    // Command addresses are byte addresses, so 0x0010 selects entry 8. The fill stores the whole
    // data word here, masked to the bits a colour can hold: 0xFFFF is kept as 0x0EEE.
    dma_command(0x0010, CRAM);
    vdp_write_word(0xC00000, 0xFFFF);
    for (int i = 8; i < 11; i++) EXPECT_EQ(vdp.cram[i], 0x0EEE) << i;
    EXPECT_EQ(vdp.cram[11], 0);

    dma_length(4);
    reg(23, 0x80);
    dma_command(0x004C, VSRAM);          // entries 38, 39, then 40 and 41 are dropped
    vdp_write_word(0xC00000, 0xFFFF);
    EXPECT_EQ(vdp.vsram[38], 0x07FF);
    EXPECT_EQ(vdp.vsram[39], 0x07FF);
    // Entry 0 still being zero shows that writes past entry 39 do not wrap round to the start,
    // although the address goes on to 0x4C + 4 * 2.
    EXPECT_EQ(vdp.vsram[0], 0);
    EXPECT_EQ(vdp.address, 0x0054);
}

TEST_F(vdp_dma, no_dma_while_disabled)
{
    // Same as the fixture's value but with bit 4, the DMA enable, cleared. The command then arms
    // no fill, the data write stores just its own word at 0x1000, and the length stays at 4.
    reg(1, 0x44);
    reg(15, 1);
    dma_length(4);
    reg(23, 0x80);
    dma_command(0x1000, VRAM);
    EXPECT_EQ(vdp.fill_pending, 0);
    vdp_write_word(0xC00000, 0xABCD);
    EXPECT_EQ(vdp.vram[0x1002], 0);
    EXPECT_EQ(vdp.regs[19], 4);
}

TEST_F(vdp_dma, copy)
{
    for (int i = 0; i < 8; i++) vdp.vram[0x2000 + i] = uint8_t(0x10 + i);
    reg(15, 1);
    dma_length(6);
    // A copy takes its source as a plain byte address, not halved, so registers 21 and 22 hold
    // 0x2000 directly and dma_source would be wrong here.
    reg(21, 0x00);
    reg(22, 0x20);
    reg(23, 0xC0);
    dma_command(0x3000, VRAM);
    for (int i = 0; i < 6; i++) EXPECT_EQ(vdp.vram[0x3000 + i], 0x10 + i) << i;
    EXPECT_EQ(vdp.vram[0x3006], 0);
    EXPECT_EQ(vdp.regs[21], 0x06);
    EXPECT_EQ(vdp.regs[22], 0x20);
    EXPECT_EQ(vdp.regs[19] | vdp.regs[20], 0);
    EXPECT_EQ(vdp.address, 0x3006);
    EXPECT_EQ(vdp.dma_stall, 0);
}

TEST_F(vdp_dma, copy_source_wraps_and_length_0_is_65536)
{
    vdp.vram[0xFFFE] = 0xA1;
    vdp.vram[0xFFFF] = 0xA2;
    vdp.vram[0x0000] = 0xA3;
    vdp.vram[0x0001] = 0xA4;
    reg(15, 1);
    dma_length(4);
    reg(21, 0xFE);
    reg(22, 0xFF);
    reg(23, 0xC0);
    dma_command(0x8000, VRAM);
    EXPECT_EQ(vdp.vram[0x8000], 0xA1);
    EXPECT_EQ(vdp.vram[0x8001], 0xA2);
    EXPECT_EQ(vdp.vram[0x8002], 0xA3);
    EXPECT_EQ(vdp.vram[0x8003], 0xA4);
    // The source counter is 16 bits wide: four bytes from 0xFFFE leave it at 0x0002.
    EXPECT_EQ(vdp.regs[21] | vdp.regs[22] << 8, 0x0002);

    dma_length(0);
    reg(21, 0);
    reg(22, 0);
    reg(23, 0xC0);
    dma_command(0x0000, VRAM);           // copies VRAM onto itself, 65,536 bytes
    EXPECT_EQ(vdp.regs[21] | vdp.regs[22] << 8, 0x0000);
    EXPECT_EQ(vdp.address, 0x0000);
    EXPECT_EQ(vdp.regs[19] | vdp.regs[20], 0);
}

TEST_F(vdp_dma, transfer_from_work_ram)
{
    fake_bus_write16(0xFF0000, 0x1234);
    fake_bus_write16(0xFF0002, 0x5678);
    fake_bus_write16(0xFF0004, 0x9ABC);
    dma_length(3);
    dma_source(0xFF0000);
    dma_command(0x0100, VRAM);
    EXPECT_EQ(core.main_reads, (std::vector<uint32_t>{0xFF0000, 0xFF0002, 0xFF0004}));
    const uint8_t want[6] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    for (int i = 0; i < 6; i++) EXPECT_EQ(vdp.vram[0x100 + i], want[i]) << i;
    EXPECT_EQ(vdp.regs[21], 0x03);
    EXPECT_EQ(vdp.regs[22], 0x80);
    // Just the lower 16 bits of the word address are counted and written back, here 0x8000 to
    // 0x8003.
    EXPECT_EQ(vdp.regs[23], 0x7F);       // not changed
    EXPECT_EQ(vdp.regs[19] | vdp.regs[20], 0);
    EXPECT_EQ(vdp.address, 0x0106);
}

TEST_F(vdp_dma, transfer_to_cram_and_mode_bit_6_is_a_source_bit)
{
    fake_bus_write16(0x820000, 0x0FFF);
    fake_bus_write16(0x820002, 0x0246);
    dma_length(2);
    // 0x820000 >> 17 is 0x41, so the address already has bit 6 set and the extra mode bit changes
    // nothing. Bit 7 being clear is what makes this a 68000 transfer.
    dma_source(0x820000, 0x40);          // register 23 = 0x41 | 0x40: still a 68000 transfer
    EXPECT_EQ(vdp.regs[23], 0x41);
    dma_command(0x0000, CRAM);
    EXPECT_EQ(core.main_reads, (std::vector<uint32_t>{0x820000, 0x820002}));
    EXPECT_EQ(vdp.cram[0], 0x0EEE);
    EXPECT_EQ(vdp.cram[1], 0x0246);
}

TEST_F(vdp_dma, source_wraps_inside_its_128k_window)
{
    dma_length(3);
    dma_source(0xFFFFFC);
    dma_command(0x0000, VRAM);
    // With register 23 fixed, the word address goes from 0x7FFFFF to 0x7F0000, so the third read
    // falls back to byte address 0xFE0000 and does not carry on past 0xFFFFFE.
    EXPECT_EQ(core.main_reads, (std::vector<uint32_t>{0xFFFFFC, 0xFFFFFE, 0xFE0000}));
    EXPECT_EQ(vdp.regs[21], 0x01);       // (0xFE0002 >> 1) & 0xFF
    EXPECT_EQ(vdp.regs[22], 0x00);
}

TEST_F(vdp_dma, length_0_transfers_65536_words)
{
    dma_length(0);
    dma_source(0x000000);
    dma_command(0x0000, VRAM);
    EXPECT_EQ(core.main_reads.size(), 65536u);
    EXPECT_EQ(core.main_reads.back(), 0x01FFFEu);
    EXPECT_EQ(vdp.regs[19] | vdp.regs[20], 0);
    EXPECT_EQ(vdp.regs[21] | vdp.regs[22] << 8, 0);   // wrapped to the window's start
}

TEST_F(vdp_dma, word_ram_source_writes_one_word_late)
{
    fake_bus_write16(0x200000, 0xAAAA);
    fake_bus_write16(0x200002, 0xBBBB);
    fake_bus_write16(0x200004, 0xCCCC);
    fake_bus_write16(0x200006, 0xDDDD);
    // Each step writes the latch and then refills it from word RAM. A known starting value makes
    // the stale first word visible: 0x1111, 0xAAAA and 0xBBBB are written, and 0xCCCC is left
    // waiting in the latch.
    vdp.dma_latch = 0x1111;
    dma_length(3);
    dma_source(0x200000);
    dma_command(0x0000, VRAM);
    EXPECT_TRUE(core.main_reads.empty());
    EXPECT_EQ(core.word_ram_reads, (std::vector<uint32_t>{0x200000, 0x200001, 0x200002, 0x200003, 0x200004, 0x200005}));
    const uint8_t want[6] = {0x11, 0x11, 0xAA, 0xAA, 0xBB, 0xBB};
    for (int i = 0; i < 6; i++) EXPECT_EQ(vdp.vram[i], want[i]) << i;
    EXPECT_EQ(vdp.dma_latch, 0xCCCC);

    // The next transfer starts with the word the last one fetched but did not write.
    dma_length(1);
    dma_source(0x200006);
    dma_command(0x0010, VRAM);
    EXPECT_EQ(vdp.vram[0x10], 0xCC);
    EXPECT_EQ(vdp.dma_latch, 0xDDDD);
}

TEST_F(vdp_dma, hook_sees_vram_transfers_only)
{
    // Static storage lets the lambda below use the list without a capture, but it also outlives a
    // run of the test, hence the clear.
    static std::vector<uint32_t> calls;
    calls.clear();
    vdp_wide.dma_hook = [](uint32_t destination, uint32_t source, uint32_t length) {
        calls.insert(calls.end(), {destination, source, length});
    };
    dma_length(5);
    dma_source(0x200040);
    dma_command(0x3020, VRAM);
    // The hook gets the source as a byte address and the length in words.
    EXPECT_EQ(calls, (std::vector<uint32_t>{0x3020, 0x200040, 5}));
    calls.clear();
    dma_length(5);
    dma_source(0xFF0000);
    dma_command(0x0000, CRAM);
    EXPECT_TRUE(calls.empty());
    // The hook is global, so it is removed to keep later tests from calling into this list.
    vdp_wide.dma_hook = nullptr;
}

TEST_F(vdp_dma, writes_over_the_sprite_table_keep_the_cache_in_step)
{
    // After any transfer the cache must hold bytes 0-3 of every entry of the
    // table as VRAM now has them (everything started at zero), and nothing
    // for entries beyond the table's size.
    enum source { WORK_RAM, WORD_RAM, FILL, COPY };
    // reg5 * 512 is the table base: 0x6C gives 0xD800 and 0x6D gives 0xDA00, which H40 rounds down
    // to 0xD800. Entries are 8 bytes long, so 32 words starting at entry 60 cover entries 60 to
    // 67, and in H32 the last four of those must stay out of the cache.
    struct row { const char* name; source mode; bool h40; uint8_t reg5; uint16_t dest; uint32_t length; uint8_t increment; };
    const row rows[] = {
        {"68000 transfer across the table start", WORK_RAM, true, 0x6C, 0xD7F0, 40, 2},
        {"68000 transfer at an odd address", WORK_RAM, true, 0x6C, 0xD801, 20, 2},
        {"68000 transfer with increment 6", WORK_RAM, true, 0x6C, 0xD800, 30, 6},
        {"68000 transfer from word RAM", WORD_RAM, true, 0x6C, 0xD800, 24, 2},
        {"68000 transfer past entry 79, H40 clears base bit 9", WORK_RAM, true, 0x6D, 0xD800 + 76 * 8, 32, 2},
        {"68000 transfer past entry 63 in H32", WORK_RAM, false, 0x6D, 0xDA00 + 60 * 8, 32, 2},
        {"fill across the table start", FILL, true, 0x6C, 0xD7FC, 40, 1},
        {"fill from an odd address", FILL, true, 0x6C, 0xD803, 24, 1},
        {"fill with increment 2 in H32", FILL, false, 0x6D, 0xDA00, 40, 2},
        {"copy across the table start", COPY, true, 0x6C, 0xD7FE, 48, 1},
        {"copy to an odd address with increment 3", COPY, true, 0x6C, 0xD801, 40, 3},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        reg(12, r.h40 ? 0x81 : 0x00);
        reg(5, r.reg5);
        reg(15, r.increment);
        for (uint32_t j = 0; j < 64; j++) {
            // Every byte of the pattern is nonzero and differs from all the others, so a shifted,
            // swapped or missed cache byte shows up.
            uint16_t w = uint16_t((0x10 + j) << 8 | (0x80 + j));
            fake_bus_write16(0xFF0000 + j * 2, w);
            fake_bus_write16(0x200000 + j * 2, w);
            vdp.vram[0x1000 + j * 2] = uint8_t(w >> 8);   // copy source, away from the table
            vdp.vram[0x1001 + j * 2] = uint8_t(w);
        }
        dma_length(r.length);
        switch (r.mode) {
        case WORK_RAM:
        case WORD_RAM:
            dma_source(r.mode == WORK_RAM ? 0xFF0000 : 0x200000);
            dma_command(r.dest, VRAM);
            break;
        case FILL:
            reg(23, 0x80);
            dma_command(r.dest, VRAM);
            // The fill runs on this write, not on the command before it.
            vdp_write_word(0xC00000, 0xC3A5);
            break;
        case COPY:
            reg(21, 0x00);
            reg(22, 0x10);
            reg(23, 0xC0);
            dma_command(r.dest, VRAM);
            break;
        }
        uint32_t base = (r.reg5 & (r.h40 ? 0x7Eu : 0x7Fu)) * 512;
        int entries = r.h40 ? 80 : 64, cached = 0;
        for (int i = 0; i < 80; i++) {
            for (int k = 0; k < 4; k++) {
                // The expected value comes from VRAM after the transfer, so this checks that the
                // cache agrees with VRAM, whatever the transfer wrote. The other tests cover the
                // written data itself.
                uint8_t want = i < entries ? vdp.vram[(base + uint32_t(i) * 8 + uint32_t(k)) & 0xFFFF] : 0;
                cached += want != 0;
                EXPECT_EQ(vdp.sprite_cache[i * 4 + k], want) << "entry " << i << " byte " << k;
            }
        }
        // Without this a row whose transfer never touched the table would pass by comparing zeros
        // with zeros.
        ASSERT_GT(cached, 0) << "the transfer missed the table";
    }
}

TEST_F(vdp_dma, stall)
{
    struct row { const char* name; bool h40; bool display; int line; uint32_t words; int32_t want; };
    const row rows[] = {
        {"H40 active display, 100 words", true, true, 100, 100, 2711},
        {"H40 vertical blank, 100 words", true, true, 224, 100, 238},
        {"H40 display disabled, 100 words", true, false, 100, 100, 238},
        {"H32 active display, 100 words", false, true, 0, 100, 3050},
        {"H32 vertical blank, 100 words", false, true, 250, 100, 292},
        {"H40 active display, 65536 words", true, true, 10, 0, 1776753},
        {"H32 last active line, 1 word", false, true, 223, 1, 30},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        reg(12, r.h40 ? 0x81 : 0);
        reg(1, r.display ? 0x54 : 0x14);
        vdp.render_line = r.line;
        // A nonzero start shows that the cost is added to a stall already owed and does not
        // replace it.
        vdp.dma_stall = 5;
        dma_length(r.words);
        dma_source(0xFF0000);
        dma_command(0x0000, VRAM);
        EXPECT_EQ(vdp.dma_stall, 5 + r.want);
        dma_length(r.words);
        dma_source(0xFF0000);
        // The second run skips the control port: the code is set by hand and the function is
        // called directly, so its return value can be checked as well. Length and source are
        // loaded again because the first run used them up.
        vdp.code = 0x21;
        EXPECT_EQ(vdp_dma_68k(), r.want);
    }
}

}  // namespace
