// console/resampler.h — band-limited conversion of one stereo source to the
// output rate: a Kaiser-windowed sinc (beta 8.6) tabulated at 256 phases per
// input sample, read with linear interpolation between phases. The record also
// holds the source's last 4,096 input samples.
#pragma once
#include <cstdint>

constexpr int resampler_history_size = 4096;  // input samples held; sample s lies at slot s & 4,095
constexpr int resampler_phases = 256;         // kernel entries per input sample of distance
constexpr int resampler_rows = resampler_phases + 2;   // phase rows a frame may read: 0 ... 257

struct resampler {
    double step;          // input samples per output sample
    double position;      // read position in input samples since the first push
    uint64_t write_count; // input samples pushed so far
    int32_t taps;         // kernel half-length in input samples
    int32_t wing;         // taps rounded up to a multiple of 4 (the padded wings of `rows`)
    const float* kernel;  // one wing, taps * 256 + 2 entries; entry j weighs distance j / 256
    // The kernel again, laid out for the frame loop: row p (0-257) holds the
    // left wing's weights at phase p in the order they are summed (farthest
    // sample first) and then the right wing's; each part is `wing` long, the
    // padding weighs 0. Both tables are built once per rate for the process.
    const float* rows;
    uint64_t sound_end;   // 1 + the number of the last non-zero sample pushed; 0 = none yet
    uint64_t stereo_end;  // 1 + the number of the last sample whose channels differ; 0 = none yet
    // Slot s + 4,096 repeats slot s, so that a frame reads its window as one run.
    float history_left[2 * resampler_history_size];
    float history_right[2 * resampler_history_size];
};

// Clears the whole record (histories included) and sets up the kernel; false,
// with a silent record (no taps), when the kernel cannot be allocated.
// Call resampler_free first when the record already holds a kernel.
bool resampler_init(resampler& r, double input_rate, double output_rate);
void resampler_free(resampler& r);                          // lets go of the kernel, empties the pointers
void resampler_step(resampler& r, float& left, float& right); // one output frame; needs resampler_ready

// Frames resampler_step could make one after another from the input there is
// (at most `limit`), without making them.
int resampler_frames_ready(const resampler& r, int limit);
// n frames, as n resampler_step calls would make them. A frame whose window
// holds only zeros is +0 without summing, and one whose window holds equal
// channels (the PSG's, always) is summed once for both.
void resampler_run(resampler& r, int n, float* left, float* right);

// The frame loops resampler_run can use; all give the same bits. The widest
// one the processor runs is taken unless another is chosen.
enum resampler_path : int { resampler_path_scalar, resampler_path_sse2, resampler_path_avx2 };
bool resampler_path_available(resampler_path path);
bool resampler_use_path(resampler_path path);   // false (and no change) when not available here
resampler_path resampler_current_path();

// Appends one input sample.
inline void resampler_push(resampler& r, float left, float right)
{
    uint32_t slot = uint32_t(r.write_count & (resampler_history_size - 1));
    r.history_left[slot] = left;
    r.history_right[slot] = right;
    r.history_left[slot + resampler_history_size] = left;
    r.history_right[slot + resampler_history_size] = right;
    r.write_count++;
    if (left != 0.0f || right != 0.0f) r.sound_end = r.write_count;
    if (left != right) r.stereo_end = r.write_count;
}

// True when enough input lies ahead of the read position for one output frame.
inline bool resampler_ready(const resampler& r)
{
    return double(r.write_count) > r.position + double(r.taps);
}
