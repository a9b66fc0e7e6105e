// Choosing a scene: the byte at 0xFFF0FF, poked by a runner script before the
// first frame. Without a choice, or with a number no scene has, the disc shows
// its plain screen: no scene state, no scene tile, no word RAM hand-over.
#include "scene_run.h"
#include <gtest/gtest.h>

namespace {

struct choice_case {
    const char* name;
    int poked;
};

class scene_choice : public testing::TestWithParam<choice_case> {};

TEST_P(scene_choice, runs_the_plain_screen)
{
    scene_folder dir;
    ASSERT_EQ(run_scene(dir, GetParam().poked, 30, "--dump " + dir.file("mem") + " --shot 29 --shotprefix " + dir.file("shot")),
              0);
    std::vector<uint8_t> work, vram;
    ASSERT_TRUE(read_file_bytes(dir.file("mem_work.bin"), work));
    ASSERT_TRUE(read_file_bytes(dir.file("mem_vram.bin"), vram));
    ASSERT_EQ(work.size(), 65536u);
    ASSERT_EQ(vram.size(), 65536u);
    EXPECT_EQ(work[0xF0FF], 0) << "an unknown scene is taken as 0";
    EXPECT_EQ(be16(work, 0xF010), 0) << "no scene state";
    EXPECT_LE(be16(work, 0xF00A), 2) << "wrong answers from the sub CPU";
    EXPECT_EQ(be16(vram, 0xC104), 0x8003) << "the status tile is white";
    EXPECT_EQ(be16(vram, 0xC108), 0) << "no scene tile";
    bmp_picture shot;
    std::string why;
    ASSERT_TRUE(read_bmp(dir.file("shot_00029.bmp"), shot, why)) << why;
    EXPECT_EQ(shot.at(2 * 8 + 3, 2 * 8 + 3), 0xFFFFFFFFu) << "white status tile";
}

INSTANTIATE_TEST_SUITE_P(scenes, scene_choice,
                         testing::Values(choice_case{"none", 0}, choice_case{"past_the_last", 10},
                                         choice_case{"far_past_the_last", 0xC5}),
                         [](const testing::TestParamInfo<choice_case>& i) { return std::string(i.param.name); });

}  // namespace
