// console/cd_drive.cpp — the drive's commands and its tick.
#include "console/cd_drive.h"
#include "console/cdc.h"
#include "console/machine.h"
#include "disc/disc.h"

// Turns sub-CPU cycles into drive ticks and lets the state decide what each tick does. The command
// functions only set fields of cd_drive; sectors move later, when cd_tick runs one_tick. A read or
// a play first counts down a seek state, then handles one sector per tick until lba reaches
// end_lba, where it pauses unless the track repeats.
cd_drive_state cd_drive;

static_assert(sizeof(cd_drive_state) == 40);

uint32_t cdd_seek_time(uint32_t from, uint32_t to)
{
    uint32_t distance = to > from ? to - from : from - to;
    // A fixed 8 ticks plus 60 per 250,000 sectors: staying in place takes 8, crossing 125,000
    // sectors takes 38. The 64-bit product keeps large distances from overflowing.
    return uint32_t(uint64_t(distance) * 60 / 250000) + 8;
}

void cdd_init()
{
    cd_drive.init_ticks = 30;
    cd_drive.init_flag = 1;
    cd_drive.state = cdd_stopped;
}

void cdd_stop()
{
    cd_drive.state = cdd_stopped;
    cd_drive.read_enabled = 0;
}

// Pausing during a seek to a track drops the rest of that seek: lba already holds the target, so
// resuming plays from there at once.
void cdd_pause(bool on)
{
    if (on) {
        if (cd_drive.state == cdd_playing || cd_drive.state == cdd_seek_play) cd_drive.state = cdd_paused;
    } else if (cd_drive.state == cdd_paused && cd_drive.track != 0) {
        cd_drive.state = cdd_playing;
    }
}

void cdd_play_track(int32_t track, int32_t play_mode)
{
    const disc_toc& toc = disc_get_toc();
    if (track < 1 || track > toc.track_count || track > disc_max_tracks) {
        cdd_stop();
        return;
    }
    uint32_t target = uint32_t(toc.tracks[track - 1].lba);
    cd_drive.track_start = target;
    // The seek time needs the old head position, so it is worked out before lba is overwritten.
    cd_drive.seek_ticks = int32_t(cdd_seek_time(cd_drive.lba, target));
    cd_drive.lba = target;
    cd_drive.track = track;
    cd_drive.play_mode = play_mode;
    // Tracks count from 1, so tracks[track] is the following one and its start ends this one. The
    // last track has no follower and ends at the lead-out.
    if (play_mode == 2 || track == toc.track_count) cd_drive.end_lba = uint32_t(toc.lead_out);
    else cd_drive.end_lba = uint32_t(toc.tracks[track].lba);
    cd_drive.state = cdd_seek_play;
}

void cdd_read(uint32_t lba, uint32_t count)
{
    cd_drive.seek_ticks = int32_t(cdd_seek_time(cd_drive.lba, lba));
    cd_drive.lba = lba;
    cd_drive.state = cdd_seek_read;
    cd_drive.read_enabled = 1;
    // The end is exclusive: lba 100 with count 3 reads 100, 101 and 102.
    cd_drive.end_lba = count == 0 ? 0xFFFFFFFFu : lba + count;
}

void cdd_seek(uint32_t lba)
{
    cd_drive.seek_ticks = int32_t(cdd_seek_time(cd_drive.lba, lba));
    cd_drive.lba = lba;
    cd_drive.state = cdd_paused;
}

uint16_t cdd_status_word()
{
    if (cd_drive.init_ticks != 0) return 0x8000;
    switch (cd_drive.state) {
    case cdd_reading: return 0x0200;
    case cdd_playing: return 0x0100;
    case cdd_paused: return 0x0800;
    case cdd_seek_read:
    case cdd_seek_play: return 0x1000;
    default: return 0x0000;
    }
}

static void play_one_sector()
{
    static uint8_t raw[disc_frames_per_sector * 4];
    static int16_t frames[disc_frames_per_sector * 2];
    disc_read_audio(int32_t(cd_drive.lba), raw);
    for (int i = 0; i < disc_frames_per_sector * 2; i++)
        frames[i] = int16_t(uint16_t(raw[2 * i] | raw[2 * i + 1] << 8));
    cdda_push(frames, disc_frames_per_sector);
    cd_drive.lba++;
    if (cd_drive.lba >= cd_drive.end_lba) {
        // A repeat jumps straight back without a seek, and the state stays playing.
        if (cd_drive.play_mode == 1) cd_drive.lba = cd_drive.track_start;
        else cd_drive.state = cdd_paused;
    }
}

static void one_tick()
{
    static const int16_t silence[disc_frames_per_sector * 2] = {};
    if (cd_drive.init_ticks != 0) cd_drive.init_ticks--;
    bool played = false;
    switch (cd_drive.state) {
    case cdd_reading:
        // With read_enabled clear the head still advances, and the sectors it passes never reach
        // the ring.
        if (cd_drive.read_enabled) cdc_ring_fill(cd_drive.lba);
        cd_drive.lba++;
        if (cd_drive.lba >= cd_drive.end_lba) cd_drive.state = cdd_paused;
        break;
    case cdd_playing:
        play_one_sector();
        played = true;
        break;
    case cdd_seek_read:
        // A seek of 8 ticks changes state on the eighth; the first sector is read on the tick
        // after.
        if (--cd_drive.seek_ticks <= 0) cd_drive.state = cdd_reading;
        break;
    case cdd_seek_play:
        if (--cd_drive.seek_ticks <= 0) cd_drive.state = cdd_playing;
        break;
    default:
        break;
    }
    // One sector's worth of frames every tick, so the ring advances at 44,100
    // frames a second whatever the drive does; the tick that plays the last
    // sector of a track is not followed by silence in the same tick.
    if (!played) cdda_push(silence, disc_frames_per_sector);
    machine.prg_ram[CDD_STATUS_ADDRESS] = uint8_t(cdd_status_word() >> 8);
    machine.prg_ram[CDD_STATUS_ADDRESS + 1] = 0;
}

void cd_tick(uint32_t sub_cycles)
{
    cdc_edt_step(sub_cycles);
    // The remainder carries over to the next call, so slices of uneven length lose no time:
    // 200,000 cycles give 600,000 units, which is one tick and 100,000 units kept.
    uint64_t acc = uint64_t(cd_drive.tick_acc) + uint64_t(sub_cycles) * 3;
    while (acc >= CDD_TICK_UNITS) {
        acc -= CDD_TICK_UNITS;
        one_tick();
    }
    cd_drive.tick_acc = uint32_t(acc);
}
