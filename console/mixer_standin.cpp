// console/mixer_standin.cpp — until the mixer exists: silence, and the FM chip
// reads as never busy; PCM writes do not reach the chip yet.
#include "console/mixer.h"
#include "console/state_stream.h"

void audio_init() {}
void audio_catch_up(uint64_t t) {}
void audio_mix() {}
void cdda_fader_write(uint16_t value) {}
uint8_t fm_read(uint32_t address) { return 0; }
void fm_write(int port, uint8_t value) {}
void audio_save_state(state_stream& s) {}
void pcm_write(uint16_t index, uint8_t value) {}
