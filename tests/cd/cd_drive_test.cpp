// tests/cd/cd_drive_test.cpp — the drive's timing, reading, playing and status.
#include "tests/cd/cd_fixture.h"
#include "console/cd_drive.h"
#include "console/cdc.h"
#include "console/machine.h"
#include "disc/disc.h"
#include <vector>

using cd_drive_test = cd_machine;

// Steps the drive tick by tick and checks its state, head position, seek countdown, status and
// both rings. A command such as cdd_read or cdd_play_track sets the state, head and end at once;
// the seek then counts down, and after it one tick moves the head one sector until the exclusive
// end pauses or repeats it. Sectors and audio are compared with stamps computed from their
// position, so an error of one sector shows. The status byte is read here only after ticks have
// run.
static uint8_t status_byte() { return machine.prg_ram[CDD_STATUS_ADDRESS]; }

TEST_F(cd_drive_test, tick_is_500000_thirds_of_a_sub_cycle)
{
    // A sub cycle adds 3 units and a tick costs 500,000, so no whole number of cycles makes
    // exactly one tick: 166,667 cycles give 500,001, and the 1 left over must be carried or the
    // drive drifts.
    cd_tick(64);
    EXPECT_EQ(cd_drive.tick_acc, 192u) << "a 64-cycle slice adds 192";
    cdd_read(1000, 0);
    int32_t seek = cd_drive.seek_ticks;
    cd_tick(166666 - 64);   // 499,998 units: no tick yet
    EXPECT_EQ(cd_drive.seek_ticks, seek);
    cd_tick(1);             // 500,001: one tick, 1 unit left
    EXPECT_EQ(cd_drive.seek_ticks, seek - 1);
    EXPECT_EQ(cd_drive.tick_acc, 1u);
}

TEST_F(cd_drive_test, one_big_slice_runs_every_tick_it_holds)
{
    cdd_read(100, 0);
    // 20 * 500,001 units leave 20 over, short of another tick. Twelve sectors arrive with nothing
    // decoding them, and the count stays at the ring's 8 slots.
    cd_tick(166667 * 20);   // 20 ticks: 8 of seeking, 12 sectors
    EXPECT_EQ(cd_drive.lba, 112u);
    EXPECT_EQ(cdc.ring_count, 8);
}

struct seek_case { const char* name; uint32_t from, to, want; };
// The wanted values fit 8 + distance * 60 / 250,000, rounded down: 1,000 sectors give 0.24, hence
// nothing extra, and 300,000 give 72 + 8 = 80. In the last row the product needs more than 32
// bits.
static const seek_case seek_cases[] = {
    {"no move costs the 8-tick settle", 500, 500, 8},
    {"short moves round down to the settle", 0, 1000, 8},
    {"250,000 sectors add 60 ticks", 0, 250000, 68},
    {"moving back counts the same distance", 300000, 0, 80},
    {"a 32-bit distance does not overflow", 0, 0xFFFFFFFFu, 1030792 + 8},
};

TEST(cd_drive_seek, seek_time_by_distance)
{
    for (const seek_case& c : seek_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cdd_seek_time(c.from, c.to), c.want);
    }
}

TEST_F(cd_drive_test, read_sixteen_sectors_from_1000)
{
    cdd_read(1000, 16);
    EXPECT_EQ(cd_drive.state, cdd_seek_read);
    EXPECT_EQ(cd_drive.end_lba, 1016u);
    ticks(7);
    EXPECT_EQ(cd_drive.state, cdd_seek_read);
    EXPECT_EQ(status_byte(), 0x10);
    ticks(1);
    EXPECT_EQ(cd_drive.state, cdd_reading) << "8 ticks of seeking";
    // The tick that ends the seek delivers no sector; the first comes one tick later.
    EXPECT_EQ(cdc.ring_count, 0);
    EXPECT_EQ(status_byte(), 0x02);
    ticks(1);
    ASSERT_EQ(cdc.ring_count, 1) << "one sector per tick";
    ticks(14);
    EXPECT_EQ(cd_drive.state, cdd_reading);
    EXPECT_EQ(cd_drive.lba, 1015u);
    ticks(1);
    EXPECT_EQ(cd_drive.state, cdd_paused) << "pauses after the sector at 1015";
    EXPECT_EQ(cd_drive.lba, 1016u);
    EXPECT_EQ(status_byte(), 0x08);
    EXPECT_EQ(machine.prg_ram[CDD_STATUS_ADDRESS + 1], 0);
    ticks(3);
    EXPECT_EQ(cd_drive.lba, 1016u) << "paused: the head stays";
    // The ring kept the last eight, oldest first, each stamped and headed.
    EXPECT_EQ(cdc.ring_count, 8);
    // Sixteen sectors went through eight slots, so 1000 to 1007 are gone and decoding starts at
    // 1008. The stamp opens with the LBA in big-endian order, which ties the data to its header.
    for (uint32_t k = 0; k < 8; k++) {
        uint32_t header;
        ASSERT_TRUE(cdc_decode(&header));
        uint32_t lba = 1008 + k;
        EXPECT_EQ(header, cdc_sector_header(lba));
        EXPECT_EQ(cdc.xfer_buffer[0] << 24 | cdc.xfer_buffer[1] << 16 | cdc.xfer_buffer[2] << 8 | cdc.xfer_buffer[3],
                  int(lba));
        EXPECT_EQ(cdc.xfer_buffer[2047], stamp_byte(lba, 2047));
    }
}

TEST_F(cd_drive_test, first_sector_arrives_after_nine_ticks_of_sub_time)
{
    cdd_read(1000, 16);
    uint64_t cycles = 0;
    while (cdc.ring_count == 0 && cycles < 5000000) {
        cd_tick(64);
        cycles += 64;
    }
    // 9 ticks = 4,500,000 units = 1,500,000 sub cycles; 64-cycle slices land on 1,500,032.
    EXPECT_EQ(cycles, 1500032u);
}

TEST_F(cd_drive_test, reading_without_read_enabled_moves_the_head_only)
{
    cdd_read(200, 4);
    ticks(8);
    // The head still passes 200 to 203 and pauses at 204; the flag decides whether those sectors
    // reach the ring.
    cd_drive.read_enabled = 0;
    ticks(4);
    EXPECT_EQ(cd_drive.lba, 204u);
    EXPECT_EQ(cd_drive.state, cdd_paused);
    EXPECT_EQ(cdc.ring_count, 0);
}

// Takes n stereo frames off the audio ring, left and right interleaved; a later call goes on where
// this one stopped. The count is checked with EXPECT because ASSERT cannot be used in a function
// that returns a value.
static std::vector<int16_t> take_frames(uint32_t n)
{
    std::vector<int16_t> out(n * 2);
    EXPECT_EQ(cdda_read(out.data(), n), n);
    return out;
}

static void expect_track_frames(const std::vector<int16_t>& got, int track, uint32_t first_frame)
{
    for (uint32_t i = 0; i < got.size() / 2; i++) {
        int16_t want[2];
        stamp_frame(track, first_frame + i, want);
        ASSERT_EQ(got[2 * i], want[0]) << "frame " << i;
        ASSERT_EQ(got[2 * i + 1], want[1]) << "frame " << i;
    }
}

TEST_F(cd_drive_test, play_track_two_once)
{
    const disc_toc& toc = disc_get_toc();
    ASSERT_EQ(toc.track_count, 3);
    uint32_t t2 = uint32_t(toc.tracks[1].lba), t3 = uint32_t(toc.tracks[2].lba);
    ASSERT_EQ(t3 - t2, uint32_t(FIXTURE_TRACK2_SECTORS));

    cdd_play_track(2, 0);
    EXPECT_EQ(cd_drive.state, cdd_seek_play);
    EXPECT_EQ(cd_drive.track, 2);
    EXPECT_EQ(cd_drive.track_start, t2);
    EXPECT_EQ(cd_drive.end_lba, t3);
    int seek = cd_drive.seek_ticks;
    EXPECT_EQ(seek, int(cdd_seek_time(0, t2)));
    ticks(seek);
    EXPECT_EQ(cd_drive.state, cdd_playing);
    EXPECT_EQ(status_byte(), 0x01);
    // Seeking pushed silence, one sector's worth per tick.
    std::vector<int16_t> silence = take_frames(uint32_t(seek) * 588);
    for (int16_t v : silence) ASSERT_EQ(v, 0);

    // Each sector is taken off as soon as it is played: the track's 40 * 588 = 23,520 frames would
    // not fit in the ring, which holds 8,192.
    for (uint32_t sector = 0; sector < uint32_t(FIXTURE_TRACK2_SECTORS); sector++) {
        SCOPED_TRACE(sector);
        EXPECT_EQ(cd_drive.state, cdd_playing);
        ticks(1);
        expect_track_frames(take_frames(588), 2, sector * 588);
    }
    EXPECT_EQ(cd_drive.state, cdd_paused) << "stops before track 3";
    EXPECT_EQ(cd_drive.lba, t3);
    ticks(1);
    std::vector<int16_t> after = take_frames(588);
    EXPECT_EQ(after[0], 0);
    EXPECT_EQ(after[1175], 0);
}

TEST_F(cd_drive_test, repeat_play_starts_the_track_again)
{
    const disc_toc& toc = disc_get_toc();
    uint32_t t2 = uint32_t(toc.tracks[1].lba);
    cdd_play_track(2, 1);
    ticks(cd_drive.seek_ticks);
    // The fortieth sector puts the head back at the track start within the same tick and without a
    // new seek.
    ticks(FIXTURE_TRACK2_SECTORS);
    EXPECT_EQ(cd_drive.state, cdd_playing);
    EXPECT_EQ(cd_drive.lba, t2);
    cdc.cdda_out = cdc.cdda_in;   // drop what came before
    ticks(2);
    expect_track_frames(take_frames(2 * 588), 2, 0);
}

TEST_F(cd_drive_test, play_to_the_end_of_the_disc_runs_on_into_track_three)
{
    const disc_toc& toc = disc_get_toc();
    cdd_play_track(2, 2);
    // Mode 2 ends at the lead-out instead of at track 3, so the head crosses the track boundary
    // without stopping.
    EXPECT_EQ(cd_drive.end_lba, uint32_t(toc.lead_out));
    ticks(cd_drive.seek_ticks);
    ticks(FIXTURE_TRACK2_SECTORS);
    cdc.cdda_out = cdc.cdda_in;
    ticks(2);
    EXPECT_EQ(cd_drive.state, cdd_playing);
    expect_track_frames(take_frames(2 * 588), 3, 0);
    ticks(FIXTURE_TRACK3_SECTORS - 2);
    EXPECT_EQ(cd_drive.state, cdd_paused);
    EXPECT_EQ(cd_drive.lba, uint32_t(toc.lead_out));
}

TEST_F(cd_drive_test, last_track_ends_at_the_lead_out)
{
    const disc_toc& toc = disc_get_toc();
    cdd_play_track(3, 0);
    EXPECT_EQ(cd_drive.end_lba, uint32_t(toc.lead_out));
}

TEST_F(cd_drive_test, play_of_a_missing_track_stops_the_drive)
{
    for (int track : {0, 4, -1}) {
        SCOPED_TRACE(track);
        cdd_read(300, 0);
        cdd_play_track(track, 0);
        EXPECT_EQ(cd_drive.state, cdd_stopped);
        EXPECT_EQ(cd_drive.read_enabled, 0);
        EXPECT_EQ(cd_drive.lba, 300u) << "nothing else changes";
        EXPECT_EQ(cd_drive.track, 0);
    }
}

TEST_F(cd_drive_test, init_reports_0x8000_for_thirty_ticks)
{
    cdd_init();
    EXPECT_EQ(cdd_status_word(), 0x8000);
    ticks(29);
    EXPECT_EQ(cdd_status_word(), 0x8000);
    EXPECT_EQ(status_byte(), 0x80);
    ticks(1);
    EXPECT_EQ(cdd_status_word(), 0x0000);
    EXPECT_EQ(status_byte(), 0x00);
}

TEST_F(cd_drive_test, status_word_by_state)
{
    struct { int32_t state; uint16_t want; } rows[] = {
        {cdd_stopped, 0x0000}, {cdd_reading, 0x0200}, {cdd_playing, 0x0100},
        {cdd_paused, 0x0800}, {cdd_seek_read, 0x1000}, {cdd_seek_play, 0x1000},
    };
    for (auto& r : rows) {
        // The word is worked out from the state when asked for, so setting the field is enough.
        // Both kinds of seeking report 0x1000.
        cd_drive.state = r.state;
        EXPECT_EQ(cdd_status_word(), r.want) << "state " << r.state;
    }
}

TEST_F(cd_drive_test, pause_and_resume)
{
    cdd_pause(false);
    EXPECT_EQ(cd_drive.state, cdd_stopped) << "resume from stopped does nothing";

    cdd_read(100, 1);
    ticks(10);
    ASSERT_EQ(cd_drive.state, cdd_paused);
    cdd_pause(false);
    EXPECT_EQ(cd_drive.state, cdd_paused) << "no track was ever played";

    cdd_play_track(2, 0);
    cdd_pause(true);
    EXPECT_EQ(cd_drive.state, cdd_paused) << "pause while seeking to play";
    // Resuming goes straight to playing, not back to the seek that the pause cut short.
    cdd_pause(false);
    EXPECT_EQ(cd_drive.state, cdd_playing);
    cdd_read(100, 0);
    cdd_pause(true);
    EXPECT_EQ(cd_drive.state, cdd_seek_read) << "pause leaves reading alone";
}

TEST_F(cd_drive_test, seek_parks_at_the_new_lba)
{
    cdd_play_track(2, 0);
    ticks(cd_drive.seek_ticks + 2);
    // The head is at its target at once while seek_ticks still holds the cost of the move; ticks
    // in the paused state must not shift it.
    cdd_seek(50);
    EXPECT_EQ(cd_drive.state, cdd_paused);
    EXPECT_EQ(cd_drive.lba, 50u);
    EXPECT_GT(cd_drive.seek_ticks, 0);
    ticks(5);
    EXPECT_EQ(cd_drive.lba, 50u);
}

TEST_F(cd_drive_test, stop_ends_reading)
{
    cdd_read(100, 0);
    cdd_stop();
    EXPECT_EQ(cd_drive.state, cdd_stopped);
    EXPECT_EQ(cd_drive.read_enabled, 0);
}

TEST_F(cd_drive_test, ring_advances_a_sector_a_tick_in_every_state)
{
    uint32_t before = cdc.cdda_in;
    ticks(5);                              // stopped
    cdd_read(100, 0);
    ticks(12);                             // seeking, then reading
    cdd_play_track(2, 0);
    int seek = cd_drive.seek_ticks;
    ticks(seek + 4);                       // seeking, then playing
    cdd_pause(true);
    ticks(3);                              // paused
    // The in counter does not wrap at the ring's size: even without the seek, 24 ticks give 14,112
    // frames, more than the ring holds. A state that pushed no silence would leave the audio
    // behind the drive's time.
    EXPECT_EQ(cdc.cdda_in - before, uint32_t(5 + 12 + seek + 4 + 3) * 588);
}
