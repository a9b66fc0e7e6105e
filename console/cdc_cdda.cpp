// console/cdc_cdda.cpp — the CD-DA ring: the drive pushes a sector's frames
// every tick, the mixer takes them one at a time at 44,100 Hz.
#include "console/cdc.h"
#include "console/mixer.h"
#include <cassert>
#include <cstring>

static_assert((CDDA_RING_FRAMES & (CDDA_RING_FRAMES - 1)) == 0);

void cdda_push(const int16_t* frames, uint32_t count)
{
    assert(count == 0 || frames);
    assert(cdc.cdda_in - cdc.cdda_out <= CDDA_RING_FRAMES);
    // The mixer takes what was due up to the end of the slice before first,
    // so the new frames (and an overflow) meet the ring as it would be then.
    audio_sync(0);
    for (uint32_t i = 0; i < count; i++) {
        uint32_t slot = (cdc.cdda_in & (CDDA_RING_FRAMES - 1)) * 2;
        cdc.cdda_ring[slot] = frames[2 * i];
        cdc.cdda_ring[slot + 1] = frames[2 * i + 1];
        cdc.cdda_in++;
    }
    if (cdc.cdda_in - cdc.cdda_out > CDDA_RING_FRAMES) cdc.cdda_out = cdc.cdda_in - CDDA_RING_FRAMES;
}

uint32_t cdda_read(int16_t* out, uint32_t count)
{
    assert(count == 0 || out);
    assert(cdc.cdda_in - cdc.cdda_out <= CDDA_RING_FRAMES);
    // The counters run free; their difference stays right across the 2^32 wrap.
    uint32_t copied = 0;
    while (copied < count && cdc.cdda_in - cdc.cdda_out != 0) {
        uint32_t slot = (cdc.cdda_out & (CDDA_RING_FRAMES - 1)) * 2;
        out[2 * copied] = cdc.cdda_ring[slot];
        out[2 * copied + 1] = cdc.cdda_ring[slot + 1];
        cdc.cdda_out++;
        copied++;
    }
    if (copied < count) memset(out + 2 * copied, 0, size_t(count - copied) * 2 * sizeof(int16_t));
    return copied;
}
