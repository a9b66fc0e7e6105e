/*
 * Turns a WAV file into two lists of samples and measures tones in them in two independent ways.
 * read_wav comes first and appends to the lists it is given, so it expects an empty wav_sound.
 * tone_amplitude tells how strong a known frequency is, while crossing_frequency finds the
 * frequency of a wave without being told it. Both work on one channel and a range of sample
 * indices that must lie within it, and both take the rate as 48,000 per second.
 */
#include "sound_measure.h"
#include "scene_run.h"
#include <cmath>
#include <gtest/gtest.h>

static uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
static uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// Checks the 44-byte header of a 48 kHz stereo 16-bit file and reads the samples.
void read_wav(const std::string& path, wav_sound& out)
{
    std::vector<uint8_t> b;
    ASSERT_TRUE(read_file_bytes(path, b)) << path;
    // The fatal checks leave the lists empty; the header reads below rely on these 44 bytes.
    ASSERT_GE(b.size(), 44u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(le32(b, 4), b.size() - 8) << "RIFF size";
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(b, 16), 16u) << "fmt chunk size";
    EXPECT_EQ(le16(b, 20), 1) << "PCM";
    EXPECT_EQ(le16(b, 22), 2) << "channels";
    EXPECT_EQ(le32(b, 24), 48000u) << "rate";
    EXPECT_EQ(le32(b, 28), 48000u * 4) << "bytes per second";
    EXPECT_EQ(le16(b, 32), 4) << "block align";
    EXPECT_EQ(le16(b, 34), 16) << "bits";
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    // Fatal, because the number of frames below is taken from the file's size: 4 bytes each, two
    // for either side.
    ASSERT_EQ(le32(b, 40), b.size() - 44) << "data size";
    size_t n = (b.size() - 44) / 4;
    for (size_t i = 0; i < n; i++) {
        // The cast to int16_t brings back the sign: 0xFFFF becomes -1.
        out.left.push_back(int16_t(le16(b, 44 + 4 * i)));
        out.right.push_back(int16_t(le16(b, 46 + 4 * i)));
    }
}

// Amplitude of the component at hz, over samples [from, to), Hann-windowed.
double tone_amplitude(const std::vector<double>& x, size_t from, size_t to, double hz)
{
    double re = 0, im = 0, wsum = 0;
    for (size_t i = from; i < to; i++) {
        // The weight is 0 at the start, 1 in the middle and falls back towards 0, so a range that
        // cuts a wave mid-period spreads little of it onto other frequencies.
        double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i - from) / double(to - from));
        double ph = 2.0 * M_PI * hz * double(i) / 48000.0;
        re += w * x[i] * std::cos(ph);
        im += w * x[i] * std::sin(ph);
        wsum += w;
    }
    // A sine of amplitude A in any phase sums to about A x wsum / 2, hence the factor 2.
    return 2.0 * std::sqrt(re * re + im * im) / wsum;
}

// Frequency from the rising zero crossings (with hysteresis) over [from, to).
double crossing_frequency(const std::vector<double>& x, size_t from, size_t to, double threshold)
{
    // A range that starts above zero counts no rise until the wave has dipped below -threshold, so
    // a partial first period is left out.
    bool high = x[from] > 0;
    double first = -1, last = -1;
    int rises = 0;
    for (size_t i = from + 1; i < to; i++) {
        if (!high && x[i] > threshold) {
            high = true;
            // The crossing of zero lies between the last sample at or below 0 and the next.
            size_t k = i;
            while (k > from && x[k - 1] > 0) k--;
            // A straight line between the two samples places the crossing: -1 and then 3 puts it a
            // quarter of a sample after k - 1.
            double t = double(k - 1) + (0 - x[k - 1]) / (x[k] - x[k - 1]);
            if (first < 0) {
                first = t;
            } else {
                last = t;
                rises++;
            }
        } else if (high && x[i] < -threshold) {
            high = false;
        }
    }
    // The first crossing only starts the measure, so rises counts whole periods: ten of them need
    // eleven crossings.
    if (rises < 10) return 0;
    return rises / (last - first) * 48000.0;
}

