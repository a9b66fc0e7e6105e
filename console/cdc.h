// console/cdc.h — the CD data controller: the drive's sector ring, the
// decoded sector's way out (host port, DMA, BIOS transfer) and the CD-DA ring.
//
// Registers live in the machine block: `cdc_mode` (bits 0-3 register index,
// 8-10 destination, 14 DSR, 15 EDT) and `dma_address` (units of 8 bytes, or 4
// for PCM wave RAM). The CDC's own register file is not emulated.
#pragma once
#include <cstdint>

struct state_stream;

constexpr int CDC_RING_SLOTS = 8;
constexpr int CDC_SECTOR_BYTES = 2048;
constexpr uint32_t CDDA_RING_FRAMES = 8192;           // a power of two
constexpr uint16_t CDC_DSR = 0x4000, CDC_EDT = 0x8000;

enum cdc_destination : int {
    cdc_dest_main_host = 2, cdc_dest_sub_host = 3, cdc_dest_pcm = 4, cdc_dest_prg = 5,
    cdc_dest_word_ram = 7,
};

struct cdc_sector {
    uint8_t data[CDC_SECTOR_BYTES];
    uint32_t header;   // BCD minute << 24 | second << 16 | frame << 8 | mode
};

struct cdc_state {
    cdc_sector sector_ring[CDC_RING_SLOTS]; // oldest first from ring_write - ring_count
    int32_t ring_write;                     // slot the next sector fills, 0-7
    int32_t ring_count;                     // sectors waiting, 0-8
    uint8_t xfer_buffer[CDC_SECTOR_BYTES];  // the decoded sector
    uint32_t xfer_header;
    int32_t xfer_pos;                       // next byte to transfer
    int32_t xfer_size;                      // 2048 while a sector is decoded
    uint8_t xfer_active;                    // a decoded sector awaits or undergoes transfer
    int32_t edt_countdown;                  // sub cycles until a DMA's EDT; 0 = none
    uint8_t reg_index;                      // advanced by the register-data port, 0-15
    int16_t cdda_ring[CDDA_RING_FRAMES * 2]; // left, right; frame k at slot k & 0x1FFF
    uint32_t cdda_in;                       // frames pushed, free-running
    uint32_t cdda_out;                      // frames taken, free-running
    // Sectors the drive could not read (a damaged image): their data are zeros
    // and the CD BIOS reports them as bad. Not in save states, whose layout is
    // fixed; a load clears them.
    uint8_t sector_bad[CDC_RING_SLOTS];
    uint8_t xfer_bad;                       // the decoded sector is one of them
};

extern cdc_state cdc;

void cdc_reset();                          // power-on: CDC, CD-DA ring and the drive record all zero
void cdc_write_mode(uint8_t value);        // destination write, sub register 0x04
uint16_t cdc_host_read_word(bool is_sub);  // host data port
uint8_t cdc_reg_index_inc();               // read of sub register 0x06; returns 0
uint8_t cdc_reg_index_next(uint8_t value); // write of sub register 0x07; returns the new index
void cd_save_state(state_stream& s);       // the CD section of a save state (drive + CDC + CD-DA)
bool cd_state_valid();                    // after a load: the section as read held only reachable values

// For the drive.
void cdc_ring_fill(uint32_t lba);          // reads the data sector into the next slot (a full ring drops its oldest); marks it bad when the read failed
void cdc_edt_step(uint32_t sub_cycles);    // counts a DMA's end-of-transfer delay down
uint32_t cdc_sector_header(uint32_t lba);  // BCD time of lba + 150, mode 1

// For the CD BIOS.
bool cdc_decode(uint32_t* header);         // oldest waiting sector becomes the transfer sector; false when none
bool cdc_decoded_bad();                    // the transfer sector could not be read from the disc
bool cdc_transfer(uint8_t* out2048, uint8_t header[4]); // what is left of it; false when nothing is left
bool cdc_has_sector();
void cdc_stop();                           // reading off, waiting sectors dropped
void cdc_ack();                            // the transfer ends
void cdc_dma();                            // DMA of what is left of the decoded sector

// The CD-DA ring between the drive and the mixer: interleaved signed 16-bit
// left, right frames at 44,100 Hz. A full ring drops its oldest frames.
void cdda_push(const int16_t* frames, uint32_t count);
uint32_t cdda_read(int16_t* out, uint32_t count); // frames copied; the rest of out is zero-filled
