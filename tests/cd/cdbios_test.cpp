// tests/cd/cdbios_test.cpp — every CD BIOS call code, its carry and cycles,
// and a sub-CPU program that loads a file and plays a track through the calls.
#include "tests/cd/cd_fixture.h"
#include "console/cdbios.h"
#include "console/cd_drive.h"
#include "console/cdc.h"
#include "console/machine.h"
#include "console/sub_map.h"
#include "cpu/m68k_run.h"
#include "disc/disc.h"
#include "disc/iso9660.h"
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Calls the CD BIOS handler with a function code in D0 and parameters in PRG-RAM at A0, then
// checks the drive, the registers, the carry and the cycles charged. Most tests enter the handler
// directly through call(), while the last runs 68000 code that reaches it through the trap.
// Loading a sector takes a fixed order: start a read, poll 0x8A until the carry clears, decode
// with 0x8B, then transfer with 0x8C. Time passes only when a test ticks the drive, so a poll
// without ticks would never succeed.
constexpr uint32_t PARAMS = 0x2000;

class cdbios : public cd_machine {
protected:
    void SetUp() override
    {
        cd_machine::SetUp();
        sub_cpu.sr = 0x2700;
    }
    void put16(uint32_t a, uint16_t v)
    {
        machine.prg_ram[a] = uint8_t(v >> 8);
        machine.prg_ram[a + 1] = uint8_t(v);
    }
    void put32(uint32_t a, uint32_t v)
    {
        put16(a, uint16_t(v >> 16));
        put16(a + 2, uint16_t(v));
    }
    // One call with a fresh cycle count; returns the carry.
    bool call(uint16_t code)
    {
        // The marker in the upper half shows that the code is taken from the low word alone and
        // that a failed decode leaves D0 whole. A0 is loaded with PARAMS on each call, overwriting
        // what a test put there.
        sub_cpu.d[0] = 0xABCD0000u | code;
        sub_cpu.a[0] = PARAMS;
        sub_cpu.cycles = 0;
        hle_cdbios(&sub_cpu);
        return sub_cpu.sr & SR_C;
    }
    // Polls 0x8A, which sets the carry while the ring is empty, with a tick between polls. A short
    // seek and one sector take nine ticks; the limit of 100 ends the wait if nothing comes.
    uint32_t wait_for_sector()
    {
        for (int t = 0; t < 100; t++) {
            if (!call(0x8A)) return uint32_t(t);
            ticks(1);
        }
        ADD_FAILURE() << "no sector arrived";
        return 0;
    }
};

struct drive_call_case {
    const char* name;
    uint16_t code;
    uint32_t p0, p1;              // long parameters at A0 and A0 + 4
    int32_t want_state;
    uint32_t want_lba, want_end;
};
// The wanted end is exclusive: 0x20 adds its count, 300 + 5 = 305, while 0x21 is given the last
// LBA itself, so 109 becomes 110. A last before the first still yields one sector, ending at 101.
static const drive_call_case drive_calls[] = {
    {"0x17 reads from an LBA with no end", 0x17, 300, 0, cdd_seek_read, 300, 0xFFFFFFFFu},
    {"0x20 reads a count", 0x20, 300, 5, cdd_seek_read, 300, 305},
    {"0x21 reads a range, both ends included", 0x21, 100, 109, cdd_seek_read, 100, 110},
    {"0x21 with last before first reads one sector", 0x21, 100, 99, cdd_seek_read, 100, 101},
    {"0x18 seeks to an LBA and pauses", 0x18, 400, 0, cdd_paused, 400, 0},
};

TEST_F(cdbios, drive_calls_by_lba)
{
    for (const drive_call_case& c : drive_calls) {
        SCOPED_TRACE(c.name);
        cdc_reset();
        put32(PARAMS, c.p0);
        put32(PARAMS + 4, c.p1);
        EXPECT_FALSE(call(c.code));
        EXPECT_EQ(cd_drive.state, c.want_state);
        EXPECT_EQ(cd_drive.lba, c.want_lba);
        EXPECT_EQ(cd_drive.end_lba, c.want_end);
        EXPECT_EQ(cd_drive.read_enabled, c.want_state == cdd_seek_read ? 1 : 0);
        EXPECT_EQ(sub_cpu.cycles, 100);
    }
}

struct track_call_case { const char* name; uint16_t code; int32_t want_mode; };
static const track_call_case track_calls[] = {
    {"0x11 plays to the end of the disc", 0x11, 2},
    {"0x12 plays once", 0x12, 0},
    {"0x13 plays repeatedly", 0x13, 1},
};

TEST_F(cdbios, play_calls_by_track)
{
    const disc_toc& toc = disc_get_toc();
    for (const track_call_case& c : track_calls) {
        SCOPED_TRACE(c.name);
        cdc_reset();
        // Track numbers are passed as a word, where the LBA calls take longs.
        put16(PARAMS, 2);
        EXPECT_FALSE(call(c.code));
        EXPECT_EQ(cd_drive.state, cdd_seek_play);
        EXPECT_EQ(cd_drive.play_mode, c.want_mode);
        EXPECT_EQ(cd_drive.lba, uint32_t(toc.tracks[1].lba));
        EXPECT_EQ(cd_drive.track, 2);
    }
    put16(PARAMS, 9);
    EXPECT_FALSE(call(0x12));
    EXPECT_EQ(cd_drive.state, cdd_stopped) << "a track the disc lacks stops the drive";
}

TEST_F(cdbios, seek_to_a_track)
{
    const disc_toc& toc = disc_get_toc();
    for (uint16_t code : {0x15, 0x16, 0x19}) {
        SCOPED_TRACE(code);
        cdc_reset();
        put16(PARAMS, 3);
        EXPECT_FALSE(call(code));
        EXPECT_EQ(cd_drive.state, cdd_paused);
        EXPECT_EQ(cd_drive.lba, uint32_t(toc.tracks[2].lba));
        // A read under way shows that these codes ignore a missing track, whereas the play calls
        // stop the drive.
        cdd_read(77, 0);
        put16(PARAMS, 4);
        call(code);
        EXPECT_EQ(cd_drive.state, cdd_seek_read) << "a missing track does nothing";
        EXPECT_EQ(cd_drive.lba, 77u);
    }
}

TEST_F(cdbios, stop_pause_resume_init)
{
    put16(PARAMS, 2);
    call(0x12);
    call(0x03);
    EXPECT_EQ(cd_drive.state, cdd_paused);
    call(0x04);
    EXPECT_EQ(cd_drive.state, cdd_playing);
    call(0x02);
    EXPECT_EQ(cd_drive.state, cdd_stopped);
    call(0x10);
    EXPECT_EQ(cd_drive.init_ticks, 30);
    EXPECT_EQ(cd_drive.init_flag, 1);
}

TEST_F(cdbios, status_right_after_init)
{
    call(0x10);
    // A stale low byte, so the zero found below must come from the call itself; no tick runs
    // between init and status.
    machine.prg_ram[0x5E81] = 0x77;
    EXPECT_FALSE(call(0x81));
    EXPECT_EQ(machine.prg_ram[0x5E80], 0x80);
    EXPECT_EQ(machine.prg_ram[0x5E81], 0x00);
    EXPECT_EQ(sub_cpu.a[0], 0x5E80u);
}

TEST_F(cdbios, cdc_start_and_stop)
{
    cdd_read(100, 0);
    EXPECT_FALSE(call(0x89));
    EXPECT_EQ(cd_drive.read_enabled, 0);
    for (uint16_t code : {0x87, 0x88}) {
        // Cleared before each code so that neither passes on the other's work.
        cd_drive.read_enabled = 0;
        call(code);
        EXPECT_EQ(cd_drive.read_enabled, 1) << code;
    }
    uint32_t before = cd_drive.lba;
    call(0x85);
    call(0x86);
    EXPECT_EQ(cd_drive.lba, before);
}

TEST_F(cdbios, led_takes_the_low_byte_of_d1)
{
    sub_cpu.d[1] = 0x12345603;
    EXPECT_FALSE(call(0x95));
    EXPECT_EQ(machine.led, 0x03);
}

TEST_F(cdbios, decode_with_an_empty_ring_sets_carry_and_keeps_d0_d1)
{
    sub_cpu.d[1] = 0x11111111;
    EXPECT_TRUE(call(0x8A));
    EXPECT_TRUE(call(0x8B));
    EXPECT_EQ(sub_cpu.d[0], 0xABCD008Bu);
    EXPECT_EQ(sub_cpu.d[1], 0x11111111u);
    EXPECT_EQ(sub_cpu.cycles, 100);
}

TEST_F(cdbios, a_call_clears_an_old_carry)
{
    sub_cpu.sr |= SR_C;
    EXPECT_FALSE(call(0x02));
}

TEST_F(cdbios, unlisted_code_is_logged_every_call)
{
    testing::internal::CaptureStderr();
    sub_cpu.sr |= SR_C;
    EXPECT_FALSE(call(0x40));
    EXPECT_EQ(sub_cpu.cycles, 100) << "104 with the trap's 4";
    call(0x40);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "hle: CDBIOS function 40\nhle: CDBIOS function 40\n");
}

TEST_F(cdbios, decode_and_transfer_a_sector)
{
    put32(PARAMS, 16);
    put32(PARAMS + 4, 1);
    call(0x20);
    wait_for_sector();
    EXPECT_FALSE(call(0x8B));
    EXPECT_EQ(sub_cpu.d[0], cdc_sector_header(16));
    EXPECT_EQ(sub_cpu.d[1], 0u);

    setenv("CK_CDCLOG", "", 1);
    testing::internal::CaptureStderr();
    // Set up by hand because A0 is the destination here, and call() would point it at PARAMS. A1
    // says where the header goes.
    sub_cpu.a[0] = 0x0C0000;            // word RAM, 1M bank of the sub CPU
    machine.wram_1m = 1;
    machine.ret = 0;
    sub_cpu.a[1] = 0x3000;
    sub_cpu.cycles = 0;
    sub_cpu.d[0] = 0x8C;
    hle_cdbios(&sub_cpu);
    std::string log = testing::internal::GetCapturedStderr();
    unsetenv("CK_CDCLOG");
    EXPECT_FALSE(sub_cpu.sr & SR_C);
    EXPECT_EQ(log, "cdctrn lba 16 -> 0c0000\n");
    // Both pointers come back advanced, A0 by the 2048 data bytes and A1 by the 4 header bytes, so
    // a program can transfer sectors back to back without reloading them.
    EXPECT_EQ(sub_cpu.a[0], 0x0C0800u);
    EXPECT_EQ(sub_cpu.a[1], 0x3004u);
    // The copy is charged 8192 cycles, 4 for each byte, on top of the usual 100.
    EXPECT_EQ(sub_cpu.cycles, 8192 + 100);
    uint8_t want[2048];
    disc_read_data(16, want);           // the volume descriptor, not a stamped sector
    EXPECT_EQ(memcmp(want + 1, "CD001", 5), 0);
    // Read through the sub CPU's own map, so the check follows the bank that wram_1m and ret
    // select.
    for (uint32_t k = 0; k < 2048; k++) ASSERT_EQ(sub_read8(0x0C0000 + k), want[k]) << k;
    uint32_t h = cdc_sector_header(16);
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(machine.prg_ram[0x3000 + k], uint8_t(h >> (24 - 8 * k)));

    sub_cpu.a[0] = 0x10000;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(call(0x8C)) << "the second transfer of one decode fails";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(machine.prg_ram[0x10000], 0) << "and writes nothing";
    EXPECT_EQ(sub_cpu.cycles, 100);
    EXPECT_FALSE(call(0x8D));
}

TEST_F(cdbios, transfer_obeys_prg_ram_write_protection)
{
    put32(PARAMS, 30);
    put32(PARAMS + 4, 1);
    call(0x20);
    wait_for_sector();
    call(0x8B);
    machine.write_protect = 0x20;        // below 0x4000 is read-only to the sub CPU
    // The sector spans 0x3C00 to 0x43FF, across the limit. The pointer moves on over dropped
    // bytes, so 0x4000 receives byte 0x400 of sector 30: 390 + 7168 + 4 = 7562, whose low byte is
    // 0x8A.
    sub_cpu.a[0] = 0x3C00;
    sub_cpu.a[1] = 0x3000;
    sub_cpu.d[0] = 0x8C;
    hle_cdbios(&sub_cpu);
    EXPECT_EQ(machine.prg_ram[0x3C00], 0) << "protected bytes are dropped";
    EXPECT_EQ(machine.prg_ram[0x4000], stamp_byte(30, 0x400)) << "the rest lands";
}

TEST_F(cdbios, a_system_program_loads_a_file_and_plays_the_audio_track)
{
    iso_entry file;
    ASSERT_TRUE(iso_find_file("LOADME.BIN", &file));
    ASSERT_EQ(uint32_t(file.lba), fixture_disc_get().file_lba[0]);
    put32(PARAMS, uint32_t(file.lba));
    put32(PARAMS + 4, uint32_t(file.size / 2048));
    put16(PARAMS + 0x10, 2);
    // Through the BIOS trap that power-on installs.
    // Five sectors: the first three into PRG-RAM at 0x20000, then word RAM (2M,
    // given to the sub CPU) at 0x80000 for the rest; then play track 2 once.
    static const uint16_t program[] = {
        0x207C, 0x0000, 0x2000,   // 1000 movea.l #$2000,a0
        0x7020,                   // 1006 moveq #$20,d0
        0xA102,                   // 1008 read a count of sectors
        0x227C, 0x0000, 0x3000,   // 100A movea.l #$3000,a1
        0x207C, 0x0002, 0x0000,   // 1010 movea.l #$20000,a0
        0x7A04,                   // 1016 moveq #4,d5
        0x303C, 0x008A,           // 1018 wait: move.w #$8A,d0
        0xA102,                   // 101C sector waiting?
        0x65F8,                   // 101E bcs.s wait
        0x303C, 0x008B,           // 1020 move.w #$8B,d0
        0xA102,                   // 1024 decode
        0x303C, 0x008C,           // 1026 move.w #$8C,d0
        0xA102,                   // 102A transfer to (a0), header to (a1)
        0x0C45, 0x0002,           // 102C cmpi.w #2,d5
        0x6606,                   // 1030 bne.s next
        0x207C, 0x0008, 0x0000,   // 1032 movea.l #$80000,a0
        0x51CD, 0xFFDE,           // 1038 next: dbra d5,wait
        0x303C, 0x0012,           // 103C move.w #$12,d0
        0x207C, 0x0000, 0x2010,   // 1040 movea.l #$2010,a0
        0xA102,                   // 1046 play track once
        0x60FE,                   // 1048 bra.s *
    };
    // DBRA from 4 runs the loop five times. Transfers advance A0, so three sectors land in a row;
    // D5 is 2 after the third, and A0 then switches to word RAM. MOVE.W replaces just the low word
    // of D0, leaving half of the decoded header above it, which is harmless because the code is
    // the low word.
    for (size_t i = 0; i < sizeof program / 2; i++) put16(0x1000 + uint32_t(2 * i), program[i]);
    machine.wram_1m = 0;
    machine.ret = 0;
    sub_cpu.pc = 0x1000;
    // The stack grows down from here, so pushes stay below the status word at 0x5E80.
    sub_cpu.a[7] = 0x5E80;

    uint64_t sub_time = 0;
    // Reaching the endless branch at 0x1048 means the program is done. The limit of 20,000,000
    // cycles is about 120 ticks, while the load needs around 13: eight of seeking and five
    // sectors.
    while (sub_cpu.pc != 0x1048 && sub_time < 20000000) {
        sub_cpu.cycles = 0;
        m68k_run(&sub_cpu, 64);
        // The drive gets the cycles really spent, not a flat 64: a single transfer costs over
        // 8,000, and the program and the drive must share one clock.
        cd_tick(uint32_t(sub_cpu.cycles));
        sub_time += uint32_t(sub_cpu.cycles);
    }
    ASSERT_EQ(sub_cpu.pc, 0x1048u) << "the program did not finish";
    for (uint32_t k = 0; k < 3 * 2048; k++)
        ASSERT_EQ(machine.prg_ram[0x20000 + k], stamp_byte(uint32_t(file.lba) + k / 2048, k % 2048)) << k;
    for (uint32_t k = 0; k < 2 * 2048; k++)
        ASSERT_EQ(machine.word_ram[k], stamp_byte(uint32_t(file.lba) + 3 + k / 2048, k % 2048)) << k;
    EXPECT_EQ(cd_drive.state, cdd_seek_play);
    EXPECT_EQ(cd_drive.track, 2);

    // Empties the ring so that the frames read below begin with the rest of the seek. Each of
    // those ticks pushes 588 silent frames, so the track's first frame lies at index seek * 588.
    cdc.cdda_out = cdc.cdda_in;
    uint32_t seek = uint32_t(cd_drive.seek_ticks);
    ticks(int(seek) + 2);
    std::vector<int16_t> frames((seek + 2) * 588 * 2);
    ASSERT_EQ(cdda_read(frames.data(), (seek + 2) * 588), (seek + 2) * 588);
    for (uint32_t i = 0; i < 2 * 588; i++) {
        int16_t want[2];
        stamp_frame(2, i, want);
        ASSERT_EQ(frames[(seek * 588 + i) * 2], want[0]) << i;
    }
}
