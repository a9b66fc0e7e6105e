// tests/console/program_test.cpp — 68000 programs on the real core, run
// frame by frame through the scheduler with the stand-in devices. Each program
// writes what it saw into RAM and marks its end with 0x600D.
#include "console/io_pads.h"
#include "console/machine.h"
#include "console/main_map.h"
#include "console/scheduler.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Loads prebuilt 68000 binaries into the boot image and PRG-RAM, runs whole frames until a program
// stores its end marker, and compares the results left in RAM with tables. A program file that
// cannot be opened yields an empty vector, which makes boot_programs return false and the test's
// ASSERT stop. Anything a test adds, such as a seeded byte, a register or pad state, goes in after
// boot_programs, because that call powers the machine on, and before the first frame runs.
std::vector<uint8_t> load_program(const char* name)
{
    std::string path = std::string(CK_CONSOLE_PROGRAMS) + "/" + name + ".bin";
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(f);
    return bytes;
}

// The 68000 stores words high byte first, so the value is assembled by hand and does not depend on
// the host's byte order.
uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
// Work RAM is 64 KiB, so the low 16 bits of the bus address are the index: 0xFF0010 becomes
// 0x0010.
uint16_t work_word(uint32_t address) { return be16(&machine.work_ram[address & 0xFFFF]); }
// The address is used as an index without masking and must lie inside PRG-RAM.
uint16_t prg_word(uint32_t address) { return be16(&machine.prg_ram[address]); }

// Powers on with the main program in the boot image and, when given, the sub
// program in PRG-RAM; the sub CPU starts only when start_sub is set or when the
// main program releases it.
bool boot_programs(const char* main_name, const char* sub_name, bool start_sub)
{
    sys_power_on();
    std::vector<uint8_t> main_image = load_program(main_name);
    // A larger image would run past the end of boot_rom in the copy below.
    if (main_image.empty() || main_image.size() > sizeof machine.boot_rom) return false;
    std::copy(main_image.begin(), main_image.end(), machine.boot_rom);
    if (sub_name) {
        std::vector<uint8_t> sub_image = load_program(sub_name);
        // The limit keeps the image below 0x10000, where the tests look for the sub programs'
        // results.
        if (sub_image.empty() || sub_image.size() > 0x10000) return false;
        std::copy(sub_image.begin(), sub_image.end(), machine.prg_ram);
    }
    // A 68000 reset fetches its stack pointer and PC from the vector table, so the images have to
    // be in memory first.
    m68k_reset(&main_cpu);
    // Clearing the count lets the first slice start from 0, without any cycles the reset may have
    // charged.
    main_cpu.cycles = 0;
    if (start_sub) {
        machine.sub_running = 1;
        m68k_reset(&sub_cpu);
        sub_cpu.cycles = 0;
    }
    return true;
}

// The condition is tested before a frame and once more after the last, so a program that ends in
// the final allowed frame still counts. It is looked at between frames, so a program may have run
// on past its marker. max_frames bounds a program that hangs.
template <typename Done>
bool run_frames_until(Done done, int max_frames)
{
    for (int i = 0; i < max_frames; i++) {
        if (done()) return true;
        sys_run_frame();
    }
    return done();
}

bool main_done() { return work_word(0xFF0000) == 0x600D; }

// The sub CPU is not started here; the main program has to release it. The two programs then pass
// command words, flags, a level-2 request and word RAM back and forth, and the main side logs the
// register values it saw.
TEST(console_programs, gate_array_handshakes)
{
    ASSERT_TRUE(boot_programs("handshake_main", "handshake_sub", false));
    ASSERT_TRUE(run_frames_until(main_done, 10)) << "main stopped at " << std::hex << main_cpu.pc
                                                 << ", sub at " << sub_cpu.pc;
    struct row { const char* name; uint32_t address; uint16_t want; };
    // In the interrupt rows bit 15 shows the sub CPU's level-2 enable, bit 8 the pending request
    // and bit 0 the running state. In the mode rows bit 2 is 1M, bit 1 DMNA and bit 0 RET, so
    // 0x0005 means 1M with RET set.
    const row rows[] = {
        {"sub echoed the command word plus one", 0xFF0010, 0x1235},
        {"both flags as the main CPU reads them", 0xFF0012, 0x5AA5},
        {"before the request: enabled and running", 0xFF0014, 0x8001},
        {"request pending while the sub CPU masks it", 0xFF0016, 0x8101},
        {"request gone once taken", 0xFF0018, 0x8001},
        {"the sub CPU took one level-2 interrupt", 0xFF001A, 0x0001},
        {"DMNA in 2M: DMNA set, RET clear", 0xFF001C, 0x0002},
        {"main reads 0 while the sub CPU owns word RAM", 0xFF001E, 0x0000},
        {"RET: word RAM back, DMNA clear", 0xFF0020, 0x0001},
        {"the main write during the sub's ownership was lost", 0xFF0022, 0x1111},
        {"the sub CPU's write is visible to the main CPU", 0xFF0024, 0x3333},
        {"the sub CPU read the main CPU's word", 0xFF0026, 0x1111},
        {"1M mode with RET 0", 0xFF0028, 0x0004},
        {"DMNA in 1M only sets the flag", 0xFF002A, 0x0006},
        {"the sub CPU's mode write clears DMNA and sets RET", 0xFF002C, 0x0005},
        {"after the swap the main CPU sees bank 1", 0xFF002E, 0xB1B1},
        {"bank 1 second word", 0xFF0030, 0xB1B2},
        {"after the swap the sub CPU sees bank 0", 0xFF0032, 0xA0A1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(work_word(r.address), r.want);
    }
    // 1M banks interleave by words: bank b's word w is at byte 4w + 2b.
    const uint8_t want_word_ram[8] = {0xA0, 0xA1, 0xB1, 0xB1, 0xA2, 0xA3, 0xB1, 0xB2};
    // Word 1 of bank 1 starts at 4 * 1 + 2 * 1 = 6, which is where 0xB1 and 0xB2 are expected.
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(machine.word_ram[i], want_word_ram[i]);
    }
}

TEST(console_programs, dot_image_priority_modes)
{
    ASSERT_TRUE(boot_programs("busy_main", "dot_image_sub", true));
    // Two pixels, 0xC and 5, wait in the bank that the program sees after it sets RET to 1. The
    // checks at 0x10012 and 0x10013 find them one per byte.
    machine.word_ram[0] = 0xC5;   // bank 0, byte 0
    ASSERT_TRUE(run_frames_until([] { return prg_word(0x10020) == 0x600D; }, 5)) << std::hex << sub_cpu.pc;
    const uint8_t want_pixels[6] = {1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 6; i++) EXPECT_EQ(machine.prg_ram[0x10000 + i], want_pixels[i]) << "pixel " << i;
    EXPECT_EQ(prg_word(0x10006), 0x1234) << "two pixels per byte, even pixel high";
    EXPECT_EQ(machine.prg_ram[0x10008], 0x56);
    struct row { const char* name; int pixel; uint8_t want; };
    const row rows[] = {
        {"underwrite kept a set pixel", 0, 1},
        {"overwrite ignored a zero", 1, 2},
        {"overwrite replaced a set pixel", 2, 0xA},
        {"mode 3 wrote a zero", 3, 0},
        {"untouched", 4, 5},
        {"untouched", 5, 6},
        {"underwrite filled an empty pixel", 6, 7},
        {"underwrite of zero over zero", 7, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(machine.prg_ram[0x1000A + r.pixel], r.want);
    }
    // Bank 1's first four bytes lie at indices 2, 3, 6 and 7. They hold the final pixels of the
    // table above packed in pairs: 1 and 2 make 0x12, 0xA and 0 make 0xA0.
    EXPECT_EQ(machine.word_ram[2], 0x12);
    EXPECT_EQ(machine.word_ram[3], 0xA0);
    EXPECT_EQ(machine.word_ram[6], 0x56);
    EXPECT_EQ(machine.word_ram[7], 0x70);
    EXPECT_EQ(machine.prg_ram[0x10012], 0x0C) << "after RET 1 the window shows bank 0";
    EXPECT_EQ(machine.prg_ram[0x10013], 0x05);
    EXPECT_EQ(prg_word(0x10014), 0x0005);
}

TEST(console_programs, prg_ram_write_protection)
{
    ASSERT_TRUE(boot_programs("busy_main", "write_protect_sub", true));
    // The test sets the boundary from the main side before the first frame, so the sub program
    // runs with protection already on.
    main_write8(0xA12002, 0x10);   // below 0x2000 is read-only to the sub CPU
    ASSERT_TRUE(run_frames_until([] { return prg_word(0x10000) == 0x600D; }, 5)) << std::hex << sub_cpu.pc;
    // The last ten bytes below the boundary must still be 0, whatever the program tried to store
    // there.
    for (uint32_t a = 0x1FF6; a < 0x2000; a++) EXPECT_EQ(machine.prg_ram[a], 0) << std::hex << a;
    const uint8_t want[12] = {0x22, 0x04, 0x55, 0x66, 0xBB, 0xCC, 0xDD, 0xEE, 0x0A, 0x0B, 0x0C, 0x0D};
    for (uint32_t i = 0; i < 12; i++) EXPECT_EQ(machine.prg_ram[0x2000 + i], want[i]) << std::hex << 0x2000 + i;
}

TEST(console_programs, timer_period_against_the_stopwatch)
{
    for (uint8_t reload : {uint8_t(1), uint8_t(4), uint8_t(9)}) {
        SCOPED_TRACE(int(reload));
        ASSERT_TRUE(boot_programs("busy_main", "timer_sub", true));
        // The reload value is handed to the sub program through a fixed PRG-RAM byte, written
        // after the image is copied so that the copy cannot overwrite it.
        machine.prg_ram[0xF000] = reload;
        ASSERT_TRUE(run_frames_until([] { return prg_word(0x10100) == 0x600D; }, 30)) << std::hex << sub_cpu.pc;
        // The timer fires every reload + 1 stopwatch ticks.
        for (uint32_t i = 1; i < 32; i++) {
            // The stopwatch has 12 bits, so the difference is masked to survive a wrap: 0x002 -
            // 0xFFE gives 4.
            uint16_t delta = (prg_word(0x10000 + 2 * i) - prg_word(0x10000 + 2 * (i - 1))) & 0xFFF;
            EXPECT_EQ(delta, reload + 1) << "interrupt " << i;
        }
        EXPECT_LE(prg_word(0x10000), reload + 1) << "the first interrupt comes within one period";
    }
}

// The want bytes are successive reads with TH alternating high and low, and a held button reads as
// 0. With TH high, Up clears bit 0 and C clears bit 5, which gives 0x5E. On the six-button pad the
// sixth read returns 0 in its low nibble, the seventh shows Z, Y, X and Mode there (0x52, Y not
// held), and the eighth returns 0x0F.
struct pad_case {
    const char* name;
    bool six_button;
    uint8_t want[10];
};
// Pad: A, Start, C, Z, X, Mode and Up held. Bit 6 reads back TH, bit 7 the data register.
const pad_case pad_cases[] = {
    {"six-button pad", true, {0x5E, 0x02, 0x5E, 0x02, 0x5E, 0x00, 0x52, 0x0F, 0x5E, 0x02}},
    {"three-button pad", false, {0x5E, 0x02, 0x5E, 0x02, 0x5E, 0x02, 0x5E, 0x02, 0x5E, 0x02}},
};

TEST(console_programs, six_button_read_routine)
{
    for (const pad_case& c : pad_cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(boot_programs("six_button_main", nullptr, false));
        io_six_button = c.six_button;
        io_set_pad(0, 64 | 128 | 32 | 256 | 1024 | 2048 | 1);
        bool done = run_frames_until(main_done, 5);
        // The pad type is a global and ASSERT_TRUE leaves the test on failure, so it is put back
        // first; otherwise later tests would run with the six-button pad.
        io_six_button = false;
        ASSERT_TRUE(done) << std::hex << main_cpu.pc;
        for (int i = 0; i < 10; i++) EXPECT_EQ(machine.work_ram[0x10 + i], c.want[i]) << "read " << i;
    }
}

TEST(console_programs, both_cpus_interleave_frame_by_frame)
{
    ASSERT_TRUE(boot_programs("busy_main", "busy_sub", true));
    for (uint64_t frame = 1; frame <= 3; frame++) {
        sys_run_frame();
        // A frame is 262 lines of 3420 master clocks, 896040 in all. The clock may pass that by
        // less than 280, which is 40 main cycles of 7 clocks, and the excess must not grow from
        // frame to frame.
        EXPECT_GE(master_clock, frame * 896040);
        EXPECT_LT(master_clock, frame * 896040 + 280);
        // The sub CPU may end a slice a few cycles past its target.
        uint64_t target = sys_sub_target(master_clock);
        EXPECT_GE(machine.sub_total, target);
        EXPECT_LT(machine.sub_total, target + 64);
    }
    EXPECT_NE(main_cpu.d[0], 0u);
    EXPECT_NE(sub_cpu.d[0], 0u);
    // The stored word must match the low 16 bits of D0, which ties the register to writes made
    // through the CPU's own bus.
    EXPECT_EQ(work_word(0xFF1000), uint16_t(main_cpu.d[0]));
    EXPECT_EQ(prg_word(0x10000), uint16_t(sub_cpu.d[0]));
}

}  // namespace
