// Audio tracks at sample rates other than the CD's, and WAVs of every sample form: each
// form and rate against the same sound written at 44,100 Hz into a BIN. Converted tracks must keep the sound's
// pitch, length and place on the disc, and read the same in any order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "disc/disc.h"
#include "disc_fixtures.h"

namespace {

constexpr double seconds = 2.0;
constexpr int32_t sectors = 150;  // two seconds at 44,100 Hz

// Two tones on the left and one on the right, all far below any rate's half: the same
// music at every rate. Mono tracks carry the left side; the further channels of a wider
// track carry loud tones of their own, which the disc must not play.
std::vector<double> music_wave(uint32_t rate, int channels)
{
    int64_t frames = (int64_t)std::llround(seconds * rate);
    std::vector<double> s((size_t)(frames * channels));
    for (int64_t n = 0; n < frames; n++) {
        double t = (double)n / rate;
        double* frame = &s[(size_t)(n * channels)];
        frame[0] = 8000 * std::sin(2 * M_PI * 441 * t) + 3000 * std::sin(2 * M_PI * 3000 * t + 0.5);
        if (channels >= 2) frame[1] = 6000 * std::sin(2 * M_PI * 882 * t + 1.0);
        for (int k = 2; k < channels; k++) frame[k] = 20000 * std::sin(2 * M_PI * (1000 + 250 * k) * t);
    }
    return s;
}

std::vector<int16_t> music(uint32_t rate, int channels)
{
    std::vector<double> wave = music_wave(rate, channels);
    std::vector<int16_t> s(wave.size());
    for (size_t i = 0; i < wave.size(); i++) s[i] = (int16_t)std::lround(wave[i]);
    return s;
}

struct rate_disc {
    scratch_dir d;
    ~rate_disc() { disc_close(); }
    // A one-sector data track, then the audio file as track 2 (LBA 1 on).
    bool open(const std::string& audio_file, char* err, size_t err_size)
    {
        d.text("d.bin", std::string(2048, 0));
        d.text("a.cue", "FILE d.bin BINARY\n  TRACK 01 MODE1/2048\n  INDEX 01 00:00:00\nFILE \"" + audio_file +
                            "\" " + (audio_file.ends_with(".bin") ? "BINARY" : "WAVE") +
                            "\n  TRACK 02 AUDIO\n  INDEX 01 00:00:00\n");
        return disc_open(d.file("a.cue").c_str(), err, err_size);
    }
    std::vector<int16_t> sector(int32_t lba)
    {
        uint8_t b[2352];
        EXPECT_TRUE(disc_read_audio(lba, b));
        std::vector<int16_t> s(1176);
        for (int i = 0; i < 1176; i++) s[(size_t)i] = (int16_t)(b[2 * i] | b[2 * i + 1] << 8);
        return s;
    }
    std::vector<int16_t> track(int32_t count)
    {
        std::vector<int16_t> all;
        for (int32_t lba = 1; lba <= count; lba++) {
            std::vector<int16_t> s = sector(lba);
            all.insert(all.end(), s.begin(), s.end());
        }
        return all;
    }
};

// The music at 44,100 Hz as the disc plays it: stereo frames, a mono track on both sides.
std::vector<int16_t> reference(int channels)
{
    std::vector<int16_t> s = music(44100, channels);
    if (channels == 1) {
        std::vector<int16_t> both(s.size() * 2);
        for (size_t i = 0; i < s.size(); i++) both[2 * i] = both[2 * i + 1] = s[i];
        s = both;
    }
    s.resize((size_t)sectors * 1176, 0);
    return s;
}

enum track_form { form_wav, form_flac, form_mp3, form_ogg, form_alaw, form_mulaw };

// Writes the music at the rate in the form, a WAV in the sample layout given; the file's name.
std::string write_track(const scratch_dir& d, track_form form, uint32_t rate, int channels,
                        const wav_layout* layout = nullptr)
{
    if (layout) {
        write_wav_as(d.file("m.wav"), music_wave(rate, channels), channels, rate, *layout);
        return "m.wav";
    }
    std::vector<int16_t> s = music(rate, channels);
    std::string wav = d.file("m.wav");
    write_wav(wav, s.data(), (int64_t)(s.size() / channels), channels, rate);
    const char khz[][8] = {"22.05", "32", "44.1", "48"};
    const char* resample = rate == 22050 ? khz[0] : rate == 32000 ? khz[1] : rate == 44100 ? khz[2] : khz[3];
    switch (form) {
    case form_wav: return "m.wav";
    case form_flac: run_tool("flac --silent -f -o '" + d.file("m.flac") + "' '" + wav + "'"); return "m.flac";
    case form_mp3:
        run_tool(std::string("lame --quiet -b 160 --resample ") + resample + " '" + wav + "' '" + d.file("m.mp3") + "'");
        return "m.mp3";
    case form_ogg: run_tool("oggenc -Q -q 8 -o '" + d.file("m.ogg") + "' '" + wav + "'"); return "m.ogg";
    case form_alaw:
    case form_mulaw:
        run_tool(std::string("ffmpeg -nostdin -v error -y -i '") + wav + "' -c:a " +
                 (form == form_alaw ? "pcm_alaw" : "pcm_mulaw") + " '" + d.file("g.wav") + "'");
        return "g.wav";
    }
    return "";
}

// Root of the mean square difference against the reference, over the frames away from
// the start and end (where the music starts and stops at once), as a share of the
// reference's own; and the largest difference there.
struct difference { double share; int worst; };
difference compare(const std::vector<int16_t>& got, const std::vector<int16_t>& want, int side)
{
    double err = 0, own = 0;
    int worst = 0;
    size_t frames = std::min(got.size(), want.size()) / 2;
    for (size_t f = 2000; f + 2000 < frames; f++) {
        double d = (double)got[2 * f + side] - want[2 * f + side];
        err += d * d;
        own += (double)want[2 * f + side] * want[2 * f + side];
        worst = std::max(worst, (int)std::fabs(d));
    }
    return {own > 0 ? std::sqrt(err / own) : 1.0, worst};
}

struct rate_case {
    const char* name;
    track_form form;
    uint32_t rate;
    int channels;
    double share;  // the difference the form's coding may leave: a sample out of place gives 0.12 and more
    const wav_layout* layout = nullptr;  // a WAV's samples other than 16-bit PCM
    int worst = 2;  // the largest difference a lossless track may leave
};

// WAV sample forms as audio editors write them.
const wav_layout pcm_u8 = {1, 8, false, 0}, pcm_s24 = {1, 24, false, 0}, pcm_s32 = {1, 32, false, 0},
                 float_32 = {3, 32, false, 0}, float_64 = {3, 64, false, 0}, ext_s16 = {1, 16, true, 0},
                 ext_s24 = {1, 24, true, 0}, ext_s32 = {1, 32, true, 0}, ext_f32 = {3, 32, true, 0};

const rate_case rate_cases[] = {
    {"wav_48000", form_wav, 48000, 2, 0.001},
    {"wav_22050", form_wav, 22050, 2, 0.001},
    {"wav_32000", form_wav, 32000, 2, 0.001},
    {"wav_96000", form_wav, 96000, 2, 0.001},
    {"wav_8000", form_wav, 8000, 2, 0.001},
    {"wav_48000_mono", form_wav, 48000, 1, 0.001},
    {"flac_48000", form_flac, 48000, 2, 0.001},
    {"flac_22050", form_flac, 22050, 2, 0.001},
    {"flac_22050_mono", form_flac, 22050, 1, 0.001},
    {"ogg_44100", form_ogg, 44100, 2, 0.02},
    {"ogg_48000", form_ogg, 48000, 2, 0.02},
    {"ogg_22050", form_ogg, 22050, 2, 0.02},
    // The encoder turns the level down to 0.95, at every rate.
    {"mp3_44100", form_mp3, 44100, 2, 0.08},
    {"mp3_48000", form_mp3, 48000, 2, 0.08},
    {"mp3_22050", form_mp3, 22050, 2, 0.08},
    // Every WAV sample form, rounded to 16 bits as it is read: within one step of the BIN's
    // samples, 8-bit ones within their own coarser step.
    {"wav_u8", form_wav, 44100, 2, 0.02, &pcm_u8, 129},
    {"wav_s24", form_wav, 44100, 2, 0.001, &pcm_s24, 1},
    {"wav_s32", form_wav, 44100, 2, 0.001, &pcm_s32, 1},
    {"wav_f32", form_wav, 44100, 2, 0.001, &float_32, 1},
    {"wav_f64", form_wav, 44100, 2, 0.001, &float_64, 1},
    {"wav_ext_s16", form_wav, 44100, 2, 0.001, &ext_s16, 0},
    {"wav_ext_s24", form_wav, 44100, 2, 0.001, &ext_s24, 1},
    {"wav_ext_f32", form_wav, 44100, 2, 0.001, &ext_f32, 1},
    {"wav_u8_mono", form_wav, 44100, 1, 0.02, &pcm_u8, 129},
    {"wav_s24_mono", form_wav, 44100, 1, 0.001, &pcm_s24, 1},
    {"wav_s24_6ch", form_wav, 44100, 6, 0.001, &pcm_s24, 1},
    {"wav_ext_s32_6ch", form_wav, 44100, 6, 0.001, &ext_s32, 1},
    {"wav_ext_s16_10ch", form_wav, 44100, 10, 0.001, &ext_s16, 0},
    {"wav_f32_12ch", form_wav, 44100, 12, 0.001, &float_32, 1},
    // And converted to the CD's rate.
    {"wav_s24_48000", form_wav, 48000, 2, 0.001, &pcm_s24},
    {"wav_f32_22050", form_wav, 22050, 2, 0.001, &float_32},
    {"wav_u8_22050_mono", form_wav, 22050, 1, 0.02, &pcm_u8, 256},  // the step's noise, spread by the filter
    {"wav_ext_s24_6ch_96000", form_wav, 96000, 6, 0.001, &ext_s24},
    // The telephone codings keep a sample to within a thirty-second of itself.
    {"wav_alaw", form_alaw, 44100, 2, 0.03},
    {"wav_mulaw", form_mulaw, 44100, 2, 0.03},
    {"wav_mulaw_48000_mono", form_mulaw, 48000, 1, 0.03},
};

void PrintTo(const rate_case& c, std::ostream* os) { *os << c.name; }

class track_rates : public testing::TestWithParam<rate_case> {};

TEST_P(track_rates, play_the_music_of_the_44100_hz_bin)
{
    const rate_case& c = GetParam();
    rate_disc t;
    std::string name = write_track(t.d, c.form, c.rate, c.channels, c.layout);
    char err[1024] = "";
    ASSERT_TRUE(t.open(name, err, sizeof err)) << err;
    const disc_file& file = disc.files[disc.spans[1].file];
    EXPECT_EQ((int32_t)c.rate, file.rate);
    EXPECT_EQ((int64_t)(seconds * 44100), file.length) << "as long as the music at 44,100 Hz";
    EXPECT_EQ(1 + sectors, disc_get_toc().lead_out) << "laid out as the BIN is";

    std::vector<int16_t> got = t.track(sectors);
    const std::vector<int16_t> want = reference(c.channels == 1 ? 1 : 2);
    for (int side = 0; side < 2; side++) {
        SCOPED_TRACE(side ? "right" : "left");
        difference d = compare(got, want, side);
        EXPECT_LT(d.share, c.share) << "largest difference " << d.worst;
        if (c.form == form_wav || c.form == form_flac) {
            EXPECT_LE(d.worst, c.worst);
        }
    }
    if (c.channels == 1) {
        for (size_t i = 0; i < got.size(); i += 2) ASSERT_EQ(got[i], got[i + 1]) << "mono on both sides, frame " << i / 2;
    }

    // Jumps back and forth across the track, as a drive's seeks make them: each sector
    // as it was read in order. An MP3 below 32 kHz has one granule a frame, and the
    // decoder's synthesis of it rounds by a step one way or the other with what it
    // decoded before: after a jump its samples may differ from the straight read's by
    // that one step, never more.
    const int rounding = c.form == form_mp3 && c.rate < 32000 ? 1 : 0;
    uint32_t x = 7;
    for (int i = 0; i < 24; i++) {
        x = x * 1664525u + 1013904223u;
        int32_t lba = 1 + (int32_t)(x >> 8) % sectors;
        std::vector<int16_t> s = t.sector(lba);
        ASSERT_TRUE(std::equal(s.begin(), s.end(), got.begin() + (ptrdiff_t)(lba - 1) * 1176,
                               [&](int16_t a, int16_t b) { return std::abs(a - b) <= rounding; }))
            << "LBA " << lba;
    }
}

INSTANTIATE_TEST_SUITE_P(forms, track_rates, testing::ValuesIn(rate_cases),
                         [](const testing::TestParamInfo<rate_case>& i) { return std::string(i.param.name); });

// At the CD's rate nothing is converted: a WAV and a FLAC give the BIN's samples exactly.
TEST(track_rates, lossless_tracks_at_44100_hz_give_the_bins_samples)
{
    const std::vector<int16_t> want = reference(2);
    for (track_form form : {form_wav, form_flac}) {
        SCOPED_TRACE(form == form_wav ? "wav" : "flac");
        rate_disc t;
        std::string name = write_track(t.d, form, 44100, 2);
        char err[1024] = "";
        ASSERT_TRUE(t.open(name, err, sizeof err)) << err;
        EXPECT_EQ(nullptr, disc.files[disc.spans[1].file].resampled);
        EXPECT_EQ(want, t.track(sectors));
    }
}

TEST(track_rates, a_rate_no_track_can_have_is_refused_with_the_file_named)
{
    struct row { uint32_t rate; const char* why; };
    const row rows[] = {
        {4000, "its sample rate of 4000 Hz is outside the 8000 to 384000 Hz a track may have"},
        {0, "its sample rate of 0 Hz is outside the 8000 to 384000 Hz a track may have"},
        {0x80000000u, "its sample rate of 2147483647 Hz is outside the 8000 to 384000 Hz a track may have"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.rate);
        rate_disc t;
        std::vector<int16_t> s(2000, 100);
        write_wav(t.d.file("r.wav"), s.data(), 1000, 2, r.rate);
        char err[1024] = "";
        EXPECT_FALSE(t.open("r.wav", err, sizeof err));
        EXPECT_EQ("can't read track file " + t.d.file("r.wav") + ": " + r.why, std::string(err));
        EXPECT_EQ(0, disc.file_count);
    }
}

// A WAV whose samples the disc cannot play as sound says so, rather than playing noise.
TEST(track_rates, a_wav_sample_form_no_track_can_have_is_refused_with_the_file_named)
{
    struct row { const char* name; wav_layout layout; int channels; const char* why; };
    const row rows[] = {
        {"adpcm", {2, 4, false, 0}, 2,
         "its samples are in a form (format tag 2) other than PCM, floating point, A-law or µ-law"},
        {"mp3_in_wav", {0x55, 0, false, 0}, 2,
         "its samples are in a form (format tag 85) other than PCM, floating point, A-law or µ-law"},
        {"extensible_adpcm", {2, 16, true, 0}, 2,
         "its samples are in an extensible form other than PCM, floating point, A-law or µ-law"},
        {"alaw_16", {6, 16, false, 0}, 2, "its 16-bit A-law samples cannot be read"},
        {"pcm_40", {1, 40, false, 0}, 2, "its 40-bit PCM samples cannot be read"},
        {"pcm_0", {1, 0, false, 0}, 2, "its 0-bit PCM samples cannot be read"},
        {"float_16", {3, 16, false, 0}, 2, "its 16-bit floating-point samples cannot be read"},
        {"block_align", {1, 16, false, 6}, 2, "its block align of 6 bytes does not match 2 channels of 2 bytes"},
        {"block_align_mono", {1, 24, false, 4}, 1, "its block align of 4 bytes does not match 1 channels of 3 bytes"},
        {"no_channels", {1, 16, false, 0}, 0, "its format says it has no channels"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        rate_disc t;
        write_wav_as(t.d.file("r.wav"), std::vector<double>(2000, 100), r.channels, 44100, r.layout);
        char err[1024] = "";
        EXPECT_FALSE(t.open("r.wav", err, sizeof err));
        EXPECT_EQ("can't read track file " + t.d.file("r.wav") + ": " + r.why, std::string(err));
        EXPECT_EQ(0, disc.file_count);
    }
}

}  // namespace
