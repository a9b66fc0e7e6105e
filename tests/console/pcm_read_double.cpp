// tests/console/pcm_read_double.cpp — the PCM chip's register read, recorded
// for the bus tests instead of linking the chip.
#include "tests/console/pcm_read_double.h"

uint32_t pcm_last_read_index = 0xFFFFFFFF;

uint8_t pcm_read(uint16_t index)
{
    pcm_last_read_index = index;
    return 0xA5;
}
