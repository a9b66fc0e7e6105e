// console/psg_render.cpp — one PSG sample: advance the tone and noise counters
// by one tick and sum the levels of the channels whose output is high.
#include "console/psg.h"

void psg_render(float& left, float& right)
{
    float x = 0.0f;
    for (int ch = 0; ch < 3; ch++) {
        uint16_t period = psg.tone_period[ch];
        if (period <= 1) {
            // Too fast to hear: the output sits high, a DC level the mixer removes.
            psg.tone_output[ch] = 1;
        } else {
            psg.tone_counter[ch]--;
            if (psg.tone_counter[ch] == 0) {
                psg.tone_counter[ch] = period;
                psg.tone_output[ch] ^= 1;
            }
        }
        if (psg.tone_output[ch]) x += psg_volume_table[psg.attenuation[ch] & 15];
    }

    int rate = psg.noise_control & 3;
    uint16_t noise_period = rate == 3 ? psg.tone_period[2] : uint16_t(16 << rate);
    if (noise_period == 0) noise_period = 1;
    if (psg.noise_counter == 0 || --psg.noise_counter == 0) {
        psg.noise_counter = noise_period;
        psg.noise_flip ^= 1;
        if (psg.noise_flip) {
            uint16_t r = psg.lfsr;
            uint16_t bit = (psg.noise_control & 4) ? ((r ^ (r >> 3)) & 1) : (r & 1);
            psg.lfsr = uint16_t((r >> 1) | (bit << 15));
        }
    }
    if (psg.lfsr & 1) x += psg_volume_table[psg.attenuation[3] & 15];

    left = x;
    right = x;
}

// The level and the counters change only on the samples where a counter runs
// out, so the samples in between are one level, and the counters move by the
// length of the run at once; each sample where a counter runs out is an
// ordinary psg_render.
void psg_render_block(float* level, int n)
{
    int done = 0;
    while (done < n) {
        // Samples up to and including the next one on which a counter runs out.
        uint32_t run = uint32_t(n - done);
        for (int ch = 0; ch < 3; ch++) {
            if (psg.tone_period[ch] <= 1) continue;
            uint32_t due = psg.tone_counter[ch] == 0 ? 65536u : psg.tone_counter[ch];
            if (due < run) run = due;
        }
        uint32_t noise_due = psg.noise_counter == 0 ? 1u : psg.noise_counter;
        if (noise_due < run) run = noise_due;
        uint32_t quiet = run - 1;   // samples on which nothing runs out
        if (quiet > 0) {
            float x = 0.0f;
            for (int ch = 0; ch < 3; ch++) {
                if (psg.tone_period[ch] <= 1) psg.tone_output[ch] = 1;
                else psg.tone_counter[ch] = uint16_t(psg.tone_counter[ch] - quiet);
                if (psg.tone_output[ch]) x += psg_volume_table[psg.attenuation[ch] & 15];
            }
            psg.noise_counter = uint16_t(psg.noise_counter - quiet);
            if (psg.lfsr & 1) x += psg_volume_table[psg.attenuation[3] & 15];
            for (uint32_t k = 0; k < quiet; k++) level[done + int(k)] = x;
            done += int(quiet);
        }
        if (done < n) {
            float l, r;
            psg_render(l, r);
            level[done++] = l;
        }
    }
}
