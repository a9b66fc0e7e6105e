// lib/ym2612/ym2612_internal.h — the chip's state and the free functions that
// work on it; shared by the library's files, not part of its interface.
#pragma once
#include <cstdint>
#include <vector>

#include "ym2612.h"

namespace opn2 {

enum eg_phase : uint8_t { eg_attack = 0, eg_decay = 1, eg_sustain = 2, eg_release = 3 };

// Operators are kept in register order: slot 0 = S1 (+0), 1 = S3 (+4),
// 2 = S2 (+8), 3 = S4 (+0xC). The chip computes them in this order, which is
// why some modulation paths see the previous sample's output.
struct ym2612_operator {
    // registers
    uint8_t dt;          // detune 0-7 (bit 2 = negative)
    uint8_t mul;         // multiple 0-15
    uint8_t tl;          // total level 0-127
    uint8_t ks;          // key scale 0-3
    uint8_t ar, d1r, d2r;// 0-31
    uint8_t rr;          // 0-15
    uint8_t sl;          // sustain level register 0-15
    uint8_t am_on;       // amplitude modulation enable
    uint8_t ssg;         // SSG-EG 0-15 (bit 3 enable, 2 attack, 1 alternate, 0 hold)
    // dynamic
    uint32_t phase;      // 20-bit phase counter
    uint16_t att;        // 10-bit envelope attenuation
    uint8_t phase_eg;    // eg_phase
    uint8_t key_reg;     // key held by register 0x28
    uint8_t key_csm;     // key held by a CSM timer overflow for one sample
    uint8_t keyed;       // the envelope's key state: key_reg | key_csm as last seen
    uint8_t ssg_inv;     // SSG-EG alternate inversion
    int16_t out;         // last output, 14-bit signed
    // derived, rebuilt from the above (not saved)
    uint32_t inc;        // phase increment without PM
    uint8_t keycode;     // block and note, 0-31
    uint16_t fnum;       // frequency this operator runs at (channel or channel 3 special)
    uint8_t block;
};

struct ym2612_channel {
    ym2612_operator op[4];
    uint16_t fnum;       // 11 bits
    uint8_t block;       // 3 bits
    uint8_t fb;          // feedback 0-7
    uint8_t alg;         // algorithm 0-7
    uint8_t pan;         // bit 1 left, bit 0 right
    uint8_t ams, pms;
    int16_t fb_prev;     // S1 output of the sample before op[0].out
    // derived (not saved): the channel was found silent (see channel_silent)
    // and no key or register has changed since, so it still is
    uint8_t known_silent;
};

struct ym2612_chip_state {
    ym2612_channel ch[6];
    uint16_t ch3_fnum[3];   // channel 3 special frequencies, by register 0xA8-0xAA
    uint8_t ch3_block[3];
    uint8_t fnum_latch;     // high byte written to 0xA4-0xA6, applied by the low byte
    uint8_t ch3_fnum_latch; // same for 0xAC-0xAE
    uint16_t address;       // bank << 8 | register

    uint8_t lfo_enable, lfo_rate;
    uint8_t lfo_step;       // 7-bit LFO position
    uint8_t lfo_divider;    // samples since the last step

    uint32_t eg_counter;    // envelope ticks since reset
    uint8_t eg_divider;     // samples since the last tick (ticks every 3 samples)

    uint16_t timer_a;       // 10 bits
    uint8_t timer_b;
    uint8_t mode;           // last value written to 0x27 (flag reset bits cleared)
    uint8_t status;         // bit 0 timer A flag, bit 1 timer B flag
    uint8_t irq;            // IRQ line as last reported
    uint8_t csm_pending;    // timer A overflowed in CSM mode: key channel 3 on at the next sample

    uint8_t dac_enable, dac_data, dac_low_bit;
    uint8_t test_21, test_2c;
};

// tables (ym2612_tables.cpp)
struct ym2612_tables {
    uint16_t logsin[256];      // -log2(sin) of a quarter wave, 4.8 fixed point
    uint16_t exp[256];         // 2^(-x/256) mantissa, 10 bits without the leading one
    uint8_t eg_inc[64][8];     // envelope increment per rate and counter position
    uint8_t eg_shift[64];      // ticks between updates = 1 << shift
    uint8_t detune[4][32];     // phase increment offset by detune 0-3 and key code
    uint16_t pm_scale[8][8];   // PM offset per PMS and quarter-wave position, in 1/65536 of the F-number
};
const ym2612_tables& ym2612_tables_get();

// Samples per LFO step (128 steps per cycle): with an 8 MHz clock these give
// the documented 3.98, 5.56, 6.02, 6.37, 6.88, 9.63, 48.1 and 72.2 Hz.
static constexpr uint8_t lfo_periods[8] = {109, 78, 72, 68, 63, 45, 9, 6};

// Effective envelope rate of a 4- or 5-bit rate register: doubled, plus the
// key scaling of the operator's key code; a register of 0 stays 0.
inline uint8_t eg_rate(const ym2612_operator& op, uint32_t r) {
    if (r == 0) return 0;
    uint32_t rate = 2 * r + (op.keycode >> (3 - op.ks));
    return (uint8_t)(rate > 63 ? 63 : rate);
}

// registers and keys (ym2612_regs.cpp)
void chip_reset(ym2612_chip_state& c);
void chip_write_register(ym2612_chip_state& c, opn2_interface& intf, uint16_t reg, uint8_t data);
void chip_mode_write(ym2612_chip_state& c, opn2_interface& intf, uint8_t data);
void chip_timer_expired(ym2612_chip_state& c, opn2_interface& intf, uint32_t tnum);
void chip_check_interrupts(ym2612_chip_state& c, opn2_interface& intf);
void chip_update_key(ym2612_chip_state& c, int channel, int slot);
void chip_refresh_channel(ym2612_chip_state& c, int channel);   // rebuild derived operator fields
int32_t chip_timer_period(const ym2612_chip_state& c, uint32_t tnum);

// sample generation (ym2612_render.cpp)
void chip_generate(ym2612_chip_state& c, ym2612_output* out, uint32_t count);

// save state (ym2612_state.cpp)
void chip_save(const ym2612_chip_state& c, std::vector<uint8_t>& out);
bool chip_restore(ym2612_chip_state& c, const std::vector<uint8_t>& in);

} // namespace opn2
