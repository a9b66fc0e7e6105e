// The DAC on channel 6: register 0x2A data with 0x2B bit 7, replacing the
// channel's FM output at 9-bit resolution, with 0x2C bit 3 as the low bit.
#include <gtest/gtest.h>

#include "fm_rig.h"

TEST(fm_dac, data_replaces_channel_6) {
    struct dac_case { const char* name; uint8_t data, test, pan; int32_t want_l, want_r; };
    const dac_case cases[] = {
        {"0x80 is zero", 0x80, 0, 0xC0, 0, 0},
        {"0xFF is +127 steps of 64", 0xFF, 0, 0xC0, 127 * 64, 127 * 64},
        {"0x00 is -128 steps of 64", 0x00, 0, 0xC0, -8192, -8192},
        {"0x81 is one step", 0x81, 0, 0xC0, 64, 64},
        {"low bit from 0x2C", 0x81, 0x08, 0xC0, 96, 96},
        {"left only", 0x40, 0, 0x80, -64 * 64, 0},
        {"right only", 0xC0, 0, 0x40, 0, 64 * 64},
    };
    for (const dac_case& c : cases) {
        SCOPED_TRACE(c.name);
        fm_rig r;
        r.reg(1, 0xB6, c.pan);
        r.reg(0, 0x2B, 0x80);
        r.reg(0, 0x2C, c.test);
        r.reg(0, 0x2A, c.data);
        opn2::ym2612_output o = r.sample();
        EXPECT_EQ(o.data[0], c.want_l);
        EXPECT_EQ(o.data[1], c.want_r);
    }
}

TEST(fm_dac, disabled_dac_gives_channel_6_back) {
    fm_rig r;
    r.pure_tone(5, 1024, 7);
    r.reg(0, 0x2A, 0xFF);
    r.reg(0, 0x2B, 0x80);
    for (int i = 0; i < 32; i++) ASSERT_EQ(r.sample().data[0], 127 * 64);
    r.reg(0, 0x2B, 0x00);
    std::vector<int32_t> p = window_peaks(r.left(64));
    EXPECT_GT(p[1], 8000);
}

TEST(fm_dac, dac_mixes_with_other_channels) {
    fm_rig r;
    r.reg(0, 0x2B, 0x80);
    r.reg(0, 0x2A, 0x90);   // +16 * 64
    r.plain_operator(0, 3);
    r.algorithm(0, 7);
    r.frequency(0, 0, 0);   // phase stays at 0: the operator gives sin(0) = 0 after the DAC
    r.key(0, 8);
    EXPECT_EQ(r.sample().data[0], 16 * 64);
}
