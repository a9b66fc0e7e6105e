// Save and restore of the whole chip: a round trip mid-note continues exactly
// as running straight through; bad bytes are refused and change nothing.
#include <gtest/gtest.h>

#include "fm_rig.h"

// Every part of the chip busy at once: all six channels with different
// algorithms, feedback, detune, SSG-EG, LFO AM and PM, channel 3 special mode
// with CSM on timer A, timer B running, the DAC latched but off.
static void busy_song(fm_rig& r) {
    // Bit 3 switches the LFO on and the low three bits pick rate 3, so the AM and PM depths set
    // below take effect.
    r.reg(0, 0x22, 0x0B);
    for (int ch = 0; ch < 6; ch++) {
        for (int s = 0; s < 4; s++) r.plain_operator(ch, s, (uint8_t)(1 + s + ch), (uint8_t)(s == 3 ? 0 : 20));
        // Channels 4 to 6 sit in the second register bank at the same offsets, so index 4 becomes
        // bank 1, offset 1. Adding 4, 8 or 12 to a register then moves on to the next operator
        // slot.
        int bank = ch / 3, c = ch % 3;
        r.reg(bank, 0x30 + c, (uint8_t)(0x30 | (ch + 1)));
        r.reg(bank, 0x60 + c + 4, 0x8C);
        r.reg(bank, 0x70 + c + 8, 0x05);
        r.reg(bank, 0x90 + c + 12, (uint8_t)(8 + ch));
        r.reg(bank, 0x5C + c, 0x14);
        r.reg(bank, 0x6C + c, 0x0A);
        r.reg(bank, 0x8C + c, 0x48);
        // The last argument is 0x77 for even indexes (right only) and 0xB7 for odd ones (left
        // only), each with the deepest AM and PM sensitivity, so the two outputs carry different
        // channels.
        r.algorithm(ch, (uint8_t)ch, (uint8_t)(7 - ch), (uint8_t)(0x40 + 0x40 * (ch & 1) + 0x37));
        r.frequency(ch, (uint16_t)(500 + 211 * ch), (uint8_t)(2 + ch % 4));
    }
    // The high byte goes first because it is only latched until the low byte is written; together
    // they give block 4, F-number 0x210.
    r.reg(0, 0xAD, 0x22);
    r.reg(0, 0xA9, 0x10);
    // TA becomes 0xC0 * 4 = 768, a period of 256 samples; TB = 0xF8 below gives 8 * 16 = 128
    // samples.
    r.reg(0, 0x24, 0xC0);
    r.reg(0, 0x26, 0xF8);
    // Top bits 10 select CSM; the other six bits clear both flags, enable both and load both
    // timers, so the periods must already be written.
    r.reg(0, 0x27, 0xBF);
    r.reg(0, 0x2A, 0x33);
    for (int ch = 0; ch < 6; ch++) r.key(ch, 15);
}

// The chip's bytes are not enough to resume: the clock, the timer expiries, the end of busy and
// the IRQ line live in the host, so both halves travel together.
struct saved {
    std::vector<uint8_t> chip;
    fm_host host;
};

static saved save(fm_rig& r) {
    saved s;
    r.chip.save_state(s.chip);
    s.host.clock = r.host.clock;
    s.host.timer_expiry[0] = r.host.timer_expiry[0];
    s.host.timer_expiry[1] = r.host.timer_expiry[1];
    s.host.busy_end = r.host.busy_end;
    s.host.irq = r.host.irq;
    return s;
}

static bool restore(fm_rig& r, const saved& s) {
    // The chip goes first, so refused bytes return before any host field is touched.
    if (!r.chip.restore_state(s.chip)) return false;
    r.host.clock = s.host.clock;
    r.host.timer_expiry[0] = s.host.timer_expiry[0];
    r.host.timer_expiry[1] = s.host.timer_expiry[1];
    r.host.busy_end = s.host.busy_end;
    r.host.irq = s.host.irq;
    return true;
}

// Returns left and right interleaved, 2 * count values. The status is read after each sample, so a
// flag that rises one sample late shows up as a difference.
static std::vector<int32_t> stereo(fm_rig& r, int count, std::vector<uint8_t>* status = nullptr) {
    std::vector<int32_t> v;
    for (int i = 0; i < count; i++) {
        opn2::ym2612_output o = r.sample();
        v.push_back(o.data[0]);
        v.push_back(o.data[1]);
        if (status) status->push_back(r.chip.read_status());
    }
    return v;
}

TEST(fm_state, round_trip_mid_note_continues_exactly) {
    fm_rig straight;
    busy_song(straight);
    // About 19.5 periods of timer A, so the save falls inside a period and not on an overflow.
    stereo(straight, 5000);
    saved s = save(straight);
    std::vector<uint8_t> status_a, status_b;
    // The reference is played on the rig that was just saved, so a save that disturbed the chip
    // would show here too.
    std::vector<int32_t> want = stereo(straight, 20000, &status_a);

    fm_rig other;   // a different chip in a different state
    other.pure_tone(1, 300, 3);
    stereo(other, 77);
    ASSERT_TRUE(restore(other, s));
    std::vector<int32_t> got = stereo(other, 20000, &status_b);
    EXPECT_EQ(got, want);
    EXPECT_EQ(status_b, status_a);

    // Two silent streams would also compare equal, so the reference must contain sound.
    bool any_sound = false;
    for (int32_t v : want) any_sound |= v != 0;
    EXPECT_TRUE(any_sound);
}

TEST(fm_state, saving_twice_gives_the_same_bytes) {
    fm_rig r;
    busy_song(r);
    stereo(r, 1234);
    saved a = save(r), b = save(r);
    EXPECT_EQ(a.chip, b.chip);
    fm_rig q;
    ASSERT_TRUE(restore(q, a));
    EXPECT_EQ(save(q).chip, a.chip);
}

TEST(fm_state, bad_bytes_are_refused_and_change_nothing) {
    fm_rig source;
    busy_song(source);
    stereo(source, 3000);
    std::vector<uint8_t> good;
    source.chip.save_state(good);

    struct bad_case { const char* name; std::vector<uint8_t> bytes; };
    std::vector<bad_case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"truncated by one byte", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    cases.push_back({"half", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)});
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    cases.push_back({"one byte too many", longer});
    std::vector<uint8_t> magic = good;
    // XOR with 0xFF changes the byte whatever value it holds.
    magic[0] ^= 0xFF;
    cases.push_back({"wrong magic", magic});
    std::vector<uint8_t> version = good;
    version[4] = 99;
    cases.push_back({"wrong version", version});
    std::vector<uint8_t> detune = good;
    detune[5] = 200;   // first operator's detune
    cases.push_back({"field out of range", detune});

    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The twin gets the same writes and samples but no restore attempt, so it shows what an
        // untouched chip would play.
        fm_rig victim, twin;
        busy_song(victim);
        busy_song(twin);
        stereo(victim, 100);
        stereo(twin, 100);
        EXPECT_FALSE(victim.chip.restore_state(c.bytes));
        EXPECT_EQ(stereo(victim, 2000), stereo(twin, 2000));
    }
}

// Any single corrupted byte is either refused or gives a state the chip can
// run: no field indexes a table out of its range.
TEST(fm_state, corrupted_bytes_never_break_the_chip) {
    fm_rig source;
    busy_song(source);
    stereo(source, 1000);
    std::vector<uint8_t> good;
    source.chip.save_state(good);
    int refused = 0;
    for (size_t i = 0; i < good.size(); i++) {
        // 0xFF sets every bit and 0x80 only the top one, so a small field is pushed out of range
        // in two ways. A byte that already has the value leaves the state intact and is simply
        // accepted.
        for (uint8_t v : {(uint8_t)0xFF, (uint8_t)0x80}) {
            std::vector<uint8_t> bad = good;
            bad[i] = v;
            fm_rig r;
            if (!r.chip.restore_state(bad)) {
                refused++;
                continue;
            }
            // Six channels of at most 8192 each bound the sum at 49152.
            for (int32_t x : stereo(r, 8)) ASSERT_LE(std::abs(x), 6 * 8192) << "byte " << i;
        }
    }
    // Without this, a restore that accepted everything could still pass.
    EXPECT_GT(refused, 0);
}
