// tests/cd/cdc_test.cpp — the sector ring, headers, the host port, DMA to every
// destination, the EDT delay and the CD-DA ring.
#include "tests/cd/cd_fixture.h"
#include "console/cd_drive.h"
#include "console/cdc.h"
#include "console/machine.h"
#include "console/pcm.h"
#include "console/main_map.h"
#include "console/sub_map.h"
#include <vector>



// Follows a sector from the simulated drive through the ring and out to each kind of destination.
// The fixture queues a read and ticks the drive until the sectors have arrived, then selects a
// destination by a byte write to the gate array. cdc_decode takes the oldest sector out of the
// ring into the transfer buffer, and host port reads, a DMA or cdc_transfer drain it from there.
// Payloads are compared with stamp_byte, whose value depends on the sector and the byte offset, so
// a wrong sector or a shifted copy shows up. The CD-DA tests at the end use no fixture and call
// cdc_reset themselves.
class cdc_ring : public cd_machine {
protected:
    // Runs long enough for the seek and then one tick for each sector. seek_ticks is read after
    // cdd_read has been issued, so keep that order.
    void fill(uint32_t lba, uint32_t count)
    {
        cdd_read(lba, count);
        ticks(int(cd_drive.seek_ticks) + int(count));
    }
    void set_destination(int d) { sub_write8(0xFF8004, uint8_t(d)); }
    // Compares n bytes at p with the pattern of sector lba starting at offset from, so a transfer
    // that is already partly drained can be checked too.
    bool stamped(const uint8_t* p, uint32_t lba, uint32_t from, uint32_t n)
    {
        for (uint32_t k = 0; k < n; k++)
            if (p[k] != stamp_byte(lba, from + k)) return false;
        return true;
    }
};

// want packs the four header bytes with minutes on top and the mode at the bottom: 0x00027401 is
// 00:02:74, mode 1.
struct header_case { const char* name; uint32_t lba; uint32_t want; };
// The header time is the LBA plus 150 frames at 75 frames a second. LBA 4350 gives 4500 frames,
// exactly one minute, and 45000 frames give ten minutes, which must read 0x10 and not 0x0A.
static const header_case header_cases[] = {
    {"LBA 0 is 00:02:00", 0, 0x00020001},
    {"LBA 4350 is 01:00:00", 4350, 0x01000001},
    {"frames count to 74 in BCD", 74, 0x00027401},
    {"seconds carry at 75 frames", 75, 0x00030001},
    {"minutes in BCD past 9", 45000 - 150, 0x10000001},
};

TEST(cdc_header, bcd_time_of_lba_plus_150_and_mode_1)
{
    for (const header_case& c : header_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cdc_sector_header(c.lba), c.want);
    }
}

// The ring holds eight sectors. Reading 500 to 508 leaves 501 to 508, and decoding takes 501 and
// lowers the count to seven.
TEST_F(cdc_ring, nine_sectors_overwrite_the_oldest)
{
    fill(500, 9);
    EXPECT_EQ(cdc.ring_count, 8);
    uint32_t header;
    ASSERT_TRUE(cdc_decode(&header));
    EXPECT_EQ(header, cdc_sector_header(501)) << "the first sector read is gone";
    EXPECT_TRUE(stamped(cdc.xfer_buffer, 501, 0, 2048));
    EXPECT_EQ(cdc.ring_count, 7);
}

// The header variable is preset so that a failed decode can be seen to leave the caller's value
// alone.
TEST_F(cdc_ring, decode_of_an_empty_ring_fails)
{
    uint32_t header = 0x1234;
    EXPECT_FALSE(cdc_has_sector());
    EXPECT_FALSE(cdc_decode(&header));
    EXPECT_EQ(header, 0x1234u);
}

TEST_F(cdc_ring, stop_drops_waiting_sectors_and_reading)
{
    fill(500, 3);
    cdc_stop();
    EXPECT_FALSE(cdc_has_sector());
    EXPECT_EQ(cd_drive.read_enabled, 0);
}

// Drains a whole sector through the main CPU's port: 1024 words, with the first byte of each pair
// in the high half.
TEST_F(cdc_ring, main_cpu_host_reads_a_sector_in_68000_word_order)
{
    fill(600, 1);
    set_destination(cdc_dest_main_host);
    ASSERT_TRUE(cdc_decode(nullptr));
    EXPECT_EQ(machine.cdc_mode & (CDC_DSR | CDC_EDT), CDC_DSR);
    // The mask keeps the two flags and the three destination bits. 0x4200 is DSR plus destination
    // 2.
    EXPECT_EQ(main_read16(0xA12004) & 0xC700, 0x4200) << "main side sees DSR and the destination";
    EXPECT_EQ(sub_read16(0xFF8008), 0) << "the sub CPU reads nothing at destination 2";
    EXPECT_EQ(cdc.xfer_pos, 0) << "and the transfer is untouched";
    for (uint32_t w = 0; w < 1024; w++) {
        uint16_t word = main_read16(0xA12008);
        ASSERT_EQ(word, stamp_byte(600, 2 * w) << 8 | stamp_byte(600, 2 * w + 1)) << "word " << w;
        // The 1024th read ends the transfer and changes the flags, so DSR is checked after the
        // first 1023 reads and EDT after the loop.
        if (w < 1023) {
            ASSERT_EQ(machine.cdc_mode & (CDC_DSR | CDC_EDT), CDC_DSR) << "word " << w;
        }
    }
    EXPECT_EQ(machine.cdc_mode & (CDC_DSR | CDC_EDT), CDC_EDT) << "the last read sets EDT and clears DSR";
    EXPECT_EQ(cdc.xfer_active, 0);
    EXPECT_EQ(main_read16(0xA12008), 0) << "a further read returns 0";
}

TEST_F(cdc_ring, sub_cpu_host_reads_through_its_register)
{
    fill(610, 1);
    set_destination(cdc_dest_sub_host);
    ASSERT_TRUE(cdc_decode(nullptr));
    // The CPU that is not selected reads 0, and the next line still gets bytes 0 and 1, so this
    // read must not advance the transfer.
    EXPECT_EQ(main_read16(0xA12008), 0);
    EXPECT_EQ(sub_read16(0xFF8008), stamp_byte(610, 0) << 8 | stamp_byte(610, 1));
    EXPECT_EQ(sub_read16(0xFF8008), stamp_byte(610, 2) << 8 | stamp_byte(610, 3));
}

// In 0x430B, 0x4000 is DSR, 3 in bits 8 to 10 is the destination and 0x0B is the register index. A
// destination write replaces the first two and must leave the index as it was.
TEST_F(cdc_ring, destination_write_keeps_the_register_index_and_clears_the_flags)
{
    sub_write8(0xFF8005, 0x0B);
    fill(620, 1);
    set_destination(cdc_dest_sub_host);
    cdc_decode(nullptr);
    EXPECT_EQ(machine.cdc_mode, 0x430B);
    set_destination(0);
    EXPECT_EQ(machine.cdc_mode, 0x000B) << "DSR cleared, no new DSR at destination 0";
    set_destination(cdc_dest_main_host);
    EXPECT_EQ(machine.cdc_mode, 0x420B) << "switching to a host destination with a sector decoded sets DSR";
}

// The one read moves the index from 0 to 1, and fifteen writes then bring it to 16, which wraps to
// 0.
TEST_F(cdc_ring, register_data_port_advances_the_index)
{
    EXPECT_EQ(sub_read16(0xFF8006), 0);
    EXPECT_EQ(cdc.reg_index, 1);
    for (int i = 0; i < 15; i++) sub_write8(0xFF8007, 0x55);
    EXPECT_EQ(cdc.reg_index, 0) << "wraps at 16";
    EXPECT_EQ(cdc_reg_index_next(0), 1);
}

// dma_address counts units of 8 bytes, or of 4 bytes for PCM. A 2048-byte sector therefore
// advances it by 0x100 or 0x200, which is what want_address holds.
struct dma_case {
    const char* name;
    int destination;
    uint16_t dma_address;
    uint8_t wram_1m, ret;
    uint16_t want_address;
};
// The wrap rows start close to the end of their memory. 0xFFC0 * 8 is 0x7FE00, so 512 bytes fit in
// PRG-RAM and the rest continue at 0, while the 16-bit register goes from 0xFFC0 to 0x00C0. In the
// PCM row 0x0300 * 4 is 0xC00, leaving 1024 bytes before the bank wraps.
static const dma_case dma_cases[] = {
    {"PRG-RAM at 0x0C00 lands at 0x6000", cdc_dest_prg, 0x0C00, 0, 1, 0x0D00},
    {"PRG-RAM wraps at 512 KiB", cdc_dest_prg, 0xFFC0, 0, 1, 0x00C0},
    {"PCM wave RAM at 0x0100 lands at 0x400", cdc_dest_pcm, 0x0100, 0, 1, 0x0300},
    {"PCM wave RAM wraps in its 4 KiB bank", cdc_dest_pcm, 0x0300, 0, 1, 0x0500},
    {"word RAM 2M", cdc_dest_word_ram, 0x1000, 0, 0, 0x1100},
    {"word RAM 2M ignores who owns it", cdc_dest_word_ram, 0x7F80, 0, 1, 0x8080},
    {"word RAM 1M, sub owns bank 1 (ret 0)", cdc_dest_word_ram, 0x0200, 1, 0, 0x0300},
    {"word RAM 1M, sub owns bank 0 (ret 1)", cdc_dest_word_ram, 0x3FC0, 1, 1, 0x40C0},
};

// Works out where byte i of the sector should land, so the expected place does not come from the
// DMA code under test.
static uint8_t dma_target_byte(const dma_case& c, uint32_t i)
{
    uint32_t a = c.dma_address;
    switch (c.destination) {
    case cdc_dest_prg: return machine.prg_ram[(a * 8 + i) & 0x7FFFF];
    case cdc_dest_pcm: return pcm.wave_ram[pcm.wave_bank * 0x1000u + ((a * 4 + i) & 0xFFF)];
    default: {
        uint32_t o = a * 8 + i;
        if (!c.wram_1m) return machine.word_ram[o & 0x3FFFF];
        // In 1M mode the sub CPU owns the bank that RET does not name. The two banks alternate
        // word by word in word_ram, so offset 3 of bank 1 is at 1 * 4 + 2 + 1 = 7.
        uint32_t bank = 1u - c.ret, k = o & 0x1FFFF;
        return machine.word_ram[(k >> 1) * 4 + 2 * bank + (k & 1)];
    }
    }
}

TEST_F(cdc_ring, dma_to_each_destination)
{
    for (const dma_case& c : dma_cases) {
        SCOPED_TRACE(c.name);
        // Powering on for each row clears the memory and registers the previous row changed, so
        // old data cannot satisfy a check.
        sys_power_on();
        // A bank other than 0 makes a DMA that ignores the wave bank fail.
        pcm.wave_bank = 5;
        machine.wram_1m = c.wram_1m;
        machine.ret = c.ret;
        machine.dma_address = c.dma_address;
        fill(700, 1);
        set_destination(c.destination);
        // With a DMA destination already selected, the copy runs inside cdc_decode, so the address
        // and bank settings have to be in place before this call.
        ASSERT_TRUE(cdc_decode(nullptr));
        EXPECT_EQ(machine.dma_address, c.want_address);
        EXPECT_EQ(cdc.xfer_active, 0);
        for (uint32_t i = 0; i < 2048; i++)
            ASSERT_EQ(dma_target_byte(c, i), stamp_byte(700, i)) << "byte " << i;
        if (c.wram_1m) {
            // The other bank is untouched.
            uint32_t other = c.ret, k = (c.dma_address * 8u) & 0x1FFFF;
            // Looks at the first byte of the same offset in the main CPU's bank, which is still 0
            // from power-on. For address 0x0200 that offset is 0x1000, or index 0x2000 in
            // word_ram.
            EXPECT_EQ(machine.word_ram[(k >> 1) * 4 + 2 * other], 0);
        }
    }
}

// Write protection binds the sub CPU's own writes, so even a value of 0xFF must not stop the DMA.
// Address 0x0C00 * 8 is 0x6000.
TEST_F(cdc_ring, prg_ram_dma_ignores_write_protection)
{
    machine.write_protect = 0xFF;
    machine.dma_address = 0x0C00;
    fill(710, 1);
    set_destination(cdc_dest_prg);
    cdc_decode(nullptr);
    EXPECT_EQ(machine.prg_ram[0x6000], stamp_byte(710, 0));
}

// The bytes are moved at once during the decode, and EDT alone is delayed, by one sub cycle for
// each of the 2048 bytes.
TEST_F(cdc_ring, edt_follows_a_dma_by_its_byte_count_in_sub_cycles)
{
    machine.dma_address = 0x0C00;
    fill(720, 1);
    set_destination(cdc_dest_prg);
    cdc_decode(nullptr);
    EXPECT_EQ(machine.cdc_mode & CDC_EDT, 0);
    cd_tick(2047);
    EXPECT_EQ(machine.cdc_mode & CDC_EDT, 0) << "2047 sub cycles: not yet";
    cd_tick(1);
    EXPECT_EQ(machine.cdc_mode & CDC_EDT, CDC_EDT) << "2048 sub cycles after the DMA";
    EXPECT_EQ(cdc.edt_countdown, 0);
}

// At destination 0 the decoded sector stays in the transfer buffer, and the later destination
// write itself starts the copy.
TEST_F(cdc_ring, choosing_a_dma_destination_after_decode_runs_the_dma)
{
    machine.dma_address = 0x0C00;
    fill(730, 1);
    set_destination(0);
    cdc_decode(nullptr);
    EXPECT_EQ(cdc.xfer_active, 1) << "a decoded sector waits at destination 0";
    EXPECT_EQ(machine.prg_ram[0x6000], 0);
    set_destination(cdc_dest_prg);
    EXPECT_EQ(machine.prg_ram[0x6000], stamp_byte(730, 0));
    EXPECT_EQ(cdc.xfer_active, 0);
}

// Destination 6 goes through the same bookkeeping as a real DMA: the address advances by 0x100 and
// the EDT countdown starts, but PRG-RAM keeps its zeros.
TEST_F(cdc_ring, destination_6_completes_without_moving_bytes)
{
    machine.dma_address = 0x0C00;
    fill(740, 1);
    set_destination(0);
    cdc_decode(nullptr);
    set_destination(6);
    EXPECT_EQ(cdc.xfer_active, 0);
    EXPECT_EQ(cdc.edt_countdown, 2048);
    EXPECT_EQ(machine.prg_ram[0x6000], 0);
    EXPECT_EQ(machine.dma_address, 0x0D00);
}

TEST_F(cdc_ring, bios_transfer_takes_what_is_left)
{
    fill(750, 1);
    set_destination(cdc_dest_sub_host);
    cdc_decode(nullptr);
    // One host read uses up bytes 0 and 1, so the transfer below starts at offset 2. The 0xEE fill
    // shows where the copy stops.
    sub_read16(0xFF8008);
    std::vector<uint8_t> out(2048, 0xEE);
    uint8_t header[4];
    ASSERT_TRUE(cdc_transfer(out.data(), header));
    EXPECT_TRUE(stamped(out.data(), 750, 2, 2046));
    EXPECT_EQ(out[2046], 0xEE) << "only the 2046 bytes left are copied";
    uint32_t h = cdc_sector_header(750);
    EXPECT_EQ(header[0], uint8_t(h >> 24));
    EXPECT_EQ(header[3], 1);
    // Unlike a DMA, this transfer sets EDT without a delay.
    EXPECT_EQ(machine.cdc_mode & (CDC_DSR | CDC_EDT), CDC_EDT);
    EXPECT_FALSE(cdc_transfer(out.data(), header)) << "nothing left";
}

// Input samples start at 1 and the output is prefilled with 0x7777, so real data, zero fill and
// untouched memory can be told apart. The return value counts the 588 frames that were waiting,
// not the 800 asked for.
TEST(cdda_ring, read_past_what_waits_fills_zeros)
{
    cdc_reset();
    std::vector<int16_t> in(588 * 2);
    for (size_t i = 0; i < in.size(); i++) in[i] = int16_t(i + 1);
    cdda_push(in.data(), 588);
    std::vector<int16_t> out(800 * 2, 0x7777);
    EXPECT_EQ(cdda_read(out.data(), 800), 588u);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1175], 1176);
    for (size_t i = 1176; i < out.size(); i++) ASSERT_EQ(out[i], 0);
    EXPECT_EQ(cdda_read(out.data(), 1), 0u);
}

// Pushing 9000 frames into 8192 places drops the oldest 808, so the first frame read holds 808.
TEST(cdda_ring, a_full_ring_drops_its_oldest_frames)
{
    cdc_reset();
    std::vector<int16_t> in(9000 * 2);
    for (size_t i = 0; i < 9000; i++) in[2 * i] = in[2 * i + 1] = int16_t(i);
    cdda_push(in.data(), 9000);
    EXPECT_EQ(cdc.cdda_in - cdc.cdda_out, CDDA_RING_FRAMES);
    int16_t lr[2];
    EXPECT_EQ(cdda_read(lr, 1), 1u);
    EXPECT_EQ(lr[0], 9000 - 8192);
}

TEST(cdda_ring, counters_wrap_without_a_gap)
{
    cdc_reset();
    // The counters run freely through 32 bits, and equal values mean an empty ring. Starting 256
    // below the wrap, 512 frames end at 0x100, and in minus out stays correct across it.
    cdc.cdda_in = cdc.cdda_out = 0xFFFFFF00u;
    std::vector<int16_t> in(512 * 2, 3);
    cdda_push(in.data(), 512);
    std::vector<int16_t> out(512 * 2);
    EXPECT_EQ(cdda_read(out.data(), 512), 512u);
    EXPECT_EQ(cdc.cdda_out, 0x100u);
}
