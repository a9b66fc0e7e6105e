// The CD scenes. Reading: the sub CPU finds DATA.BIN in the disc's root
// directory and reads it through the CD BIOS into PRG-RAM (0x10000) and word
// RAM (its start); the main CPU checks both copies. The file holds 4096
// big-endian words counting from 0 (testdata/disc/data.s). Audio: the sub CPU
// plays track 2 of the cue-sheet disc, a 441 Hz square wave (tone.s).
#include "scene_run.h"
#include "sound_measure.h"
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace {

constexpr int frames = 120;   // seeks and reads of 6 sectors at 75 a second take about 30 frames

uint32_t be32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// DATA.BIN's LBA and size, read from the image's own root directory.
bool find_data_file(uint32_t& lba, uint32_t& size)
{
    std::vector<uint8_t> iso;
    if (!read_file_bytes(CK_TEST_DISC, iso) || iso.size() < 17 * 2048) return false;
    uint32_t root = be32(iso, 16 * 2048 + 156 + 6);
    size_t at = size_t(root) * 2048, end = at + 2048;
    if (end > iso.size()) return false;
    while (at < end && iso[at] != 0) {
        if (iso[at + 32] == 10 && memcmp(&iso[at + 33], "DATA.BIN;1", 10) == 0) {
            lba = be32(iso, at + 6);
            size = be32(iso, at + 14);
            return true;
        }
        at += iso[at];
    }
    return false;
}

void expect_counting_words(const std::vector<uint8_t>& mem, size_t at, const char* where)
{
    ASSERT_GE(mem.size(), at + 8192) << where;
    int wrong = 0;
    for (size_t k = 0; k < 4096; k++) {
        if (be16(mem, at + 2 * k) != k && wrong++ < 3) ADD_FAILURE() << where << " word " << k << " is " << be16(mem, at + 2 * k);
    }
    EXPECT_EQ(wrong, 0) << where;
}

TEST(cd_scene, reads_the_file_into_prg_ram_and_word_ram)
{
    uint32_t lba = 0, size = 0;
    ASSERT_TRUE(find_data_file(lba, size)) << "DATA.BIN missing from the test disc";
    ASSERT_EQ(size, 8192u);

    scene_folder dir;
    ASSERT_EQ(run_scene(dir, 5, frames, "--dump " + dir.file("mem") + " --shot " + std::to_string(frames - 1) +
                                            " --shotprefix " + dir.file("shot")),
              0);
    scene_report r;
    ASSERT_TRUE(read_scene_report(dir, r));
    EXPECT_EQ(r.state, 1) << "the main CPU found both copies right";
    EXPECT_EQ(r.result[0], 1) << "the sub CPU finished";
    EXPECT_EQ(r.result[1], lba) << "the LBA the sub CPU found in the directory";
    EXPECT_EQ(r.result[2], 4) << "sectors read";

    std::vector<uint8_t> prg, word;
    ASSERT_TRUE(read_file_bytes(dir.file("mem_prg.bin"), prg));
    ASSERT_TRUE(read_file_bytes(dir.file("mem_word.bin"), word));
    expect_counting_words(prg, 0x10000, "PRG-RAM");
    expect_counting_words(word, 0, "word RAM");

    bmp_picture shot;
    std::string why;
    ASSERT_TRUE(read_bmp(dir.file("shot_00119.bmp"), shot, why)) << why;
    uint32_t tile = shot.at(4 * 8 + 3, 2 * 8 + 3);
    EXPECT_EQ(tile, 0xFF00FF00u) << "the scene tile is green";
}

TEST(cd_scene, a_disc_without_the_file_shows_the_failure)
{
    scene_folder dir;
    ASSERT_EQ(run_scene(dir, 5, frames, "--dump " + dir.file("mem") + " --shot " + std::to_string(frames - 1) +
                                            " --shotprefix " + dir.file("shot"),
                        CK_NO_DATA_DISC),
              0);
    scene_report r;
    ASSERT_TRUE(read_scene_report(dir, r));
    EXPECT_EQ(r.state, 2);
    EXPECT_EQ(r.result[0], 2) << "the sub CPU reports the missing file";
    bmp_picture shot;
    std::string why;
    ASSERT_TRUE(read_bmp(dir.file("shot_00119.bmp"), shot, why)) << why;
    EXPECT_EQ(shot.at(4 * 8 + 3, 2 * 8 + 3), 0xFFFF0000u) << "the scene tile is red";
}

TEST(cd_audio_scene, plays_track_two_of_the_cue_sheet_disc)
{
    scene_folder dir;
    ASSERT_EQ(run_scene(dir, 8, 120, "--dump " + dir.file("mem") + " --wav " + dir.file("run.wav"), CK_CUE_DISC), 0);
    scene_report r;
    ASSERT_TRUE(read_scene_report(dir, r));
    EXPECT_EQ(r.state, 1);
    EXPECT_EQ(r.result[1], 2) << "track";
    EXPECT_EQ(r.result[2], 0x0100) << "the drive status word says playing";

    wav_sound sound;
    read_wav(dir.file("run.wav"), sound);
    ASSERT_GT(sound.left.size(), 72000u);
    // The square wave between +-0x2000 at 44.1 kHz: the CD-DA half of the mix
    // is halved, so the output swings +-0x1000 with a fundamental of 4/pi of that.
    size_t from = 24000, to = sound.left.size();
    const double fundamental = 4.0 / M_PI * 0x2000 * 0.5 * 32767.0 / 32768.0;
    for (const std::vector<double>* side : {&sound.left, &sound.right}) {
        EXPECT_NEAR(crossing_frequency(*side, from, to, 1000), 441.0, 441.0 * 0.002);
        EXPECT_NEAR(tone_amplitude(*side, from, to, 441.0), fundamental, fundamental * 0.05);
    }
}

TEST(cd_audio_scene, a_disc_without_an_audio_track_stays_silent_and_fails)
{
    scene_folder dir;
    ASSERT_EQ(run_scene(dir, 8, 90, "--dump " + dir.file("mem") + " --wav " + dir.file("run.wav")), 0);
    scene_report r;
    ASSERT_TRUE(read_scene_report(dir, r));
    EXPECT_EQ(r.state, 2);
    EXPECT_EQ(r.result[2], 0) << "the drive stopped";
    wav_sound sound;
    read_wav(dir.file("run.wav"), sound);
    ASSERT_GT(sound.left.size(), 48000u);
    EXPECT_LT(tone_amplitude(sound.left, 24000, sound.left.size(), 441.0), 1.0);
}

}  // namespace
