// PSG: port decoding, tone and noise timing, volume steps, the saved record.
#include "console/psg.h"
#include "console/state_stream.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

float render_one()
{
    float l, r;
    psg_render(l, r);
    // The chip is mono: both outputs must be equal, which lets the other tests look at one value
    // per tick.
    EXPECT_EQ(l, r);
    return l;
}

// Silences everything, then gives one channel full volume.
void solo(int ch)
{
    // A volume latch is 0x90 with the channel in bits 5 and 6 and the attenuation in the low four
    // bits, where 0 is loudest and 15 silent. For channel 1 at full volume that is 0xB0.
    for (int c = 0; c < 4; c++) psg_write_chip(uint8_t(0x90 | (c << 5) | (c == ch ? 0 : 15)));
}

void set_tone(int ch, uint16_t period)
{
    // The latch byte carries the low four bits of the period and the data byte the high six, so
    // the order matters: the data byte goes to whatever was latched last. Tone 0 with period 0x155
    // is sent as 0x85, 0x15.
    psg_write_chip(uint8_t(0x80 | (ch << 5) | (period & 15)));
    psg_write_chip(uint8_t((period >> 4) & 0x3F));
}

// Ticks (1-based) at which the rendered level changes, over `ticks` renders.
std::vector<uint64_t> level_changes(uint64_t ticks)
{
    std::vector<uint64_t> at;
    // The first render is tick 1 and serves as the baseline, so a change can be reported from tick
    // 2 on. Calls continue from the chip's current state, and tick numbers restart at 1 in each.
    float prev = render_one();
    for (uint64_t t = 2; t <= ticks; t++) {
        float x = render_one();
        if (x != prev) at.push_back(t);
        prev = x;
    }
    return at;
}

// One row of bytes sent to the port and the state expected afterwards. The latch is bits 4 to 6 of
// the last latch byte: channel * 2, plus 1 for volume, so 0xB0 leaves 3. Data bytes do not change
// it. In the second row 0x8A makes period 0x12A, and 0x3F then replaces the upper bits to give
// 0x3FA.
struct write_case {
    const char* name;
    uint8_t latch_before;
    std::vector<uint8_t> bytes;
    uint16_t want_period[3];
    uint8_t want_attenuation[4];
    uint8_t want_noise_control;
    uint16_t want_lfsr;
    uint8_t want_latch;
};

// Before each row: periods 0x120/0x230/0x340, volumes 15, noise control 0, lfsr 0x1234.
const write_case write_cases[] = {
    {"tone latch replaces only the low nibble", 0, {0x85}, {0x125, 0x230, 0x340}, {15, 15, 15, 15}, 0, 0x1234, 0},
    {"data byte after a tone latch replaces the high six bits", 0, {0x8A, 0x3F}, {0x3FA, 0x230, 0x340}, {15, 15, 15, 15}, 0, 0x1234, 0},
    {"data byte bit 6 is not part of the period", 0, {0xA0, 0x45}, {0x120, 0x050, 0x340}, {15, 15, 15, 15}, 0, 0x1234, 2},
    {"data byte alone goes to the latched tone", 4, {0x11}, {0x120, 0x230, 0x110}, {15, 15, 15, 15}, 0, 0x1234, 4},
    {"volume latches reach each channel", 0, {0x90, 0xB3, 0xD7, 0xF2}, {0x120, 0x230, 0x340}, {0, 3, 7, 2}, 0, 0x1234, 7},
    {"data byte after a volume latch sets the volume", 0, {0xB0, 0x09}, {0x120, 0x230, 0x340}, {15, 9, 15, 15}, 0, 0x1234, 3},
    {"noise latch sets control and reseeds the register", 0, {0xE5}, {0x120, 0x230, 0x340}, {15, 15, 15, 15}, 5, 0x8000, 6},
    {"data byte after a noise latch sets control and reseeds", 6, {0x0E}, {0x120, 0x230, 0x340}, {15, 15, 15, 15}, 6, 0x8000, 6},
    {"volume latch does not reseed the noise", 0, {0xF4}, {0x120, 0x230, 0x340}, {15, 15, 15, 4}, 0, 0x1234, 7},
    {"out-of-range latch from a loaded state stays in bounds", 0xFF, {0x03}, {0x120, 0x230, 0x340}, {15, 15, 15, 3}, 0, 0x1234, 0xFF},
};

TEST(psg_write, decodes_latch_and_data_bytes)
{
    for (const auto& c : write_cases) {
        SCOPED_TRACE(c.name);
        psg_power_on();
        psg.tone_period[0] = 0x120;
        psg.tone_period[1] = 0x230;
        psg.tone_period[2] = 0x340;
        // Differs from the reseed value 0x8000, so a row can tell whether its write restarted the
        // noise.
        psg.lfsr = 0x1234;
        psg.latch = c.latch_before;
        for (uint8_t b : c.bytes) psg_write_chip(b);
        for (int ch = 0; ch < 3; ch++) EXPECT_EQ(psg.tone_period[ch], c.want_period[ch]) << "tone " << ch;
        for (int ch = 0; ch < 4; ch++) EXPECT_EQ(psg.attenuation[ch], c.want_attenuation[ch]) << "channel " << ch;
        EXPECT_EQ(psg.noise_control, c.want_noise_control);
        EXPECT_EQ(psg.lfsr, c.want_lfsr);
        EXPECT_EQ(psg.latch, c.want_latch);
    }
}

TEST(psg_power_on, silent_with_seeded_noise)
{
    // Starts from a non-zero pattern so that a checked field left unset by power-on would be seen.
    memset(&psg, 0xA5, sizeof psg);
    psg_power_on();
    for (int ch = 0; ch < 3; ch++) {
        EXPECT_EQ(psg.tone_period[ch], 0);
        EXPECT_EQ(psg.tone_counter[ch], 0);
    }
    for (int ch = 0; ch < 4; ch++) EXPECT_EQ(psg.attenuation[ch], 15);
    EXPECT_EQ(psg.lfsr, 0x8000);
    EXPECT_EQ(psg.noise_control, 0);
    // Every channel off: tones held high at period 0 still make no sound.
    for (int t = 0; t < 1000; t++) ASSERT_EQ(render_one(), 0.0f);
}

// Periods that make a tone toggle. They begin at 2 because 0 and 1 hold the output high, and end
// at 0x3FF, the largest ten-bit value.
struct tone_case {
    const char* name;
    uint16_t period;
};
const tone_case tone_cases[] = {
    {"shortest audible period", 2},
    {"odd period", 3},
    {"mid period", 0x155},
    {"longest period", 0x3FF},
};

TEST(psg_tone, toggles_every_period_after_the_first_wrap)
{
    for (int ch = 0; ch < 3; ch++) {
        for (const auto& c : tone_cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(ch);
            psg_power_on();
            solo(ch);
            set_tone(ch, c.period);
            // Runs through the first full wrap of the 16-bit counter plus eight periods, enough
            // for the eight edges required below even at the longest period.
            std::vector<uint64_t> at = level_changes(65536 + 8 * uint64_t(c.period));
            // The counter starts at 0 after power-on, so it first wraps all the way round.
            ASSERT_GE(at.size(), 8u);
            EXPECT_EQ(at[0], 65536u);
            for (size_t n = 1; n < at.size(); n++) EXPECT_EQ(at[n] - at[n - 1], c.period) << "edge " << n;
        }
    }
}

TEST(psg_tone, period_zero_or_one_holds_the_output_high)
{
    for (uint16_t period : {0, 1}) {
        SCOPED_TRACE(period);
        psg_power_on();
        solo(1);
        set_tone(1, period);
        // 70000 ticks is more than the 65536 a counter starting at 0 needs to wrap, so a counter
        // that was running would have toggled the output within this loop.
        for (int t = 0; t < 70000; t++) ASSERT_EQ(render_one(), psg_volume_table[0]);
        EXPECT_EQ(psg.tone_counter[1], 0) << "counter must be left alone";
    }
}

TEST(psg_tone, new_period_applies_at_the_next_reload)
{
    psg_power_on();
    solo(0);
    set_tone(0, 100);
    // Stops 50 ticks after the edge at 65636, with half of the current 100 still to count. The
    // second run therefore sees edges at its ticks 50 and 60, and the gap of 10 shows the new
    // period.
    std::vector<uint64_t> at = level_changes(65536 + 150);
    ASSERT_EQ(at.size(), 2u);  // 65,536 and 65,636
    set_tone(0, 10);           // the counter still runs down its 100 first
    std::vector<uint64_t> next = level_changes(60);
    ASSERT_EQ(next.size(), 2u);
    EXPECT_EQ(next[1] - next[0], 10u);
}

TEST(psg_volume, two_decibels_per_step_down_to_silence)
{
    psg_power_on();
    EXPECT_FLOAT_EQ(psg_volume_table[0], 0.25f);
    // Stops before 15, which is silence rather than another 2 dB step and has no finite level in
    // decibels.
    for (int i = 1; i < 15; i++) {
        SCOPED_TRACE(i);
        double db = 20.0 * std::log10(double(psg_volume_table[i]) / psg_volume_table[i - 1]);
        EXPECT_NEAR(db, -2.0, 1e-5);
    }
    EXPECT_EQ(psg_volume_table[15], 0.0f);

    // Each attenuation step heard through a held-high tone.
    for (int a = 0; a < 16; a++) {
        SCOPED_TRACE(a);
        psg_power_on();
        // Period 1 holds the tone high, so one render gives the table value itself, with no need
        // to wait for an edge.
        set_tone(2, 1);
        psg_write_chip(uint8_t(0xD0 | a));
        EXPECT_EQ(render_one(), psg_volume_table[a]);
    }
}

TEST(psg_volume, all_channels_full_and_high_sum_to_one)
{
    psg_power_on();
    for (int ch = 0; ch < 3; ch++) set_tone(ch, 1);
    psg_write_chip(0xE3);  // periodic noise clocked by tone 2
    // Must follow the 0xE3 write, which reseeds the register with 0x8000. Four channels at 0.25
    // each then add up to 1.0 on every tick.
    psg.lfsr = 0xFFFF;     // periodic noise of all ones stays all ones
    for (int ch = 0; ch < 4; ch++) psg_write_chip(uint8_t(0x90 | (ch << 5)));
    for (int t = 0; t < 100; t++) ASSERT_FLOAT_EQ(render_one(), 1.0f);
}

// The low two bits of the control choose the rate and bit 2 chooses white noise; it is clear in
// these rows, so the noise is periodic.
struct noise_case {
    const char* name;
    uint8_t control;
    uint16_t tone2_period;
    uint64_t counter_period;  // ticks between noise clock toggles
};
const noise_case noise_cases[] = {
    {"rate 0 counts 16", 0, 0, 16},
    {"rate 1 counts 32", 1, 0, 32},
    {"rate 2 counts 64", 2, 0, 64},
    {"rate 3 follows tone 2", 3, 37, 37},
    {"rate 3 with tone 2 at 0 counts 1", 3, 0, 1},
};

TEST(psg_noise, periodic_noise_pulses_once_every_sixteen_shifts)
{
    for (const auto& c : noise_cases) {
        SCOPED_TRACE(c.name);
        psg_power_on();
        set_tone(2, c.tone2_period);  // tone 2 stays silent at volume 15
        psg_write_chip(0xF0);         // noise full volume
        psg_write_chip(uint8_t(0xE0 | c.control));
        uint64_t shift = 2 * c.counter_period;  // the register shifts on every other toggle
        // Long enough for five rotations of the 16-bit register. At rate 0 a shift takes 2 * 16 =
        // 32 ticks, a rotation 512 and the run 2560.
        std::vector<uint64_t> at = level_changes(16 * shift * 5);
        ASSERT_GE(at.size(), 8u);
        // Edges come in pairs. The seed 0x8000 has bit 0 clear, so the output starts low and even
        // indices are rising edges: the next edge gives the pulse width, the one after that the
        // spacing.
        for (size_t n = 0; n + 2 < at.size(); n += 2) {
            EXPECT_EQ(at[n + 1] - at[n], shift) << "pulse width, edge " << n;
            EXPECT_EQ(at[n + 2] - at[n], 16 * shift) << "pulse spacing, edge " << n;
        }
    }
}

TEST(psg_noise, white_noise_repeats_after_57337_shifts)
{
    psg_power_on();
    psg_write_chip(0xF0);
    psg_write_chip(0xE4);  // white, rate 0: one shift per 32 ticks
    uint64_t ones = 0, shifts = 0;
    uint16_t prev = psg.lfsr;
    uint64_t first_repeat = 0;
    // The limit of 60000 shifts at 32 ticks each is a little above the expected 57337, so a wrong
    // feedback ends in a failed check and not in an endless loop.
    for (uint64_t t = 0; t < 32ull * 60000 && !first_repeat; t++) {
        render_one();
        // Shifts are counted by watching the register, since most renders leave it alone. The
        // count ends when the seed returns.
        if (psg.lfsr != prev) {
            shifts++;
            ones += psg.lfsr & 1;
            if (psg.lfsr == 0x8000) first_repeat = shifts;
        }
        prev = psg.lfsr;
    }
    EXPECT_EQ(first_repeat, 57337u);
    // Roughly as many high as low outputs over the whole sequence.
    EXPECT_NEAR(double(ones) / double(shifts), 0.5, 0.02);
}

TEST(psg_noise, control_write_restarts_the_sequence)
{
    psg_power_on();
    psg_write_chip(0xE4);
    for (int t = 0; t < 5000; t++) render_one();
    // Confirms that the register has moved, about 156 shifts in 5000 ticks; otherwise the check
    // after the write would prove nothing. It shifts even though the noise channel is still
    // silent.
    ASSERT_NE(psg.lfsr, 0x8000);
    psg_write_chip(0x04);  // data byte with noise latched
    EXPECT_EQ(psg.lfsr, 0x8000);
}

TEST(psg_serialize, record_layout_and_round_trip)
{
    psg_power_on();
    psg.tone_period[0] = 0x0102;
    psg.tone_period[1] = 0x0304;
    psg.tone_period[2] = 0x0305;
    // The reserved field is saved too and gets a distinct value, as the whole record is compared
    // byte by byte after loading.
    psg.reserved = 0x0607;
    for (int ch = 0; ch < 4; ch++) psg.attenuation[ch] = uint8_t(8 + ch);
    psg.tone_counter[0] = 0x0C0D;
    psg.tone_counter[1] = 0x0E0F;
    psg.tone_counter[2] = 0x1011;
    psg.noise_counter = 0x1213;
    psg.tone_output[0] = 1;
    psg.tone_output[1] = 0;
    psg.tone_output[2] = 1;
    psg.noise_flip = 1;
    psg.lfsr = 0xBEEF;
    psg.latch = 5;
    psg.noise_control = 6;
    psg_state saved = psg;

    std::vector<uint8_t> buf;
    state_stream w = state_writer(buf);
    psg_serialize(w);
    ASSERT_EQ(buf.size(), 28u);
    // Sixteen-bit fields are stored low byte first, so 0x0102 becomes 02 01. The order is periods,
    // reserved, attenuations, tone counters, noise counter, the four output flags, lfsr, latch and
    // noise control: 8 + 4 + 8 + 4 + 4 = 28 bytes.
    const uint8_t want[28] = {0x02, 0x01, 0x04, 0x03, 0x05, 0x03, 0x07, 0x06, 8, 9, 10, 11, 0x0D, 0x0C,
                              0x0F, 0x0E, 0x11, 0x10, 0x13, 0x12, 1, 0, 1, 1, 0xEF, 0xBE, 5, 6};
    EXPECT_EQ(memcmp(buf.data(), want, 28), 0);

    psg_power_on();
    state_stream r = state_reader(buf);
    psg_serialize(r);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.pos, 28u);
    EXPECT_EQ(memcmp(&psg, &saved, sizeof psg), 0);

    // The restored chip carries on where the saved one was.
    float a[64], b[64];
    for (float& x : a) x = render_one();
    // Rewinds to the saved record, so both runs of 64 samples start from the same point, one from
    // the loaded state and one from the copy.
    psg = saved;
    for (float& x : b) x = render_one();
    EXPECT_EQ(memcmp(a, b, sizeof a), 0);
}

TEST(psg_serialize, short_stream_sets_error)
{
    // One byte less than the 28-byte record, so the last field is missing.
    std::vector<uint8_t> buf(27, 0x11);
    state_stream r = state_reader(buf);
    psg_serialize(r);
    EXPECT_TRUE(r.error);
}

}  // namespace

// Runs of samples against one render per sample, from records that put every
// counter at its edges: periods 0, 1, 2 and long ones, counters at 0 and 1,
// every noise rate (the third following tone 2's period), white and periodic
// noise, blocks of every length from 1 to 700.
TEST(psg_render_block, gives_the_levels_and_the_record_of_one_render_per_sample)
{
    const uint16_t periods[] = {0, 1, 2, 3, 17, 0x3FF};
    const uint16_t counters[] = {0, 1, 2, 5, 300, 0xFFFF};
    uint32_t seed = 5;
    // A linear congruential generator with a fixed seed, so each run tests the same records and a
    // failing trial can be repeated. The shift drops the low eight bits, which repeat after very
    // few steps in such a generator.
    auto rnd = [&] { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
    for (int trial = 0; trial < 400; trial++) {
        psg_power_on();
        for (int ch = 0; ch < 3; ch++) {
            psg.tone_period[ch] = periods[rnd() % 6];
            psg.tone_counter[ch] = counters[rnd() % 6];
            psg.tone_output[ch] = uint8_t(rnd() & 1);
            psg.attenuation[ch] = uint8_t(rnd() % 16);
        }
        psg.attenuation[3] = uint8_t(rnd() % 16);
        psg.noise_control = uint8_t(rnd() % 8);
        psg.noise_counter = counters[rnd() % 6];
        psg.noise_flip = uint8_t(rnd() & 1);
        // Bit 0 is forced on so the register is never zero, a value from which periodic noise
        // could never leave.
        psg.lfsr = uint16_t(rnd() | 1);
        psg_state start = psg;
        int n = 1 + int(rnd() % 700);
        std::vector<float> want(static_cast<size_t>(n)), got(static_cast<size_t>(n));
        for (float& v : want) {
            float r;
            psg_render(v, r);
        }
        psg_state after = psg;
        // Both ways of rendering must begin from the same record. Comparing the whole state
        // afterwards shows that a block leaves the counters where single renders would, so the two
        // can be mixed freely.
        psg = start;
        psg_render_block(got.data(), n);
        SCOPED_TRACE(trial);
        for (int k = 0; k < n; k++) ASSERT_EQ(got[size_t(k)], want[size_t(k)]) << "sample " << k;
        EXPECT_EQ(memcmp(&psg, &after, sizeof psg), 0);
    }
}
