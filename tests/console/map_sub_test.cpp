// tests/console/map_sub_test.cpp — the sub CPU's bus, the sub side of the
// gate array, word RAM as the sub CPU sees it and the interrupt controller.
#include "console/machine.h"
#include "console/gate_array.h"
#include "console/main_map.h"
#include "console/sub_irq.h"
#include "console/sub_map.h"
#include "tests/console/fake_m68k.h"
#include "console/pcm.h"
#include <gtest/gtest.h>

namespace {

// Drives the sub CPU's bus and the gate array's sub-side registers by direct calls and checks the
// outcome in the machine's state, through a read-back or from the main CPU's side. The fixture
// clears the fake CPU and powers the machine on before a test, so word RAM starts in 2M mode and
// belongs to the main CPU. Tests that need another state reach it through the same registers a
// program would use. Interrupt tests read the level presented to the sub CPU and run no
// instructions.
struct sub_map : ::testing::Test {
    void SetUp() override
    {
        fake_cpu_clear();
        sys_power_on();
    }
};

// The protection register counts in units of 512 bytes, and a sub CPU write below the resulting
// boundary is dropped. The rows probe both sides of 0x2000 in both access sizes, plus the two ends
// of PRG-RAM.
TEST_F(sub_map, prg_ram_write_protection)
{
    main_write8(0xA12002, 0x10);   // 0x10 * 512 = 0x2000
    struct row { const char* name; uint32_t address; int size; bool lands; };
    const row rows[] = {
        {"byte just below the boundary", 0x001FFF, 1, false},
        {"byte at the boundary", 0x002000, 1, true},
        {"word just below the boundary", 0x001FFE, 2, false},
        {"word at the boundary", 0x002000, 2, true},
        {"byte at zero", 0x000000, 1, false},
        {"top of PRG-RAM", 0x07FFFE, 2, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Both bytes of the word are cleared so that a dropped write shows as 0. For the odd
        // address 0x001FFF the two lines clear the same byte.
        machine.prg_ram[r.address] = 0;
        machine.prg_ram[(r.address & ~1u) + 1] = 0;
        if (r.size == 1) {
            sub_write8(r.address, 0xA5);
        } else {
            sub_write16(r.address, 0xA5A5);
        }
        EXPECT_EQ(machine.prg_ram[r.address], r.lands ? 0xA5 : 0);
        if (r.size == 2) {
            EXPECT_EQ(machine.prg_ram[r.address + 1], r.lands ? 0xA5 : 0);
        }
    }
    // The value the main CPU wrote reads back in the high byte of the sub side's register.
    EXPECT_EQ(sub_read16(0xFF8002) >> 8, 0x10);
}

TEST_F(sub_map, word_ram_2m_view)
{
    // Stored straight into the array because the bus would refuse it at this point. 0x0BFFFF -
    // 0x080000 = 0x3FFFF, the last byte of the 256 KiB.
    machine.word_ram[0x3FFFF] = 0x42;
    EXPECT_EQ(sub_read8(0x0BFFFF), 0) << "word RAM belongs to the main CPU after power-on";
    sub_write8(0x080000, 0x11);
    EXPECT_EQ(machine.word_ram[0], 0);
    main_write8(0xA12003, 0x02);       // DMNA: to the sub CPU
    EXPECT_EQ(sub_read8(0x0BFFFF), 0x42);
    sub_write16(0x080000, 0x1122);
    EXPECT_EQ(machine.word_ram[0], 0x11);
    EXPECT_EQ(machine.word_ram[1], 0x22);
    EXPECT_EQ(sub_read8(0x0C0000), 0) << "0x0C0000 is empty in 2M mode";
    // 0x0C0000 lies 0x40000 past the window's start, so an address masked to 256 KiB would hit
    // byte 0. The next check shows that it does not wrap.
    sub_write8(0x0C0000, 0x99);
    EXPECT_EQ(machine.word_ram[0], 0x11);
}

// In 2M mode a 0 in RET is ignored, while a 1 gives word RAM back and clears DMNA. In 1M mode RET
// is stored as written, so a 0 takes effect there.
TEST_F(sub_map, word_ram_mode_register)
{
    gate_sub_write8(0xFF8003, 0x00);
    EXPECT_EQ(machine.ret, 1) << "a 2M write without RET changes nothing";
    main_write8(0xA12003, 0x02);
    EXPECT_EQ(machine.ret, 0);
    gate_sub_write8(0xFF8003, 0x00);
    EXPECT_EQ(machine.ret, 0);
    EXPECT_EQ(machine.dmna, 1);
    gate_sub_write8(0xFF8003, 0x01);
    EXPECT_EQ(machine.ret, 1);
    EXPECT_EQ(machine.dmna, 0);
    // 0x18 puts 3 in the priority field at bits 3 and 4, and 0x04 selects 1M mode. RET is 0 in
    // this value and drops from 1 to 0, which the same bit could not do in 2M mode.
    gate_sub_write8(0xFF8003, 0x18 | 0x04);
    EXPECT_EQ(machine.priority_mode, 3);
    EXPECT_EQ(machine.wram_1m, 1);
    EXPECT_EQ(machine.ret, 0);
    EXPECT_EQ(sub_read16(0xFF8002) & 0xFF, 0x1C);
    gate_sub_write8(0xFF8003, 0x00);
    EXPECT_EQ(machine.wram_1m, 0);
    EXPECT_EQ(machine.ret, 0) << "leaving 1M mode keeps RET";
}

// The banks interleave by words: word w of bank b starts at byte 4w + 2b. Bank 1 therefore begins
// at word_ram[2], and its second word is at word_ram[6], which gives 0x1213 and 0x1617 below.
TEST_F(sub_map, word_ram_1m_banks_and_dot_image_reads)
{
    for (uint32_t i = 0; i < 8; i++) machine.word_ram[i] = uint8_t(0x10 + i);
    gate_sub_write8(0xFF8003, 0x04);   // 1M, RET 0: sub bank 1
    EXPECT_EQ(sub_read8(0x0C0000), 0x12);
    EXPECT_EQ(sub_read16(0x0C0000), 0x1213);
    EXPECT_EQ(sub_read16(0x0C0002), 0x1617);
    // Dot image: pixel d is a nibble of bank byte d >> 1.
    EXPECT_EQ(sub_read8(0x080000), 0x1);
    // Pixel 1 is the low nibble of bank byte 0, which is 0x12, so it reads as 2. The high nibble,
    // pixel 0, belongs to the even address.
    EXPECT_EQ(sub_read8(0x080001), 0x2);
    EXPECT_EQ(sub_read8(0x080003), 0x3) << "low nibble of bank byte 1";
    EXPECT_EQ(sub_read8(0x080004), 0x1) << "bank byte 2 is word_ram[6]";
    gate_sub_write8(0xFF8003, 0x05);   // RET 1: sub bank 0
    EXPECT_EQ(sub_read16(0x0C0000), 0x1011);
    // Bank byte 0x1FFFF is the low byte of word 0xFFFF. In bank 0 that is 4 * 0xFFFF + 1 =
    // 0x3FFFD.
    sub_write8(0x0DFFFF, 0x77);
    EXPECT_EQ(machine.word_ram[0x3FFFD], 0x77);
}

struct dot_case {
    const char* name;
    uint8_t mode;
    uint32_t address;
    uint8_t before, value, after;   // bank byte of the pixel
};
// Modes 0 and 3 store any value, mode 1 stores only where the nibble was 0, and mode 2 stores only
// a nonzero value. The low nibble of the written byte is the pixel: 0xF7 at the odd address turns
// 0xA0 into 0xA7.
const dot_case dot_cases[] = {
    {"mode 0 writes the even pixel to the high nibble", 0, 0x080000, 0x00, 0x05, 0x50},
    {"mode 0 writes zero over a pixel", 0, 0x080001, 0x39, 0x00, 0x30},
    {"mode 0 keeps the other nibble", 0, 0x080001, 0xA0, 0xF7, 0xA7},
    {"mode 3 always writes", 3, 0x080000, 0x9F, 0x02, 0x2F},
    {"underwrite fills an empty pixel", 1, 0x080000, 0x0C, 0x05, 0x5C},
    {"underwrite leaves a set pixel", 1, 0x080000, 0x5C, 0x07, 0x5C},
    {"underwrite with zero over empty", 1, 0x080001, 0x30, 0x00, 0x30},
    {"overwrite ignores a zero", 2, 0x080001, 0x39, 0x00, 0x39},
    {"overwrite replaces a set pixel", 2, 0x080001, 0x39, 0x04, 0x34},
};

TEST_F(sub_map, dot_image_priority_modes)
{
    for (const dot_case& c : dot_cases) {
        SCOPED_TRACE(c.name);
        // Power-on per row keeps the mode set by the previous row out of the next one.
        sys_power_on();
        gate_sub_write8(0xFF8003, uint8_t(c.mode << 3 | 0x04));   // 1M, RET 0: sub bank 1
        // The starting byte goes in directly, since a write through the dot image would itself be
        // subject to the mode under test.
        machine.word_ram[2] = c.before;                        // bank 1 byte 0
        sub_write8(c.address, c.value);
        EXPECT_EQ(machine.word_ram[2], c.after);
    }
}

// A word write carries one pixel in the low nibble of each byte. 0x0A0B gives pixel 2 the value
// 0xA and pixel 3 the value 0xB, packed into bank 1's byte 1 at word_ram[3].
TEST_F(sub_map, dot_image_word_write_sets_two_pixels)
{
    gate_sub_write8(0xFF8003, 0x04);
    sub_write16(0x080002, 0x0A0B);
    EXPECT_EQ(machine.word_ram[3], 0xAB) << "pixels 2 and 3 share bank byte 1";
}

// Backup RAM sits on odd addresses, so its index is the offset shifted right by one, modulo 8 KiB.
// Even addresses read 0xFF and their writes are lost.
TEST_F(sub_map, unmapped_and_backup_ram_window)
{
    EXPECT_EQ(sub_read8(0x0E0000), 0);
    EXPECT_EQ(sub_read16(0x800000), 0);
    sub_write8(0xFE0001, 0x5A);
    sub_write8(0xFE0000, 0x77);
    EXPECT_EQ(machine.backup_ram_raw[0], 0x5A);
    EXPECT_EQ(sub_read8(0xFE0001), 0x5A);
    EXPECT_EQ(sub_read8(0xFE0000), 0xFF);
    EXPECT_EQ(sub_read16(0xFE0000), 0xFF5A);
    // The low byte of the word falls on 0xFE3FFF, and 0x3FFF >> 1 = 0x1FFF is the last byte of the
    // RAM.
    sub_write16(0xFE3FFE, 0x1234);
    EXPECT_EQ(machine.backup_ram_raw[0x1FFF], 0x34);
    sub_write8(0xFE4001, 0x66);
    EXPECT_EQ(machine.backup_ram_raw[0], 0x66) << "the 8 KiB window repeats";
}

TEST_F(sub_map, pcm_window_reaches_the_chip_on_odd_addresses)
{
    pcm_power_on();
    sub_write8(0xFF2003, 0x5C);  // wave RAM byte 1 of the bank window
    EXPECT_EQ(sub_read8(0xFF2003), 0x5C);
    EXPECT_EQ(sub_read8(0xFF2002), 0) << "even addresses read 0";
    // The word joins the even address's 0 with the odd address's wave RAM byte.
    EXPECT_EQ(sub_read16(0xFF2002), 0x005C);
    sub_write8(0xFF2002, 0x77);
    EXPECT_EQ(sub_read8(0xFF2003), 0x5C) << "even addresses write nothing";
}

// Bit n of the mask at 0xFF8033 enables level n, so 0x08 enables level 3 and 0x0A enables levels 3
// and 1. A masked request stays pending and is presented as soon as its bit is set.
TEST_F(sub_map, interrupt_levels)
{
    sub_irq_raise(3);
    EXPECT_EQ(sub_cpu.irq_level, 0) << "masked";
    gate_sub_write8(0xFF8033, 0x08);
    EXPECT_EQ(sub_cpu.irq_level, 3);
    sub_irq_raise(1);
    gate_sub_write8(0xFF8033, 0x0A);
    EXPECT_EQ(sub_cpu.irq_level, 3) << "the highest unmasked level wins";
    // The acknowledge removes level 3 and recomputes the level at once, which uncovers the pending
    // level 1.
    EXPECT_EQ(sub_irq_ack(3), -1);
    EXPECT_EQ(sub_cpu.irq_level, 1);
    sub_irq_ack(1);
    EXPECT_EQ(sub_cpu.irq_level, 0);
    EXPECT_EQ(sub_read16(0xFF8032), 0x0A);
}

TEST_F(sub_map, masking_level_2_drops_its_request)
{
    gate_sub_write8(0xFF8033, 0x04);
    EXPECT_EQ(machine.level2_enable, 1);
    // The main CPU's write of bit 0 raises level 2, which is already unmasked here.
    main_write8(0xA12000, 0x01);
    EXPECT_EQ(sub_cpu.irq_level, 2);
    // Clearing mask bit 2 also discards the pending request, which is bit 2 of int_pending and
    // hence the 4 below.
    gate_sub_write8(0xFF8033, 0x00);
    EXPECT_EQ(machine.int_pending & 4, 0);
    EXPECT_EQ(machine.level2_enable, 0);
    gate_sub_write8(0xFF8033, 0x04);
    EXPECT_EQ(machine.int_pending & 4, 0) << "re-enabling does not restore the request";
    EXPECT_EQ(sub_cpu.irq_level, 0);
}

// Level 3 stays pending when the mask is written with 0, unlike level 2, whose request is
// discarded.
TEST_F(sub_map, mask_write_keeps_other_requests)
{
    sub_irq_raise(3);
    gate_sub_write8(0xFF8033, 0x00);
    EXPECT_EQ(machine.int_pending, 1 << 3);
    // 0xFF is stored as 0x7E, since bits 0 and 7 have no level behind them.
    gate_sub_write8(0xFF8033, 0xFF);
    EXPECT_EQ(machine.int_mask, 0x7E);
    EXPECT_EQ(sub_cpu.irq_level, 3);
}

TEST_F(sub_map, communication_words_and_flags)
{
    sub_write16(0xFF800E, 0x1234);
    // The sub CPU's flag takes the low byte of a word write and leaves the main CPU's flag alone.
    // A byte write to the even address lands in the sub flag as well.
    EXPECT_EQ(machine.comm_flag_sub, 0x34);
    EXPECT_EQ(machine.comm_flag_main, 0);
    sub_write8(0xFF800E, 0x56);
    EXPECT_EQ(machine.comm_flag_sub, 0x56);
    sub_write16(0xFF8020, 0xBEEF);
    // 0x2F is the low byte of status word 7, and the word's high byte keeps its 0.
    sub_write8(0xFF802F, 0x11);
    EXPECT_EQ(machine.comm_status[0], 0xBEEF);
    EXPECT_EQ(machine.comm_status[7], 0x0011);
    EXPECT_EQ(main_read16(0xA12020), 0xBEEF);
    machine.comm_cmd[3] = 0x7777;
    sub_write16(0xFF8016, 0x1111);
    sub_write8(0xFF8016, 0x22);
    EXPECT_EQ(machine.comm_cmd[3], 0x7777) << "command words are read-only for the sub CPU";
    EXPECT_EQ(sub_read16(0xFF8016), 0x7777);
}

// The offset is taken modulo 0x200, so both 0xFF8220 and 0xFFFE20 come down to 0x020, the first
// status word.
TEST_F(sub_map, gate_block_repeats_every_0x200_bytes)
{
    sub_write16(0xFF8220, 0x4242);
    EXPECT_EQ(machine.comm_status[0], 0x4242);
    EXPECT_EQ(sub_read16(0xFFFE20), 0x4242);
}

TEST_F(sub_map, timer_stopwatch_and_led_registers)
{
    // Writing the reload value also loads the running count, so a new period starts at the write.
    sub_write8(0xFF8031, 0x20);
    EXPECT_EQ(machine.timer_reload, 0x20);
    EXPECT_EQ(machine.timer_count, 0x20);
    EXPECT_EQ(sub_read16(0xFF8030), 0x20);
    sub_write8(0xFF8030, 0x55);
    EXPECT_EQ(machine.timer_reload, 0x20);

    machine.stopwatch = 0x123;
    sub_write8(0xFF800D, 0);
    EXPECT_EQ(machine.stopwatch, 0x123) << "a byte write does not clear the stopwatch";
    // Any word write clears the stopwatch, whatever its value.
    sub_write16(0xFF800C, 0xFFFF);
    EXPECT_EQ(machine.stopwatch, 0);
    EXPECT_EQ(main_read16(0xA1200C), 0);

    // Two of the written bits are kept, hence 0x03 in the high byte.
    sub_write8(0xFF8000, 0xFF);
    EXPECT_EQ(sub_read16(0xFF8000), 0x0301);
    sub_write16(0xFF800A, 0x1234);
    sub_write8(0xFF800B, 0x99);
    EXPECT_EQ(sub_read16(0xFF800A), 0x1234);
}

TEST_F(sub_map, cdd_font_and_subcode_registers)
{
    for (int i = 0; i < 10; i++) machine.cdd_status[i] = uint8_t(0x10 + i);
    // Command bytes keep their low nibble, so 0xF3 is stored as 3.
    sub_write8(0xFF8042, 0xF3);
    sub_write16(0xFF804A, 0x0A0B);
    EXPECT_EQ(machine.cdd_command[0], 0x3);
    EXPECT_EQ(machine.cdd_command[8], 0xA);
    EXPECT_EQ(machine.cdd_command[9], 0xB);
    EXPECT_EQ(sub_read16(0xFF8038), 0x1011);
    EXPECT_EQ(sub_read16(0xFF8040), 0x1819);
    EXPECT_EQ(sub_read16(0xFF8042), 0x0300);
    EXPECT_EQ(sub_read16(0xFF804A), 0x0A0B);
    sub_write8(0xFF8038, 0x77);
    EXPECT_EQ(machine.cdd_status[0], 0x10) << "nothing writes the status bytes";

    sub_write16(0xFF804C, 0x12A5);
    EXPECT_EQ(machine.font_colour, 0xA5);
    // A set bit expands to the colour's high nibble, 0xA, and a clear bit to its low nibble, 5.
    // The top four bits of 0xC300 are 1100, which gives 0xAA55.
    sub_write16(0xFF804E, 0xC300);
    EXPECT_EQ(sub_read16(0xFF8050), 0xAA55);
    EXPECT_EQ(sub_read16(0xFF8052), 0x55AA);
    EXPECT_EQ(sub_read16(0xFF8054), 0x5555);
    sub_write8(0xFF804F, 0x0F);
    EXPECT_EQ(machine.font_bits, 0xC30F);
    sub_write8(0xFF804C, 0x33);
    EXPECT_EQ(machine.font_colour, 0xA5) << "the high byte of the colour register is not stored";
    // The expanded words are computed on reading, so a write to them must change neither the bits
    // nor the colour.
    sub_write16(0xFF8050, 0x1234);
    EXPECT_EQ(machine.font_bits, 0xC30F);
    EXPECT_EQ(machine.font_colour, 0xA5);

    sub_write16(0xFF8100, 0xABCD);
    sub_write8(0xFF81FF, 0x42);
    EXPECT_EQ(machine.subcode[0], 0xABCD);
    EXPECT_EQ(machine.subcode[127], 0x0042);
    EXPECT_EQ(sub_read8(0xFF8101), 0xCD);
}

TEST_F(sub_map, asic_registers_byte_writes_merge)
{
    sub_write16(0xFF805E, 0x1234);
    // The new low byte joins the stored high byte as 0x1299, and the mask then clears bit 0.
    sub_write8(0xFF805F, 0x99);
    EXPECT_EQ(sub_read16(0xFF805E), 0x1298) << "merged, then through register 3's write mask";
    sub_write8(0xFF8066, 0x77);
    EXPECT_EQ(sub_read16(0xFF8066), 0x7700);
}

TEST_F(sub_map, cdc_mode_register)
{
    sub_write16(0xFF8004, 0x0305);
    EXPECT_EQ(machine.cdc_mode, 0x0305);
    // A byte write at the odd address replaces the low byte and keeps 0x03 above it.
    sub_write8(0xFF8005, 0x0A);
    EXPECT_EQ(machine.cdc_mode, 0x030A);
    EXPECT_EQ(sub_read16(0xFF8006), 0);
}

}  // namespace
