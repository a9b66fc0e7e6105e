// tests/console/map_main_test.cpp — the main CPU's bus and the main side of
// the gate array, by direct calls.
#include "console/machine.h"
#include "console/gate_array.h"
#include "console/main_map.h"
#include "console/sub_irq.h"
#include "console/sub_map.h"
#include "console/vdp.h"
#include "console/word_ram.h"
#include "tests/console/fake_m68k.h"
#include <gtest/gtest.h>
#include <string>

namespace {

struct main_map : ::testing::Test {
    void SetUp() override
    {
        fake_cpu_clear();
        sys_power_on();
    }
};

// Word reads at 0x70 and 0x72 give 0x00FF and the register, so the handler address is 0x00FFABCD,
// in work RAM. The boot image gets different bytes there, so each read shows which source it used.
TEST_F(main_map, h_int_vector_appears_in_the_level_4_autovector)
{
    machine.boot_rom[0x70] = 0x12;
    machine.boot_rom[0x71] = 0x34;
    machine.boot_rom[0x72] = 0x56;
    machine.boot_rom[0x73] = 0x78;
    main_write16(0xA12006, 0xABCD);
    EXPECT_EQ(main_read16(0x000070), 0x00FF);
    EXPECT_EQ(main_read16(0x000072), 0xABCD);
    EXPECT_EQ(main_read16(0x000073), 0xABCD) << "odd word addresses are made even";
    EXPECT_EQ(main_read8(0x000070), 0x12) << "byte reads see the plain image";
    EXPECT_EQ(main_read8(0x000073), 0x78);
    // A byte write replaces its own half of the vector and keeps the other.
    main_write8(0xA12007, 0x42);
    EXPECT_EQ(machine.hint_vector, 0xAB42);
    main_write8(0xA12006, 0x11);
    EXPECT_EQ(main_read16(0xA12006), 0x1142);
}

TEST_F(main_map, memory_regions)
{
    machine.boot_rom[0x1234] = 0x5A;
    EXPECT_EQ(main_read8(0x001234), 0x5A);
    main_write8(0x001234, 0x00);
    EXPECT_EQ(machine.boot_rom[0x1234], 0x5A) << "the boot image is read-only";

    main_write16(0xFF1000, 0xBEEF);
    EXPECT_EQ(machine.work_ram[0x1000], 0xBE);
    EXPECT_EQ(machine.work_ram[0x1001], 0xEF);
    EXPECT_EQ(main_read16(0xFF1000), 0xBEEF);
    EXPECT_EQ(main_read16(0x7FF1000), 0xBEEF) << "addresses are 24 bits";
    EXPECT_EQ(main_read8(0xFF1001), 0xEF);
}

// The top two bits of 0xA12003 choose which 128 KiB of PRG-RAM appears at 0x020000.
TEST_F(main_map, prg_ram_window_follows_the_bank_and_ignores_protection)
{
    main_write8(0xA12002, 0xFF);   // the sub CPU may write nothing; the main CPU is not bound by it
    for (uint8_t bank = 0; bank < 4; bank++) {
        SCOPED_TRACE(int(bank));
        main_write8(0xA12003, uint8_t(bank << 6));
        EXPECT_EQ(machine.prg_bank, bank);
        main_write16(0x020010, uint16_t(0x1100 + bank));
        // For bank 2 this is 0x40010. The value written contains the bank number, so a write that
        // lands in the wrong bank is noticed.
        uint32_t at = bank * 0x20000u + 0x10;
        EXPECT_EQ(machine.prg_ram[at], 0x11);
        EXPECT_EQ(machine.prg_ram[at + 1], bank);
        EXPECT_EQ(main_read16(0x020010), 0x1100 + bank);
        EXPECT_EQ(main_read16(0xA12002) & 0xC0, bank << 6);
    }
}

// Several addresses lie just past a mapped area, such as 0x040000 after the PRG-RAM window,
// 0x240000 after word RAM and 0xA12040 after the gate registers. 0xFEFFFE is the last word below
// work RAM. Writing first shows that the value does not stick.
TEST_F(main_map, unmapped_reads_give_ff_and_writes_vanish)
{
    const uint32_t addresses[] = {0x040000, 0x100000, 0x240000, 0x9FFFFE, 0xA10020, 0xA11000, 0xA11200,
                                  0xA12040, 0xA13000, 0xE00000, 0xFEFFFE};
    for (uint32_t a : addresses) {
        SCOPED_TRACE(a);
        main_write16(a, 0x1234);
        EXPECT_EQ(main_read8(a), 0xFF);
        EXPECT_EQ(main_read16(a), 0xFFFF);
    }
}

// The Z80 side is a byte bus. A word read repeats the even byte in both halves, so the 0x22 at the
// odd address does not appear, and a word write stores its high byte at the even address.
TEST_F(main_map, z80_area_reads_bytes_twice_and_writes_the_high_byte)
{
    main_write8(0xA00010, 0x11);
    main_write8(0xA00011, 0x22);
    EXPECT_EQ(main_read16(0xA00010), 0x1111);
    EXPECT_EQ(main_read16(0xA00011), 0x1111);
    main_write16(0xA00020, 0xABCD);
    EXPECT_EQ(main_read8(0xA00020), 0xAB);
    EXPECT_EQ(main_read8(0xA00021), 0x00) << "the low byte of a word write is dropped";
}

// Writing 1 requests the bus and the bit then reads 0; without a request it reads 1. The bit sits
// in the even byte, so a word access carries it as 0x0100.
TEST_F(main_map, z80_bus_request_reads_back_inverted)
{
    EXPECT_EQ(main_read8(0xA11100), 1);
    EXPECT_EQ(main_read8(0xA11101), 0);
    EXPECT_EQ(main_read16(0xA11100), 0x0100);
    main_write16(0xA11100, 0x0100);
    EXPECT_EQ(machine.z80_busreq, 1);
    EXPECT_EQ(main_read8(0xA11100), 0);
    main_write8(0xA11100, 0);
    EXPECT_EQ(main_read8(0xA11100), 1);
    main_write16(0xA11200, 0x0100);
    EXPECT_EQ(machine.z80_reset_line, 1);
    main_write8(0xA11201, 0);
    EXPECT_EQ(machine.z80_reset_line, 1) << "0xA11201 is not the reset line";
}

TEST_F(main_map, controller_version_register)
{
    EXPECT_EQ(main_read8(0xA10001), 0x01);
}

// The sub CPU's enable bit for level 2 shows up as bit 15 on the main side. int_pending has one
// bit for each level, so level 2 is 1 << 2, and bit 8 reads 1 until the sub CPU acknowledges.
TEST_F(main_map, level_2_request_needs_the_enable_and_shows_until_taken)
{
    main_write8(0xA12000, 0x01);
    EXPECT_EQ(machine.int_pending, 0) << "level2_enable is 0 after power-on";
    gate_sub_write8(0xFF8033, 0x04);
    EXPECT_EQ(main_read16(0xA12000) & 0x8000, 0x8000);
    main_write16(0xA12000, 0x0100);
    EXPECT_EQ(machine.int_pending, 1 << 2);
    EXPECT_EQ(main_read16(0xA12000) & 0x0100, 0x0100);
    EXPECT_EQ(sub_cpu.irq_level, 2);
    // The -1 asks for the autovector. The acknowledge also clears the pending bit and drops the
    // sub CPU's level.
    EXPECT_EQ(sub_irq_ack(2), -1);
    EXPECT_EQ(main_read16(0xA12000) & 0x0100, 0);
    EXPECT_EQ(sub_cpu.irq_level, 0);
}

// Bit 0 runs the sub CPU and bit 1 requests its bus. The reset belongs to the change from held to
// running, so writing 0x03 while it runs must not cause another one.
TEST_F(main_map, sub_cpu_run_and_bus_request_bits)
{
    main_write8(0xA12001, 0x01);
    EXPECT_EQ(machine.sub_running, 1);
    EXPECT_EQ(fake_cpu.resets, 1u) << "a 0 to 1 change of the run bit resets the sub CPU";
    main_write8(0xA12001, 0x03);
    EXPECT_EQ(machine.busreq_sub, 1);
    EXPECT_EQ(fake_cpu.resets, 1u) << "staying in run does not reset";
    EXPECT_EQ(main_read16(0xA12000) & 0x3, 0x3);
    main_write16(0xA12000, 0x0100);   // the low byte of a word write holds the sub CPU
    EXPECT_EQ(machine.sub_running, 0);
    EXPECT_EQ(machine.busreq_sub, 0);
    main_write8(0xA12001, 0x01);
    EXPECT_EQ(fake_cpu.resets, 2u);
}

// In 2M mode one CPU at a time owns all of word RAM. Setting DMNA gives it to the sub CPU, after
// which main reads return 0 and main writes are dropped. The sub CPU gives it back by setting RET,
// and the first byte is still 0x5A.
TEST_F(main_map, dmna_in_2m_mode_hands_word_ram_to_the_sub_cpu)
{
    main_write8(0x200000, 0x5A);
    ASSERT_EQ(machine.word_ram[0], 0x5A);
    main_write8(0xA12003, 0x02);
    EXPECT_EQ(main_read8(0xA12003) & 0x03, 0x02) << "DMNA set, RET clear";
    EXPECT_EQ(main_read8(0x200000), 0);
    EXPECT_EQ(main_read16(0x200000), 0) << "nor does a word read";
    main_write8(0x200000, 0x77);
    EXPECT_EQ(machine.word_ram[0], 0x5A) << "main writes are lost while the sub CPU owns word RAM";
    EXPECT_EQ(sub_read8(0x080000), 0x5A);
    gate_sub_write8(0xFF8003, 0x01);
    EXPECT_EQ(main_read8(0xA12003) & 0x03, 0x01) << "RET returns word RAM and clears DMNA";
    EXPECT_EQ(main_read8(0x200000), 0x5A);
    EXPECT_EQ(main_read16(0x200000) >> 8, 0x5A);
}

// In 1M mode each CPU has a bank, and the main CPU's DMNA write does not swap them: RET stays 1.
// The swap comes with the sub CPU's own write of RET, which also clears the flag.
TEST_F(main_map, dmna_in_1m_mode_only_sets_the_flag)
{
    gate_sub_write8(0xFF8003, 0x05);   // 1M, RET 1
    main_write8(0xA12003, 0x02);
    EXPECT_EQ(machine.dmna, 1);
    EXPECT_EQ(machine.ret, 1);
    gate_sub_write8(0xFF8003, 0x04);
    EXPECT_EQ(machine.dmna, 0) << "every 1M mode write clears DMNA";
    EXPECT_EQ(machine.ret, 0);
}

// Bank 0 holds bytes 0, 1, 4 and 5 of word_ram and bank 1 holds 2, 3, 6 and 7, alternating by
// word. With bank 1 selected, main offset 2 is therefore byte 6, seeded with 0x16.
TEST_F(main_map, word_ram_banks_in_1m_mode)
{
    for (uint32_t i = 0; i < 8; i++) machine.word_ram[i] = uint8_t(0x10 + i);
    gate_sub_write8(0xFF8003, 0x05);   // 1M, RET 1: main bank 1
    EXPECT_EQ(main_read8(0x200000), 0x12);
    EXPECT_EQ(main_read8(0x200001), 0x13);
    EXPECT_EQ(main_read8(0x200002), 0x16);
    EXPECT_EQ(main_read16(0x200002), 0x1617);
    EXPECT_EQ(word_ram_read8(0x200001), 0x13);
    gate_sub_write8(0xFF8003, 0x04);   // RET 0: main bank 0
    EXPECT_EQ(main_read16(0x200000), 0x1011);
    EXPECT_EQ(main_read16(0x200002), 0x1415);
    // Offset 0x1FFFF is the last byte of bank 0: 0xFFFF * 4 + 1 = 0x3FFFD.
    main_write8(0x21FFFF, 0xEE);
    EXPECT_EQ(machine.word_ram[0x3FFFD], 0xEE);
}

// The window at 0x220000 reaches the main CPU's 1M bank, so with bank 1 its first two bytes are
// word_ram[2] and word_ram[3].
TEST_F(main_map, cell_image_window_warns_once_and_aliases_the_bank)
{
    gate_sub_write8(0xFF8003, 0x05);
    machine.word_ram[2] = 0x9C;
    // The flag outlasts a single test, so its value is saved before the first access to know
    // whether the message is still due. The second access must add nothing to the output.
    bool already = cell_image_warned;
    testing::internal::CaptureStderr();
    EXPECT_EQ(main_read8(0x220000), 0x9C);
    main_write8(0x220001, 0x44);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(machine.word_ram[3], 0x44);
    EXPECT_EQ(out, already ? "" : "tcd: 1M cell image access at 220000 (unmapped)\n");
    EXPECT_TRUE(cell_image_warned);
}

// Each CPU has one flag byte. The main CPU's byte writes to 0xA1200E or 0xA1200F both set its own
// flag, and a word write takes the high byte, so 0x1234 stores 0x12.
TEST_F(main_map, communication_words_and_flags)
{
    main_write16(0xA1200E, 0x1234);
    EXPECT_EQ(machine.comm_flag_main, 0x12);
    EXPECT_EQ(machine.comm_flag_sub, 0) << "a word write sets only the main flag";
    main_write8(0xA1200F, 0x56);
    EXPECT_EQ(machine.comm_flag_main, 0x56);
    gate_sub_write8(0xFF800F, 0x9A);
    EXPECT_EQ(main_read16(0xA1200E), 0x569A);

    main_write16(0xA12012, 0xCAFE);
    EXPECT_EQ(machine.comm_cmd[1], 0xCAFE);
    // The two byte writes fill the low and high halves of one command word, which the sub CPU then
    // reads whole.
    main_write8(0xA1201F, 0x77);
    main_write8(0xA1201E, 0x66);
    EXPECT_EQ(machine.comm_cmd[7], 0x6677);
    EXPECT_EQ(sub_read16(0xFF801E), 0x6677);

    machine.comm_status[2] = 0x4321;
    main_write16(0xA12024, 0xFFFF);
    main_write8(0xA12025, 0xFF);
    EXPECT_EQ(machine.comm_status[2], 0x4321) << "status words are read-only for the main CPU";
    EXPECT_EQ(main_read16(0xA12024), 0x4321);
    EXPECT_EQ(main_read8(0xA12025), 0x21);
}

TEST_F(main_map, gate_register_reads)
{
    machine.write_protect = 0x12;
    machine.prg_bank = 2;
    machine.wram_1m = 1;
    machine.dmna = 1;
    machine.ret = 0;
    machine.cdc_mode = 0xFFFF;
    machine.stopwatch = 0xFFF;
    // 0x12 is the write protection. The low byte is bank 2 in bits 6 and 7 (0x80), the 1M bit
    // (0x04) and DMNA (0x02), with RET at 0.
    EXPECT_EQ(main_read16(0xA12002), 0x1286);
    // Even with every bit of cdc_mode set, the main CPU sees just the two flags and the
    // destination; the register index is hidden.
    EXPECT_EQ(main_read16(0xA12004), 0xC700);
    EXPECT_EQ(main_read16(0xA1200A), 0);
    EXPECT_EQ(main_read16(0xA1200C), 0x0FFF);
    EXPECT_EQ(main_read16(0xA12030), 0);
    EXPECT_EQ(main_read16(0xA1203E), 0);
}

// The level is set by hand while the VDP has nothing pending, so the acknowledge has to recompute
// it to 0.
TEST_F(main_map, interrupt_acknowledge_uses_the_autovector)
{
    main_cpu.irq_level = 6;
    EXPECT_EQ(main_irq_ack(6), -1);
    EXPECT_EQ(main_cpu.irq_level, 0) << "the stand-in VDP has no pending level";
}

// V-int is level 6 and hides H-int at level 4 while both are pending. The steps run in order on
// the same state: clearing V-int uncovers H-int, and clearing that leaves level 0.
TEST_F(main_map, interrupt_acknowledge_clears_only_the_taken_level)
{
    vdp.vint_pending = 1;
    vdp.hint_pending = 1;
    // The pending flags were stored directly, and it is the register writes that bring
    // main_cpu.irq_level up to date.
    main_write16(0xC00004, 0x8010);   // H-int enabled
    main_write16(0xC00004, 0x8164);   // V-int enabled, display, mode 5
    ASSERT_EQ(main_cpu.irq_level, 6);
    const struct { const char* name; int ack; int want_level; uint8_t want_vint, want_hint; } steps[] = {
        {"a level the VDP does not raise changes nothing", 2, 6, 1, 1},
        {"acking 6 clears V-int and lets H-int through", 6, 4, 0, 1},
        {"acking 4 clears H-int", 4, 0, 0, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        main_cpu.irq_level = 7;   // the acknowledge must store the VDP's level, not keep this
        EXPECT_EQ(main_irq_ack(s.ack), -1);
        EXPECT_EQ(main_cpu.irq_level, s.want_level);
        EXPECT_EQ(vdp.vint_pending, s.want_vint);
        EXPECT_EQ(vdp.hint_pending, s.want_hint);
    }
}

// 0x8144 and 0x8164 differ in bit 5, the V-int enable. A masked V-int stays pending through the
// level 4 acknowledge, so turning the enable on raises level 6 without a new interrupt from the
// VDP.
TEST_F(main_map, acknowledging_h_int_leaves_a_disabled_v_int_pending)
{
    vdp.vint_pending = 1;
    vdp.hint_pending = 1;
    main_write16(0xC00004, 0x8010);
    main_write16(0xC00004, 0x8144);   // V-int disabled: level 4 gets through
    ASSERT_EQ(main_cpu.irq_level, 4);
    main_irq_ack(4);
    EXPECT_EQ(main_cpu.irq_level, 0);
    EXPECT_EQ(vdp.vint_pending, 1);
    main_write16(0xC00004, 0x8164);   // enabling it raises level 6 at once
    EXPECT_EQ(main_cpu.irq_level, 6);
}

}  // namespace
