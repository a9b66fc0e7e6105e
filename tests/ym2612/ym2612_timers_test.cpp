// Timers A and B, their flags and the IRQ line, the busy flag, and CSM.
// Timer A counts (1024 - TA) samples, timer B (256 - TB) times 16 samples.
#include <gtest/gtest.h>

#include "fm_rig.h"

// Samples until the status flag `bit` first reads set; -1 if not within limit.
static int samples_until_flag(fm_rig& r, uint8_t bit, int limit) {
    for (int i = 1; i <= limit; i++) {
        r.sample();
        if (r.chip.read_status() & bit) return i;
    }
    return -1;
}

TEST(fm_timers, periods_and_flags) {
    struct timer_case { const char* name; int timer; uint16_t value; int want_samples; };
    const timer_case cases[] = {
        {"A at 1023 is one sample", 0, 1023, 1}, {"A at 1000", 0, 1000, 24}, {"A at 0 is 1024 samples", 0, 0, 1024},
        {"B at 255 is 16 samples", 1, 255, 16},  {"B at 250", 1, 250, 96},   {"B at 0 is 4096 samples", 1, 0, 4096},
    };
    for (const timer_case& c : cases) {
        SCOPED_TRACE(c.name);
        fm_rig r;
        uint8_t flag;
        if (c.timer == 0) {
            r.reg(0, 0x24, (uint8_t)(c.value >> 2));
            r.reg(0, 0x25, (uint8_t)(c.value & 3));
            r.reg(0, 0x27, 0x05);
            flag = 1;
        } else {
            r.reg(0, 0x26, (uint8_t)c.value);
            r.reg(0, 0x27, 0x0A);
            flag = 2;
        }
        EXPECT_EQ(r.chip.read_status() & 3, 0);
        EXPECT_EQ(samples_until_flag(r, flag, 5000), c.want_samples);
        EXPECT_TRUE(r.host.irq);
        EXPECT_EQ(r.chip.read_status() & 3, flag) << "only the expired timer's flag";
        // reset the flag; the timer keeps running with the same period
        r.reg(0, 0x27, (uint8_t)(c.timer == 0 ? 0x15 : 0x2A));
        EXPECT_EQ(r.chip.read_status() & 3, 0);
        EXPECT_FALSE(r.host.irq);
        EXPECT_EQ(samples_until_flag(r, flag, 5000), c.want_samples);
    }
}

TEST(fm_timers, periods_count_from_the_expiry_in_chip_clocks) {
    fm_rig r;
    r.reg(0, 0x24, 0xFF);   // TA = 1020 + 0: 4 samples = 576 clocks
    r.reg(0, 0x27, 0x01);
    EXPECT_EQ(r.host.timer_expiry[0], 576);
    for (int i = 0; i < 4; i++) r.sample();
    EXPECT_EQ(r.host.timer_expiry[0], 1152) << "reloaded from the exact expiry time";
}

TEST(fm_timers, disabled_flag_stays_clear_while_timer_runs) {
    fm_rig r;
    r.reg(0, 0x24, 0xFF);
    r.reg(0, 0x26, 0xFF);
    r.reg(0, 0x27, 0x03);   // load both, enable neither
    EXPECT_EQ(samples_until_flag(r, 3, 200), -1);
    EXPECT_FALSE(r.host.irq);
    EXPECT_GE(r.host.timer_expiry[0], 0);
    EXPECT_GE(r.host.timer_expiry[1], 0);
}

TEST(fm_timers, clearing_load_stops_and_new_value_applies_at_reload) {
    fm_rig r;
    r.reg(0, 0x24, 0xFF);
    r.reg(0, 0x27, 0x05);
    r.reg(0, 0x27, 0x04);
    EXPECT_EQ(r.host.timer_expiry[0], -1);
    EXPECT_EQ(samples_until_flag(r, 1, 100), -1);
    // writing the load bit again while running does not restart the period
    r.reg(0, 0x27, 0x05);
    r.sample();
    r.sample();
    int64_t expiry = r.host.timer_expiry[0];
    r.reg(0, 0x24, 0xFE);   // 8 samples from the next reload
    r.reg(0, 0x27, 0x05);
    EXPECT_EQ(r.host.timer_expiry[0], expiry);
    EXPECT_EQ(samples_until_flag(r, 1, 100), 2);
    r.reg(0, 0x27, 0x15);
    EXPECT_EQ(samples_until_flag(r, 1, 100), 8);
}

TEST(fm_timers, reset_clears_flags_and_stops_timers) {
    fm_rig r;
    r.reg(0, 0x24, 0xFF);
    r.reg(0, 0x26, 0xFF);
    r.reg(0, 0x27, 0x0F);
    samples_until_flag(r, 1, 10);
    ASSERT_TRUE(r.host.irq);
    r.chip.reset();
    EXPECT_EQ(r.chip.read_status() & 3, 0);
    EXPECT_FALSE(r.host.irq);
    // the host's pending expiries fire once more, set nothing, and are not renewed
    EXPECT_EQ(samples_until_flag(r, 3, 100), -1);
    EXPECT_EQ(r.host.timer_expiry[0], -1);
    EXPECT_EQ(r.host.timer_expiry[1], -1);
}

TEST(fm_busy, data_writes_are_busy_for_192_clocks) {
    fm_rig r;
    EXPECT_EQ(r.chip.read_status() & 0x80, 0);
    r.chip.write(0, 0x30);
    EXPECT_EQ(r.chip.read_status() & 0x80, 0) << "address writes are not busy";
    r.chip.write(1, 0x71);
    EXPECT_EQ(r.host.busy_end, r.host.clock + 192);
    EXPECT_NE(r.chip.read_status() & 0x80, 0);
    r.sample();   // 144 clocks
    EXPECT_NE(r.chip.read_status() & 0x80, 0);
    r.sample();   // 288 clocks
    EXPECT_EQ(r.chip.read_status() & 0x80, 0);
    r.chip.write(2, 0x30);
    r.chip.write(3, 0x71);
    EXPECT_NE(r.chip.read_status() & 0x80, 0) << "second bank too";
}

// CSM: with channel 3 in CSM mode, each timer A overflow keys all four of its
// operators on for one sample and off again.
TEST(fm_csm, timer_a_overflow_keys_channel_3) {
    struct csm_case { const char* name; uint8_t mode; bool sounds; };
    const csm_case cases[] = {
        {"CSM mode keys on at overflow", 0x85, true},
        {"normal mode does not", 0x05, false},
        {"special mode does not", 0x45, false},
    };
    for (const csm_case& c : cases) {
        SCOPED_TRACE(c.name);
        fm_rig r;
        r.plain_operator(2, 3);
        r.reg(0, 0x8E, 0x05);   // S4 release 5: slow, so the one-sample key is heard
        r.algorithm(2, 7);
        r.frequency(2, 1024, 7);
        r.reg(0, 0x24, 0xF0);   // 64 samples
        r.reg(0, 0x27, c.mode);
        std::vector<int32_t> before = window_peaks(r.left(64 - 2));
        EXPECT_EQ(*std::max_element(before.begin(), before.end()), 0);
        std::vector<int32_t> after = window_peaks(r.left(64));
        EXPECT_EQ(after[2] > 4000, c.sounds);
    }
}

TEST(fm_csm, csm_key_is_released_after_one_sample) {
    fm_rig r;
    r.plain_operator(2, 3);     // release 15 at key scale 3: gone within 400 samples
    r.algorithm(2, 7);
    r.frequency(2, 1024, 7);
    r.reg(0, 0x24, 0x00);       // 1024 samples
    r.reg(0, 0x27, 0x81);
    std::vector<int32_t> p = window_peaks(r.left(1024 + 64));
    EXPECT_GT(p[64], 0);
    p = window_peaks(r.left(800));
    EXPECT_EQ(p.back(), 0) << "released until the next overflow";
    // a key held by register 0x28 is not released by the CSM pulse
    r.key(2, 8);
    p = window_peaks(r.left(1024));
    EXPECT_GT(p.back(), 8000);
}
