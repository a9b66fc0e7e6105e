// console/io_pads.h — the controller ports at 0xA10000: three- and six-button
// pads driven through the TH line, with newly pressed buttons latched until the
// game has read them in both TH phases.
#pragma once
#include <cstdint>

struct io_pad_input {
    uint16_t pad_bits[2];       // console_pad_bits per port, 1 = pressed
    uint16_t pad_latched[2];    // pressed since last read in both TH phases
    uint8_t pad_latch_seen[2];  // bit 0 read with TH high, bit 1 with TH low
};

extern io_pad_input io_pads;    // front-end input; not part of save states
extern bool io_six_button;      // six-button protocol on both ports

void io_reset();                              // power-on state of the ports
uint8_t io_read(uint32_t address);            // register (address >> 1) & 0xF
void io_write(uint32_t address, uint8_t value);
void io_set_pad(int port, uint16_t bits);     // the front end's input for port 0 or 1
uint8_t io_read_pad(int port);                // data register value of port 0 or 1
