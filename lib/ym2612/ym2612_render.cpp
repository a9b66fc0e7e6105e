// lib/ym2612/ym2612_render.cpp — one sample at a time: LFO, envelope
// generator, phase generator, the operators of the eight algorithms, and the
// 9-bit DAC of every channel.
#include "ym2612_internal.h"

namespace opn2 {

// AM depth by AMS: 0, 1.4, 5.9 and 11.8 dB of the 126-unit LFO triangle.
static const uint8_t ams_shift[4] = {8, 3, 1, 0};

// SSG-EG at the end of a sweep (attenuation at 0x200, the 48 dB the sweep
// covers): hold keeps the last level or silence, alternate flips the output
// over, and anything but hold starts the next sweep with a new attack; a
// plain repeat also restarts the phase, as a key-on would.
static void eg_ssg_check(ym2612_operator& op) {
    if (op.att < 0x200) return;
    if (op.phase_eg == eg_release) {
        op.att = 0x3FF;
        return;
    }
    if (op.phase_eg == eg_attack) return;
    bool alternate = (op.ssg & 2) != 0, hold = (op.ssg & 1) != 0;
    if (hold) {
        if (alternate) op.ssg_inv = 1;
        // Held where the output is loudest when inverted, else silent.
        op.att = ((op.ssg_inv ^ (op.ssg >> 2)) & 1) ? 0x200 : 0x3FF;
        return;
    }
    if (alternate)
        op.ssg_inv ^= 1;
    else
        op.phase = 0;
    op.phase_eg = eg_attack;
    if (eg_rate(op, op.ar) >= 62) op.att = 0;
}

static void eg_tick(const ym2612_tables& t, ym2612_operator& op, uint32_t counter) {
    bool ssg = (op.ssg & 8) != 0;
    if (ssg) eg_ssg_check(op);
    if (op.phase_eg == eg_attack && op.att == 0) op.phase_eg = eg_decay;
    if (op.phase_eg == eg_decay) {
        uint32_t level = op.sl == 15 ? 0x3E0 : op.sl << 5;
        if (op.att >= level) op.phase_eg = eg_sustain;
    }
    uint32_t r;
    switch (op.phase_eg) {
    case eg_attack: r = op.ar; break;
    case eg_decay: r = op.d1r; break;
    case eg_sustain: r = op.d2r; break;
    default: r = op.rr * 2 + 1; break;
    }
    uint8_t rate = eg_rate(op, r);
    uint32_t shift = t.eg_shift[rate];
    if (counter & ((1u << shift) - 1)) return;
    uint32_t inc = t.eg_inc[rate][(counter >> shift) & 7];
    if (op.phase_eg == eg_attack) {
        if (rate >= 62) {
            op.att = 0;
        } else if (inc) {
            int32_t a = op.att;
            a += (~a * (int32_t)inc) >> 4;
            op.att = (uint16_t)(a < 0 ? 0 : a);
        }
        return;
    }
    uint32_t a = op.att;
    if (ssg) {
        // SSG-EG runs four times as fast over the upper half of the range.
        if (a < 0x200) a += inc << 2;
    } else {
        a += inc;
    }
    op.att = (uint16_t)(a > 0x3FF ? 0x3FF : a);
}

// Attenuation the operator is heard at, 10 bits.
static inline uint32_t eg_output(const ym2612_operator& op, uint32_t am) {
    uint32_t a = op.att;
    if ((op.ssg & 8) && op.phase_eg != eg_release && ((op.ssg_inv ^ (op.ssg >> 2)) & 1))
        a = 0x200 - (a < 0x200 ? a : 0x200);
    a += (uint32_t)op.tl << 3;
    if (op.am_on) a += am;
    return a > 0x3FF ? 0x3FF : a;
}

// One operator: 10-bit phase plus modulation, through the quarter-wave
// log-sine table and the exponent table; 14-bit signed result.
static inline int32_t op_calc(const ym2612_tables& t, uint32_t phase, int32_t mod, uint32_t att) {
    uint32_t p = ((phase >> 10) + (uint32_t)mod) & 0x3FF;
    uint32_t i = p & 0xFF;
    if (p & 0x100) i ^= 0xFF;
    uint32_t lg = t.logsin[i] + (att << 2);
    uint32_t e = lg >> 8;
    if (e >= 13) return 0;
    int32_t v = (int32_t)((((uint32_t)t.exp[lg & 0xFF] | 0x400) << 2) >> e);
    return (p & 0x200) ? -v : v;
}

static inline uint32_t pm_increment(const ym2612_tables& t, const ym2612_operator& op, uint32_t pms, uint32_t pm_step) {
    uint32_t q = (pm_step & 8) ? 7 - (pm_step & 7) : (pm_step & 7);
    int32_t off = (int32_t)(((uint32_t)op.fnum * t.pm_scale[pms][q]) >> 16);
    if (pm_step & 16) off = -off;
    uint32_t fn2 = (uint32_t)(((int32_t)op.fnum << 1) + off);
    uint32_t base = (fn2 << op.block) >> 2;
    uint32_t dt = t.detune[op.dt & 3][op.keycode];
    base = ((op.dt & 4) ? base - dt : base + dt) & 0x1FFFF;
    return op.mul ? base * op.mul : base >> 1;
}

static inline int32_t clamp14(int32_t v) {
    return v < -8192 ? -8192 : (v > 8191 ? 8191 : v);
}

// The carriers' sum, 14 bits. Operators run in register order S1, S3, S2,
// S4, each modulated by the latest output of its sources: where S2 feeds S3
// (algorithms 0, 1, 2) S3 therefore hears S2's previous sample.
static int32_t channel_calc(const ym2612_tables& t, ym2612_channel& ch, uint32_t am) {
    ym2612_operator* o = ch.op;
    uint32_t am_ch = am >> ams_shift[ch.ams];
    int32_t fb = ch.fb ? (o[0].out + ch.fb_prev) >> (10 - ch.fb) : 0;
    int32_t s1 = op_calc(t, o[0].phase, fb, eg_output(o[0], am_ch));
    ch.fb_prev = o[0].out;
    int32_t s2_prev = o[2].out;
    int32_t s2, s3, s4, sum;
    switch (ch.alg) {
    case 0:
        s3 = op_calc(t, o[1].phase, s2_prev >> 1, eg_output(o[1], am_ch));
        s2 = op_calc(t, o[2].phase, s1 >> 1, eg_output(o[2], am_ch));
        s4 = op_calc(t, o[3].phase, s3 >> 1, eg_output(o[3], am_ch));
        sum = s4;
        break;
    case 1:
        s3 = op_calc(t, o[1].phase, (s1 + s2_prev) >> 1, eg_output(o[1], am_ch));
        s2 = op_calc(t, o[2].phase, 0, eg_output(o[2], am_ch));
        s4 = op_calc(t, o[3].phase, s3 >> 1, eg_output(o[3], am_ch));
        sum = s4;
        break;
    case 2:
        s3 = op_calc(t, o[1].phase, s2_prev >> 1, eg_output(o[1], am_ch));
        s2 = op_calc(t, o[2].phase, 0, eg_output(o[2], am_ch));
        s4 = op_calc(t, o[3].phase, (s1 + s3) >> 1, eg_output(o[3], am_ch));
        sum = s4;
        break;
    case 3:
        s3 = op_calc(t, o[1].phase, 0, eg_output(o[1], am_ch));
        s2 = op_calc(t, o[2].phase, s1 >> 1, eg_output(o[2], am_ch));
        s4 = op_calc(t, o[3].phase, (s2 + s3) >> 1, eg_output(o[3], am_ch));
        sum = s4;
        break;
    case 4:
        s3 = op_calc(t, o[1].phase, 0, eg_output(o[1], am_ch));
        s2 = op_calc(t, o[2].phase, s1 >> 1, eg_output(o[2], am_ch));
        s4 = op_calc(t, o[3].phase, s3 >> 1, eg_output(o[3], am_ch));
        sum = s2 + s4;
        break;
    case 5:
        s3 = op_calc(t, o[1].phase, s1 >> 1, eg_output(o[1], am_ch));
        s2 = op_calc(t, o[2].phase, s1 >> 1, eg_output(o[2], am_ch));
        s4 = op_calc(t, o[3].phase, s1 >> 1, eg_output(o[3], am_ch));
        sum = s2 + s3 + s4;
        break;
    case 6:
        s3 = op_calc(t, o[1].phase, 0, eg_output(o[1], am_ch));
        s2 = op_calc(t, o[2].phase, s1 >> 1, eg_output(o[2], am_ch));
        s4 = op_calc(t, o[3].phase, 0, eg_output(o[3], am_ch));
        sum = s2 + s3 + s4;
        break;
    default:
        s3 = op_calc(t, o[1].phase, 0, eg_output(o[1], am_ch));
        s2 = op_calc(t, o[2].phase, 0, eg_output(o[2], am_ch));
        s4 = op_calc(t, o[3].phase, 0, eg_output(o[3], am_ch));
        sum = s1 + s2 + s3 + s4;
        break;
    }
    o[0].out = (int16_t)s1;
    o[1].out = (int16_t)s3;
    o[2].out = (int16_t)s2;
    o[3].out = (int16_t)s4;
    return clamp14(sum);
}

// A channel whose four operators are released to full attenuation and whose
// outputs and feedback history are all 0: channel_calc would give 0 and
// leave every one of them as it is, so it can be skipped.
static inline bool channel_silent(const ym2612_channel& ch) {
    if (ch.fb_prev != 0) return false;
    for (int s = 0; s < 4; s++) {
        const ym2612_operator& op = ch.op[s];
        if (op.phase_eg != eg_release || op.att < 0x3FF || op.out != 0) return false;
    }
    return true;
}

// CSM: a timer A overflow keys channel 3 on for one sample; keys held by
// register 0x28 stay on after it.
static void csm_keys(ym2612_chip_state& c) {
    uint8_t want = c.csm_pending;
    c.csm_pending = 0;
    for (int s = 0; s < 4; s++) {
        if (c.ch[2].op[s].key_csm == want) continue;
        c.ch[2].op[s].key_csm = want;
        chip_update_key(c, 2, s);
    }
}

void chip_generate(ym2612_chip_state& c, ym2612_output* out, uint32_t count) {
    const ym2612_tables& t = ym2612_tables_get();
    for (uint32_t n = 0; n < count; n++) {
        csm_keys(c);

        if (c.lfo_enable) {
            if (++c.lfo_divider >= lfo_periods[c.lfo_rate]) {
                c.lfo_divider = 0;
                c.lfo_step = (c.lfo_step + 1) & 127;
            }
        } else {
            c.lfo_divider = 0;
            c.lfo_step = 0;
        }
        uint32_t am = ((c.lfo_step & 64) ? (~c.lfo_step & 63) : (c.lfo_step & 63)) << 1;
        uint32_t pm_step = c.lfo_step >> 2;

        if (++c.eg_divider >= 3) {
            c.eg_divider = 0;
            c.eg_counter++;
            for (int ch = 0; ch < 6; ch++) {
                if (c.ch[ch].known_silent) continue;   // every operator released to full attenuation
                for (int s = 0; s < 4; s++) {
                    ym2612_operator& op = c.ch[ch].op[s];
                    // Released to full attenuation: a tick would leave it there.
                    if (op.phase_eg == eg_release && op.att == 0x3FF) continue;
                    eg_tick(t, op, c.eg_counter);
                }
            }
        }

        int32_t left = 0, right = 0;
        for (int chn = 0; chn < 6; chn++) {
            ym2612_channel& ch = c.ch[chn];
            int32_t v = 0;
            if (!ch.known_silent) {
                // Silent stays silent until a key or register changes.
                if (channel_silent(ch)) ch.known_silent = 1;
                else v = channel_calc(t, ch, am);
            }
            if (chn == 5 && c.dac_enable) v = ((c.dac_data - 128) << 6) | (c.dac_low_bit << 5);
            // The DAC takes the top 9 of the 14 bits.
            v = (v >> 5) * 32;
            if (ch.pan & 2) left += v;
            if (ch.pan & 1) right += v;

            uint32_t pms = c.lfo_enable ? ch.pms : 0;
            if (pms) {
                for (ym2612_operator& op : ch.op) op.phase = (op.phase + pm_increment(t, op, pms, pm_step)) & 0xFFFFF;
            } else {
                for (ym2612_operator& op : ch.op) op.phase = (op.phase + op.inc) & 0xFFFFF;
            }
        }
        out[n].data[0] = left;
        out[n].data[1] = right;
    }
}

} // namespace opn2
