// The backup-RAM scene: the sub CPU reads CKTEST_SAVE through the backup-RAM
// BIOS, counts one more run, writes it, reads it back, compares and finds it
// in the directory. With --bram the store lives in a host file, so each run
// counts on from the last.
#include "bram_host_image.h"
#include "scene_run.h"
#include <cstring>
#include <gtest/gtest.h>

namespace {

constexpr int frames = 20;

scene_report run_bram_scene(const scene_folder& dir, const std::string& options)
{
    scene_report r{};
    EXPECT_EQ(run_scene(dir, 7, frames, "--dump " + dir.file("mem") + " " + options), 0);
    EXPECT_TRUE(read_scene_report(dir, r));
    return r;
}

TEST(bram_scene, counts_runs_across_a_host_file)
{
    scene_folder dir;
    std::string store = dir.file("backup_ram.bin");
    for (uint16_t run = 1; run <= 3; run++) {
        scene_report r = run_bram_scene(dir, "--bram " + store);
        EXPECT_EQ(r.state, 1) << "run " << run;
        EXPECT_EQ(r.result[0], 1) << "run " << run;
        EXPECT_EQ(r.result[1], run) << "the counter read back";
        EXPECT_EQ(r.result[2], 1) << "files in the store";
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(read_file_bytes(store, bytes));
        EXPECT_EQ(bytes, store_bytes({saved_by_run(run)})) << "run " << run;
    }
}

TEST(bram_scene, without_a_host_file_every_run_is_the_first)
{
    for (int i = 0; i < 2; i++) {
        scene_folder dir;
        scene_report r = run_bram_scene(dir, "");
        EXPECT_EQ(r.state, 1);
        EXPECT_EQ(r.result[1], 1);
    }
}

TEST(bram_scene, keeps_the_other_files_and_lists_its_own_among_them)
{
    scene_folder dir;
    std::string store = dir.file("backup_ram.bin");
    host_file other{"OTHER_GAME_", 1, 2, std::vector<uint8_t>(128, 0xA5)};
    host_file mine = saved_by_run(41);
    std::vector<uint8_t> before = store_bytes({other, mine});
    FILE* f = fopen(store.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(before.data(), 1, before.size(), f);
    fclose(f);

    scene_report r = run_bram_scene(dir, "--bram " + store);
    EXPECT_EQ(r.state, 1);
    EXPECT_EQ(r.result[1], 42);
    EXPECT_EQ(r.result[2], 2);
    std::vector<uint8_t> after;
    ASSERT_TRUE(read_file_bytes(store, after));
    EXPECT_EQ(after, store_bytes({other, saved_by_run(42)})) << "rewritten in place, the other file untouched";
}

}  // namespace
