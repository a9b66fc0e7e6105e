// The sound scenes: the main CPU's PSG tone, the sub CPU's PCM loop and the
// Z80's FM tone, alone and together, through the runner's --wav output.
// Frequencies and levels follow from what testdata/disc plays and from the
// chips' clocks; nothing here comes from a recorded run.
#include "scene_run.h"
#include "sound_measure.h"
#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr double master_hz = 53693175.0;
constexpr double frame_seconds = 896040.0 / master_hz;   // 262 lines of 3,420 clocks
constexpr int frames = 90;

// Tone 0 of the PSG with period 112: one sample per 240 master clocks, the
// output flips every 112 samples.
const double psg_hz = master_hz / 240.0 / (2.0 * 112.0);
// A 64-sample loop at one wave-RAM sample per PCM sample (12.5 MHz / 384).
const double pcm_hz = 12500000.0 / 384.0 / 64.0;
// Block 6, F-number 1230, multiplier 1: 1230 x 2^5 cycles per 2^20 FM samples.
const double fm_hz = 1230.0 * 32.0 / 1048576.0 * (master_hz / 1008.0);

// Fundamental of the square waves at the output, in 16-bit sample units. The
// mixer halves the PSG and FM sum and the PCM and CD-DA sum, and the DC blocker
// centres a wave; a square of peak-to-peak P has a fundamental of 2P / pi.
// PSG: attenuation 0 is 0.25 of full scale, between 0 and 0.25.
const double psg_fundamental = 2.0 * (0.25 * 0.5 * 32767.0) / M_PI;
// PCM: magnitude 64, envelope 255, pan 15: (64 x 15 x 255) >> 5 = 7,650 of
// 32,768 above and below zero.
const double pcm_fundamental = 2.0 * (2.0 * 7650.0 / 32768.0 * 0.5 * 32767.0) / M_PI;

struct tones {
    double psg, pcm, fm;
    size_t samples;
};

// Runs a sound scene and measures the three tones over the last second of it
// (the PSG's first edge comes 0.3 s after its period is set).
tones play(int scene, wav_sound& sound)
{
    scene_folder dir;
    EXPECT_EQ(run_scene(dir, scene, frames, "--wav " + dir.file("run.wav")), 0);
    read_wav(dir.file("run.wav"), sound);
    tones t{0, 0, 0, sound.left.size()};
    size_t from = 24000;
    if (sound.left.size() < from + 24000) {
        ADD_FAILURE() << "only " << sound.left.size() << " frames of sound";
        return t;
    }
    size_t to = sound.left.size();
    t.psg = tone_amplitude(sound.left, from, to, psg_hz);
    t.pcm = tone_amplitude(sound.left, from, to, pcm_hz);
    t.fm = tone_amplitude(sound.left, from, to, fm_hz);
    return t;
}

TEST(sound_scene, wav_is_as_long_as_the_run)
{
    wav_sound sound;
    play(1, sound);
    // 48,000 frames per emulated second, less what the resamplers still hold
    // back (a few dozen frames of look-ahead).
    double expected = frames * frame_seconds * 48000.0;
    EXPECT_LE(double(sound.left.size()), expected);
    EXPECT_GE(double(sound.left.size()), expected - 200);
}

TEST(sound_scene, the_plain_screen_is_silent)
{
    wav_sound sound;
    tones t = play(0, sound);
    EXPECT_LT(t.psg, 5.0);
    EXPECT_LT(t.pcm, 5.0);
    EXPECT_LT(t.fm, 5.0);
}

struct alone_case {
    const char* name;
    int scene;
    double hz;
    double tones::*own;
};

class sound_alone : public testing::TestWithParam<alone_case> {};

TEST_P(sound_alone, plays_its_tone_and_nothing_else)
{
    const alone_case& c = GetParam();
    wav_sound sound;
    tones t = play(c.scene, sound);
    if (sound.left.size() < 48000) return;
    double own = t.*c.own;
    EXPECT_GT(own, 500.0) << "the tone is audible";
    for (double tones::*other : {&tones::psg, &tones::pcm, &tones::fm}) {
        if (other != c.own) {
            EXPECT_LT(t.*other, own / 50) << "another source plays";
        }
    }
    size_t from = 24000, to = sound.left.size();
    double measured = crossing_frequency(sound.left, from, to, own / 4);
    EXPECT_NEAR(measured, c.hz, c.hz * 0.002) << "left";
    EXPECT_NEAR(crossing_frequency(sound.right, from, to, own / 4), c.hz, c.hz * 0.002) << "right";
    EXPECT_NEAR(tone_amplitude(sound.right, from, to, c.hz), own, own * 0.02) << "both sides alike";
}

INSTANTIATE_TEST_SUITE_P(
    scenes, sound_alone,
    testing::Values(alone_case{"psg", 1, psg_hz, &tones::psg}, alone_case{"pcm", 2, pcm_hz, &tones::pcm},
                    alone_case{"fm", 3, fm_hz, &tones::fm}),
    [](const testing::TestParamInfo<alone_case>& i) { return std::string(i.param.name); });

TEST(sound_scene, psg_and_pcm_levels_follow_the_chips_and_the_mixer)
{
    wav_sound a, b;
    tones psg = play(1, a), pcm = play(2, b);
    EXPECT_NEAR(psg.psg, psg_fundamental, psg_fundamental * 0.05);
    EXPECT_NEAR(pcm.pcm, pcm_fundamental, pcm_fundamental * 0.05);
}

TEST(sound_scene, all_three_sources_play_together)
{
    wav_sound all, psg_alone, pcm_alone, fm_alone;
    tones t = play(4, all);
    tones psg = play(1, psg_alone), pcm = play(2, pcm_alone), fm = play(3, fm_alone);
    // The mix is a sum: each tone keeps the level it has alone.
    EXPECT_NEAR(t.psg, psg.psg, psg.psg * 0.05);
    EXPECT_NEAR(t.pcm, pcm.pcm, pcm.pcm * 0.05);
    EXPECT_NEAR(t.fm, fm.fm, fm.fm * 0.05);
    EXPECT_GT(t.psg, 500.0);
    EXPECT_GT(t.pcm, 500.0);
    EXPECT_GT(t.fm, 500.0);
}

}  // namespace
