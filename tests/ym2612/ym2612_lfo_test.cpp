// LFO: amplitude modulation depth by AMS, vibrato depth by PMS, and the LFO's
// frequencies. The LFO steps through 128 positions per cycle; AM is a triangle
// over them reaching 126 units (11.8 dB), PM uses the top five bits of the
// position. Rate 0 steps every 109 samples.
#include <gtest/gtest.h>

#include "fm_rig.h"

static std::vector<int32_t> am_peaks(uint8_t ams, bool am_bit, uint8_t lfo, int samples) {
    fm_rig r;
    r.plain_operator(0, 3);
    r.reg(0, 0x6C, am_bit ? 0x80 : 0);
    r.reg(0, 0x22, lfo);
    r.algorithm(0, 7, 0, (uint8_t)(0xC0 | (ams << 4)));
    r.frequency(0, 1024, 7);
    r.key(0, 8);
    return window_peaks(r.left(samples));
}

TEST(fm_lfo, am_depth_by_ams) {
    struct am_case { const char* name; uint8_t ams; bool am_bit; double want_db; };
    const am_case cases[] = {
        {"AMS 0 is no modulation", 0, true, 0.0}, {"AMS 1 is 1.4 dB", 1, true, 1.4},
        {"AMS 2 is 5.9 dB", 2, true, 5.9},        {"AMS 3 is 11.8 dB", 3, true, 11.8},
        {"operator without AM bit is untouched", 3, false, 0.0},
    };
    for (const am_case& c : cases) {
        SCOPED_TRACE(c.name);
        // rate 0: each step lasts 109 samples, so the 16-sample windows see
        // every step
        std::vector<int32_t> p = am_peaks(c.ams, c.am_bit, 0x08, 128 * 109 + 64);
        int32_t hi = *std::max_element(p.begin(), p.end()), lo = *std::min_element(p.begin(), p.end());
        EXPECT_NEAR(db(hi, lo), c.want_db, 0.1 + 20 * std::log10(1 + 32.0 / lo));
    }
}

TEST(fm_lfo, disabled_lfo_leaves_am_at_zero) {
    std::vector<int32_t> p = am_peaks(3, true, 0x00, 4000);
    for (int32_t v : p) ASSERT_GE(v, 8160);
}

// The documented LFO frequencies are for an 8 MHz clock; the console's chip
// runs at master clock / 7.
TEST(fm_lfo, frequency_by_lfo_rate) {
    const double documented_hz[8] = {3.98, 5.56, 6.02, 6.37, 6.88, 9.63, 48.1, 72.2};
    const double clock_ratio = (53693175.0 / 7.0) / 8000000.0;
    for (int rate = 0; rate < 8; rate++) {
        SCOPED_TRACE(rate);
        double want_hz = documented_hz[rate] * clock_ratio;
        int cycle = (int)(fm_rate / want_hz);
        std::vector<int32_t> p = am_peaks(3, true, (uint8_t)(0x08 | rate), 3 * cycle + 64);
        // the loudest stretch of each cycle, after the half one at the start
        int32_t hi = *std::max_element(p.begin(), p.end());
        std::vector<int> starts;
        for (size_t i = 0; i < p.size(); i++)
            if (p[i] == hi && (i == 0 || p[i - 1] != hi) && (starts.empty() || (int)(i - starts.back()) * 16 > cycle / 2))
                starts.push_back((int)i);
        ASSERT_GE(starts.size(), 3u);
        double got_hz = fm_rate / ((starts[2] - starts[1]) * 16.0);
        EXPECT_NEAR(got_hz, want_hz, 0.005 * want_hz);
    }
}

// Vibrato: the tone's frequency over the plateau of the LFO's positive and
// negative peaks, against the documented deviations in cents.
TEST(fm_lfo, pm_depth_by_pms) {
    struct pm_case { const char* name; uint8_t pms; double want_cents, tol; };
    const pm_case cases[] = {
        {"PMS 1 is 3.4 cents", 1, 3.4, 0.6}, {"PMS 2 is 6.7 cents", 2, 6.7, 0.6}, {"PMS 3 is 10 cents", 3, 10, 0.8},
        {"PMS 4 is 14 cents", 4, 14, 1.2},   {"PMS 5 is 20 cents", 5, 20, 1.2},   {"PMS 6 is 40 cents", 6, 40, 2},
        {"PMS 7 is 80 cents", 7, 80, 3},
    };
    auto frequency_between = [](const std::vector<int32_t>& s, int from, int to) {
        double first = -1, last = -1;
        int n = 0;
        for (int i = from + 1; i < to; i++)
            if (s[i - 1] < 0 && s[i] >= 0) {
                double t = (i - 1) + (double)-s[i - 1] / (double)(s[i] - s[i - 1]);
                if (first < 0) first = t;
                last = t;
                n++;
            }
        return (n - 1) / (last - first);
    };
    for (const pm_case& c : cases) {
        SCOPED_TRACE(c.name);
        fm_rig r;
        r.plain_operator(0, 3);
        r.reg(0, 0x22, 0x08);
        r.algorithm(0, 7, 0, (uint8_t)(0xC0 | c.pms));
        r.frequency(0, 2047, 6);
        r.key(0, 8);
        const int step = 109;
        std::vector<int32_t> s = r.left(128 * step);
        // PM positions 7 and 8 (LFO steps 28-35) are the positive peak,
        // 23 and 24 (steps 92-99) the negative one
        double base = 1048576.0 / ((2047 << 6) >> 1);   // samples per cycle without PM
        double up = frequency_between(s, 28 * step + 20, 36 * step - 20) * base;
        double down = frequency_between(s, 92 * step + 20, 100 * step - 20) * base;
        EXPECT_NEAR(1200 * std::log2(up), c.want_cents, c.tol);
        // the offset is linear in the F-number: the same size down as up
        double want_down = 1200 * std::log2(2 - std::exp2(c.want_cents / 1200));
        EXPECT_NEAR(1200 * std::log2(down), want_down, c.tol);
    }
}

TEST(fm_lfo, pms_without_lfo_is_a_steady_tone) {
    fm_rig r;
    r.plain_operator(0, 3);
    r.algorithm(0, 7, 0, 0xC7);
    r.frequency(0, 1024, 7);
    r.key(0, 8);
    std::vector<int32_t> s = r.left(4096);
    // period of exactly 16 samples throughout
    for (size_t i = 16; i < s.size(); i++) ASSERT_EQ(s[i], s[i - 16]) << i;
}
