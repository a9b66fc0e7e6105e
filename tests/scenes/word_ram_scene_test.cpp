// The word-RAM code scene: the main CPU calls a routine it loaded into word
// RAM, and at frame 200 loads another routine over it at the same address,
// checking every result against the same work done in work RAM. The build
// records this scene for its recompiled code, so both routines run as blocks
// that share their keys; neither may be interpreted at its address.
#include "scene_run.h"
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>

TEST(word_ram_scene, both_routines_give_right_results_as_recompiled_code)
{
    scene_folder dir;
    const int frames = 420;
    ASSERT_EQ(run_scene(dir, 9, frames, "--rcstats --dump " + dir.file("mem") + " --shot " + std::to_string(frames - 1) +
                                            " --shotprefix " + dir.file("shot") + " > " + dir.file("stats.txt")),
              0);
    std::vector<uint8_t> work, word;
    ASSERT_TRUE(read_file_bytes(dir.file("mem_work.bin"), work));
    ASSERT_TRUE(read_file_bytes(dir.file("mem_word.bin"), word));
    EXPECT_EQ(be16(work, 0xF010), 1) << "scene state: passed";
    EXPECT_EQ(be16(work, 0xF018), 0) << "wrong results";
    EXPECT_GT(be16(work, 0xF01A), 390) << "calls of the loaded routine";
    EXPECT_EQ(be16(work, 0xF01C), 1) << "the second routine was loaded";
    EXPECT_EQ(be16(word, 0x30004), 0x3418) << "word RAM holds the second routine (move.w (a0)+,d2)";
    bmp_picture shot;
    std::string why;
    ASSERT_TRUE(read_bmp(dir.file("shot_00419.bmp"), shot, why)) << why;
    EXPECT_EQ(shot.at(4 * 8 + 3, 2 * 8 + 3), 0xFF00FF00u) << "the scene tile is green";

    std::ifstream stats(dir.file("stdout.txt"));
    std::stringstream text;
    text << stats.rdbuf();
    EXPECT_NE(text.str().find("main: "), std::string::npos);
    if (CK_RC_FROM_TEST_DISC) {
        EXPECT_EQ(text.str().find("  main 23"), std::string::npos) << "code in word RAM was interpreted:\n" << text.str();
    }
}
