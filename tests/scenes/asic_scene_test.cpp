// The graphics ASIC scene: the sub CPU draws a 64 x 64 image of its stamp map
// turned a quarter turn into word RAM; the main CPU moves it to VRAM by DMA and
// shows it at screen pixel (224, 112). The expected picture is computed here
// from the stamp, the map and the trace vectors of testdata/disc/sp.s.
#include "scene_run.h"
#include <gtest/gtest.h>

namespace {

constexpr int frames = 60;
constexpr int left = 224, top = 112, size = 64;

// Stamp 1: four solid cells stored column by column in colours 1-4; the map
// repeats it, so map pixel (x, y) has colour 1 + 2 * column cell + row cell.
int map_colour(int x, int y) { return 1 + 2 * ((x >> 3) & 1) + ((y >> 3) & 1); }

// Line L starts at (L, 255) with the step (0, -1): image pixel (p, L) is map
// pixel (L, 255 - p).
int image_colour(int p, int line) { return map_colour(line, 255 - p); }

// Palette 0 of the test disc: 1 red, 2 green, 3 blue, 4 white, at full intensity.
uint32_t argb(int colour)
{
    static const uint32_t palette[5] = {0, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    return palette[colour];
}

TEST(asic_scene, shows_the_stamp_map_turned_a_quarter)
{
    scene_folder dir;
    ASSERT_EQ(run_scene(dir, 6, frames, "--dump " + dir.file("mem") + " --shot " + std::to_string(frames - 1) +
                                            " --shotprefix " + dir.file("shot")),
              0);
    scene_report r;
    ASSERT_TRUE(read_scene_report(dir, r));
    EXPECT_EQ(r.state, 1);
    EXPECT_EQ(r.result[0], 1);

    bmp_picture shot;
    std::string why;
    ASSERT_TRUE(read_bmp(dir.file("shot_00059.bmp"), shot, why)) << why;
    ASSERT_EQ(shot.width, 320);
    int wrong = 0;
    for (int line = 0; line < size; line++) {
        for (int p = 0; p < size; p++) {
            uint32_t want = argb(image_colour(p, line)), got = shot.at(left + p, top + line);
            if (got != want && wrong++ < 5)
                ADD_FAILURE() << "image pixel (" << p << ", " << line << "): " << std::hex << got << " instead of " << want;
        }
    }
    EXPECT_EQ(wrong, 0);
    // A quarter turn, not the map as it is: the unturned map would give colour
    // 1 + 2 * 0 + 0 at the image's top left; the turned one gives 2.
    EXPECT_EQ(shot.at(left, top), argb(2));
    EXPECT_EQ(shot.at(left + 8, top), argb(1));
    EXPECT_EQ(shot.at(left, top + 8), argb(4));

    // The image buffer in word RAM: cells of 8 x 8 pixels, a nibble each,
    // stored column by column, 8 cells to a column, from 0x10000.
    std::vector<uint8_t> word;
    ASSERT_TRUE(read_file_bytes(dir.file("mem_word.bin"), word));
    ASSERT_EQ(word.size(), 0x40000u);
    for (int line = 0; line < size; line += 7) {
        for (int p = 0; p < size; p += 5) {
            size_t cell = size_t(p / 8) * 8 + size_t(line / 8);
            size_t pixel = cell * 64 + size_t(line % 8) * 8 + size_t(p % 8);
            uint8_t b = word[0x10000 + pixel / 2];
            int nibble = (pixel & 1) ? b & 15 : b >> 4;
            EXPECT_EQ(nibble, image_colour(p, line)) << "word RAM pixel (" << p << ", " << line << ")";
        }
    }
}

}  // namespace
