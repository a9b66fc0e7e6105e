// console/cdc_state.cpp — the CD section of a save state: the drive record,
// the CDC and the CD-DA ring, 51,306 bytes.
#include "console/cdc.h"
#include "console/cd_drive.h"
#include "console/state_stream.h"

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
        state_bytes(s, sector.data, sizeof sector.data);
        state_u32(s, sector.header);
    }
    state_i32(s, cdc.ring_write);
    state_i32(s, cdc.ring_count);
    state_bytes(s, cdc.xfer_buffer, sizeof cdc.xfer_buffer);
    state_u32(s, cdc.xfer_header);
    state_i32(s, cdc.xfer_pos);
    state_i32(s, cdc.xfer_size);
    state_u8(s, cdc.xfer_active);
    state_i32(s, cdc.edt_countdown);
    state_u8(s, cdc.reg_index);
    for (int16_t& sample : cdc.cdda_ring) state_i16(s, sample);
    state_u32(s, cdc.cdda_in);
    state_u32(s, cdc.cdda_out);
    if (s.reading) clamp_loaded();
}
