// The HLE BIOS: the images it installs, the disc boot and its header checks,
// and the line-A services of both CPUs.
#include "boot_fixture.h"
#include "console/hle_bios.h"
#include "console/vdp.h"
#include "cpu/m68k_run.h"
#include <gtest/gtest.h>

// Boots small made-up discs and checks what the boot leaves in the shared globals machine,
// main_cpu, sub_cpu and vdp. Except for the first test, each goes through boot_fixture::boot,
// which writes and opens the image, powers the machine on and calls boot_disc, in that order;
// TearDown deletes the image file. Some tests then run one CPU alone with m68k_run, through code
// in the disc's programs or from a pc set by hand, to watch a BIOS service work. The two readers
// here assemble big-endian values, the byte order of both CPUs' memory.
static uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
static uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

struct boot_fixture : testing::Test {
    std::string path;
    char err[512] = {};
    // Each call replaces path, so a test that boots several discs has to unlink each image itself;
    // TearDown knows just the last one.
    bool boot(const boot_disc_spec& spec)
    {
        path = open_fixture_disc(spec);
        sys_power_on();
        return boot_disc(err, sizeof err);
    }
    void TearDown() override
    {
        if (!path.empty()) unlink(path.c_str());
    }
    // Runs the main CPU alone for about `cycles`.
    static void run_main(int32_t cycles)
    {
        // m68k_run takes the cycle count to run up to, not an amount to add, so the counter starts
        // from zero here.
        main_cpu.cycles = 0;
        m68k_run(&main_cpu, cycles);
    }
};

TEST_F(boot_fixture, another_signature_is_not_a_disc_and_touches_nothing)
{
    boot_disc_spec spec;
    spec.signature = "OTHRDISCSYSTEM";
    spec.ip = {0x4E71};
    spec.sp = idle_sp();
    path = open_fixture_disc(spec);
    sys_power_on();
    // Filled after power-on and before the boot, so a byte written by the refused boot shows up as
    // something other than 0x5A.
    memset(machine.work_ram, 0x5A, sizeof machine.work_ram);
    EXPECT_FALSE(boot_disc(err, sizeof err));
    EXPECT_STREQ(err, "not a Tarn-CD disc");
    for (uint8_t b : machine.work_ram) ASSERT_EQ(b, 0x5A);
}

struct header_case {
    const char* name;
    uint32_t ip_offset, ip_size, sp_offset, sp_size;
    bool boots;
};

// The sums behind the rows: 0x800 + 0x8000 = 0x8800 fits in 0x9000, while 0x800 + 0x9000 = 0x9800
// does not. 0x800 + 0xFFFFF900 wraps to 0x100 in 32 bits, which would look like a small end if the
// sum were not guarded. 0x100 + 0x80 = 0x180 stops short of 0x200, 0x10001 is one byte over 64
// KiB, and in the last row the IP ends at 0xA00 but the SP at 0x400.
static const header_case header_cases[] = {
    {"an SP ending at 0x8800 boots", 0x200, 0x100, 0x800, 0x8000, true},
    {"an SP reaching past the 0x9000-byte boot area is refused", 0x200, 0x100, 0x800, 0x9000, false},
    {"sizes that overflow 32 bits are refused", 0x200, 0x100, 0x800, 0xFFFFF900, false},
    {"an IP ending before 0x200 is refused", 0x100, 0x80, 0x800, 0x100, false},
    {"an IP larger than work RAM is refused", 0x200, 0x10001, 0x800, 0x100, false},
    {"an IP ending after the SP is refused", 0x200, 0x800, 0x300, 0x100, false},
};

TEST_F(boot_fixture, hostile_headers_get_a_clear_error)
{
    for (const header_case& k : header_cases) {
        SCOPED_TRACE(k.name);
        boot_disc_spec spec;
        spec.ip_offset = k.ip_offset;
        spec.ip_size = k.ip_size;
        spec.sp_offset = k.sp_offset;
        spec.sp_size = k.sp_size;
        spec.sp = idle_sp();
        spec.system_area = 0x9000;
        bool booted = boot(spec);
        // The next round overwrites path, so the file goes now; clearing the name keeps TearDown
        // from unlinking it again.
        unlink(path.c_str());
        path.clear();
        EXPECT_EQ(booted, k.boots) << err;
        if (!k.boots) {
            EXPECT_NE(strstr(err, "bad disc header"), nullptr) << err;
        }
    }
}

TEST_F(boot_fixture, the_boot_area_is_read_in_whole_sectors_up_to_the_sp_end)
{
    boot_disc_spec spec;
    spec.ip = {0x4E71};
    spec.sp = idle_sp();
    spec.sp_size = 0x8000;  // 0x800 + 0x8000: 17 sectors
    spec.system_area = 0x9000;
    // 0x4000 words are exactly the 0x8000 bytes of sp_size, so the last word sits at disc offset
    // 0x87FE. A boot that stopped after 16 sectors, at 0x8000, would miss it.
    std::vector<uint16_t> words(0x4000, 0);
    std::copy(spec.sp.begin(), spec.sp.end(), words.begin());
    words.back() = 0xBEEF;  // the SP's last word, in sector 16
    spec.sp = words;
    ASSERT_TRUE(boot(spec)) << err;
    EXPECT_EQ(be16(machine.prg_ram + 0x6000 + 0x7FFE), 0xBEEF);
}

TEST_F(boot_fixture, machine_state_after_boot)
{
    boot_disc_spec spec;
    spec.ip = {0x4E71, 0x60FE};
    spec.sp = idle_sp();
    ASSERT_TRUE(boot(spec)) << err;
    EXPECT_EQ(be16(machine.work_ram), 0x4E71) << "the IP lands at 0xFF0000";
    EXPECT_EQ(main_cpu.pc, 0xFF0000u);
    // The stack grows down from 0xFFFD00, away from the jump stubs that begin at that address.
    EXPECT_EQ(main_cpu.a[7], 0xFFFD00u);
    // Supervisor mode with interrupt mask 0, so the main CPU takes interrupts at once; the sub CPU
    // below starts at mask 7.
    EXPECT_EQ(main_cpu.sr, 0x2000);
    EXPECT_EQ(machine.int_mask, 0x3E);
    EXPECT_EQ(machine.level2_enable, 1);
    EXPECT_EQ(machine.sub_running, 1);
    EXPECT_EQ(machine.ret, 1);
    EXPECT_EQ(vdp.regs[0], 0x04);
    EXPECT_EQ(vdp.regs[1], 0x34);
    EXPECT_EQ(vdp.regs[12], 0x81);
    EXPECT_EQ(vdp.regs[15], 0x02);
    EXPECT_EQ(sub_cpu.pc, 0x300u);
    EXPECT_EQ(sub_cpu.a[7], 0x5E80u);
    EXPECT_EQ(sub_cpu.sr, 0x2700);
}

TEST_F(boot_fixture, main_image_vectors_and_stubs)
{
    boot_disc_spec spec;
    spec.ip = {0x4E71};
    spec.sp = idle_sp();
    ASSERT_TRUE(boot(spec)) << err;
    const uint8_t* rom = machine.boot_rom;
    struct vector_case { int n; uint32_t want; };
    // Vectors 0 and 1 are the reset stack and pc. Many of the others point at six-byte stubs in
    // work RAM: vector 11 is nine stubs after vector 2, hence 54, and vector 47 is fifteen after
    // vector 32, hence 90.
    for (vector_case v : {vector_case{0, 0xFFFD00}, {1, 0x200}, {2, 0xFFFD78}, {11, 0xFFFD78 + 54}, {12, 0x400},
                          {26, 0xFFFD12}, {28, 0x400}, {30, 0xFFFD06}, {32, 0xFFFD18}, {47, 0xFFFD18 + 90}, {63, 0x400}})
        EXPECT_EQ(be32(rom + 4 * v.n), v.want) << "vector " << v.n;
    EXPECT_EQ(be16(rom + 0x202), 0xA00F);
    EXPECT_EQ(be16(rom + 0x2B0), 0xA003);
    EXPECT_EQ(be16(rom + 0x400), 0x4E73);
    // Each stub is a JMP opcode (0x4EF9) followed by a long address. Until a program patches that
    // address, the jump lands on the RTE at 0x400, so an exception simply returns.
    for (uint32_t k = 0; k < 30; k++) {
        EXPECT_EQ(be16(machine.work_ram + 0xFD00 + 6 * k), 0x4EF9);
        EXPECT_EQ(be32(machine.work_ram + 0xFD02 + 6 * k), 0x400u);
    }
}

TEST_F(boot_fixture, sub_jump_table_follows_the_sp_entry_table)
{
    boot_disc_spec spec;
    spec.ip = {0x4E71};
    spec.sp = idle_sp();
    spec.sp[0x10] = 0x0008;  // init at table + 8
    spec.sp[0x11] = 0x000A;  // main at table + 10
    ASSERT_TRUE(boot(spec)) << err;
    const uint8_t* prg = machine.prg_ram;
    // Entries are offsets from the table itself, at 0x6020: 0x6020 + 8 = 0x6028 and 0x6020 + 10 =
    // 0x602A. The addresses read here are the operands of six-byte jumps, two bytes past each
    // opcode.
    EXPECT_EQ(be32(prg + 0x5F2A), 0x6028u);
    EXPECT_EQ(be32(prg + 0x5F30), 0x602Au);
    EXPECT_EQ(be32(prg + 0x5F36), 0x0382u) << "no interrupt routine: RTS";
    EXPECT_EQ(be32(prg + 0x5F3C), 0x0382u) << "no user routine: RTS";
    EXPECT_EQ(be32(prg + 0x5F7E), 0x0340u);
    EXPECT_EQ(be32(prg + 0x5F24), 0x03B0u);
    EXPECT_EQ(be32(prg + 0x5FA2), 0x03C0u) << "TRAP #0 goes to the catch-all";
    // The vector names the jump at 0x5F7C, whose operand at 0x5F7E was checked above, so a level-2
    // interrupt ends up at 0x340.
    EXPECT_EQ(be32(prg + 4 * 26), 0x5F7Cu) << "level-2 autovector";
}

TEST_F(boot_fixture, main_boot_entries_are_logged_once_and_return)
{
    boot_disc_spec spec;
    // JSR $200; MOVEQ #1,D0; BRA.S *; twice through the entry.
    spec.ip = {0x4EB8, 0x0200, 0x4EB8, 0x0200, 0x7001, 0x60FE};
    spec.sp = idle_sp();
    ASSERT_TRUE(boot(spec)) << err;
    // The log is compared whole, so the sub CPU is stopped to keep its messages out.
    machine.sub_running = 0;
    testing::internal::CaptureStderr();
    run_main(400);
    std::string log = testing::internal::GetCapturedStderr();
    // MOVEQ comes after both JSRs, so D0 is 1 only if both calls returned. Two calls give two
    // lines, one for each address, so the second pass added nothing.
    EXPECT_EQ(main_cpu.d[0], 1u);
    EXPECT_EQ(log,
              "hle: unimplemented main boot BIOS entry at 000200\n"
              "hle: unimplemented main BIOS entry at 000202\n");
}

TEST_F(boot_fixture, a003_sends_a_register_list_and_a_zero_word_costs_only_the_trap)
{
    boot_disc_spec spec;
    // LEA $FF0100,A1; JSR $2B0; BRA.S *
    spec.ip = {0x43F9, 0x00FF, 0x0100, 0x4EB8, 0x02B0, 0x60FE};
    spec.sp = idle_sp();
    ASSERT_TRUE(boot(spec)) << err;
    machine.work_ram[0x100] = 0x8B; machine.work_ram[0x101] = 0x03;
    machine.work_ram[0x102] = 0x8A; machine.work_ram[0x103] = 0x44;
    main_cpu.cycles = 0;
    // A target one cycle ahead runs a single instruction, since even the shortest takes more than
    // one cycle.
    for (int i = 0; i < 2; i++) m68k_run(&main_cpu, main_cpu.cycles + 1);  // LEA, JSR
    int32_t before = main_cpu.cycles;
    m68k_run(&main_cpu, main_cpu.cycles + 1);                                 // the trap
    // 4 cycles for the trap and 12 for each of the two words sent: 0x8B03 puts 0x03 in register
    // 11, 0x8A44 puts 0x44 in register 10.
    EXPECT_EQ(main_cpu.cycles - before, 4 + 2 * 12);
    EXPECT_EQ(vdp.regs[11], 0x03);
    EXPECT_EQ(vdp.regs[10], 0x44);
    EXPECT_EQ(main_cpu.a[1], 0xFF0100u);

    machine.work_ram[0x100] = 0;
    machine.work_ram[0x101] = 0;
    // Starting at the trap itself leaves the JSR out of the count. The list now opens with the
    // zero word, so the 0x8A44 behind it is not sent.
    main_cpu.pc = 0x2B0;
    before = main_cpu.cycles;
    m68k_run(&main_cpu, main_cpu.cycles + 1);
    EXPECT_EQ(main_cpu.cycles - before, 4);
}

TEST_F(boot_fixture, a004_sets_up_a_dma_from_word_ram_one_word_late)
{
    boot_disc_spec spec;
    spec.ip = {0x60FE};
    spec.sp = idle_sp();
    ASSERT_TRUE(boot(spec)) << err;
    main_cpu.d[0] = 0x40000080;
    main_cpu.d[1] = 0x200100;
    main_cpu.d[2] = 0x0123;
    main_cpu.pc = 0x2D4;
    machine.ret = 1;
    main_cpu.cycles = 0;
    m68k_run(&main_cpu, 1);
    // The transfer ran at once: the length counted down to 0 and the source,
    // in words, moved on by the length from one word past 0x200100.
    uint32_t end = (0x200102 >> 1) + 0x123;
    // With numbers: 0x200102 >> 1 is 0x100081, and adding 0x123 gives 0x1001A4, so registers 21 to
    // 23 hold 0xA4, 0x01 and 0x10.
    EXPECT_EQ(vdp.regs[19], 0);
    EXPECT_EQ(vdp.regs[20], 0);
    EXPECT_EQ(vdp.regs[21], end & 0xFF);
    EXPECT_EQ(vdp.regs[22], (end >> 8) & 0xFF);
    EXPECT_EQ(vdp.regs[23], (0x200102 >> 17) & 0x7F);
    EXPECT_EQ(vdp.regs[1], 0x34) << "register 1 is put back";
}

TEST_F(boot_fixture, sub_trap_without_a_handler_reaches_the_catch_all)
{
    boot_disc_spec spec;
    spec.ip = {0x60FE};
    std::vector<uint16_t> sp = idle_sp();
    // main routine at table + 8: TRAP #0; MOVEQ #7,D1; BRA.S *
    sp[0x11] = 0x0008;
    // idle_sp returns 0x14 words, so the vector has to grow before index 0x14 is written. That
    // index is byte 0x28, the table at 0x20 plus the offset 8.
    sp.resize(0x14 + 4, 0);
    sp[0x14] = 0x4E40;
    sp[0x15] = 0x7207;
    sp[0x16] = 0x60FE;
    spec.sp = sp;
    ASSERT_TRUE(boot(spec)) << err;
    testing::internal::CaptureStderr();
    sub_cpu.cycles = 0;
    m68k_run(&sub_cpu, 2000);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(sub_cpu.d[1], 7u) << "execution goes on after the TRAP";
    // A search, not an exact match, as the sub CPU's start-up runs before the main routine and may
    // log lines of its own.
    EXPECT_NE(log.find("hle: unimplemented sub BIOS entry at 0003c0\n"), std::string::npos) << log;
    EXPECT_EQ(machine.prg_ram[0x5EF1], 0xFF) << "the SP-running flag is set";
}
