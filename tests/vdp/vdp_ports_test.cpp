// tests/vdp/vdp_ports_test.cpp — the command latch, register writes, the data
// port on each memory, port decoding, status, HV counter and interrupt level.
#include <gtest/gtest.h>
#include "vdp_scene.h"

namespace {

// Sets address and code through the two-word command.
void command(uint16_t address, uint8_t code)
{
    // Address 0x2000 with code 0x21 becomes 0x6000 then 0x0080. The latch must be clear on entry,
    // and the low two code bits must not be 2, or the first word would have the form of a register
    // write.
    vdp_write_control(uint16_t((code & 3) << 14 | (address & 0x3FFF)));
    vdp_write_control(uint16_t((code & 0x3C) << 2 | address >> 14));
}

constexpr uint8_t VRAM_WRITE = 1, CRAM_WRITE = 3, VSRAM_WRITE = 5;
constexpr uint8_t VRAM_READ = 0, VSRAM_READ = 4, CRAM_READ = 8, VRAM8_READ = 12;

class vdp_ports : public ::testing::Test {
protected:
    // This runs once per test, not once per row, so the loops whose rows must start from clean
    // memory reset the scene again themselves.
    void SetUp() override { scene_reset(); }
};

TEST_F(vdp_ports, register_writes)
{
    struct row { const char* name; uint8_t reg1; uint16_t word; int reg; uint8_t want_value; bool want_code_cleared; };
    const row rows[] = {
        {"register 7 stored, code cleared", 0x04, 0x8725, 7, 0x25, true},
        {"register 15 stored in mode 5", 0x04, 0x8F80, 15, 0x80, true},
        {"register 11 ignored in mode 4, code kept", 0x00, 0x8B07, 11, 0x00, false},
        {"register 23 ignored in mode 4", 0x00, 0x97C0, 23, 0x00, false},
        {"register 10 stored in mode 4, code cleared", 0x00, 0x8A33, 10, 0x33, true},
        {"register number 24 stores nothing, code cleared", 0x04, 0x9812, 24, 0, true},
        {"register number 31 stores nothing, code cleared", 0x00, 0x9F12, 31, 0, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        scene_reset();
        uint8_t before[24];
        // Bit 2 of register 1 chooses mode 5 or mode 4 for the row. The snapshot is taken after
        // this write so that it doesn't count as a change.
        reg(1, r.reg1);
        memcpy(before, vdp.regs, 24);
        // All six code bits are set last, so that a cleared code can be told from one left alone.
        vdp.code = 0x3F;
        vdp_write_control(r.word);
        // Numbers 24 and 31 have no entry to look at; for them the loop below skips nothing and
        // checks that all 24 registers kept their values.
        if (r.reg < 24) {
            EXPECT_EQ(vdp.regs[r.reg], r.want_value);
        }
        for (int i = 0; i < 24; i++) {
            if (i != r.reg) {
                EXPECT_EQ(vdp.regs[i], before[i]) << "register " << i;
            }
        }
        EXPECT_EQ(vdp.code, r.want_code_cleared ? 0 : 0x3F);
        EXPECT_EQ(vdp.pending, 0);
    }
}

TEST_F(vdp_ports, control_byte_acts_as_whole_word)
{
    // The byte is doubled to 0x8181, which is register 1 = 0x81. That value has bit 2 clear and so
    // leaves mode 4, where register 10 can still be written.
    vdp_write_byte(0xC00004, 0x81);
    EXPECT_EQ(vdp.regs[1], 0x81);
    vdp_write_byte(0xC00007, 0x8A);   // 0x8A8A: register 10 = 0x8A
    EXPECT_EQ(vdp.regs[10], 0x8A);
}

TEST_F(vdp_ports, data_byte_acts_as_a_word_of_two_copies)
{
    struct row { const char* name; uint32_t port; uint8_t code; uint16_t address; uint8_t value; };
    const row rows[] = {
        {"VRAM through port 0", 0xC00000, VRAM_WRITE, 0x1200, 0x5A},
        {"VRAM through port 1", 0xC00001, VRAM_WRITE, 0x1200, 0xA7},
        {"VRAM at an odd address through port 3", 0xC00003, VRAM_WRITE, 0x1201, 0x3C},
        {"CRAM through port 2", 0xC00002, CRAM_WRITE, 0x0014, 0xAB},
        {"VSRAM through port 3", 0xC00003, VSRAM_WRITE, 0x0008, 0xFF},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        scene_reset();
        command(r.address, r.code);
        // Repeating the first word sets the same low address and code bits again, so the target is
        // unchanged and only the latch is left half-way. The byte write must then clear it.
        vdp_write_control(uint16_t((r.code & 3) << 14 | (r.address & 0x3FFF)));   // latch half-way again
        ASSERT_EQ(vdp.pending, 1);
        vdp_write_byte(r.port, r.value);
        uint16_t w = uint16_t(r.value * 0x0101);
        EXPECT_EQ(vdp.pending, 0);
        // One byte write advances the address once, by the full increment, just as a word write
        // does.
        EXPECT_EQ(vdp.address, uint16_t(r.address + 2));
        switch (r.code) {
        case VRAM_WRITE:
            EXPECT_EQ(vdp.vram[r.address & ~1], r.value);
            EXPECT_EQ(vdp.vram[r.address | 1], r.value);
            // The next pair must stay zero, which shows that only one word was stored.
            EXPECT_EQ(vdp.vram[(r.address & ~1) + 2], 0);
            break;
        case CRAM_WRITE:
            // 0xAB is doubled to 0xABAB and masked to 0x0AAA, stored at index 0x14 / 2 = 10.
            EXPECT_EQ(vdp.cram[(r.address >> 1) & 63], w & 0x0EEE);
            break;
        default:
            EXPECT_EQ(vdp.vsram[(r.address >> 1) & 63], w & 0x07FF);
            break;
        }
    }
}

TEST_F(vdp_ports, data_byte_runs_a_pending_fill)
{
    reg(1, 0x54);
    // A step of 1 makes the fill cover neighbouring bytes; with a step of 2 the four bytes checked
    // below would not all be reached.
    reg(15, 1);
    reg(19, 4);
    reg(20, 0);
    reg(23, 0x80);
    // Code 0x21 is a VRAM write with CD5 set, which arms the fill. It comes after the registers,
    // because length and mode must be in place by then; the fill itself waits for the data write.
    command(0x2000, 0x21);
    ASSERT_EQ(vdp.fill_pending, 1);
    vdp_write_byte(0xC00001, 0x6B);
    EXPECT_EQ(vdp.fill_pending, 0);
    for (int i = 0; i < 4; i++) EXPECT_EQ(vdp.vram[0x2000 + i], 0x6B) << i;
    EXPECT_EQ(vdp.vram[0x2004], 0);
}

TEST_F(vdp_ports, register_12_sets_width_at_once_and_height_at_frame_start)
{
    scene_reset(false);
    EXPECT_EQ(vdp.active_width, 256);
    reg(1, 0x4C);   // 240 lines requested
    reg(12, 0x81);
    EXPECT_EQ(vdp.active_width, 320);
    // Register 1 already asks for 240 lines here, so 224 shows that the height of the running
    // frame is held until vdp_frame_start.
    EXPECT_EQ(vdp.active_height, 224);
    vdp_frame_start();
    EXPECT_EQ(vdp.active_height, 240);
    reg(12, 0x00);
    EXPECT_EQ(vdp.active_width, 256);
}

TEST_F(vdp_ports, command_latch)
{
    // The upper address bits and CD2-5 start out set, so the checks after the first word show that
    // it replaces only A0-13 and CD0-1 and keeps the rest.
    vdp.address = 0xC000;
    vdp.code = 0x3C;
    vdp_write_control(0x4123);          // first word: CD0-1 = 1, A0-13 = 0x0123
    EXPECT_EQ(vdp.pending, 1);
    EXPECT_EQ(vdp.code, 0x3D);
    EXPECT_EQ(vdp.address, 0xC123);
    vdp_write_control(0x8082);          // a register-like second word is the second half
    EXPECT_EQ(vdp.pending, 0);
    EXPECT_EQ(vdp.code, 0x21);          // CD2-5 from bits 4-7: 0x8 -> CD5
    EXPECT_EQ(vdp.address, 0x8123);     // bits 0-1 -> A14-15
    EXPECT_EQ(vdp.regs[0], 0);          // no register was written
}

TEST_F(vdp_ports, data_and_status_access_reset_the_latch)
{
    // 0x4000 is the first half of a command, so every access below starts with the latch half-way.
    vdp_write_control(0x4000);
    vdp_write_word(0xC00000, 0x1234);
    EXPECT_EQ(vdp.pending, 0);
    vdp_write_control(0x4000);
    vdp_read_word(0xC00000);
    EXPECT_EQ(vdp.pending, 0);
    vdp_write_control(0x4000);
    vdp_read_word(0xC00004);
    EXPECT_EQ(vdp.pending, 0);
    vdp_write_control(0x4000);
    vdp_read_word(0xC00008);            // the HV counter does not
    EXPECT_EQ(vdp.pending, 1);
}

TEST_F(vdp_ports, data_writes_by_code)
{
    struct row { const char* name; uint8_t code; uint16_t address; uint16_t word; };
    const row rows[] = {
        {"VRAM even address", VRAM_WRITE, 0x1000, 0xABCD},
        {"VRAM odd address stores byte-swapped", VRAM_WRITE, 0x1001, 0xABCD},
        {"CRAM keeps only 0x0EEE", CRAM_WRITE, 0x0022, 0xFFFF},
        {"CRAM index wraps at 64", CRAM_WRITE, 0x0082, 0x0246},
        {"VSRAM keeps 11 bits", VSRAM_WRITE, 0x0010, 0xFFFF},
        {"VSRAM index 40 is dropped", VSRAM_WRITE, 0x0050, 0x0123},
        {"code 7 writes nothing", 7, 0x0010, 0x0123},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        scene_reset();
        command(r.address, r.code);
        vdp_write_word(0xC00000, r.word);
        EXPECT_EQ(vdp.address, uint16_t(r.address + 2));
        // The even and odd byte of the addressed pair are looked at, whichever of the two the
        // address named. An odd address swaps the bytes within the pair and does not spill into
        // the next one.
        uint8_t vram_hi = vdp.vram[r.address & ~1], vram_lo = vdp.vram[r.address | 1];
        switch (r.code) {
        case VRAM_WRITE:
            if (r.address & 1) {
                EXPECT_EQ(vram_hi, 0xCD);
                EXPECT_EQ(vram_lo, 0xAB);
            } else {
                EXPECT_EQ(vram_hi, 0xAB);
                EXPECT_EQ(vram_lo, 0xCD);
            }
            break;
        case CRAM_WRITE:
            // Address 0x0082 is index 65, which wraps to entry 1.
            EXPECT_EQ(vdp.cram[(r.address >> 1) & 63], r.word & 0x0EEE);
            break;
        case VSRAM_WRITE:
            if (((r.address >> 1) & 63) < 40) {
                EXPECT_EQ(vdp.vsram[(r.address >> 1) & 63], r.word & 0x07FF);
            } else {
                // Index 40 has no entry, so all of VSRAM is searched to show that the word did not
                // land in some other one.
                for (uint16_t w : vdp.vsram) EXPECT_EQ(w, 0);
            }
            break;
        default:
            for (uint16_t w : vdp.cram) EXPECT_EQ(w, 0);
            for (uint16_t w : vdp.vsram) EXPECT_EQ(w, 0);
            EXPECT_EQ(vram_hi | vram_lo, 0);
            break;
        }
    }
}

TEST_F(vdp_ports, data_reads_by_code)
{
    // The memories are filled once, because reads leave them unchanged and the rows need no reset
    // between them.
    vdp.vram[0x2000] = 0x12;
    vdp.vram[0x2001] = 0x34;
    vdp.cram[5] = 0x0ACE;
    vdp.vsram[3] = 0x0567;
    vdp.vsram[0] = 0x0111;
    struct row { const char* name; uint8_t code; uint16_t address; uint16_t buffer; uint16_t want; };
    const row rows[] = {
        {"VRAM word", VRAM_READ, 0x2000, 0, 0x1234},
        {"VRAM word at odd address reads the pair", VRAM_READ, 0x2001, 0, 0x1234},
        {"VSRAM keeps buffer bits 11-15", VSRAM_READ, 0x0006, 0xFFFF, 0xFD67},
        {"VSRAM index beyond 39 reads entry 0", VSRAM_READ, 0x0050, 0x0000, 0x0111},
        {"CRAM keeps buffer bits 0xF111", CRAM_READ, 0x000A, 0xFFFF, 0xFBDF},
        {"CRAM value", CRAM_READ, 0x000A, 0x0000, 0x0ACE},
        {"VRAM 8-bit reads the other byte", VRAM8_READ, 0x2000, 0xABCD, 0xAB34},
        {"code 1 reads 0", VRAM_WRITE, 0x2000, 0xFFFF, 0x0000},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        command(r.address, r.code);
        // The buffer is set after the command, so the value under test is the one the read finds.
        // Bits a memory does not supply come from it: 0xFFFF with VSRAM 0x0567 gives 0xF800 |
        // 0x0567 = 0xFD67, and with CRAM 0x0ACE gives 0xF111 | 0x0ACE = 0xFBDF.
        vdp.read_buffer = r.buffer;
        EXPECT_EQ(vdp_read_word(0xC00002), r.want);
        // The result goes back into the buffer, so the bits left over in one read carry into the
        // next.
        EXPECT_EQ(vdp.read_buffer, r.want);
        EXPECT_EQ(vdp.address, uint16_t(r.address + 2));
    }
}

TEST_F(vdp_ports, auto_increment_wraps_at_16_bits)
{
    reg(15, 0x80);
    command(0xFFC0, VRAM_WRITE);
    vdp_write_word(0xC00000, 0x1122);
    // 0xFFC0 + 0x80 = 0x10040, cut to 16 bits. The word itself is stored at the address before the
    // step.
    EXPECT_EQ(vdp.address, 0x0040);
    EXPECT_EQ(vdp.vram[0xFFC0], 0x11);
}

TEST_F(vdp_ports, port_decoding)
{
    // Ports repeat every 32 bytes over the whole range.
    command(0x0000, CRAM_WRITE);
    // 0xDFFFE0 is a multiple of 32 bytes past 0xC00000, so it acts as the data port.
    vdp_write_word(0xDFFFE0, 0x0EEE);
    EXPECT_EQ(vdp.cram[0], 0x0EEE);

    EXPECT_EQ(vdp_read_word(0xC00010), 0xFFFF);
    EXPECT_EQ(vdp_read_word(0xC0001E), 0xFFFF);
    EXPECT_EQ(vdp_read_byte(0xC00011), 0xFF);
    EXPECT_EQ(vdp_read_byte(0xC0001C), 0xFF);

    vdp_write_word(0xC00010, 0x129F);   // even: low byte to the PSG
    vdp_write_word(0xC00016, 0x12BF);
    vdp_write_word(0xC00011, 0x12DF);   // odd word address: ignored
    vdp_write_byte(0xC00011, 0xFF);     // odd byte: to the PSG
    vdp_write_byte(0xC00010, 0x80);     // even byte: ignored
    vdp_write_byte(0xC00019, 0x81);     // beyond the PSG: ignored
    vdp_write_word(0xC00018, 0x1281);
    // The whole list is compared, so an ignored write that reached the PSG, or a change of order,
    // would fail here.
    EXPECT_EQ(core.psg_bytes, (std::vector<uint8_t>{0x9F, 0xBF, 0xFF}));

    uint8_t regs_before[24];
    memcpy(regs_before, vdp.regs, 24);
    // At the control port this word, and the byte below once doubled, would each have the form of
    // a write to register 1.
    vdp_write_word(0xC00008, 0x8144);   // HV counter: writes ignored
    vdp_write_byte(0xC0000C, 0x81);
    EXPECT_EQ(memcmp(regs_before, vdp.regs, 24), 0);
}

TEST_F(vdp_ports, byte_reads_take_the_half_of_the_word)
{
    vdp.vram[0x0100] = 0xAB;
    vdp.vram[0x0101] = 0xCD;
    command(0x0100, VRAM_READ);
    EXPECT_EQ(vdp_read_byte(0xC00000), 0xAB);
    // The command is sent again because the byte read has already moved the address on.
    command(0x0100, VRAM_READ);
    EXPECT_EQ(vdp_read_byte(0xC00001), 0xCD);
    vdp.vint_pending = 1;
    // The odd port gives the low half of the status, where bit 7 is the pending vertical
    // interrupt; the even port gives the high half, 0x34.
    EXPECT_EQ(vdp_read_byte(0xC00005) & 0x80, 0x80);
    EXPECT_EQ(vdp_read_byte(0xC00004), 0x34);
}

TEST_F(vdp_ports, status_bits)
{
    struct row { const char* name; int line; uint8_t reg1, reg12; uint64_t clock; uint8_t odd; uint16_t want; };
    const row rows[] = {
        {"active display mid-line", 10, 0x44, 0x81, 3420 * 10 + 1000, 0, 0x3400},
        {"horizontal blank at line position 139", 10, 0x44, 0x81, 3420 * 10 + 139, 0, 0x3404},
        {"no horizontal blank at 140", 10, 0x44, 0x81, 140, 0, 0x3400},
        {"no horizontal blank at 2559", 10, 0x44, 0x81, 2559, 0, 0x3400},
        {"horizontal blank at 2560", 10, 0x44, 0x81, 2560, 0, 0x3404},
        {"vertical blank below the active area", 224, 0x44, 0x81, 1000, 0, 0x3408},
        {"vertical blank with the display off", 10, 0x04, 0x81, 1000, 0, 0x3408},
        {"odd field hidden without interlace", 10, 0x44, 0x81, 1000, 1, 0x3400},
        {"odd field shown with interlace", 10, 0x44, 0x83, 1000, 1, 0x3410},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        reg(1, r.reg1);
        reg(12, r.reg12);
        vdp.render_line = r.line;
        vdp.odd_field = r.odd;
        core.clock = r.clock;
        EXPECT_EQ(vdp_read_word(0xC00004), r.want);
    }
}

TEST_F(vdp_ports, status_read_clears_sprite_flags_but_not_vint)
{
    // Position 1000 is outside horizontal blank, so bit 2 stays out of the expected words.
    core.clock = 1000;
    vdp.vint_pending = 1;
    vdp.sprite_overflow = 1;
    vdp.sprite_collision = 1;
    // 0x34E0 is 0x3400 plus 0x80 for the vertical interrupt, 0x40 for overflow and 0x20 for
    // collision. The second read has lost the last two.
    EXPECT_EQ(vdp_read_word(0xC00006), 0x34E0);
    EXPECT_EQ(vdp_read_word(0xC00006), 0x3480);
    EXPECT_EQ(vdp.vint_pending, 1);
}

TEST_F(vdp_ports, hv_counter)
{
    struct row { const char* name; bool h40; int line; uint32_t position; bool interlace; uint16_t want; };
    const row rows[] = {
        {"H40 start of line", true, 0, 0, false, 0x0000},
        {"H40 last value before the jump", true, 5, 182 * 8 + 7, false, 0x05B6},
        {"H40 jumps by 45 after 182", true, 5, 183 * 8, false, 0x05E4},
        {"H40 end of line", true, 5, 3419, false, uint16_t(0x0500 | ((427 + 45) & 0xFF))},
        {"H32 last value before the jump", false, 7, 147 * 10 + 9, false, 0x0793},
        {"H32 jumps by 85 after 147", false, 7, 148 * 10, false, uint16_t(0x0700 | (148 + 85))},
        {"line 234 reads itself", true, 234, 0, false, 0xEA00},
        {"line 240 reads 0xEA", true, 240, 0, false, 0xEA00},
        {"line 261 reads 0xFF", true, 261, 0, false, 0xFF00},
        {"interlace changes nothing", true, 100, 800, true, 0x6464},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // The width sets the clocks per count: 8 in H40 and 10 in H32. The last H40 position,
        // 3419, is count 427, and after the jump 427 + 45 = 472, whose low byte is 0xD8.
        reg(12, uint8_t((r.h40 ? 0x81 : 0) | (r.interlace ? 2 : 0)));
        vdp.render_line = r.line;
        core.clock = uint64_t(3420) * 1000 + r.position;   // only the place in the line counts
        // The line is in the high byte. Up to 234 it reads as itself; the rows for 240 and 261
        // read 6 less, giving 0xEA a second time and ending at 0xFF.
        EXPECT_EQ(vdp_read_word(0xC00008), r.want);
        EXPECT_EQ(vdp_read_byte(0xC0000F), r.want & 0xFF);
    }
}

TEST_F(vdp_ports, interrupt_level)
{
    struct row { const char* name; uint8_t vint, hint, reg0, reg1; int want; };
    const row rows[] = {
        {"nothing pending", 0, 0, 0x10, 0x64, 0},
        {"vertical pending and enabled", 1, 0, 0x00, 0x64, 6},
        {"vertical wins over horizontal", 1, 1, 0x10, 0x64, 6},
        {"horizontal pending and enabled", 0, 1, 0x10, 0x44, 4},
        {"horizontal pending, disabled", 0, 1, 0x00, 0x64, 0},
        {"disabled vertical lets horizontal through", 1, 1, 0x10, 0x44, 4},
        {"vertical pending, disabled", 1, 0, 0x10, 0x44, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        vdp.vint_pending = r.vint;
        vdp.hint_pending = r.hint;
        // No row expects level 7, so a level that was not stored again shows up as a mismatch.
        main_cpu.irq_level = 7;
        reg(0, r.reg0);
        // Register 1 still holds the previous row's value at this point, so the level is compared
        // with vdp_irq_level and not with the row's result.
        EXPECT_EQ(main_cpu.irq_level, vdp_irq_level());   // register 0 stores the level at once
        main_cpu.irq_level = 7;
        reg(1, r.reg1);
        EXPECT_EQ(vdp_irq_level(), r.want);
        EXPECT_EQ(main_cpu.irq_level, r.want);            // so does register 1
    }
}

TEST_F(vdp_ports, interrupt_acknowledge)
{
    vdp.vint_pending = 1;
    vdp.hint_pending = 1;
    vdp_irq_ack(5);
    // A sum of 2 means both are still pending: level 5 belongs to neither interrupt. Level 6 then
    // clears only the vertical one and level 4 the horizontal one.
    EXPECT_EQ(vdp.vint_pending + vdp.hint_pending, 2);
    vdp_irq_ack(6);
    EXPECT_EQ(vdp.vint_pending, 0);
    EXPECT_EQ(vdp.hint_pending, 1);
    vdp_irq_ack(4);
    EXPECT_EQ(vdp.hint_pending, 0);
}

}  // namespace
