// tests/cd/cd_state_test.cpp — the CD section of a save state: its size, field
// order, round trip, and what a damaged section cannot do.
#include "tests/cd/cd_fixture.h"
#include "console/cd_drive.h"
#include "console/cdc.h"
#include "console/machine.h"
#include "console/state_stream.h"
#include <cstring>
#include <vector>

using cd_state = cd_machine;

// Saves the CD devices to a byte buffer, edits or cuts the bytes, and loads them back.
// cd_save_state does both jobs, with the stream's direction deciding whether fields are written or
// read, so one field order serves both. The tests pin that order to byte offsets, compare a
// resumed read with an uninterrupted one, and check that bad positions are corrected before
// anything uses them as an index.
static std::vector<uint8_t> save_section()
{
    std::vector<uint8_t> buffer;
    state_stream s = state_writer(buffer);
    cd_save_state(s);
    buffer.resize(s.pos);
    return buffer;
}

static uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    // The top byte is widened first, because as a promoted int its shift by 24 could reach the
    // sign bit.
    return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
}

static void load_section(std::vector<uint8_t>& bytes, bool want_error)
{
    state_stream s = state_reader(bytes);
    cd_save_state(s);
    EXPECT_EQ(s.error, want_error);
}

TEST_F(cd_state, section_layout)
{
    cdd_play_track(2, 1);
    cd_drive.tick_acc = 0x01020304;
    cd_drive.init_ticks = 7;
    cd_drive.read_enabled = 1;
    cd_drive.init_flag = 1;
    cdc.ring_write = 5;
    cdc.ring_count = 3;
    cdc.sector_ring[0].data[0] = 0xAB;
    cdc.sector_ring[7].header = 0x11223344;
    cdc.xfer_buffer[2047] = 0xCD;
    cdc.xfer_header = 0x00020001;
    cdc.xfer_pos = 6;
    cdc.xfer_size = 2048;
    cdc.xfer_active = 1;
    cdc.edt_countdown = 999;
    cdc.reg_index = 9;
    cdc.cdda_ring[0] = -2;
    cdc.cdda_in = 700;
    cdc.cdda_out = 100;

    std::vector<uint8_t> b = save_section();
    // Fields are packed without padding: the one-byte xfer_active at 18524 puts edt_countdown at
    // the odd offset 18525. The audio ring takes 8,192 frames of 4 bytes from 18530, and the two
    // counters after it end the section at 51306.
    ASSERT_EQ(b.size(), 51306u);
    EXPECT_EQ(le32(b, 0), uint32_t(cdd_seek_play));
    EXPECT_EQ(le32(b, 4), cd_drive.lba);
    EXPECT_EQ(le32(b, 12), 1u) << "play_mode";
    EXPECT_EQ(b[24], 1) << "read_enabled";
    EXPECT_EQ(b[25], 1) << "init_flag";
    EXPECT_EQ(b[26] | b[27], 0) << "reserved";
    EXPECT_EQ(le32(b, 28), 7u) << "init_ticks";
    EXPECT_EQ(le32(b, 32), 0x01020304u) << "tick_acc";
    EXPECT_EQ(le32(b, 36), 2u) << "track";
    EXPECT_EQ(b[40], 0xAB) << "first sector's data";
    // A slot is 2048 data bytes and a 4-byte header, so slot 7 starts at 14404 and its header sits
    // at 16452, right before ring_write.
    EXPECT_EQ(le32(b, 40 + 7 * 2052 + 2048), 0x11223344u) << "last sector's header";
    EXPECT_EQ(le32(b, 16456), 5u);
    EXPECT_EQ(le32(b, 16460), 3u);
    EXPECT_EQ(b[16464 + 2047], 0xCD);
    EXPECT_EQ(le32(b, 18512), 0x00020001u);
    EXPECT_EQ(le32(b, 18516), 6u);
    EXPECT_EQ(le32(b, 18520), 2048u);
    EXPECT_EQ(b[18524], 1);
    EXPECT_EQ(le32(b, 18525), 999u);
    EXPECT_EQ(b[18529], 9);
    EXPECT_EQ(b[18530], 0xFE);
    EXPECT_EQ(b[18531], 0xFF);
    EXPECT_EQ(le32(b, 51298), 700u);
    EXPECT_EQ(le32(b, 51302), 100u);
}

TEST_F(cd_state, round_trip_resumes_a_read_exactly)
{
    cdd_read(500, 20);
    ticks(12);
    // Four sectors have arrived after the seek; decoding one leaves three waiting, so the save
    // catches the read midway.
    cdc_decode(nullptr);
    std::vector<uint8_t> saved = save_section();
    ticks(6);
    std::vector<uint8_t> later = save_section();

    sys_power_on();
    load_section(saved, false);
    EXPECT_EQ(save_section(), saved) << "loading gives back every byte";
    ticks(6);
    EXPECT_EQ(save_section(), later) << "and runs on the same way";
}

TEST_F(cd_state, short_section_reads_zeros_and_flags_the_error)
{
    std::vector<uint8_t> b = save_section();
    // The drive's own fields end at byte 40, so the cut falls inside the first ring slot.
    b.resize(100);
    cd_drive.lba = 1234;
    load_section(b, true);
    EXPECT_EQ(cdc.ring_count, 0);
    EXPECT_EQ(cdc.xfer_active, 0);
}

TEST_F(cd_state, out_of_range_positions_are_brought_back_in)
{
    std::vector<uint8_t> b = save_section();
    auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i)); };
    put32(16456, 0x7FFFFFF3);      // ring_write
    put32(16460, 99);              // ring_count
    put32(18516, 0xFFFFFF00);      // xfer_pos -256
    put32(18520, 100000);          // xfer_size
    b[18524] = 1;                  // xfer_active
    b[18529] = 0xF7;               // reg_index
    put32(51298, 50000);           // cdda_in
    put32(51302, 0);               // cdda_out
    put32(32, 0xFFFFFFFF);         // tick_acc
    put32(0, uint32_t(cdd_seek_read));
    put32(20, 0x80000000);         // seek_ticks at the most negative
    put32(28, 0xFFFFFFFF);         // init_ticks -1
    // Bad values are corrected without counting as a stream error: ring_write keeps its low three
    // bits, so 0x7FFFFFF3 becomes 3, sizes are capped and negative numbers become 0.
    load_section(b, false);
    EXPECT_EQ(cdc.ring_write, 3);
    EXPECT_EQ(cdc.ring_count, 8);
    EXPECT_EQ(cdc.xfer_pos, 0);
    EXPECT_EQ(cdc.xfer_size, 2048);
    EXPECT_EQ(cdc.reg_index, 7);
    EXPECT_EQ(cdc.cdda_in - cdc.cdda_out, CDDA_RING_FRAMES);
    EXPECT_LT(cd_drive.tick_acc, CDD_TICK_UNITS);
    EXPECT_EQ(cd_drive.seek_ticks, 0);
    EXPECT_EQ(cd_drive.init_ticks, 0);
    // Every way out stays inside the buffers.
    machine.cdc_mode = uint16_t(cdc_dest_sub_host << 8);
    // The buffer holds 1,024 words, so 1,100 reads go past its end; nine decodes are likewise one
    // more than the eight slots.
    for (int i = 0; i < 1100; i++) cdc_host_read_word(true);
    EXPECT_EQ(cdc.xfer_active, 0);
    for (int i = 0; i < 9; i++) cdc_decode(nullptr);
    EXPECT_EQ(cdc.ring_count, 0);
}

TEST_F(cd_state, odd_transfer_position_never_reads_past_the_buffer)
{
    cdc.xfer_buffer[2047] = 0x5A;
    cdc.xfer_active = 1;
    cdc.xfer_size = 2048;
    cdc.xfer_pos = 2047;
    machine.cdc_mode = uint16_t(cdc_dest_sub_host << 8);
    // One byte is left, so it fills the high half of the word and the low half reads 0.
    EXPECT_EQ(cdc_host_read_word(true), 0x5A00);
    EXPECT_EQ(cdc.xfer_active, 0);
}
