// tests/resume/resume_run_test.cpp — the fixture run whole: without a save file
// the patched program does what the unpatched one does in the same cycles;
// with one, play through frames records the act reached, the record survives
// the host file, and the next entry to the level resumes there.
#include "tests/resume/resume_fixture.h"
#include "console/machine.h"
#include "console/scheduler.h"
#include "game/game_attach.h"
#include "game/resume_patch.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct run_result { int64_t cycles; std::vector<uint8_t> log; uint8_t mark; };

run_result run_level(uint8_t level, bool patch)
{
    run_result r{-1, {}, 0};
    if (!power_on_with_fixture()) return r;
    if (patch && resume_patch_apply() != 0) return r;
    work_byte(FIXTURE_LEVEL) = level;
    start_main_at(0xFF0000);
    r.cycles = run_fixture(200);
    r.log = fixture_log();
    r.mark = work_byte(FIXTURE_MARK);
    return r;
}

TEST(resume_run, without_a_save_the_patched_game_runs_as_the_unpatched_one)
{
    for (uint8_t level = 0; level < 7; level++) {
        SCOPED_TRACE(testing::Message() << "level " << int(level));
        run_result plain = run_level(level, false);
        run_result patched = run_level(level, true);
        ASSERT_GT(plain.cycles, 0) << "the unpatched fixture did not finish";
        const std::vector<uint8_t> want = {uint8_t(level * 16), uint8_t(level * 16 + 1), uint8_t(level * 16 + 2)};
        EXPECT_EQ(plain.log, want);
        EXPECT_EQ(patched.log, want);
        EXPECT_EQ(patched.cycles, plain.cycles) << "the hooks charge what the replaced instructions did";
        EXPECT_EQ(patched.mark, plain.mark);
        EXPECT_FALSE(bram_is_dirty());
    }
}

const uint8_t game_state_restored[3] = {0x5A, 0x6B, 0x7C};  // 0xFF156A, 0xFF156D, 0xFF158E

// Powers on, loads the fixture for the level and runs frames until it ends.
bool play_level(uint8_t level, int max_frames)
{
    game_attach();
    sys_power_on();
    load_fixture();
    work_byte(FIXTURE_LEVEL) = level;
    start_main_at(0xFF0000);
    for (int i = 0; i < max_frames; i++) {
        sys_run_frame();
        if (work_word(FIXTURE_DONE) == 0x600D) return true;
    }
    return false;
}

TEST(resume_run, progress_survives_the_host_file_and_resumes_the_act)
{
    ASSERT_TRUE(power_on_with_fixture());
    bram_file* save = add_save_file(0, 12);
    save->data[0] = 0x42;  // the game's own contents around the record stay

    // Level 3 played through: the last act reached is recorded.
    ASSERT_TRUE(play_level(3, 3));
    EXPECT_EQ(fixture_log(), (std::vector<uint8_t>{0x30, 0x31, 0x32}));
    EXPECT_TRUE(bram_is_dirty());
    EXPECT_EQ(save->data[686], 2);
    EXPECT_EQ(save->data[687], 3);

    // Saved to the host and loaded back, as across two runs of the program.
    save->data[688] = game_state_restored[0];
    save->data[689] = game_state_restored[1];
    save->data[690] = game_state_restored[2];
    std::string path = testing::TempDir() + "resume_backup_ram.bin";
    char err[512] = "";
    ASSERT_TRUE(bram_save(path.c_str(), err, sizeof err)) << err;
    EXPECT_FALSE(bram_is_dirty());
    clear_store();
    ASSERT_TRUE(bram_load(path.c_str(), err, sizeof err)) << err;
    remove(path.c_str());
    uint32_t size = 0;
    uint8_t* loaded = bram_find(reinterpret_cast<const uint8_t*>("VASKOCD____"), &size);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(size, 768u);
    EXPECT_EQ(loaded[0], 0x42);

    // Entering level 3 again goes straight to its third act.
    ASSERT_TRUE(play_level(3, 3));
    EXPECT_EQ(fixture_log(), std::vector<uint8_t>{0x32});
    EXPECT_EQ(work_byte(0xFF156A), game_state_restored[0]);
    EXPECT_EQ(work_byte(0xFF156D), game_state_restored[1]);
    EXPECT_EQ(work_byte(0xFF158E), game_state_restored[2]);
    EXPECT_EQ(main_cpu.a[7], FIXTURE_STACK) << "the resumed act returned to the level code";

    // Another level is entered from its first act, which forgets the record's act.
    ASSERT_TRUE(play_level(1, 3));
    EXPECT_EQ(fixture_log(), (std::vector<uint8_t>{0x10, 0x11, 0x12}));
    EXPECT_EQ(loaded[686], 2);
    EXPECT_EQ(loaded[687], 1);

    // Level 1's second act resumes ahead of its call.
    loaded[686] = 1;
    ASSERT_TRUE(play_level(1, 3));
    EXPECT_EQ(fixture_log(), (std::vector<uint8_t>{0x11, 0x12}));
    EXPECT_EQ(work_byte(FIXTURE_MARK), 0x11);
}

}  // namespace
