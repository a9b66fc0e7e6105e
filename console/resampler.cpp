// console/resampler.cpp — kernel construction and the per-frame interpolation.
#include "console/resampler.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

static constexpr double kaiser_beta = 8.6;

// Modified Bessel function of the first kind, order 0, by its power series;
// 39 terms are far beyond double precision for the arguments a window uses.
static double bessel_i0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k <= 39; k++) {
        double q = x / (2.0 * k);
        term *= q * q;
        sum += term;
    }
    return sum;
}

bool resampler_init(resampler& r, double input_rate, double output_rate)
{
    memset(&r, 0, sizeof r);
    r.step = input_rate / output_rate;
    // Downsampling narrows the kernel to the output's band and widens it in
    // input samples to keep the same transition width; upsampling keeps it.
    double ratio = input_rate > output_rate ? output_rate / input_rate : 1.0;
    int32_t taps = int32_t(std::ceil(16.0 / ratio));
    size_t count = size_t(taps) * resampler_phases + 2;
    float* k = static_cast<float*>(malloc(count * sizeof(float)));
    if (!k) return false;

    const double pi = std::numbers::pi;
    double fc = ratio * 0.5 * 0.92;  // cutoff, cycles per input sample
    double i0_beta = bessel_i0(kaiser_beta);
    for (size_t j = 0; j < count; j++) {
        double x = double(j) / resampler_phases;
        double s = j == 0 ? 2.0 * fc : std::sin(2.0 * pi * fc * x) / (pi * x);
        double w = 0.0;
        if (x < taps) {
            double t = x / taps;
            w = bessel_i0(kaiser_beta * std::sqrt(1.0 - t * t)) / i0_beta;
        }
        k[j] = float(s * w);
    }
    // Scale so the weights at whole-sample distances, both sides counted, add
    // up to one: a constant input then passes unchanged.
    double sum = k[0];
    for (int32_t n = 1; n <= taps; n++) sum += 2.0f * k[size_t(n) * resampler_phases];
    float scale = float(sum);
    for (size_t j = 0; j < count; j++) k[j] = k[j] / scale;

    r.kernel = k;
    r.taps = taps;
    r.position = taps;
    return true;
}

void resampler_free(resampler& r)
{
    free(r.kernel);
    r.kernel = nullptr;
}

void resampler_step(resampler& r, float& left, float& right)
{
    const double p = r.position;
    const double whole = std::floor(p);
    const uint64_t i = uint64_t(whole);
    const double f = p - whole;
    const float* k = r.kernel;
    const int32_t taps = r.taps;
    const uint32_t mask = resampler_history_size - 1;
    float sum_l = 0.0f, sum_r = 0.0f;

    // Samples at and before the position, at distances f + b.
    double a = f * resampler_phases;
    int32_t ia = int32_t(a);
    float fa = float(a - ia);
    for (int32_t b = taps - 1; b >= 0; b--) {
        const float* e = k + ia + resampler_phases * b;
        float weight = e[0] + (e[1] - e[0]) * fa;
        uint32_t slot = uint32_t(i - uint64_t(b)) & mask;
        sum_l += weight * r.history_left[slot];
        sum_r += weight * r.history_right[slot];
    }
    // Samples after it, at distances (1 - f) + b.
    double c = (1.0 - f) * resampler_phases;
    int32_t ib = int32_t(c);
    float fb = float(c - ib);
    for (int32_t b = 0; b < taps; b++) {
        const float* e = k + ib + resampler_phases * b;
        float weight = e[0] + (e[1] - e[0]) * fb;
        uint32_t slot = uint32_t(i + 1 + uint64_t(b)) & mask;
        sum_l += weight * r.history_left[slot];
        sum_r += weight * r.history_right[slot];
    }
    left = sum_l;
    right = sum_r;
    r.position += r.step;
}
