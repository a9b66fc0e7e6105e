// console/pcm_render.cpp — one PCM sample: every channel that is on reads its
// current wave byte, follows the loop marker, steps, and adds its panned,
// enveloped level to the two sums.
#include "console/pcm.h"

void pcm_render(float& left, float& right)
{
    if (!pcm.sounding) {
        left = 0.0f;
        right = 0.0f;
        return;
    }
    int32_t sum_l = 0, sum_r = 0;
    for (int k = 0; k < 8; k++) {
        if (pcm.channel_off & (1 << k)) continue;
        pcm_channel& c = pcm.channels[k];
        uint8_t b = pcm.wave_ram[(c.play_address >> 11) & 0xFFFF];
        if (b == 0xFF) {
            c.play_address = uint32_t(c.ls) << 11;
            b = pcm.wave_ram[c.ls];
            if (b == 0xFF) continue;  // a loop of nothing: silent, parked at the loop start
        }
        c.play_address = (c.play_address + c.fd) & 0x7FFFFFF;
        int32_t m = b & 0x7F;
        int32_t l = (m * (c.pan & 15) * c.env) >> 5;
        int32_t r = (m * (c.pan >> 4) * c.env) >> 5;
        if (b & 0x80) {
            sum_l += l;
            sum_r += r;
        } else {
            sum_l -= l;
            sum_r -= r;
        }
    }
    if (sum_l > 32767) sum_l = 32767;
    if (sum_l < -32768) sum_l = -32768;
    if (sum_r > 32767) sum_r = 32767;
    if (sum_r < -32768) sum_r = -32768;
    left = float(sum_l) * (1.0f / 32768.0f);
    right = float(sum_r) * (1.0f / 32768.0f);
}
