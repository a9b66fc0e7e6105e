// tests/asic/asic_state_test.cpp — the ASIC's 53-byte save-state section:
// field order, a round trip in the middle of an operation, a short stream.
#include "console/state_stream.h"
#include "tests/asic/asic_rig.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

// Checks the ASIC's save section by driving asic_save_state in both directions: the stream made by
// state_writer or state_reader decides whether it stores or loads. save_asic captures the section,
// le32 picks 32-bit fields out of it, and start_scene sets up a reproducible operation from a
// seeded generator. Word RAM is not in the section, so a test that resumes an operation has to put
// it back itself.
uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

std::vector<uint8_t> save_asic()
{
    std::vector<uint8_t> bytes;
    state_stream s = state_writer(bytes);
    asic_save_state(s);
    return bytes;
}

void start_scene(std::mt19937& rng)
{
    rig_power_on();
    rig_fill_random(rng);
    // Lets the level-1 interrupt through, which the round trip counts as its sign of completion.
    machine.int_mask = 0x02;
    for (uint32_t line = 0; line < 40; line++)
        rig_put_trace(0x30000 + 8 * line, uint16_t(rng() % 0x800), uint16_t(rng() % 0x800), int16_t(rng() % 0x1000),
                      int16_t(rng() % 0x1000));
    // Addresses are stored divided by 4. The offset 13 means 5 dots right and 1 down, and the 40
    // lines match the trace entries written above.
    uint16_t regs[8] = {3, 0x3FE00 / 4, 15, 0x20000 / 4, 13, 100, 40, 0x30000 / 4};
    rig_start(regs);
}

}  // namespace

TEST(asic_state, section_layout)
{
    rig_power_on();
    machine.wram_1m = 0;
    uint16_t regs[8] = {0x0006, 0x1240, 0x0011, 0x8008, 0x0025, 0x0140, 0x0021, 0x4000};
    rig_start(regs);
    // Less than one line cost, so no line is drawn and the line count still reads 0x21, while the
    // countdown has visibly moved.
    asic_run(10);
    std::vector<uint8_t> b = save_asic();
    ASSERT_EQ(b.size(), 53u);
    static const uint16_t held[8] = {0x0006, 0x1240, 0x0011, 0x8008, 0x0025, 0x0140, 0x0021, 0x4000};
    for (int i = 0; i < 8; i++) EXPECT_EQ(b[2 * i] | b[2 * i + 1] << 8, held[i]) << "register " << i;
    EXPECT_EQ(b[16], 1) << "busy";
    EXPECT_EQ(le32(b, 17), 0x4000u * 4) << "trace address";
    // A register unit is 4 bytes or 8 pixels. The offset adds directly, as 0x25 is row 4, column 5
    // of a cell: 4 * 8 + 5 = 37.
    EXPECT_EQ(le32(b, 21), 0x8008u * 8 + 0x25) << "image position in pixels";
    // From the last pixel of a cell row to the same row one column on: 18 cells of 64 pixels less
    // 7 is 1145, the same as 17 * 64 + 57.
    EXPECT_EQ(le32(b, 25), 0x11u * 64 + 57) << "cell step";
    EXPECT_EQ(le32(b, 29), 0x7FFFFFu) << "coordinate mask";
    EXPECT_EQ(le32(b, 33), 16u) << "stamp shift";
    EXPECT_EQ(le32(b, 37), 7u) << "row shift";
    EXPECT_EQ(le32(b, 41), 0x1240u * 4 & 0x38000) << "map base";
    // For 320 pixels and an offset whose low two bits are 1 this gives 3 * (644 + 81) = 2175,
    // leaving 2165 after the 10 cycles run.
    uint32_t cost = 3 * (2 * (320 + 2) + ((320 + 3 + 1) >> 2));
    EXPECT_EQ(le32(b, 45), cost - 10) << "countdown";
    EXPECT_EQ(le32(b, 49), cost) << "line cost";
}

// Saved in the middle of an operation and loaded back, the ASIC finishes
// exactly as it would have without the detour.
TEST(asic_state, round_trip_mid_operation)
{
    std::mt19937 rng(99);
    start_scene(rng);
    asic_run(12345);
    std::vector<uint8_t> saved = save_asic();
    std::vector<uint8_t> wram_at_save(machine.word_ram, machine.word_ram + sizeof machine.word_ram);

    uint64_t took = rig_run_to_end(7);
    std::vector<uint8_t> straight(machine.word_ram, machine.word_ram + sizeof machine.word_ram);
    ASSERT_EQ(raised_levels.size(), 1u);

    // Something else entirely runs in between.
    std::mt19937 other(5);
    start_scene(other);
    asic_run(777);

    memcpy(machine.word_ram, wram_at_save.data(), wram_at_save.size());
    raised_levels.clear();
    state_stream s = state_reader(saved);
    asic_save_state(s);
    EXPECT_FALSE(s.error);
    EXPECT_EQ(s.pos, 53u);
    EXPECT_EQ(save_asic(), saved) << "the section reads back as written";
    EXPECT_EQ(rig_run_to_end(7), took);
    EXPECT_EQ(raised_levels.size(), 1u);
    EXPECT_TRUE(std::equal(straight.begin(), straight.end(), machine.word_ram));
}

// A short stream flags its error; what was loaded stays inside word RAM when
// run, whatever it holds.
TEST(asic_state, short_stream)
{
    std::vector<uint8_t> bytes(20, 0xFF);
    state_stream s = state_reader(bytes);
    asic_save_state(s);
    EXPECT_TRUE(s.error);

    std::vector<uint8_t> junk(53, 0xFF);
    state_stream j = state_reader(junk);
    rig_power_on();
    // Fills the other memories with known bytes after power-on, which would have zeroed them, so
    // that a stray write shows up.
    memset(machine.prg_ram, 0xA5, sizeof machine.prg_ram);
    memset(machine.backup_ram_raw, 0x5A, sizeof machine.backup_ram_raw);
    asic_save_state(j);
    EXPECT_FALSE(j.error);
    // The cap on passes turns a busy bit that never clears into a failed check instead of a hang.
    for (int i = 0; i < 300 && (asic_read_reg(0) & 0x8000); i++) asic_run(0xFFFFFFFF);
    EXPECT_FALSE(asic_read_reg(0) & 0x8000) << "the line count ends it";
    for (uint8_t b : machine.prg_ram) ASSERT_EQ(b, 0xA5);
    for (uint8_t b : machine.backup_ram_raw) ASSERT_EQ(b, 0x5A);
}
