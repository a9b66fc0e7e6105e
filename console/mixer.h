// console/mixer.h — the sound mixer: brings every sound source up to a
// master-clock time and mixes them into the 48,000 Hz output ring.
#pragma once
#include <cstdint>

struct state_stream;

void audio_init();                         // power-on state
void audio_catch_up(uint64_t t);           // generate all sources up to master time t
void audio_mix();
void cdda_fader_write(uint16_t value);     // sub register 0x34
uint8_t fm_read(uint32_t address);         // catch up, then the FM status
void fm_write(int port, uint8_t value);    // catch up, then the FM register write
void pcm_write(uint16_t index, uint8_t value); // sub CPU write: catch up (registers only), then the chip
void audio_save_state(state_stream& s);
