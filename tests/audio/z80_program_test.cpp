// tests/audio/z80_program_test.cpp — a 68000 program on the real core loads
// and starts a Z80 program through the scheduler, then reads back its results.
#include "audio_rig.h"
#include "console/scheduler.h"
#include "cpu/m68k.h"
#include <gtest/gtest.h>

namespace {

// Returns an empty vector when the file cannot be opened, which the caller's ASSERT_FALSE turns
// into a test failure.
std::vector<uint8_t> m68k_program(const char* name)
{
    std::string path = std::string(CK_M68K_PROGRAM_DIR) + "/" + name + ".bin";
    std::vector<uint8_t> bytes;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        // Kept as int so that a 0xFF byte in the program is not mistaken for EOF.
        int c;
        while ((c = fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
        fclose(f);
    }
    return bytes;
}

TEST(z80_program, the_68000_loads_starts_and_reads_back_a_z80_program)
{
    rig::power_on();
    std::vector<uint8_t> image = m68k_program("z80_loader_main");
    ASSERT_FALSE(image.empty());
    ASSERT_LE(image.size(), sizeof machine.boot_rom);
    std::copy(image.begin(), image.end(), machine.boot_rom);
    // Reset comes after the copy because the 68000 takes its stack pointer and start address from
    // the vectors at address 0.
    m68k_reset(&main_cpu);
    main_cpu.cycles = 0;

    // Stops after the frame in which the program stores 0x60, or after 20 frames, so a stuck
    // program fails the next check instead of hanging.
    for (int frame = 0; frame < 20 && machine.work_ram[0] != 0x60; frame++) sys_run_frame();
    ASSERT_EQ(machine.work_ram[0], 0x60) << "main stopped at " << std::hex << main_cpu.pc;
    ASSERT_EQ(machine.work_ram[1], 0x0D);
    EXPECT_EQ(machine.work_ram[0x10], 0xC3) << "the Z80 read 68000 memory through its window";
    EXPECT_EQ(machine.work_ram[0x11], 0x01) << "the Z80 program finished";
    EXPECT_EQ(machine.work_ram[0x12], 0x5A) << "the Z80 wrote 68000 memory through its window";
    EXPECT_EQ(machine.z80_busreq, 1);
    EXPECT_GE(mixer.audio_time, master_clock) << "the sound caught up after every slice";
    // The Z80 may trail the master clock by at most 280 clocks, about 18 T-states of 15 clocks.
    EXPECT_GE(z80_clock, master_clock - 280);
}

TEST(z80_program, the_vdp_interrupts_the_z80_once_per_frame)
{
    rig::power_on();
    // The main CPU waits in place: reset vectors, then BRA.S to itself at 0x200.
    const uint8_t idle[] = {0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x02, 0x00};
    std::copy(idle, idle + sizeof idle, machine.boot_rom);
    machine.boot_rom[0x200] = 0x60;
    // Displacement 0xFE is -2, counted from 0x202, so the branch lands on 0x200 again.
    machine.boot_rom[0x201] = 0xFE;
    m68k_reset(&main_cpu);
    main_cpu.cycles = 0;
    rig::load_and_start(rig::z80_program("irq_long"));

    for (int frame = 0; frame < 5; frame++) sys_run_frame();
    EXPECT_EQ(main_read8(0xA01000), 5);
}

} // namespace
