// Envelope generator: rates, sustain level, release and SSG-EG shapes.
//
// The envelope advances every 3 samples. A rate of 4k + r below 48 updates
// every 2^(11 - k) of those ticks and adds on average (4 + r) / 8 per update
// (the increments 0,1,0,1,0,1,0,1 / 0,1,0,1,1,1,0,1 / 0,1,1,1,0,1,1,1 /
// 0,1,1,1,1,1,1,1); from 48 up it updates every tick and the increments
// double every four rates. One unit is 0.09375 dB. All tests here use the
// 16-sample tone (F-number 1024, block 7: key code 30), so key scale 0 adds 3
// to every rate.
#include <gtest/gtest.h>

#include "fm_rig.h"

static double average_increment(int rate) {
    if (rate < 48) return (4 + (rate & 3)) / 8.0;
    static const double fast[4] = {1.0, 1.25, 1.5, 1.75};
    return fast[rate & 3] * (1 << ((rate - 48) / 4));
}

static double samples_per_update(int rate) { return rate < 48 ? 3.0 * (1 << (11 - rate / 4)) : 3.0; }

// Samples to add `units` of attenuation at an effective rate.
static double decay_samples(int rate, double units) {
    return units / average_increment(rate) * samples_per_update(rate);
}

// Peak of the operator at attenuation 256 (24 dB) after the 9-bit DAC is 480;
// at 255 it is 512. The first window at or below 480 is where 256 is reached.
static int first_window_at_or_below(const std::vector<int32_t>& peaks, int32_t level, size_t from = 0) {
    for (size_t i = from; i < peaks.size(); i++)
        if (peaks[i] <= level) return (int)i;
    return -1;
}

static void envelope_operator(fm_rig& r, uint8_t ar, uint8_t d1r, uint8_t d2r, uint8_t sl, uint8_t rr) {
    r.plain_operator(0, 3);
    r.reg(0, 0x5C, ar);
    r.reg(0, 0x6C, d1r);
    r.reg(0, 0x7C, d2r);
    r.reg(0, 0x8C, (uint8_t)((sl << 4) | rr));
    r.algorithm(0, 7);
    r.frequency(0, 1024, 7);
}

TEST(fm_envelope, decay_time_follows_rate_table) {
    struct decay_case { const char* name; uint8_t d1r; };
    const decay_case cases[] = {
        {"decay 10 (rate 23)", 10}, {"decay 14 (rate 31)", 14}, {"decay 20 (rate 43)", 20},
        {"decay 23 (rate 49)", 23}, {"decay 26 (rate 55)", 26},
    };
    for (const decay_case& c : cases) {
        SCOPED_TRACE(c.name);
        int rate = 2 * c.d1r + 3;
        double want = decay_samples(rate, 256);
        fm_rig r;
        envelope_operator(r, 31, c.d1r, 0, 15, 15);
        r.key(0, 8);
        std::vector<int32_t> p = window_peaks(r.left((int)(want * 1.2) + 64));
        int w = first_window_at_or_below(p, 480);
        ASSERT_GE(w, 0);
        double got = w * 16.0 + 4;
        EXPECT_NEAR(got, want, 0.01 * want + samples_per_update(rate) * 2 + 16);
    }
}

TEST(fm_envelope, second_decay_continues_from_sustain_level) {
    // sustain level 3 = 96 units (9 dB): first decay stops there with D2R 0
    fm_rig r;
    envelope_operator(r, 31, 20, 0, 3, 15);
    r.key(0, 8);
    std::vector<int32_t> p = window_peaks(r.left(20000));
    double level = db(p.back(), p[0]);
    EXPECT_NEAR(level, -9.0, 0.15);
    // with D2R the level keeps falling past it
    fm_rig q;
    envelope_operator(q, 31, 20, 12, 3, 15);
    q.key(0, 8);
    p = window_peaks(q.left(20000));
    EXPECT_LT(db(p.back(), p[0]), -12.0);
}

TEST(fm_envelope, sustain_level_15_is_93_decibels) {
    fm_rig r;
    envelope_operator(r, 31, 28, 0, 15, 15);
    r.key(0, 8);
    // decays to 0x3E0 (93 dB): below one DAC step, and stays there
    std::vector<int32_t> p = window_peaks(r.left(20000));
    EXPECT_EQ(p.back(), 0);
}

TEST(fm_envelope, release_time_follows_rate_table) {
    struct release_case { const char* name; uint8_t rr; };
    const release_case cases[] = {{"release 5 (rate 25)", 5}, {"release 10 (rate 45)", 10}, {"release 13 (rate 57)", 13}};
    for (const release_case& c : cases) {
        SCOPED_TRACE(c.name);
        int rate = 2 * (2 * c.rr + 1) + 3;   // the 4-bit release rate is doubled plus one
        double want = decay_samples(rate, 256);
        fm_rig r;
        envelope_operator(r, 31, 0, 0, 0, c.rr);
        r.key(0, 8);
        r.left(48);
        r.key(0, 0);
        std::vector<int32_t> p = window_peaks(r.left((int)(want * 1.2) + 64));
        int w = first_window_at_or_below(p, 480);
        ASSERT_GE(w, 0);
        double got = w * 16.0 + 4;
        EXPECT_NEAR(got, want, 0.01 * want + samples_per_update(rate) * 2 + 16);
    }
}

// Attack is exponential: it takes a whole number of updates of the rate, so
// four rates up halves the time exactly as the update period halves.
TEST(fm_envelope, attack_time_halves_every_four_rates) {
    auto attack_samples = [](uint8_t ar) {
        fm_rig r;
        envelope_operator(r, ar, 0, 0, 0, 15);
        r.key(0, 8);
        std::vector<int32_t> p = window_peaks(r.left(200000));
        int32_t full = 8160;
        for (size_t i = 0; i < p.size(); i++)
            if (p[i] >= full) return (double)i * 16.0;
        return -1.0;
    };
    struct attack_case { const char* name; uint8_t ar; };
    const attack_case cases[] = {{"attack 8 to 10", 8}, {"attack 12 to 14", 12}, {"attack 16 to 18", 16}, {"attack 20 to 22", 20}};
    for (const attack_case& c : cases) {
        SCOPED_TRACE(c.name);
        double slow = attack_samples(c.ar), fast = attack_samples((uint8_t)(c.ar + 2));
        ASSERT_GT(fast, 0);
        EXPECT_NEAR(slow / fast, 2.0, 0.1 + 48.0 / fast);
    }
    // attack 31 (rate 62 and up) is immediate
    EXPECT_EQ(attack_samples(31), 0.0);
}

// Absolute attack times from the documented envelope generator. Key-on comes
// right after reset; the envelope ticks on every third sample (the first tick
// on sample 2) and counts its ticks from 1. Effective rate R = 2 * AR + (key
// code >> (3 - KS)), at most 63. Below 48 the rate updates on the ticks whose
// count is a multiple of 2^(11 - R/4), from 48 up on every tick; an update
// adds the increment at position (count >> shift) & 7 of its row (the four
// rows of the file comment; from 48 up those rows doubled every four rates;
// 60-63 all 8), and in attack turns the attenuation a (1023 at key-on) into
// a + ((~a * increment) >> 4). Rates 62 and 63 start at full level.
// Example, rate 61: 1023, 511, 255, ..., 3, 1, 0 takes ten ticks, the tenth
// on sample 29. All cases end within the envelope counter's first 4096 ticks.
//
// The tone has a 4-sample period (F-number times 2^block times MUL = 2^19):
// samples 1, 5, 9, ... sit on the top of the sine, where attenuation 0 gives
// 8160 after the DAC and attenuation 1 already gives less. So the first such
// sample at full level is the first one at or after the full-level sample.
TEST(fm_envelope, attack_reaches_full_level_at_the_documented_sample) {
    struct attack_case {
        const char* name;
        uint8_t ar, ks;
        uint16_t fnum;
        uint8_t block, mul;
        int full;   // first sample at attenuation 0, counted from key-on
    };
    const attack_case cases[] = {
        {"AR 8 KS 2 key code 26: rate 29", 8, 2, 1024, 6, 8, 5567},
        {"AR 14 KS 0 key code 30: rate 31", 14, 0, 1024, 7, 4, 3983},
        {"AR 13 KS 1 key code 26: rate 32", 13, 1, 1024, 6, 8, 3479},
        {"AR 15 KS 1 key code 28: rate 37", 15, 1, 512, 7, 8, 1391},
        {"AR 18 KS 1 key code 26: rate 42", 18, 1, 1024, 6, 8, 581},
        {"AR 20 KS 0 key code 30: rate 43", 20, 0, 1024, 7, 4, 497},
        {"AR 23 KS 0 key code 30: rate 49", 23, 0, 1024, 7, 4, 179},
        {"AR 12 KS 3 key code 30: rate 54", 12, 3, 1024, 7, 4, 80},
        {"AR 26 KS 0 key code 30: rate 55", 26, 0, 1024, 7, 4, 68},
        {"AR 29 KS 0 key code 30: rate 61", 29, 0, 1024, 7, 4, 29},
        {"AR 28 KS 3 key code 30: rate 63 (capped)", 28, 3, 1024, 7, 4, 0},
    };
    for (const attack_case& c : cases) {
        SCOPED_TRACE(c.name);
        fm_rig r;
        envelope_operator(r, c.ar, 0, 0, 0, 15);
        r.reg(0, 0x3C, c.mul);
        r.reg(0, 0x5C, (uint8_t)((c.ks << 6) | c.ar));
        r.frequency(0, c.fnum, c.block);
        r.key(0, 8);
        std::vector<int32_t> s = r.left(c.full + 8);
        int got = -1;
        for (size_t n = 1; n < s.size(); n += 4)
            if (s[n] >= 8160) {
                got = (int)n;
                break;
            }
        int want = c.full + ((1 - c.full) % 4 + 4) % 4;   // next sample 4k + 1
        EXPECT_EQ(got, want);
    }
}

TEST(fm_envelope, attack_rate_zero_never_starts) {
    fm_rig r;
    envelope_operator(r, 0, 0, 0, 0, 15);
    r.key(0, 8);
    std::vector<int32_t> p = window_peaks(r.left(20000));
    EXPECT_EQ(*std::max_element(p.begin(), p.end()), 0);
}

// Key scale adds key code >> (3 - KS) to every rate: at key code 30, KS 3
// adds 30 - 3 = 27 more than KS 0, so decay 5 (rate 13 + 27 = 40) decays
// like rate 40.
TEST(fm_envelope, key_scale_speeds_up_high_notes) {
    fm_rig r;
    envelope_operator(r, 31, 5, 0, 15, 15);
    r.reg(0, 0x5C, 0xC0 | 31);
    r.key(0, 8);
    double want = decay_samples(40, 256);
    std::vector<int32_t> p = window_peaks(r.left((int)(want * 1.3)));
    int w = first_window_at_or_below(p, 480);
    ASSERT_GE(w, 0);
    EXPECT_NEAR(w * 16.0, want, 0.03 * want + 100);
}

// SSG-EG: with attack 31 the envelope runs over the upper 48 dB at four times
// the decay rate and then repeats, alternates or holds. Sampled at fixed points
// of its segments: L loud (within 12 dB of full), Q quiet (below -23 dB).
TEST(fm_envelope, ssg_eg_shapes) {
    struct ssg_case { const char* name; uint8_t ssg; const char* want; };
    const ssg_case cases[] = {
        {"8 falling saw", 8, "LQLQLL"},   {"9 fall and hold off", 9, "LQQQQQ"},
        {"10 triangle from top", 10, "LQQLLL"}, {"11 fall and hold on", 11, "LQLLLL"},
        {"12 rising saw", 12, "QLQLQQ"},  {"13 rise and hold on", 13, "QLLLLL"},
        {"14 triangle from bottom", 14, "QLLQQQ"}, {"15 rise and hold off", 15, "QLQQQQ"},
    };
    // decay 15: rate 33, 2.5 units per update of 8 ticks; a segment is 512 units
    const int rate = 33;
    const double segment = 512 / (4 * average_increment(rate)) * samples_per_update(rate);
    const double points[6] = {0.1, 0.9, 1.1, 1.9, 2.1, 6.1};
    for (const ssg_case& c : cases) {
        SCOPED_TRACE(c.name);
        fm_rig r;
        envelope_operator(r, 31, 15, 15, 15, 15);
        r.reg(0, 0x9C, c.ssg);
        r.key(0, 8);
        std::vector<int32_t> p = window_peaks(r.left((int)(segment * 6.5)));
        std::string got;
        for (double x : points) {
            int32_t v = p[(size_t)(x * segment / 16)];
            got += v > 2000 ? 'L' : (v < 600 ? 'Q' : '?');
        }
        EXPECT_EQ(got, c.want);
    }
}

TEST(fm_envelope, ssg_eg_off_is_a_plain_envelope) {
    fm_rig r;
    envelope_operator(r, 31, 15, 15, 15, 15);
    r.reg(0, 0x9C, 7);   // shape bits without the enable bit
    r.key(0, 8);
    std::vector<int32_t> p = window_peaks(r.left(60000));
    for (size_t i = 1; i < p.size(); i++) ASSERT_LE(p[i], p[i - 1]) << i;
}

TEST(fm_envelope, ssg_key_off_releases_from_the_heard_level) {
    // rising saw at the top of its segment is loud although the internal
    // attenuation is high; key off must not jump to silence or to full level
    fm_rig r;
    envelope_operator(r, 31, 15, 15, 15, 4);
    r.reg(0, 0x9C, 13);   // rise and hold on
    r.key(0, 8);
    r.left(20000);
    std::vector<int32_t> before = window_peaks(r.left(32));
    r.key(0, 0);
    std::vector<int32_t> after = window_peaks(r.left(32));
    EXPECT_GT(before.back(), 8000);
    EXPECT_GT(after[1], 7000);
}

// A repeating shape (no alternate, no hold) restarts the operator's phase with
// its attack, so each repeat begins like the key-on did.
TEST(fm_envelope, ssg_repeat_restarts_the_phase) {
    fm_rig r;
    envelope_operator(r, 31, 15, 15, 15, 15);
    r.frequency(0, 1000, 5);   // a period that is no whole number of samples
    r.reg(0, 0x9C, 8);
    r.key(0, 8);
    // key code 21 adds 2: rate 32, 2 units per update of 8 ticks
    const double segment = 512 / (4 * average_increment(32)) * samples_per_update(32);
    std::vector<int32_t> s = r.left((int)(segment * 1.5));
    int restart = -1;
    for (size_t n = (size_t)(segment * 0.5); n + 3 < s.size(); n++)
        if (s[n] == s[0] && s[n + 1] == s[1] && s[n + 2] == s[2]) {
            restart = (int)n;
            break;
        }
    EXPECT_NEAR(restart, segment, 0.02 * segment);
}
