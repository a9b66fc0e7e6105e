// console/cdbios.cpp — the CD BIOS call codes on the drive and the CDC.
#include "console/cdbios.h"
#include "console/cd_drive.h"
#include "console/cdc.h"
#include "console/machine.h"
#include "console/sub_map.h"
#include "disc/disc.h"
#include <cstdio>
#include <cstdlib>

// Carries out CD BIOS calls: hle_cdbios takes the code from D0, reads arguments through A0 and
// passes them to the drive or the CDC. Drive commands return at once and progress under cd_tick,
// so a program follows them through the status (0x81) or asks for a waiting sector (0x8A). A
// sector is then decoded (0x8B), copied to memory (0x8C) and acknowledged (0x8D).
constexpr int32_t CDBIOS_CALL_CYCLES = 100;
constexpr int32_t CDBIOS_TRANSFER_CYCLES = 8192;

uint32_t sub_read32(uint32_t address)
{
    return uint32_t(sub_read16(address)) << 16 | sub_read16(address + 2);
}

static void seek_track(uint16_t track)
{
    const disc_toc& toc = disc_get_toc();
    // A track outside the TOC leaves the drive as it was, whereas cdd_play_track stops it.
    if (track >= 1 && track <= toc.track_count && track <= disc_max_tracks)
        cdd_seek(uint32_t(toc.tracks[track - 1].lba));
}

static uint32_t header_lba(const uint8_t h[4])
{
    auto from_bcd = [](uint8_t v) { return uint32_t((v >> 4) * 10 + (v & 15)); };
    // Undoes cdc_sector_header: 00:02:16 gives 2 * 75 + 16 - 150 = 16.
    return (from_bcd(h[0]) * 60 + from_bcd(h[1])) * 75 + from_bcd(h[2]) - 150;
}

static bool transfer(m68k_context* c)
{
    static uint8_t data[CDC_SECTOR_BYTES];
    uint8_t header[4];
    // cdc_transfer fills in only the bytes not yet taken, so without this the static buffer would
    // show the tail of an earlier sector.
    for (uint8_t& b : data) b = 0;
    if (!cdc_transfer(data, header)) return false;
    if (getenv("CK_CDCLOG")) fprintf(stderr, "cdctrn lba %u -> %06x\n", header_lba(header), c->a[0]);
    for (uint32_t i = 0; i < CDC_SECTOR_BYTES; i++) sub_write8(c->a[0] + i, data[i]);
    for (uint32_t i = 0; i < 4; i++) sub_write8(c->a[1] + i, header[i]);
    // Both pointers move past what was written, so a following call continues behind it. A failed
    // transfer leaves them alone.
    c->a[0] += CDC_SECTOR_BYTES;
    c->a[1] += 4;
    c->cycles += CDBIOS_TRANSFER_CYCLES;
    return true;
}

void hle_cdbios(m68k_context* c)
{
    c->sr &= uint16_t(~SR_C);
    bool failed = false;
    uint16_t code = uint16_t(c->d[0]);
    switch (code) {
    case 0x02: cdd_stop(); break;
    case 0x03: cdd_pause(true); break;
    case 0x04: cdd_pause(false); break;
    case 0x10: cdd_init(); break;
    case 0x11: cdd_play_track(sub_read16(c->a[0]), 2); break;
    case 0x12: cdd_play_track(sub_read16(c->a[0]), 0); break;
    case 0x13: cdd_play_track(sub_read16(c->a[0]), 1); break;
    case 0x15: case 0x16: case 0x19: seek_track(sub_read16(c->a[0])); break;
    case 0x17: cdd_read(sub_read32(c->a[0]), 0); break;
    case 0x18: cdd_seek(sub_read32(c->a[0])); break;
    case 0x20: cdd_read(sub_read32(c->a[0]), sub_read32(c->a[0] + 4)); break;
    case 0x21: {
        uint32_t first = sub_read32(c->a[0]), last = sub_read32(c->a[0] + 4);
        // Both ends are included: 100 to 102 reads 3 sectors. A last sector below the first reads
        // just one.
        cdd_read(first, last < first ? 1 : last - first + 1);
        break;
    }
    case 0x81: {
        uint16_t status = cdd_status_word();
        machine.prg_ram[CDD_STATUS_ADDRESS] = uint8_t(status >> 8);
        machine.prg_ram[CDD_STATUS_ADDRESS + 1] = uint8_t(status);
        c->a[0] = CDD_STATUS_ADDRESS;
        break;
    }
    case 0x85: case 0x86: break;
    case 0x87: case 0x88: cd_drive.read_enabled = 1; break;
    case 0x89: cdc_stop(); break;
    case 0x8A: failed = !cdc_has_sector(); break;
    case 0x8B: {
        uint32_t header;
        if (cdc_decode(&header)) {
            c->d[0] = header;
            c->d[1] = cdc_decoded_bad() ? CDBIOS_SECTOR_ERROR : 0;
        } else {
            failed = true;
        }
        break;
    }
    case 0x8C: failed = !transfer(c); break;
    case 0x8D: cdc_ack(); break;
    case 0x95: machine.led = uint8_t(c->d[1]); break;
    default: fprintf(stderr, "hle: CDBIOS function %02x\n", code); break;
    }
    if (failed) c->sr |= SR_C;
    c->cycles += CDBIOS_CALL_CYCLES;
}
