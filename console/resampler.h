// console/resampler.h — band-limited conversion of one stereo source to the
// output rate: a Kaiser-windowed sinc (beta 8.6) tabulated at 256 phases per
// input sample, read with linear interpolation between phases. The record also
// holds the source's last 4,096 input samples.
#pragma once
#include <cstdint>

constexpr int resampler_history_size = 4096;  // input samples held; sample s lies at slot s & 4,095
constexpr int resampler_phases = 256;         // kernel entries per input sample of distance

struct resampler {
    double step;          // input samples per output sample
    double position;      // read position in input samples since the first push
    uint64_t write_count; // input samples pushed so far
    int32_t taps;         // kernel half-length in input samples
    float* kernel;        // one wing, taps * 256 + 2 entries; entry j weighs distance j / 256
    float history_left[resampler_history_size];
    float history_right[resampler_history_size];
};

// Clears the whole record (histories included) and builds the kernel; false,
// with a silent record (no taps), when the kernel cannot be allocated.
// Call resampler_free first when the record already holds a kernel.
bool resampler_init(resampler& r, double input_rate, double output_rate);
void resampler_free(resampler& r);                          // releases the kernel, empties the pointer
void resampler_step(resampler& r, float& left, float& right); // one output frame; needs resampler_ready

// Appends one input sample.
inline void resampler_push(resampler& r, float left, float right)
{
    uint32_t slot = uint32_t(r.write_count & (resampler_history_size - 1));
    r.history_left[slot] = left;
    r.history_right[slot] = right;
    r.write_count++;
}

// True when enough input lies ahead of the read position for one output frame.
inline bool resampler_ready(const resampler& r)
{
    return double(r.write_count) > r.position + double(r.taps);
}
