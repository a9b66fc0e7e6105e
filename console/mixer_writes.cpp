// console/mixer_writes.cpp — sound register accesses from the CPUs: each first
// generates the audio up to the writer's time, so the change lands on the
// sample where it happened (the mixing follows at the end of the frame).
// Generation is otherwise left to the end of a run; audio_sync brings it up to
// where generating after every slice would have it.
#include "console/mixer_writes.h"
#include "console/mixer.h"
#include "console/fm_chip.h"
#include "console/machine.h"
#include "console/pcm.h"
#include "console/psg.h"
#include "console/z80_bus.h"

// While the Z80 runs, its own time is ahead of or behind the main CPU's.
static inline uint64_t audio_now()
{
    return z80_in_run ? z80_step_time : sys_clock_now();
}

uint8_t fm_read(uint32_t address)
{
    audio_sync(audio_now());
    return ym2612_read_status();
}

void fm_write(uint32_t port, uint8_t value)
{
    audio_sync(audio_now());
    ym2612_write(port & 3, value);
}

void psg_write(uint8_t value)
{
    audio_sync(audio_now());
    psg_write_chip(value);
}

// A wave RAM write lands where the slice's generation would have found it: up
// to the end of the slice before, the channels read the old bytes.
void pcm_write(uint16_t index, uint8_t value)
{
    audio_sync((index & 0x1000) == 0 ? audio_now() : 0);
    pcm_write_chip(index, value);
}

// The play positions move as the chip is generated.
uint8_t pcm_bus_read(uint16_t index)
{
    if ((index & 0x1FF0) == 0x10) audio_sync(0);
    return pcm_read(index);
}

void cdda_fader_write(uint16_t value)
{
    audio_sync(audio_now());
    uint16_t v = (value >> 4) & 0x7FF;
    mixer.cdda_volume = v > 1024 ? 1024 : v;
}
