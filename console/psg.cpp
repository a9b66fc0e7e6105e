// console/psg.cpp — PSG power-on, port writes and the saved record.
#include "console/psg.h"
#include "console/state_stream.h"
#include <cmath>
#include <cstring>

psg_state psg;
float psg_volume_table[16];

void psg_power_on()
{
    memset(&psg, 0, sizeof psg);
    for (int ch = 0; ch < 4; ch++) psg.attenuation[ch] = 15;
    psg.lfsr = 0x8000;
    // 2 dB per attenuation step; a quarter of full scale per channel so four
    // channels at full volume reach exactly 1.0.
    for (int i = 0; i < 15; i++) psg_volume_table[i] = float(0.25 * pow(10.0, -i / 10.0));
    psg_volume_table[15] = 0.0f;
}

void psg_write_chip(uint8_t value)
{
    if (value & 0x80) {
        psg.latch = (value >> 4) & 7;
        int ch = psg.latch >> 1;
        if (value & 0x10) {
            psg.attenuation[ch] = value & 15;
        } else if (ch < 3) {
            psg.tone_period[ch] = uint16_t((psg.tone_period[ch] & 0x3F0) | (value & 15));
        } else {
            psg.noise_control = value & 7;
            psg.lfsr = 0x8000;
        }
        return;
    }
    // A loaded state may hold any latch byte; only its low three bits exist on the chip.
    int latch = psg.latch & 7;
    int ch = latch >> 1;
    if (latch & 1) {
        psg.attenuation[ch] = value & 15;
    } else if (latch < 6) {
        psg.tone_period[ch] = uint16_t(((value << 4) & 0x3F0) | (psg.tone_period[ch] & 15));
    } else {
        psg.noise_control = value & 7;
        psg.lfsr = 0x8000;
    }
}

void psg_serialize(state_stream& s)
{
    for (int ch = 0; ch < 3; ch++) state_u16(s, psg.tone_period[ch]);
    state_u16(s, psg.reserved);
    for (int ch = 0; ch < 4; ch++) state_u8(s, psg.attenuation[ch]);
    for (int ch = 0; ch < 3; ch++) state_u16(s, psg.tone_counter[ch]);
    state_u16(s, psg.noise_counter);
    for (int ch = 0; ch < 3; ch++) state_u8(s, psg.tone_output[ch]);
    state_u8(s, psg.noise_flip);
    state_u16(s, psg.lfsr);
    state_u8(s, psg.latch);
    state_u8(s, psg.noise_control);
}

// Registers hold only the bits the chip has; every write masks them.
bool psg_state_valid()
{
    for (uint16_t p : psg.tone_period)
        if (p > 0x3FF) return false;
    for (uint8_t a : psg.attenuation)
        if (a > 15) return false;
    for (uint8_t o : psg.tone_output)
        if (o > 1) return false;
    return psg.noise_flip <= 1 && psg.latch <= 7 && psg.noise_control <= 7;
}
