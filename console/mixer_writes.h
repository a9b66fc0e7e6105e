// console/mixer_writes.h — sound-chip register writes that first bring the
// audio up to the writer's time (the Z80's own time while it runs, otherwise
// sys_clock_now), then reach the chip.
#pragma once
#include <cstdint>

void cdda_fader_write(uint16_t value);             // sub register 0x34
uint8_t fm_read(uint32_t address);                 // any address of the chip's range: the status byte
void fm_write(uint32_t port, uint8_t value);       // port & 3 to the chip
void psg_write(uint8_t value);                     // then psg_write_chip
void pcm_write(uint16_t index, uint8_t value);     // sub CPU write: catch up, then pcm_write_chip
uint8_t pcm_bus_read(uint16_t index);              // sub CPU read: catch up for the play positions, then pcm_read
