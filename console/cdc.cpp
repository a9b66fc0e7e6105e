// console/cdc.cpp — the sector ring and the decoded sector's ways out.
#include "console/cdc.h"
#include "console/cd_drive.h"
#include "console/machine.h"
#include "console/mixer.h"
#include "console/pcm.h"
#include "disc/disc.h"
#include <cstring>

// Queues the data sectors the drive reads and hands them on one at a time. cdc_ring_fill adds to
// the ring, and cdc_decode moves the oldest sector into xfer_buffer. The destination bits of
// machine.cdc_mode then select the host port, a DMA, or waiting for cdc_transfer or a new
// destination. These ways out share xfer_pos, xfer_size and xfer_active, so bytes taken by one are
// gone for the others.
cdc_state cdc;

void cdc_reset()
{
    memset(&cdc, 0, sizeof cdc);
    memset(&cd_drive, 0, sizeof cd_drive);
}

static int destination() { return (machine.cdc_mode >> 8) & 7; }

static void set_edt()
{
    // The mask clears DSR along with the old EDT: once the transfer has ended, no data is ready.
    machine.cdc_mode = uint16_t((machine.cdc_mode & 0x3FFF) | CDC_EDT);
}

static uint8_t bcd(uint64_t v) { return uint8_t((v / 10 % 10) << 4 | v % 10); }

uint32_t cdc_sector_header(uint32_t lba)
{
    // Widened so that adding 150 cannot wrap. LBA 0 becomes 00:02:00 in mode 1, which is
    // 0x00020001.
    uint64_t t = uint64_t(lba) + 150;
    return uint32_t(bcd(t / 4500)) << 24 | uint32_t(bcd(t / 75 % 60)) << 16 | uint32_t(bcd(t % 75)) << 8 | 1;
}

void cdc_ring_fill(uint32_t lba)
{
    // In a full ring the write slot is also the oldest sector, so filling it drops that one while
    // the count stays at 8.
    cdc_sector& slot = cdc.sector_ring[cdc.ring_write & 7];
    // No data at all (a gap, past the end) reads as zeros as it always did; a
    // sector that is there but could not be read is marked, as a drive's error
    // correction marks a sector it cannot correct.
    cdc.sector_bad[cdc.ring_write & 7] = disc_read_data_status(int32_t(lba), slot.data) == disc_read_failed;
    slot.header = cdc_sector_header(lba);
    cdc.ring_write = (cdc.ring_write + 1) & 7;
    if (cdc.ring_count < CDC_RING_SLOTS) cdc.ring_count++;
}

bool cdc_has_sector() { return cdc.ring_count > 0; }

bool cdc_decode(uint32_t* header)
{
    if (cdc.ring_count <= 0) return false;
    // With ring_write 2 and 5 sectors waiting, the oldest is in slot 5; adding 8 keeps the
    // difference from going negative.
    int oldest = (cdc.ring_write - cdc.ring_count + 8) & 7;
    const cdc_sector& slot = cdc.sector_ring[oldest];
    memcpy(cdc.xfer_buffer, slot.data, CDC_SECTOR_BYTES);
    cdc.xfer_bad = cdc.sector_bad[oldest];
    cdc.xfer_header = slot.header;
    if (header) *header = slot.header;
    cdc.ring_count--;
    machine.cdc_mode &= uint16_t(~(CDC_DSR | CDC_EDT));
    cdc.xfer_pos = 0;
    cdc.xfer_size = CDC_SECTOR_BYTES;
    cdc.xfer_active = 1;
    int d = destination();
    if (d == cdc_dest_main_host || d == cdc_dest_sub_host) machine.cdc_mode |= CDC_DSR;
    else if (d == cdc_dest_pcm || d == cdc_dest_prg || d == cdc_dest_word_ram) cdc_dma();
    return true;
}

bool cdc_decoded_bad() { return cdc.xfer_bad != 0; }

void cdc_write_mode(uint8_t value)
{
    int d = value & 7;
    // Keeps the register index and clears DSR and EDT. If a sector is already decoded, choosing a
    // destination here starts its transfer, so the destination may be set before or after the
    // decode.
    machine.cdc_mode = uint16_t(d << 8 | (machine.cdc_mode & 0xF));
    if (!cdc.xfer_active || (value & 6) == 0) return;
    if (d == cdc_dest_main_host || d == cdc_dest_sub_host) machine.cdc_mode |= CDC_DSR;
    else cdc_dma();   // 4-7; destination 6 moves nothing but completes the transfer
}

uint16_t cdc_host_read_word(bool is_sub)
{
    int want = is_sub ? cdc_dest_sub_host : cdc_dest_main_host;
    // A read by the CPU that is not the destination gives 0 and does not advance the position.
    if (!cdc.xfer_active || destination() != want) return 0;
    // Positions come from save states too: read only inside the buffer.
    int32_t p = cdc.xfer_pos;
    uint8_t hi = p >= 0 && p < CDC_SECTOR_BYTES ? cdc.xfer_buffer[p] : 0;
    uint8_t lo = p >= 0 && p + 1 < CDC_SECTOR_BYTES ? cdc.xfer_buffer[p + 1] : 0;
    cdc.xfer_pos = p + 2;
    if (cdc.xfer_pos >= cdc.xfer_size) {
        cdc.xfer_active = 0;
        set_edt();
    }
    return uint16_t(hi << 8 | lo);
}

uint8_t cdc_reg_index_inc()
{
    cdc.reg_index = uint8_t((cdc.reg_index + 1) & 15);
    return 0;
}

uint8_t cdc_reg_index_next(uint8_t value)
{
    cdc.reg_index = uint8_t((cdc.reg_index + 1) & 15);
    return cdc.reg_index;
}

static void word_ram_dma_byte(uint32_t o, uint8_t b)
{
    if (!machine.wram_1m) {
        machine.word_ram[o & 0x3FFFF] = b;
        return;
    }
    // Byte o of the 1M bank the sub CPU owns (bank 1 - ret).
    uint32_t index = ((o & 0x1FFFE) << 1) | (machine.ret == 0 ? 2u : 0u) | (o & 1);
    machine.word_ram[index] = b;
}

void cdc_dma()
{
    int32_t pos = cdc.xfer_pos < 0 ? 0 : cdc.xfer_pos;
    // Position and size are clamped to the buffer before the copy, since both can come from a save
    // state.
    int32_t size = cdc.xfer_size > CDC_SECTOR_BYTES ? CDC_SECTOR_BYTES : cdc.xfer_size;
    int32_t n = size > pos ? size - pos : 0;
    int d = destination();
    uint32_t a = machine.dma_address;
    const uint8_t* src = cdc.xfer_buffer + pos;
    switch (d) {
    case cdc_dest_pcm:
        audio_sync(0);   // the channels read the old bytes up to the end of the slice before
        for (int32_t i = 0; i < n; i++) pcm_ram_write((a * 4 + uint32_t(i)) & 0xFFF, src[i]);
        break;
    case cdc_dest_prg:
        for (int32_t i = 0; i < n; i++) machine.prg_ram[(a * 8 + uint32_t(i)) & 0x7FFFF] = src[i];
        break;
    case cdc_dest_word_ram:
        for (int32_t i = 0; i < n; i++) word_ram_dma_byte(a * 8 + uint32_t(i), src[i]);
        break;
    default:
        break;
    }
    cdc.xfer_pos = cdc.xfer_size;
    cdc.xfer_active = 0;
    // The bytes move at once but EDT comes later, one sub cycle per byte; cdc_edt_step counts it
    // down and raises the flag.
    cdc.edt_countdown = n;
    // The address ends up behind the data in its own units: 2048 bytes add 512 for PCM and 256 for
    // the other destinations.
    machine.dma_address = uint16_t(a + uint32_t(d == cdc_dest_pcm ? n / 4 : n / 8));
}

void cdc_edt_step(uint32_t sub_cycles)
{
    if (cdc.edt_countdown == 0) return;
    int64_t left = int64_t(cdc.edt_countdown) - int64_t(sub_cycles);
    if (left <= 0) {
        cdc.edt_countdown = 0;
        set_edt();
    } else {
        cdc.edt_countdown = int32_t(left);
    }
}

bool cdc_transfer(uint8_t* out, uint8_t header[4])
{
    // Only the position decides whether data is left; neither the destination nor xfer_active is
    // checked. Bytes of out beyond the remainder are not written.
    if (cdc.xfer_pos >= cdc.xfer_size) return false;
    int32_t pos = cdc.xfer_pos < 0 ? 0 : cdc.xfer_pos;
    int32_t size = cdc.xfer_size > CDC_SECTOR_BYTES ? CDC_SECTOR_BYTES : cdc.xfer_size;
    if (size > pos) memcpy(out, cdc.xfer_buffer + pos, size_t(size - pos));
    header[0] = uint8_t(cdc.xfer_header >> 24);
    header[1] = uint8_t(cdc.xfer_header >> 16);
    header[2] = uint8_t(cdc.xfer_header >> 8);
    header[3] = uint8_t(cdc.xfer_header);
    cdc.xfer_pos = cdc.xfer_size;
    cdc.xfer_active = 0;
    set_edt();
    return true;
}

void cdc_ack() { cdc.xfer_active = 0; }

void cdc_stop()
{
    // The head keeps moving without filling the ring, and a sector already decoded can still be
    // transferred.
    cd_drive.read_enabled = 0;
    cdc.ring_count = 0;
}
