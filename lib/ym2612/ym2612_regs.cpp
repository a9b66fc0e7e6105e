// lib/ym2612/ym2612_regs.cpp — register writes, key on/off, the timers'
// registers and flags, and the operator fields derived from the registers.
#include <cstring>

#include "ym2612_internal.h"

namespace opn2 {

// Register writes are decoded here into fields of the chip state, and the operator fields derived
// from frequency, detune and multiple are rebuilt as soon as one of their sources changes. A write
// enters at chip_write_register, which picks the global, operator or channel decoder by address
// range. Register 0x27 takes a detour: it goes out to the host and comes back through
// chip_mode_write, which starts and stops the host's timers. Their expiries return through
// chip_timer_expired, and both paths end by asking the host for an interrupt check.
void chip_reset(ym2612_chip_state& c) {
    std::memset(&c, 0, sizeof c);
    for (int ch = 0; ch < 6; ch++) {
        c.ch[ch].pan = 3;
        for (int s = 0; s < 4; s++) {
            // Zeroed memory would mean no attenuation and the attack phase, so both need setting
            // for a silent operator.
            c.ch[ch].op[s].att = 0x3FF;
            c.ch[ch].op[s].phase_eg = eg_release;
        }
        chip_refresh_channel(c, ch);
    }
}

// The result is positive for every register value, from 144 clocks (timer A at 1023) to 589824
// (timer B at 0), so it can't be taken for the negative count that stops a timer.
int32_t chip_timer_period(const ym2612_chip_state& c, uint32_t tnum) {
    // Timer A counts samples; timer B counts every sixteenth sample.
    if (tnum == 0) return (1024 - c.timer_a) * 144;
    return (256 - c.timer_b) * 16 * 144;
}

// Key code: block and a two-bit note from the top four bits of the F-number.
static uint8_t key_code(uint16_t fnum, uint8_t block) {
    uint32_t b10 = (fnum >> 10) & 1, b9 = (fnum >> 9) & 1, b8 = (fnum >> 8) & 1, b7 = (fnum >> 7) & 1;
    // The note is 0 below F-number 0x380, 1 from there, 2 from 0x400 and 3 from 0x480; 0x480 in
    // block 4 gives key code 19.
    uint32_t n3 = (b10 & (b9 | b8 | b7)) | ((b10 ^ 1) & b9 & b8 & b7);
    return (uint8_t)((block << 2) | (b10 << 1) | n3);
}

// Must run after any change to a channel's F-number, block, detune or multiple, to the channel 3
// frequencies, or to the top two mode bits.
void chip_refresh_channel(ym2612_chip_state& c, int channel) {
    c.ch[channel].known_silent = 0;
    const ym2612_tables& t = ym2612_tables_get();
    ym2612_channel& ch = c.ch[channel];
    // In special mode channel 3's S1, S3 and S2 take their frequencies from
    // 0xA9, 0xA8 and 0xAA; S4 keeps the channel's.
    static const int special_index[3] = {1, 0, 2};
    bool special = channel == 2 && (c.mode >> 6) != 0;
    for (int s = 0; s < 4; s++) {
        ym2612_operator& op = ch.op[s];
        if (special && s < 3) {
            op.fnum = c.ch3_fnum[special_index[s]];
            op.block = c.ch3_block[special_index[s]];
        } else {
            op.fnum = ch.fnum;
            op.block = ch.block;
        }
        op.keycode = key_code(op.fnum, op.block);
        uint32_t base = ((uint32_t)op.fnum << op.block) >> 1;
        uint32_t dt = t.detune[op.dt & 3][op.keycode];
        // The mask wraps the sum to 17 bits, also when detune takes a small base below zero.
        base = ((op.dt & 4) ? base - dt : base + dt) & 0x1FFFF;
        // A multiple of 0 means one half: F-number 0x480 in block 4 has base 9216 before detune,
        // so multiple 0 gives 4608 and multiple 2 gives 18432.
        op.inc = op.mul ? base * op.mul : base >> 1;
    }
}

static void key_on(ym2612_operator& op) {
    op.phase = 0;
    op.phase_eg = eg_attack;
    op.ssg_inv = 0;
    // The fastest rates skip the attack and start at full level. An attack rate of 31 always does
    // (2 * 31 = 62); 30 needs at least 2 from key scaling.
    if (eg_rate(op, op.ar) >= 62) op.att = 0;
}

static void key_off(ym2612_operator& op) {
    if (op.phase_eg == eg_release) return;
    // An inverted SSG-EG level is made real, so the release starts from what
    // was heard.
    if ((op.ssg & 8) && ((op.ssg_inv ^ (op.ssg >> 2)) & 1))
        op.att = (uint16_t)(0x200 - (op.att < 0x200 ? op.att : 0x200));
    op.phase_eg = eg_release;
}

// Only a change of the combined state acts, so writing key-on again for a held key doesn't restart
// its envelope, and dropping one key source while the other holds releases nothing.
void chip_update_key(ym2612_chip_state& c, int channel, int slot) {
    c.ch[channel].known_silent = 0;
    ym2612_operator& op = c.ch[channel].op[slot];
    uint8_t want = (op.key_reg | op.key_csm) ? 1 : 0;
    if (want == op.keyed) return;
    op.keyed = want;
    if (want)
        key_on(op);
    else
        key_off(op);
}

void chip_check_interrupts(ym2612_chip_state& c, opn2_interface& intf) {
    uint8_t irq = (c.status & 3) ? 1 : 0;
    if (irq == c.irq) return;
    c.irq = irq;
    intf.update_irq(irq != 0);
}

void chip_mode_write(ym2612_chip_state& c, opn2_interface& intf, uint8_t data) {
    uint8_t old = c.mode;
    if (data & 0x10) c.status &= (uint8_t)~1;
    if (data & 0x20) c.status &= (uint8_t)~2;
    // Stored before the refresh below, which reads the mode from the state. Writing 0x15 over 0
    // clears timer A's flag, stores 0x05 and starts timer A.
    c.mode = data & 0xCF;
    if ((old ^ data) & 0xC0) chip_refresh_channel(c, 2);
    // A timer starts when its load bit goes from 0 to 1 and stops when it is
    // cleared; writing 1 again leaves a running timer alone.
    for (uint32_t n = 0; n < 2; n++) {
        uint8_t bit = (uint8_t)(1 << n);
        if ((data & bit) && !(old & bit))
            intf.set_timer(n, chip_timer_period(c, n));
        else if (!(data & bit) && (old & bit))
            intf.set_timer(n, -1);
    }
    intf.sync_check_interrupts();
}

void chip_timer_expired(ym2612_chip_state& c, opn2_interface& intf, uint32_t tnum) {
    if (tnum == 0) {
        if (c.mode & 0x04) c.status |= 1;
        if ((c.mode >> 6) == 2) c.csm_pending = 1;
        // The period is computed afresh, so a timer value written during a period counts from this
        // expiry on.
        if (c.mode & 0x01) intf.set_timer(0, chip_timer_period(c, 0));
    } else if (tnum == 1) {
        if (c.mode & 0x08) c.status |= 2;
        if (c.mode & 0x02) intf.set_timer(1, chip_timer_period(c, 1));
    }
    intf.sync_check_interrupts();
}

static void write_global(ym2612_chip_state& c, opn2_interface& intf, uint8_t reg, uint8_t data) {
    switch (reg) {
    case 0x21: c.test_21 = data; break;
    case 0x22:
        c.lfo_enable = (data >> 3) & 1;
        c.lfo_rate = data & 7;
        break;
    case 0x24: c.timer_a = (uint16_t)((c.timer_a & 3) | (data << 2)); break;
    case 0x25: c.timer_a = (uint16_t)((c.timer_a & 0x3FC) | (data & 3)); break;
    case 0x26: c.timer_b = data; break;
    case 0x27: intf.sync_mode_write(data); break;
    case 0x28: {
        int ch = data & 3;
        // Channel codes run 0-2 and 4-6, so 3 and 7 select nothing; 0xF5 keys all four operators
        // of channel index 4.
        if (ch == 3) break;
        if (data & 4) ch += 3;
        // Key bits 4-7 are S1, S2, S3, S4; slots are in register order.
        static const int slot_of_bit[4] = {0, 2, 1, 3};
        for (int b = 0; b < 4; b++) {
            int s = slot_of_bit[b];
            c.ch[ch].op[s].key_reg = (data >> (4 + b)) & 1;
            chip_update_key(c, ch, s);
        }
        break;
    }
    case 0x2A: c.dac_data = data; break;
    case 0x2B: c.dac_enable = data >> 7; break;
    case 0x2C:
        c.test_2c = data;
        c.dac_low_bit = (data >> 3) & 1;
        break;
    default: break;
    }
}

static void write_operator(ym2612_chip_state& c, int channel, uint8_t reg, uint8_t data) {
    ym2612_operator& op = c.ch[channel].op[(reg >> 2) & 3];
    switch (reg & 0xF0) {
    case 0x30:
        op.dt = (data >> 4) & 7;
        op.mul = data & 15;
        // Only this group feeds the phase increment; the rates and key scale are read when eg_rate
        // is called.
        chip_refresh_channel(c, channel);
        break;
    case 0x40: op.tl = data & 0x7F; break;
    case 0x50:
        op.ks = data >> 6;
        op.ar = data & 31;
        break;
    case 0x60:
        op.am_on = data >> 7;
        op.d1r = data & 31;
        break;
    case 0x70: op.d2r = data & 31; break;
    case 0x80:
        op.sl = data >> 4;
        op.rr = data & 15;
        break;
    case 0x90: op.ssg = data & 15; break;
    default: break;
    }
}

static void write_channel(ym2612_chip_state& c, int bank, int channel, uint8_t reg, uint8_t data) {
    ym2612_channel& ch = c.ch[channel];
    int index = reg & 3;
    switch (reg & 0xFC) {
    case 0xA0:
        // The high byte waits in a latch until the low byte is written.
        ch.fnum = (uint16_t)(((c.fnum_latch & 7) << 8) | data);
        ch.block = (c.fnum_latch >> 3) & 7;
        chip_refresh_channel(c, channel);
        break;
    // One latch serves all six channels, so a high and low byte pair must not be interleaved with
    // another channel's.
    case 0xA4: c.fnum_latch = data & 0x3F; break;
    case 0xA8:
        if (bank != 0) break;
        c.ch3_fnum[index] = (uint16_t)(((c.ch3_fnum_latch & 7) << 8) | data);
        c.ch3_block[index] = (c.ch3_fnum_latch >> 3) & 7;
        // The index picks one of the three special frequencies, not a channel; all of them belong
        // to channel index 2.
        chip_refresh_channel(c, 2);
        break;
    case 0xAC:
        if (bank != 0) break;
        c.ch3_fnum_latch = data & 0x3F;
        break;
    case 0xB0:
        ch.fb = (data >> 3) & 7;
        ch.alg = data & 7;
        break;
    case 0xB4:
        ch.pan = data >> 6;
        ch.ams = (data >> 4) & 3;
        ch.pms = data & 7;
        break;
    default: break;
    }
}

void chip_write_register(ym2612_chip_state& c, opn2_interface& intf, uint16_t reg, uint8_t data) {
    for (ym2612_channel& ch : c.ch) ch.known_silent = 0;
    int bank = (reg >> 8) & 1;
    uint8_t r = (uint8_t)reg;
    if (r < 0x30) {
        if (bank == 0 && r >= 0x20) write_global(c, intf, r, data);
        return;
    }
    // No channel answers to low bits of 3; dropping them here also keeps the channel and special
    // frequency indexes in range.
    if ((r & 3) == 3 || r >= 0xB8) return;
    int channel = (r & 3) + 3 * bank;
    if (r < 0xA0)
        write_operator(c, channel, r, data);
    else
        write_channel(c, bank, channel, r, data);
}

} // namespace opn2
