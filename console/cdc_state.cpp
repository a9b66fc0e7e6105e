// console/cdc_state.cpp — the CD section of a save state: the drive record,
// the CDC and the CD-DA ring, 51,306 bytes.
#include "console/cdc.h"
#include "console/cd_drive.h"
#include "console/state_stream.h"
#include "disc/disc.h"
#include <cstring>

static void drive_serialize(state_stream& s)
{
    state_i32(s, cd_drive.state);
    state_u32(s, cd_drive.lba);
    state_u32(s, cd_drive.end_lba);
    state_i32(s, cd_drive.play_mode);
    state_u32(s, cd_drive.track_start);
    state_i32(s, cd_drive.seek_ticks);
    state_u8(s, cd_drive.read_enabled);
    state_u8(s, cd_drive.init_flag);
    state_u8(s, cd_drive.reserved[0]);
    state_u8(s, cd_drive.reserved[1]);
    state_i32(s, cd_drive.init_ticks);
    state_u32(s, cd_drive.tick_acc);
    state_i32(s, cd_drive.track);
}

// Whether the fields hold only values the drive and the CDC can reach: the
// ring and transfer positions index and bound copies, the counters set how
// long the drive and the DMA wait.
static bool cd_fields_in_range()
{
    const cd_drive_state& d = cd_drive;
    if (d.state < cdd_stopped || d.state > cdd_seek_play) return false;
    if (d.play_mode < 0 || d.play_mode > 2) return false;
    if (d.track < 0 || d.track > disc_max_tracks) return false;
    if (d.seek_ticks < 0 || uint32_t(d.seek_ticks) > cdd_seek_time(0, 0xFFFFFFFF)) return false;
    if (d.init_ticks < 0 || d.init_ticks > 30) return false;
    if (d.tick_acc >= CDD_TICK_UNITS || d.read_enabled > 1 || d.init_flag > 1) return false;
    const cdc_state& c = cdc;
    if (c.ring_write < 0 || c.ring_write >= CDC_RING_SLOTS) return false;
    if (c.ring_count < 0 || c.ring_count > CDC_RING_SLOTS) return false;
    if (c.xfer_size < 0 || c.xfer_size > CDC_SECTOR_BYTES) return false;
    if (c.xfer_pos < 0 || c.xfer_pos > c.xfer_size) return false;
    if (c.xfer_active > 1 || c.reg_index > 15) return false;
    if (c.edt_countdown < 0 || c.edt_countdown > CDC_SECTOR_BYTES) return false;
    return c.cdda_in - c.cdda_out <= CDDA_RING_FRAMES;
}

// The verdict on the section as the last load read it, before any repair.
static bool loaded_in_range = true;

bool cd_state_valid() { return loaded_in_range && cd_fields_in_range(); }

// A state file is outside input: positions that index or bound copies are
// brought back into range, so no later call can reach outside a buffer.
static void clamp_loaded()
{
    cdc.ring_write &= CDC_RING_SLOTS - 1;
    if (cdc.ring_count < 0) cdc.ring_count = 0;
    if (cdc.ring_count > CDC_RING_SLOTS) cdc.ring_count = CDC_RING_SLOTS;
    if (cdc.xfer_size < 0) cdc.xfer_size = 0;
    if (cdc.xfer_size > CDC_SECTOR_BYTES) cdc.xfer_size = CDC_SECTOR_BYTES;
    if (cdc.xfer_pos < 0) cdc.xfer_pos = 0;
    if (cdc.xfer_pos > cdc.xfer_size) cdc.xfer_pos = cdc.xfer_size;
    cdc.reg_index &= 15;
    if (cdc.cdda_in - cdc.cdda_out > CDDA_RING_FRAMES) cdc.cdda_out = cdc.cdda_in - CDDA_RING_FRAMES;
    if (cd_drive.tick_acc >= CDD_TICK_UNITS) cd_drive.tick_acc %= CDD_TICK_UNITS;
    if (cd_drive.seek_ticks < 0) cd_drive.seek_ticks = 0;     // counted down, never below 0 in play
    if (cd_drive.init_ticks < 0) cd_drive.init_ticks = 0;
}

void cd_save_state(state_stream& s)
{
    drive_serialize(s);
    for (cdc_sector& sector : cdc.sector_ring) {
        state_io_bytes(s, sector.data, sizeof sector.data);
        state_u32(s, sector.header);
    }
    state_i32(s, cdc.ring_write);
    state_i32(s, cdc.ring_count);
    state_io_bytes(s, cdc.xfer_buffer, sizeof cdc.xfer_buffer);
    state_u32(s, cdc.xfer_header);
    state_i32(s, cdc.xfer_pos);
    state_i32(s, cdc.xfer_size);
    state_u8(s, cdc.xfer_active);
    state_i32(s, cdc.edt_countdown);
    state_u8(s, cdc.reg_index);
    for (int16_t& sample : cdc.cdda_ring) state_i16(s, sample);
    state_u32(s, cdc.cdda_in);
    state_u32(s, cdc.cdda_out);
    if (s.reading) {
        loaded_in_range = cd_fields_in_range();
        clamp_loaded();
        memset(cdc.sector_bad, 0, sizeof cdc.sector_bad);
        cdc.xfer_bad = 0;
    }
}
