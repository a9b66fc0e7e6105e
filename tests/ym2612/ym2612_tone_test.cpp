// Tones, levels, keys, panning and algorithms of the YM2612.
#include <gtest/gtest.h>

#include "fm_rig.h"

// Rising zero crossings, interpolated between samples; frequency from the
// first to the last.
static double measured_frequency(const std::vector<int32_t>& s) {
    // A negative value marks that no crossing has been found yet; real crossing times are never
    // below 0.
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < s.size(); i++) {
        // Strictly negative before and zero or more after counts a sample of exactly 0 once: -32,
        // 0, 32 is one crossing. It also keeps the divisor below above zero.
        if (s[i - 1] < 0 && s[i] >= 0) {
            // A straight line between the two samples places the crossing: from -32 to 96 it lies
            // 32 / 128 = 0.25 of a sample after the first.
            double t = (double)(i - 1) + (double)-s[i - 1] / (double)(s[i] - s[i - 1]);
            if (first < 0) first = t;
            last = t;
            crossings++;
        }
    }
    // One crossing spans no period, and first would equal last, making the division below 0 / 0.
    if (crossings < 2) return 0;
    // n crossings enclose n - 1 whole periods, so a long recording spreads the error of the two
    // end points over many periods.
    return (crossings - 1) / (last - first) * fm_rate;
}

static double tone_hz(uint32_t fnum, uint32_t block, double mul, int dt_units) {
    // Shifting left before halving lets block 0 work as a half: 1082 at block 4 gives 8656, at
    // block 0 it gives 541. Detune is added before the multiple, so the multiple scales it too.
    double inc = (double)((fnum << block) >> 1) + dt_units;
    // A full cycle is 2^20 phase steps, so an increment of 8656 comes out near 440 Hz.
    return inc * mul * fm_rate / 1048576.0;
}

struct tone_case {
    const char* name;
    uint16_t fnum;
    // Both mul and dt hold raw register values. In dt, bit 2 is the sign, so 1 to 3 raise the
    // pitch and 5 to 7 lower it by the same amounts.
    uint8_t block, mul, dt;
    double want_hz;   // fnum * 2^(block-1) * multiple (0 = 1/2) / 2^20 * rate, detune added to the increment
    double tol_hz;    // 0 = 0.05 % (the increment is exact; only the measurement errs)
};

TEST(fm_tone, frequency_follows_fnum_block_multiple_detune) {
    const tone_case cases[] = {
        {"A4: F-number 1082, block 4 is 440 Hz", 1082, 4, 1, 0, 440.0, 0.5},
        {"block 0 halves block 1", 1082, 0, 1, 0, tone_hz(1082, 0, 1, 0), 0},
        {"block 7, top F-number", 2047, 7, 1, 0, tone_hz(2047, 7, 1, 0), 0},
        {"multiple 0 is half", 1082, 4, 0, 0, tone_hz(1082, 4, 0.5, 0), 0},
        {"multiple 3", 1082, 4, 3, 0, tone_hz(1082, 4, 3, 0), 0},
        {"multiple 15", 600, 2, 15, 0, tone_hz(600, 2, 15, 0), 0},
        // key code 18: the published detune offsets are 3 (DT 1) and 8 (DT 3)
        {"detune +1 at key code 18", 1082, 4, 1, 1, tone_hz(1082, 4, 1, 3), 0},
        {"detune -1 at key code 18", 1082, 4, 1, 5, tone_hz(1082, 4, 1, -3), 0},
        {"detune +3 at key code 18", 1082, 4, 1, 3, tone_hz(1082, 4, 1, 8), 0},
        {"detune -3 at key code 18", 1082, 4, 1, 7, tone_hz(1082, 4, 1, -8), 0},
    };
    for (const tone_case& c : cases) {
        SCOPED_TRACE(c.name);
        fm_rig r;
        r.pure_tone(0, c.fnum, c.block, c.mul);
        // Detune shares this register with the multiple, so the multiple set by pure_tone has to
        // be written again: detune -1 with multiple 1 is 0x51.
        r.reg(0, 0x3C, (uint8_t)((c.dt << 4) | c.mul));
        double hz = measured_frequency(r.left(1 << 17));
        // The floor of 0.05 Hz takes over below 100 Hz, as in the block 0 case at about 27.5 Hz.
        EXPECT_NEAR(hz, c.want_hz, c.tol_hz > 0 ? c.tol_hz : std::max(0.0005 * c.want_hz, 0.05));
    }
}

TEST(fm_tone, total_level_steps_are_three_quarters_of_a_decibel) {
    // Level 0 must come first, since its peak is the reference for the others.
    const int levels[] = {0, 1, 2, 4, 8, 12, 16};
    double full = 0;
    for (int tl : levels) {
        SCOPED_TRACE(tl);
        fm_rig r;
        r.pure_tone(0, 1024, 7, 1, (uint8_t)tl);
        std::vector<int32_t> p = window_peaks(r.left(256));
        // The first window holds the start of the note, so the peak is taken from the second one
        // on.
        double peak = *std::max_element(p.begin() + 1, p.end());
        if (tl == 0) full = peak;
        // 9-bit output truncates by up to 32
        EXPECT_NEAR(db(peak, full), -0.75 * tl, 0.02 + 20 * std::log10(1 + 32.0 / peak));
    }
    // The loop compares only ratios; this pins the absolute level, close to the 8192 limit of one
    // channel.
    EXPECT_GT(full, 8000);
}

TEST(fm_tone, output_is_nine_bit_dac_steps) {
    fm_rig r;
    r.pure_tone(0, 1082, 4);
    // The remainder of a negative multiple of 32 is also 0 in C++, so one test covers both half
    // waves.
    for (int32_t v : r.left(4000)) ASSERT_EQ(v % 32, 0) << v;
}

TEST(fm_tone, key_on_sounds_and_key_off_releases_to_silence) {
    fm_rig r;
    r.plain_operator(0, 3);
    // Algorithm 7 makes all four operators carriers, so S4 is heard directly, with no modulation
    // from the others.
    r.algorithm(0, 7);
    // F-number 1024 at block 7 gives an increment of 65536, exactly 16 samples per cycle, so each
    // 16-sample peak window covers one full period.
    r.frequency(0, 1024, 7);
    for (int32_t v : r.left(100)) ASSERT_EQ(v, 0);
    r.key(0, 8);
    std::vector<int32_t> p = window_peaks(r.left(160));
    EXPECT_GT(p[0], 8000) << "instant attack reaches full level in the first period";
    r.key(0, 0);
    // release 15 with key scale 3 at key code 30 is rate 63: 96 dB in 384 samples
    std::vector<int32_t> rel = window_peaks(r.left(8000));
    EXPECT_EQ(rel.back(), 0);
    // Sound in the first window after key off shows a release that fades, not a cut.
    EXPECT_GT(rel[0], 0);
    r.key(0, 8);
    p = window_peaks(r.left(32));
    EXPECT_GT(p[0], 8000) << "key on again restarts";
}

TEST(fm_tone, key_register_selects_channel_and_operators) {
    // The code is the raw byte for register 0x28: the high four bits key S1 to S4, the low three
    // choose the channel. Channels 4 to 6 are codes 4 to 6, because code 3 is skipped.
    struct key_case { const char* name; int ch; uint8_t code; bool sounds; };
    const key_case cases[] = {
        {"channel 1", 0, 0x80, true},   {"channel 3", 2, 0x82, true}, {"channel 4 is code 4", 3, 0x84, true},
        {"channel 6 is code 6", 5, 0x86, true}, {"code 3 keys nothing", 0, 0x83, false},
        {"code 7 keys nothing", 5, 0x87, false}, {"S1 bit does not key S4", 0, 0x10, false},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.name);
        fm_rig r;
        r.plain_operator(c.ch, 3);
        r.algorithm(c.ch, 7);
        r.frequency(c.ch, 1024, 7);
        // Written directly and not through the rig's key helper, so the encoding itself is under
        // test, including the codes that name no channel.
        r.reg(0, 0x28, c.code);
        std::vector<int32_t> p = window_peaks(r.left(64));
        EXPECT_EQ(p[1] > 0, c.sounds);
    }
}

TEST(fm_tone, panning_routes_each_channel) {
    struct pan_case { const char* name; uint8_t pan; bool left, right; };
    const pan_case cases[] = {
        {"both", 0xC0, true, true}, {"left only", 0x80, true, false},
        {"right only", 0x40, false, true}, {"muted", 0x00, false, false},
    };
    for (const pan_case& c : cases) {
        SCOPED_TRACE(c.name);
        fm_rig r;
        // Index 4 is channel 5, so its panning register lies in the second bank.
        r.plain_operator(4, 3);
        r.algorithm(4, 7, 0, c.pan);
        r.frequency(4, 1024, 7);
        r.key(4, 8);
        int32_t l = 0, rt = 0;
        for (int i = 0; i < 64; i++) {
            opn2::ym2612_output o = r.sample();
            l = std::max(l, std::abs(o.data[0]));
            rt = std::max(rt, std::abs(o.data[1]));
        }
        EXPECT_EQ(l > 0, c.left);
        EXPECT_EQ(rt > 0, c.right);
    }
}

// Keying one operator alone: it is heard only when the algorithm makes it a
// carrier (a modulator alone modulates silent carriers).
TEST(fm_tone, carriers_of_each_algorithm) {
    // bits: 1 = S1, 2 = S2, 4 = S3, 8 = S4
    const uint8_t carriers[8] = {8, 8, 8, 8, 2 | 8, 2 | 4 | 8, 2 | 4 | 8, 15};
    for (int alg = 0; alg < 8; alg++) {
        for (int op = 0; op < 4; op++) {
            SCOPED_TRACE(testing::Message() << "algorithm " << alg << " S" << op + 1);
            // A new chip for each pair keeps envelopes and phases of the previous operator out of
            // the result.
            fm_rig r;
            for (int s = 0; s < 4; s++) r.plain_operator(0, s);
            r.algorithm(0, (uint8_t)alg);
            r.frequency(0, 1024, 7);
            // Key bits run S1, S2, S3, S4, while the slots given to plain_operator follow register
            // order: S1, S3, S2, S4. All four are set up alike here, so the difference does not
            // matter in this test.
            r.key(0, (uint8_t)(1 << op));
            std::vector<int32_t> p = window_peaks(r.left(64));
            bool heard = p[2] > 0;
            // The shift binds tighter than the mask. For algorithm 4 the entry is binary 1010, so
            // S2 and S4 are expected to sound and S1 and S3 are not.
            EXPECT_EQ(heard, (carriers[alg] >> op & 1) != 0);
        }
    }
}

// A carrier modulated by a second operator no longer gives a pure sine; the
// modulation depth follows the modulator's total level.
TEST(fm_tone, modulator_and_feedback_change_the_waveform) {
    // Returns the share of energy outside the fundamental: 0 for a pure sine, close to 1 when
    // little of it is left. The length must be a multiple of 16, or the sine and cosine sums leak
    // into each other. Silence gives 0 / 0, which fails both bounds.
    auto energy_off_fundamental = [](std::vector<int32_t> s) {
        // correlate with the 16-sample fundamental and measure what is left
        double c = 0, d = 0, total = 0;
        for (size_t i = 0; i < s.size(); i++) {
            double a = 2 * 3.14159265358979 * (double)i / 16.0;
            c += s[i] * std::sin(a);
            d += s[i] * std::cos(a);
            total += (double)s[i] * s[i];
        }
        // A sine of amplitude A over N samples correlates to A * N / 2 and holds A * A * N / 2 of
        // energy, hence the factor 2 / N. Using both sine and cosine makes the starting phase
        // irrelevant.
        double fund = (c * c + d * d) * 2.0 / (double)s.size();
        return (total - fund) / total;
    };
    struct mod_case { const char* name; uint8_t alg, fb, mod_tl; bool keyed_mod; double min_rest, max_rest; };
    const mod_case cases[] = {
        {"carrier alone is a sine", 4, 0, 0, false, 0.0, 0.01},
        {"S1 at full level modulates S2", 4, 0, 0, true, 0.2, 1.0},
        {"S1 at -96 dB leaves S2 a sine", 4, 0, 127, true, 0.0, 0.01},
        {"feedback 7 on a lone carrier", 7, 7, 0, false, 0.2, 1.0},
        {"feedback 1 is nearly a sine", 7, 1, 0, false, 0.0, 0.02},
    };
    for (const mod_case& c : cases) {
        SCOPED_TRACE(c.name);
        fm_rig r;
        r.plain_operator(0, 0, 1, c.mod_tl);   // S1
        // Slot 2 is S2, because the registers order the operators S1, S3, S2, S4.
        r.plain_operator(0, 2);                // S2
        r.algorithm(0, c.alg, c.fb);
        r.frequency(0, 1024, 7);
        // algorithm 4: S1 -> S2; algorithm 7: S1 alone is the carrier
        uint8_t keys = c.alg == 7 ? 1 : (uint8_t)(2 | (c.keyed_mod ? 1 : 0));
        r.key(0, keys);
        // Four periods are thrown away so that the attack and the settling of the feedback are not
        // measured.
        r.left(64);
        double rest = energy_off_fundamental(r.left(1600));
        EXPECT_GE(rest, c.min_rest);
        EXPECT_LE(rest, c.max_rest);
    }
}

TEST(fm_tone, channel_3_special_mode_gives_operators_own_frequencies) {
    // keys is a bit mask in S1 to S4 order and slot is the register position of the same operator,
    // so S2 has keys 2 but slot 2 and S3 has keys 4 but slot 1.
    struct special_case { const char* name; uint8_t mode; uint8_t keys; int slot; double want_hz; };
    // The four increments are 8656, 11200, 3600 and 12000, far enough apart that an operator
    // taking the wrong frequency misses the 0.1 % tolerance.
    const double ch_hz = tone_hz(1082, 4, 1, 0), s1_hz = tone_hz(700, 5, 1, 0), s2_hz = tone_hz(900, 3, 1, 0),
                 s3_hz = tone_hz(1500, 4, 1, 0);
    const special_case cases[] = {
        {"normal mode: S1 at the channel's frequency", 0x00, 1, 0, ch_hz},
        {"special: S1 from 0xA9", 0x40, 1, 0, s1_hz},
        {"special: S2 from 0xAA", 0x40, 2, 2, s2_hz},
        {"special: S3 from 0xA8", 0x40, 4, 1, s3_hz},
        {"special: S4 keeps the channel's", 0x40, 8, 3, ch_hz},
    };
    for (const special_case& c : cases) {
        SCOPED_TRACE(c.name);
        fm_rig r;
        r.plain_operator(2, c.slot);
        r.algorithm(2, 7);
        r.frequency(2, 1082, 4);
        // Each pair writes block and top F-number bits first, then the low byte that puts them in
        // force: 700 at block 5 is 0x2A, then 0xBC. All three are written even in normal mode,
        // which must ignore them.
        r.reg(0, 0xAD, (5 << 3) | (700 >> 8));
        r.reg(0, 0xA9, 700 & 0xFF);
        r.reg(0, 0xAE, (3 << 3) | (900 >> 8));
        r.reg(0, 0xAA, 900 & 0xFF);
        r.reg(0, 0xAC, (4 << 3) | (1500 >> 8));
        r.reg(0, 0xA8, 1500 & 0xFF);
        r.reg(0, 0x27, c.mode);
        r.key(2, c.keys);
        EXPECT_NEAR(measured_frequency(r.left(1 << 16)), c.want_hz, 0.001 * c.want_hz);
    }
}

TEST(fm_tone, second_bank_reaches_channels_4_to_6_only) {
    fm_rig r;
    r.plain_operator(3, 3);
    r.algorithm(3, 7);
    r.frequency(3, 1024, 7);
    r.key(3, 8);
    std::vector<int32_t> p = window_peaks(r.left(64));
    EXPECT_GT(p[1], 8000);
    // global registers do not exist in the second bank: its 0x28 keys nothing
    fm_rig q;
    q.plain_operator(0, 3);
    q.algorithm(0, 7);
    q.frequency(0, 1024, 7);
    // The same byte in the first bank would key S4 of channel 1, so silence shows that the bank
    // matters.
    q.reg(1, 0x28, 0x80);
    p = window_peaks(q.left(64));
    EXPECT_EQ(p[1], 0);
}

// Which operator feeds which, one connection at a time: keying the modulator
// as well changes the output exactly when it feeds a keyed operator that is
// heard (directly or through other keyed operators).
TEST(fm_tone, modulation_paths_of_each_algorithm) {
    // keys is baseline plus the one modulator under test. Where a path must not exist, the
    // operator between is left unkeyed: in algorithm 0, S1 with S3 and S4 cannot pass through a
    // silent S2.
    struct path_case { const char* name; uint8_t alg, keys, baseline; bool changes; };
    // bits: 1 = S1, 2 = S2, 4 = S3, 8 = S4
    const path_case cases[] = {
        {"alg 0: S1 into S2", 0, 1 | 2 | 4 | 8, 2 | 4 | 8, true},
        {"alg 0: S2 into S3", 0, 2 | 4 | 8, 4 | 8, true},
        {"alg 0: S3 into S4", 0, 4 | 8, 8, true},
        {"alg 0: S1 not into S3", 0, 1 | 4 | 8, 4 | 8, false},
        {"alg 0: S2 not into S4", 0, 2 | 8, 8, false},
        {"alg 1: S1 into S3", 1, 1 | 4 | 8, 4 | 8, true},
        {"alg 1: S2 into S3", 1, 2 | 4 | 8, 4 | 8, true},
        {"alg 1: S3 into S4", 1, 4 | 8, 8, true},
        {"alg 1: S1 not into S4", 1, 1 | 8, 8, false},
        {"alg 2: S2 into S3", 2, 2 | 4 | 8, 4 | 8, true},
        {"alg 2: S1 into S4", 2, 1 | 8, 8, true},
        {"alg 2: S3 into S4", 2, 4 | 8, 8, true},
        {"alg 2: S2 not into S4", 2, 2 | 8, 8, false},
        {"alg 3: S1 into S2", 3, 1 | 2 | 8, 2 | 8, true},
        {"alg 3: S2 into S4", 3, 2 | 8, 8, true},
        {"alg 3: S3 into S4", 3, 4 | 8, 8, true},
        {"alg 3: S1 not into S4", 3, 1 | 8, 8, false},
        {"alg 4: S1 into S2", 4, 1 | 2, 2, true},
        {"alg 4: S3 into S4", 4, 4 | 8, 8, true},
        {"alg 4: S1 not into S4", 4, 1 | 8, 8, false},
        {"alg 4: S3 not into S2", 4, 4 | 2, 2, false},
        {"alg 5: S1 into S2", 5, 1 | 2, 2, true},
        {"alg 5: S1 into S3", 5, 1 | 4, 4, true},
        {"alg 5: S1 into S4", 5, 1 | 8, 8, true},
        {"alg 6: S1 into S2", 6, 1 | 2, 2, true},
        {"alg 6: S1 not into S3", 6, 1 | 4, 4, false},
        {"alg 6: S1 not into S4", 6, 1 | 8, 8, false},
    };
    // Each call starts a new chip with the same settings, so two runs differ only through the keys
    // and can be compared sample by sample. The multiples 1 to 4 give each operator its own pitch.
    auto play = [](uint8_t alg, uint8_t keys) {
        fm_rig r;
        for (int s = 0; s < 4; s++) r.plain_operator(0, s, (uint8_t)(1 + s));
        r.algorithm(0, alg);
        r.frequency(0, 1000, 4);
        r.key(0, keys);
        return r.left(2000);
    };
    for (const path_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(play(c.alg, c.keys) != play(c.alg, c.baseline), c.changes);
    }
}
