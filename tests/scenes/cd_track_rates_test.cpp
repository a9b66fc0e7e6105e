// The CD audio scene with track 2 as a WAV, FLAC, Ogg Vorbis or MP3 file at 44.1, 48
// and 22.05 kHz: the same 441 Hz square wave as the BIN's (testdata/disc/tone.s),
// written at each rate. Every form and rate must play it at the BIN's pitch and level;
// at 44.1 kHz a lossless track must give the BIN's run sample for sample.
#include "scene_run.h"
#include "sound_measure.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

constexpr int frames = 120;

void put_le(std::vector<uint8_t>& b, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++) b.push_back(uint8_t(v >> (8 * i)));
}

// Four seconds of the square wave between +0x2000 and -0x2000 on both sides, its
// first half period high, as a 16-bit stereo WAV at the rate.
bool write_tone_wav(const std::string& path, uint32_t rate)
{
    uint32_t count = rate * 4;
    std::vector<uint8_t> b;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put_le(b, 36 + count * 4, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put_le(b, 16, 4);
    put_le(b, 1, 2);
    put_le(b, 2, 2);
    put_le(b, rate, 4);
    put_le(b, rate * 4, 4);
    put_le(b, 4, 2);
    put_le(b, 16, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put_le(b, count * 4, 4);
    for (uint32_t n = 0; n < count; n++) {
        // The phase in hundredths of a period, counted exactly: 441 periods a second.
        uint64_t phase = (uint64_t)n * 441 * 100 / rate % 100;
        uint16_t s = phase < 50 ? 0x2000 : 0xE000;
        put_le(b, s | (uint32_t)s << 16, 4);
    }
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
    return fclose(f) == 0 && ok;
}

enum track_form { form_wav, form_flac, form_ogg, form_mp3 };

struct form_case {
    const char* name;
    track_form form;
    double level;  // the fundamental against the BIN's: the MP3 encoder turns the level down to 0.95
};

// The test disc's cue sheet with the tone at the rate in the form as track 2.
bool write_disc(const scene_folder& dir, track_form form, uint32_t rate, std::string& cue)
{
    std::string wav = dir.file("tone.wav"), track = "tone.wav";
    if (!write_tone_wav(wav, rate)) return false;
    char khz[16];
    snprintf(khz, sizeof khz, "%g", rate / 1000.0);
    std::string tool;
    switch (form) {
    case form_wav: break;
    case form_flac:
        track = "tone.flac";
        tool = "flac --silent -f -o '" + dir.file(track.c_str()) + "' '" + wav + "'";
        break;
    case form_ogg:
        track = "tone.ogg";
        tool = "oggenc -Q -q 6 -o '" + dir.file(track.c_str()) + "' '" + wav + "'";
        break;
    case form_mp3:
        track = "tone.mp3";
        tool = std::string("lame --quiet -b 192 --resample ") + khz + " '" + wav + "' '" + dir.file(track.c_str()) + "'";
        break;
    }
    if (!tool.empty() && std::system((tool + " > /dev/null 2>&1").c_str()) != 0) return false;
    cue = dir.file("disc.cue");
    FILE* f = fopen(cue.c_str(), "w");
    if (!f) return false;
    fprintf(f, "FILE \"%s\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
               "FILE \"%s\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
            CK_TEST_DISC, track.c_str());
    return fclose(f) == 0;
}

bool play(const char* disc, wav_sound& sound, std::vector<uint8_t>& wav_bytes)
{
    scene_folder run;
    EXPECT_EQ(run_scene(run, 8, frames, "--dump " + run.file("mem") + " --wav " + run.file("run.wav"), disc), 0);
    scene_report r;
    EXPECT_TRUE(read_scene_report(run, r));
    EXPECT_EQ(r.state, 1) << "the sub CPU played track 2";
    read_wav(run.file("run.wav"), sound);
    return read_file_bytes(run.file("run.wav"), wav_bytes) && sound.left.size() > 72000;
}

void PrintTo(const form_case& c, std::ostream* os) { *os << c.name; }

class cd_track_rates : public testing::TestWithParam<form_case> {};

TEST_P(cd_track_rates, play_the_tone_of_the_bin_at_its_pitch_and_level)
{
    const form_case& c = GetParam();
    wav_sound bin_sound;
    std::vector<uint8_t> bin_run;
    ASSERT_TRUE(play(CK_CUE_DISC, bin_sound, bin_run));
    // The square wave's fundamental at the output, as the BIN plays it (cd_scene_test).
    const double fundamental = 4.0 / M_PI * 0x2000 * 0.5 * 32767.0 / 32768.0;
    for (uint32_t rate : {44100u, 48000u, 22050u}) {
        SCOPED_TRACE(rate);
        scene_folder dir;
        std::string cue;
        ASSERT_TRUE(write_disc(dir, c.form, rate, cue));
        wav_sound sound;
        std::vector<uint8_t> run;
        ASSERT_TRUE(play(cue.c_str(), sound, run));
        size_t from = 24000, to = sound.left.size();
        for (const std::vector<double>* side : {&sound.left, &sound.right}) {
            EXPECT_NEAR(crossing_frequency(*side, from, to, 1000), 441.0, 441.0 * 0.002);
            EXPECT_NEAR(tone_amplitude(*side, from, to, 441.0), fundamental * c.level, fundamental * 0.03);
        }
        if (rate == 44100 && (c.form == form_wav || c.form == form_flac)) {
            EXPECT_TRUE(run == bin_run) << "a lossless track at the CD's rate sounds as the BIN does";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(forms, cd_track_rates,
                         testing::Values(form_case{"wav", form_wav, 1.0}, form_case{"flac", form_flac, 1.0},
                                         form_case{"ogg", form_ogg, 1.0}, form_case{"mp3", form_mp3, 0.95}),
                         [](const testing::TestParamInfo<form_case>& i) { return std::string(i.param.name); });

}  // namespace
