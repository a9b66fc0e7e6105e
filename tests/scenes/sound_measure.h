// Reads the runner's WAV output and measures tones in it.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct wav_sound {
    std::vector<double> left, right;   // 48 kHz samples in 16-bit units
};

// Checks the 44-byte header of a 48 kHz stereo 16-bit file (gtest failures)
// and reads its samples.
void read_wav(const std::string& path, wav_sound& out);

// Amplitude of the component at hz over samples [from, to), Hann-windowed.
double tone_amplitude(const std::vector<double>& x, size_t from, size_t to, double hz);

// Frequency from the rising zero crossings over [from, to), with hysteresis of
// +-threshold; 0 when fewer than ten periods were seen.
double crossing_frequency(const std::vector<double>& x, size_t from, size_t to, double threshold);
