// tests/asic/asic_register_test.cpp — the registers' write masks, the busy
// bit and power-on.
#include "tests/asic/asic_rig.h"
#include <gtest/gtest.h>

// Writes the ASIC's registers and reads them back, to pin down which bits are stored and when the
// busy bit shows. The mask test runs with 1M mode on, so that a register 7 write is a plain store;
// the other two tests leave it off, and there the same write starts an operation. Each case begins
// from rig_power_on, so no register value carries over.
struct mask_case {
    const char* name;
    int index;
    uint16_t written;
    uint16_t read;
};

static const mask_case mask_cases[] = {
    {"mode keeps repeat, stamp and map size only", 0, 0xFFFF, 0x0007},
    {"mode cannot set the busy bit", 0, 0x8000, 0x0000},
    {"stamp map address drops its low five bits", 1, 0xFFFF, 0xFFE0},
    {"image height keeps five bits", 2, 0xFFFF, 0x001F},
    {"image address drops its low three bits", 3, 0xFFFF, 0xFFF8},
    {"pixel offset keeps six bits", 4, 0xFFFF, 0x003F},
    {"line width keeps nine bits", 5, 0xFFFF, 0x01FF},
    {"line count keeps eight bits", 6, 0xFFFF, 0x00FF},
    {"trace table address drops bit 0", 7, 0xFFFF, 0xFFFE},
    {"trace table address keeps a pattern", 7, 0x1235, 0x1234},
    {"image address keeps a pattern", 3, 0xA5A5, 0xA5A0},
};

TEST(asic_registers, write_masks)
{
    for (const mask_case& c : mask_cases) {
        SCOPED_TRACE(c.name);
        rig_power_on();
        machine.wram_1m = 1;   // register 7 stores without starting
        asic_write_reg(c.index, c.written);
        EXPECT_EQ(asic_read_reg(c.index), c.read);
        asic_write_reg(c.index, 0);
        EXPECT_EQ(asic_read_reg(c.index), 0);
    }
}

TEST(asic_registers, busy_bit_reads_in_register_0)
{
    rig_power_on();
    asic_write_reg(0, 0xFFFF);
    asic_write_reg(5, 10);
    asic_write_reg(6, 1);
    asic_write_reg(7, 0x100);
    // The 7 is what the mask kept of 0xFFFF; bit 15 comes from the operation started by register
    // 7, not from the earlier write.
    EXPECT_EQ(asic_read_reg(0), 0x8007);
    asic_write_reg(0, 0x0002);
    EXPECT_EQ(asic_read_reg(0), 0x8002) << "writing the mode leaves the operation running";
    asic_run(1u << 16);
    EXPECT_EQ(asic_read_reg(0), 0x0002);
    EXPECT_EQ(asic_read_reg(6), 0) << "the line count counted down";
}

TEST(asic_registers, power_on_clears_registers_and_busy)
{
    rig_power_on();
    // Stops before register 7, because writing that one starts the operation and the others must
    // be in place by then.
    for (int i = 0; i < 7; i++) asic_write_reg(i, 0xFFFF);
    asic_write_reg(7, 0x100);
    // Called directly instead of through rig_power_on, so the cleared registers are the work of
    // this call alone.
    asic_init_tables();
    for (int i = 0; i < 8; i++) EXPECT_EQ(asic_read_reg(i), 0) << "register " << i;
    asic_run(1u << 20);
    EXPECT_TRUE(raised_levels.empty()) << "no operation survives power-on";
}
