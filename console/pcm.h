// console/pcm.h — the CD unit's PCM chip: eight channels playing 8-bit
// sign-and-magnitude samples from 64 KiB of wave RAM, addressed by the sub CPU
// and filled by the CD controller's DMA; one stereo sample every 384 sub-CPU
// clocks (32,552.083 Hz).
#pragma once
#include <cstdint>

struct state_stream;

// One channel's registers and position, saved as 12 bytes in this order.
struct pcm_channel {
    uint8_t env;            // envelope (volume)
    uint8_t pan;            // low nibble left volume, high nibble right volume
    uint16_t fd;            // step per output sample, 5.11 fixed point
    uint16_t ls;            // loop start, sample address
    uint8_t st;             // start address high byte
    uint8_t reserved;       // saved as held
    uint32_t play_address;  // current position, 16.11 fixed point (27 bits)
};

// The chip block, saved byte for byte (65,636 bytes, in this order).
struct pcm_state {
    uint8_t wave_ram[65536];   // bit 7 set = positive, bits 0-6 magnitude; 0xFF = loop marker
    uint8_t sounding;          // register 7 bit 7
    uint8_t wave_bank;         // 4 KiB bank of wave RAM seen through the CPU window
    uint8_t selected_channel;  // channel that registers 0-6 address
    uint8_t channel_off;       // register 8: bit k set = channel k silent
    pcm_channel channels[8];
};

extern pcm_state pcm;

void pcm_power_on();                                // block zeroed, every channel off
void pcm_write_chip(uint16_t index, uint8_t value); // sub CPU write (index 0-0x1FFF), applied at once
uint8_t pcm_read(uint16_t index);                   // sub CPU read (index 0-0x1FFF)
void pcm_ram_write(uint32_t offset, uint8_t value); // CDC DMA byte into the selected bank
void pcm_render(float& left, float& right);         // one stereo sample
void pcm_serialize(state_stream& s);                // the 65,636-byte block, saving or loading
bool pcm_state_valid();                            // after a load: bank, channel and positions within the chip's bits
