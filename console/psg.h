// console/psg.h — the programmable sound generator: three square-wave tones and
// one noise channel, written a byte at a time through the VDP's port range by the
// main CPU and the Z80, rendered one sample every 240 master clocks (223,721.5625 Hz).
#pragma once
#include <cstdint>

struct state_stream;

// The chip record, saved byte for byte (28 bytes, in this order).
struct psg_state {
    uint16_t tone_period[3];   // 10-bit periods of tones 0-2
    uint16_t reserved;         // kept as held, saved as held
    uint8_t attenuation[4];    // tones 0-2 and noise; 0 loudest, 15 off
    uint16_t tone_counter[3];  // down-counters of tones 0-2
    uint16_t noise_counter;
    uint8_t tone_output[3];    // flip-flops of tones 0-2 (0/1)
    uint8_t noise_flip;        // flip-flop of the noise clock (0/1)
    uint16_t lfsr;             // noise shift register; bit 0 is the output
    uint8_t latch;             // channel * 2 + 1 for volume, + 0 for tone/noise control
    uint8_t noise_control;     // bits 0-1 rate, bit 2 white noise
};

extern psg_state psg;
extern float psg_volume_table[16];  // output level per attenuation step; not saved

void psg_power_on();                        // record to power-on values, volume table built
void psg_write_chip(uint8_t value);         // one port byte, applied at once (no catch-up)
void psg_render(float& left, float& right); // one sample; both sides carry the same level
void psg_render_block(float* level, int n);  // n samples' levels (both sides), as n psg_render calls
void psg_serialize(state_stream& s);        // the 28-byte record, saving or loading
bool psg_state_valid();                    // after a load: registers within the chip's bits
