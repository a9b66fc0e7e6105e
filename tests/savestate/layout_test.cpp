// The file's layout: its size, every section at its offset, the same bytes on
// every save, and a power-on state that puts a running game back to power-on.
#include "state_rig.h"
#include "console/asic.h"
#include "console/cdc.h"
#include "console/machine.h"
#include "console/save_state.h"
#include "console/vdp.h"
#include "console/z80_bus.h"
#include <gtest/gtest.h>
#include <cstring>

namespace {

using section_fn = void (*)(state_stream&);

std::vector<uint8_t> section_bytes(section_fn fn)
{
    std::vector<uint8_t> b;
    state_stream s = state_writer(b);
    fn(s);
    return b;
}

bool same_bytes(const std::vector<uint8_t>& file, size_t at, const std::vector<uint8_t>& part)
{
    return at + part.size() <= file.size() && memcmp(file.data() + at, part.data(), part.size()) == 0;
}

class state_layout : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig_boot(4));   // every sound source busy
        rig_run(45, nullptr);
        file = rig_save();
    }
    std::vector<uint8_t> file;
};

TEST_F(state_layout, size_is_the_fixed_part_plus_the_fm_blob)
{
    uint32_t n = get_le(file, AUDIO_AT, 4);
    EXPECT_GT(n, 0u);
    EXPECT_EQ(file.size(), STATE_FIXED_SIZE + n);
    EXPECT_EQ(memcmp(file.data(), "CKPS", 4), 0);
    EXPECT_EQ(get_le(file, 4, 4), 2u);
}

TEST_F(state_layout, every_section_sits_at_its_offset)
{
    struct section { const char* name; size_t at; section_fn fn; size_t size; };
    const section sections[] = {
        {"VDP", VDP_AT, vdp_save_state, 66129},
        {"Z80", Z80_AT, z80_save_state, 8290},
        {"CD", CD_AT, cd_save_state, 51306},
        {"graphics ASIC", ASIC_AT, asic_save_state, 53},
        {"audio", AUDIO_AT, audio_save_state, 65742 + get_le(file, AUDIO_AT, 4)},
    };
    for (const section& s : sections) {
        SCOPED_TRACE(s.name);
        std::vector<uint8_t> part = section_bytes(s.fn);
        EXPECT_EQ(part.size(), s.size);
        EXPECT_TRUE(same_bytes(file, s.at, part));
    }
    EXPECT_EQ(AUDIO_AT + 65742 + get_le(file, AUDIO_AT, 4), file.size()) << "the audio section ends the file";
}

TEST_F(state_layout, machine_block_cpu_records_and_clocks)
{
    EXPECT_EQ(memcmp(file.data() + MACHINE_AT, &machine, sizeof machine), 0);
    EXPECT_EQ(MACHINE_AT + sizeof machine, MAIN_CPU_AT);
    EXPECT_EQ(get_le(file, MACHINE_AT + 0xF22A0, 4), uint32_t(machine.frame_count));
    EXPECT_EQ(get_le(file, MACHINE_AT + 0xF2298, 4), machine.line);
    struct cpu { const char* name; size_t at; const m68k_context& c; };
    const cpu cpus[] = {{"main", MAIN_CPU_AT, main_cpu}, {"sub", SUB_CPU_AT, sub_cpu}};
    for (const cpu& c : cpus) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 8; i++) EXPECT_EQ(get_le(file, c.at + 4 * size_t(i), 4), c.c.d[i]);
        for (int i = 0; i < 8; i++) EXPECT_EQ(get_le(file, c.at + 32 + 4 * size_t(i), 4), c.c.a[i]);
        EXPECT_EQ(get_le(file, c.at + 64, 4), c.c.other_sp);
        EXPECT_EQ(get_le(file, c.at + 68, 4), c.c.pc);
        EXPECT_EQ(get_le(file, c.at + 72, 2), c.c.sr);
        EXPECT_EQ(get_le(file, c.at + 74, 2), c.c.ir);
        EXPECT_EQ(file[c.at + 78], c.c.irq_level);
        EXPECT_EQ(get_le(file, c.at + 80, 4), uint32_t(c.c.cycles));
        EXPECT_EQ(get_le(file, c.at + 84, 4), c.c.ppc);
    }
    EXPECT_EQ(get_le(file, MASTER_CLOCK_AT, 4) | uint64_t(get_le(file, MASTER_CLOCK_AT + 4, 4)) << 32, master_clock);
    EXPECT_NE(master_clock, 0u);
    EXPECT_EQ(get_le(file, SUB_TIMER_AT, 4), sub_timer_acc);
}

TEST_F(state_layout, two_saves_in_a_row_are_byte_identical)
{
    EXPECT_EQ(rig_save(), file);
}

TEST_F(state_layout, loading_a_state_and_saving_again_gives_the_same_bytes)
{
    rig_run(7, nullptr);
    std::vector<uint8_t> copy = file;
    ASSERT_TRUE(state_load_bytes(copy));
    EXPECT_EQ(rig_save(), file);
}

TEST_F(state_layout, extra_bytes_after_a_complete_state_are_ignored)
{
    std::vector<uint8_t> longer = file;
    longer.resize(file.size() + 4096, 0xA5);
    rig_run(5, nullptr);
    EXPECT_TRUE(state_load_bytes(longer));
    EXPECT_EQ(rig_save(), file);
}

TEST(state_power_on, a_power_on_state_loaded_into_a_running_game_returns_to_power_on)
{
    sys_power_on();
    std::vector<uint8_t> at_power_on = rig_save();
    run_record fresh;
    rig_run(3, &fresh);

    ASSERT_TRUE(rig_boot(5));
    rig_run(30, nullptr);
    std::vector<uint8_t> copy = at_power_on;
    ASSERT_TRUE(state_load_bytes(copy));
    EXPECT_EQ(rig_save(), at_power_on);
    EXPECT_EQ(machine.frame_count, 0u);
    EXPECT_EQ(master_clock, 0u);
    run_record resumed;
    rig_run(3, &resumed);
    EXPECT_EQ(resumed.hash_log, fresh.hash_log);
    EXPECT_EQ(resumed.hash_log.front().substr(0, 2), "1 ") << "the first frame run is frame 0";
}

}  // namespace
