// tests/console/pcm_read_double.h — what the PCM read double saw.
#pragma once
#include "console/pcm.h"

extern uint32_t pcm_last_read_index;   // index of the last pcm_read
