// tests/audio/fm_chip_test.cpp — the FM adapter: timers in chip clocks fired
// in time order, the busy period, status reads at master-clock times, resets.
#include "audio_rig.h"
#include "console/fm_chip.h"
#include "console/mixer_writes.h"
#include "console/state_stream.h"
#include <gtest/gtest.h>

namespace {

void fm_reg(uint8_t reg, uint8_t value, int bank = 0)
{
    ym2612_write(uint32_t(bank * 2), reg);
    ym2612_write(uint32_t(bank * 2 + 1), value);
}

void generate(int samples)
{
    int32_t l, r;
    for (int i = 0; i < samples; i++) ym2612_generate(l, r);
}

class fm_chip : public ::testing::Test {
protected:
    void SetUp() override { rig::power_on(); }
};

// Samples generated from the start of a timer until its flag shows.
struct period_case {
    const char* name;
    uint8_t reg_a_high, reg_a_low, reg_b;
    uint8_t mode;           // register 0x27
    uint8_t flag;           // status bit expected
    int samples;
};

static const period_case period_cases[] = {
    {"timer A 1023 lasts one sample", 0xFF, 0x03, 0, 0x05, 0x01, 1},
    {"timer A 1000 lasts 24 samples", 0xFA, 0x00, 0, 0x05, 0x01, 24},
    {"timer A 0 lasts 1024 samples", 0x00, 0x00, 0, 0x05, 0x01, 1024},
    {"timer B 255 lasts 16 samples", 0, 0, 0xFF, 0x0A, 0x02, 16},
    {"timer B 200 lasts 896 samples", 0, 0, 200, 0x0A, 0x02, 896},
    {"timer B 0 lasts 4096 samples", 0, 0, 0x00, 0x0A, 0x02, 4096},
};

TEST_F(fm_chip, timer_flags_rise_after_exactly_one_period)
{
    for (const period_case& c : period_cases) {
        SCOPED_TRACE(c.name);
        ym2612_reset();
        generate(3);                       // start away from clock 0
        fm_reg(0x24, c.reg_a_high);
        fm_reg(0x25, c.reg_a_low);
        fm_reg(0x26, c.reg_b);
        fm_reg(0x27, c.mode);
        generate(c.samples - 1);
        EXPECT_EQ(ym2612_read_status() & 3, 0);
        generate(1);
        EXPECT_EQ(ym2612_read_status() & 3, c.flag);
        // Cleared by the reset bit, it rises again one period after the first expiry.
        fm_reg(0x27, uint8_t(c.mode | 0x30));
        EXPECT_EQ(ym2612_read_status() & 3, 0);
        generate(c.samples - 1);
        EXPECT_EQ(ym2612_read_status() & 3, 0);
        generate(1);
        EXPECT_EQ(ym2612_read_status() & 3, c.flag);
    }
}

TEST_F(fm_chip, clearing_the_load_bit_stops_a_timer)
{
    fm_reg(0x24, 0xFF);
    fm_reg(0x25, 0x03);
    fm_reg(0x27, 0x05);
    EXPECT_GE(ym2612_get_timing().timer_expiry[0], 0);
    fm_reg(0x27, 0x04);                    // flag enabled, load off
    EXPECT_EQ(ym2612_get_timing().timer_expiry[0], -1);
    generate(2000);
    EXPECT_EQ(ym2612_read_status() & 1, 0);
}

// Writes the adapter's timing fields behind the chip blob of a saved section
// and loads it back, as a state taken at that moment would.
void load_timing(uint64_t clock, int64_t expiry_a, int64_t expiry_b)
{
    std::vector<uint8_t> bytes;
    state_stream w = state_writer(bytes);
    ym2612_save_state(w);
    size_t n = size_t(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | size_t(bytes[3]) << 24);
    auto put = [&](size_t at, uint64_t v) { for (int i = 0; i < 8; i++) bytes[at + i] = uint8_t(v >> (8 * i)); };
    put(4 + n, clock);
    put(12 + n, uint64_t(expiry_a));
    put(20 + n, uint64_t(expiry_b));
    state_stream r = state_reader(bytes);
    ym2612_save_state(r);
    ASSERT_FALSE(r.error);
}

TEST_F(fm_chip, each_expiry_restarts_the_period_from_itself_not_from_the_sample_edge)
{
    fm_reg(0x24, 0xFF);
    fm_reg(0x25, 0x03);                    // timer A: 144 clocks
    fm_reg(0x26, 0xFF);                    // timer B: 2,304 clocks
    fm_reg(0x27, 0x0F);
    load_timing(1000, 1100, -1);
    generate(1);                           // clocks 1000-1144: A at 1100
    EXPECT_EQ(ym2612_get_timing().timer_expiry[0], 1244);
    generate(1);                           // 1144-1288: A at 1244
    EXPECT_EQ(ym2612_get_timing().timer_expiry[0], 1388);
    EXPECT_EQ(ym2612_get_timing().clock, 1288u);
}

TEST_F(fm_chip, overdue_timers_fire_every_missed_period_in_time_order)
{
    fm_reg(0x24, 0xFF);
    fm_reg(0x25, 0x03);
    fm_reg(0x26, 0xFF);
    fm_reg(0x27, 0x0F);
    // A is due at 500, 644, 788, 932, 1076; B at 700. The window ends at 1144.
    load_timing(1000, 500, 700);
    generate(1);
    ym2612_timing t = ym2612_get_timing();
    EXPECT_EQ(t.timer_expiry[0], 1220);
    EXPECT_EQ(t.timer_expiry[1], 700 + 2304);
    EXPECT_EQ(ym2612_read_status() & 3, 3);
}

TEST_F(fm_chip, a_timer_due_exactly_at_the_sample_end_fires_in_that_sample)
{
    fm_reg(0x24, 0xFF);
    fm_reg(0x25, 0x03);
    fm_reg(0x27, 0x05);
    load_timing(1000, 1144, -1);
    generate(1);
    EXPECT_EQ(ym2612_read_status() & 1, 1);
    EXPECT_EQ(ym2612_get_timing().timer_expiry[0], 1144 + 144);
}

// Nothing outside the adapter shows which of two expiries at the same clock
// runs first (each sets only its own flag and its own next period), so the
// order is checked where the adapter picks the next expiry to run.
TEST_F(fm_chip, the_next_expiry_is_the_earliest_due_and_timer_b_on_a_tie)
{
    struct due_case {
        const char* name;
        int64_t a, b;   // expiries, -1 = stopped
        uint64_t end;   // end of the sample's window
        int want;       // 0 = A, 1 = B, -1 = none
    };
    const due_case cases[] = {
        {"same clock: B first", 1100, 1100, 1144, 1},
        {"same clock at the window end: B first", 1144, 1144, 1144, 1},
        {"A one clock earlier", 1100, 1101, 1144, 0},
        {"B one clock earlier", 1101, 1100, 1144, 1},
        {"only A running", 1100, -1, 1144, 0},
        {"only B running", -1, 1100, 1144, 1},
        {"both after the window", 1145, 1146, 1144, -1},
        {"A after the window, B at its end", 1145, 1144, 1144, 1},
        {"none running", -1, -1, 1144, -1},
    };
    for (const due_case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t expiry[2] = {c.a, c.b};
        EXPECT_EQ(ym2612_next_due_timer(expiry, c.end), c.want);
    }
}

TEST_F(fm_chip, timers_expiring_at_the_same_clock_both_fire_and_restart_from_it)
{
    fm_reg(0x24, 0xFF);
    fm_reg(0x25, 0x03);                    // timer A: 144 clocks
    fm_reg(0x26, 0xFF);                    // timer B: 2,304 clocks
    fm_reg(0x27, 0x0F);
    load_timing(1000, 1100, 1100);
    generate(1);
    ym2612_timing t = ym2612_get_timing();
    EXPECT_EQ(ym2612_read_status() & 3, 3);
    EXPECT_EQ(t.timer_expiry[0], 1100 + 144);
    EXPECT_EQ(t.timer_expiry[1], 1100 + 2304);
}

// Through the mixer: the chip is caught up to the accessing CPU's time first,
// so status changes at FM sample boundaries of 1,008 master clocks.
struct status_read { uint64_t at; uint8_t want; };

TEST_F(fm_chip, busy_lasts_from_a_data_write_to_the_second_sample_boundary)
{
    master_clock = 5000;                   // 4 samples done: chip clock 576
    fm_write(0, 0x30);
    EXPECT_EQ(fm_read(0x4000) & 0x80, 0) << "an address write does not make the chip busy";
    fm_write(1, 0x71);                     // busy until chip clock 768
    const status_read reads[] = {{5000, 0x80}, {5039, 0x80}, {5040, 0x80}, {6047, 0x80}, {6048, 0x00}, {9000, 0x00}};
    for (const status_read& r : reads) {
        SCOPED_TRACE(r.at);
        master_clock = r.at;
        EXPECT_EQ(fm_read(0x4000) & 0x80, r.want);
    }
}

TEST_F(fm_chip, timer_flag_shows_at_the_master_time_of_its_sample)
{
    master_clock = 5000;                   // chip clock 576
    fm_write(0, 0x24); fm_write(1, 0xFF);
    fm_write(0, 0x25); fm_write(1, 0x03);
    fm_write(0, 0x27); fm_write(1, 0x05);  // expires at chip clock 720: sample 5, master 5,040
    const status_read reads[] = {{5039, 0x00}, {5040, 0x01}, {7000, 0x01}};
    for (const status_read& r : reads) {
        SCOPED_TRACE(r.at);
        master_clock = r.at;
        EXPECT_EQ(fm_read(0x5123) & 0x01, r.want);
    }
}

TEST_F(fm_chip, resetting_the_chip_keeps_the_clock_but_a_power_on_restarts_it)
{
    generate(10);
    fm_reg(0x24, 0xFF);
    fm_reg(0x25, 0x03);
    fm_reg(0x27, 0x05);
    generate(1);
    ASSERT_EQ(ym2612_read_status() & 1, 1);
    ym2612_reset_chip();
    EXPECT_EQ(ym2612_read_status() & 1, 0);
    EXPECT_EQ(ym2612_get_timing().clock, 11u * 144);
    generate(5);
    EXPECT_EQ(ym2612_get_timing().clock, 16u * 144);
    EXPECT_EQ(ym2612_read_status() & 1, 0) << "a reset chip has its load bits clear";

    ym2612_reset();
    ym2612_timing t = ym2612_get_timing();
    EXPECT_EQ(t.clock, 0u);
    EXPECT_EQ(t.timer_expiry[0], -1);
    EXPECT_EQ(t.timer_expiry[1], -1);
    EXPECT_EQ(t.busy_end, 0u);
}

// A channel of algorithm 7 with its four operators keyed on.
void play_tone()
{
    fm_reg(0xB0, 0x07);
    fm_reg(0xB4, 0xC0);
    for (uint8_t slot = 0; slot < 16; slot += 4) {
        fm_reg(uint8_t(0x30 + slot), 0x01);
        fm_reg(uint8_t(0x40 + slot), 0x20);
        fm_reg(uint8_t(0x50 + slot), 0x1F);
        fm_reg(uint8_t(0x60 + slot), 0x05);
        fm_reg(uint8_t(0x70 + slot), 0x02);
        fm_reg(uint8_t(0x80 + slot), 0x4F);
    }
    fm_reg(0xA4, 0x22);
    fm_reg(0xA0, 0x69);
    fm_reg(0x28, 0xF0);
}

TEST_F(fm_chip, state_round_trip_mid_note_continues_with_the_same_samples)
{
    play_tone();
    fm_reg(0x26, 0xF0);
    fm_reg(0x27, 0x0A);
    generate(300);
    std::vector<uint8_t> saved;
    state_stream w = state_writer(saved);
    ym2612_save_state(w);

    std::vector<int32_t> straight;
    for (int i = 0; i < 400; i++) {
        int32_t l, r;
        ym2612_generate(l, r);
        straight.push_back(l);
        straight.push_back(r);
        straight.push_back(ym2612_read_status());
    }
    ym2612_reset();
    state_stream rd = state_reader(saved);
    ym2612_save_state(rd);
    ASSERT_FALSE(rd.error);
    EXPECT_EQ(rd.pos, saved.size());
    std::vector<int32_t> resumed;
    for (int i = 0; i < 400; i++) {
        int32_t l, r;
        ym2612_generate(l, r);
        resumed.push_back(l);
        resumed.push_back(r);
        resumed.push_back(ym2612_read_status());
    }
    EXPECT_EQ(resumed, straight);
    bool sound = false;
    for (size_t i = 0; i < straight.size(); i += 3) sound |= straight[i] != 0;
    EXPECT_TRUE(sound);
}

TEST_F(fm_chip, a_blob_length_beyond_the_stream_fails_and_reads_nothing_more)
{
    generate(7);
    std::vector<uint8_t> saved;
    state_stream w = state_writer(saved);
    ym2612_save_state(w);
    uint32_t n = uint32_t(saved.size()) - 4 + 1;   // one byte more than the rest holds
    for (int i = 0; i < 4; i++) saved[size_t(i)] = uint8_t(n >> (8 * i));
    generate(3);
    state_stream r = state_reader(saved);
    ym2612_save_state(r);
    EXPECT_TRUE(r.error);
    EXPECT_EQ(r.pos, 4u);
    EXPECT_EQ(ym2612_get_timing().clock, 10u * 144) << "the interface fields were not read";
}

TEST_F(fm_chip, a_blob_the_chip_refuses_fails_the_load)
{
    std::vector<uint8_t> bytes = {3, 0, 0, 0, 1, 2, 3};
    bytes.resize(bytes.size() + 32, 0);
    state_stream r = state_reader(bytes);
    ym2612_save_state(r);
    EXPECT_TRUE(r.error);
}

} // namespace
