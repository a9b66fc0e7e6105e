// Resampler: kernel construction, the exact cases (impulse, constant), and the
// frequency behaviour of every source rate against what a Kaiser window with
// beta 8.6 promises.
#include "console/resampler.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr double master_clock = 53693175.0;
constexpr double output_rate = 48000.0;
constexpr double pi = std::numbers::pi;

struct source {
    const char* name;
    double rate;
    double want_step;
    int want_taps;
};
const source sources[] = {
    {"FM", master_clock / 1008.0, 1.10973, 18},
    {"PSG", master_clock / 240.0, 4.66087, 75},
    {"PCM", 12500000.0 / 384.0, 0.67817, 16},
    {"CD-DA", 44100.0, 0.91875, 16},
};

// What the window promises: stopband attenuation from beta, and the transition
// width for a kernel of 2 * taps input samples (the Kaiser design formulas).
constexpr double kaiser_beta = 8.6;
const double promised_attenuation_db = kaiser_beta / 0.1102 + 8.7;

double cutoff_hz(const source& s)
{
    double ratio = s.rate > output_rate ? output_rate / s.rate : 1.0;
    return ratio * 0.46 * s.rate;
}

double transition_hz(const source& s, int taps)
{
    double width_radians = (promised_attenuation_db - 7.95) / (2.285 * 2.0 * taps);
    return width_radians / (2.0 * pi) * s.rate;
}

// A record is large (two 4,096-sample histories); keep it off the stack.
struct owned_resampler {
    resampler r{};
    owned_resampler(double rate) { EXPECT_TRUE(resampler_init(r, rate, output_rate)); }
    ~owned_resampler() { resampler_free(r); }
};

struct sine_fit {
    double gain;      // output amplitude over input amplitude
    double phase;     // radians against the input's phase at the same instant
    double residual;  // RMS of what is not the tone, over the tone's RMS
};

// Feeds a sine (the right channel gets its negation) and fits a tone of the
// same frequency, sampled at 48 kHz, to the output.
sine_fit run_sine(const source& s, double hz, int frames = 4800)
{
    const double amplitude = 0.5;
    auto owned = std::make_unique<owned_resampler>(s.rate);
    resampler& r = owned->r;
    std::vector<double> y(static_cast<size_t>(frames)), theta(static_cast<size_t>(frames));
    for (int m = 0; m < frames; m++) {
        while (!resampler_ready(r)) {
            double n = double(r.write_count);
            float x = float(amplitude * std::sin(2.0 * pi * hz * n / s.rate));
            resampler_push(r, x, -x);
        }
        // Output frame m stands for the input instant taps / rate + m / 48,000 s.
        theta[size_t(m)] = 2.0 * pi * hz * (r.taps / s.rate + m / output_rate);
        float left, right;
        resampler_step(r, left, right);
        EXPECT_EQ(right, -left) << "channels must not mix";
        y[size_t(m)] = left;
    }
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (int m = 0; m < frames; m++) {
        double sn = std::sin(theta[size_t(m)]), cs = std::cos(theta[size_t(m)]);
        ss += sn * sn;
        sc += sn * cs;
        cc += cs * cs;
        ys += y[size_t(m)] * sn;
        yc += y[size_t(m)] * cs;
    }
    double det = ss * cc - sc * sc;
    double a = (ys * cc - yc * sc) / det;
    double b = (yc * ss - ys * sc) / det;
    double err = 0;
    for (int m = 0; m < frames; m++) {
        double e = y[size_t(m)] - a * std::sin(theta[size_t(m)]) - b * std::cos(theta[size_t(m)]);
        err += e * e;
    }
    double rms = std::sqrt(err / frames);
    return {std::hypot(a, b) / amplitude, std::atan2(b, a), rms / (amplitude / std::sqrt(2.0))};
}

// RMS of the output over the input's RMS, for a tone that should be removed.
double leak_db(const source& s, double hz, int frames = 4800)
{
    sine_fit f = run_sine(s, hz, frames);
    // With the tone itself gone, all that is left is residual plus any fitted part.
    double total = std::hypot(f.gain, f.residual);
    return 20.0 * std::log10(total);
}

TEST(resampler_init, rates_steps_and_taps_of_every_source)
{
    for (const auto& s : sources) {
        SCOPED_TRACE(s.name);
        owned_resampler o(s.rate);
        EXPECT_NEAR(o.r.step, s.want_step, 5e-6);
        EXPECT_EQ(o.r.taps, s.want_taps);
        EXPECT_EQ(o.r.position, double(s.want_taps));
        EXPECT_EQ(o.r.write_count, 0u);
        ASSERT_NE(o.r.kernel, nullptr);
    }
}

TEST(resampler_kernel, whole_sample_weights_sum_to_one)
{
    for (const auto& s : sources) {
        SCOPED_TRACE(s.name);
        owned_resampler o(s.rate);
        const float* k = o.r.kernel;
        double sum = k[0];
        for (int n = 1; n <= o.r.taps; n++) sum += 2.0 * k[n * resampler_phases];
        EXPECT_NEAR(sum, 1.0, 1e-6);
        // The window closes at the kernel's end.
        EXPECT_EQ(k[o.r.taps * resampler_phases], 0.0f);
        EXPECT_EQ(k[o.r.taps * resampler_phases + 1], 0.0f);
    }
}

TEST(resampler_kernel, first_zero_crossing_sits_at_the_cutoff)
{
    // A sinc for cutoff fc crosses zero first at distance 1 / (2 fc).
    for (const auto& s : sources) {
        SCOPED_TRACE(s.name);
        owned_resampler o(s.rate);
        double fc = cutoff_hz(s) / s.rate;
        double j = resampler_phases / (2.0 * fc);
        EXPECT_GT(o.r.kernel[int(std::floor(j))], 0.0f);
        EXPECT_LT(o.r.kernel[int(std::ceil(j))], 0.0f);
        for (int i = 0; i < int(std::floor(j)); i++) ASSERT_GT(o.r.kernel[i], 0.0f) << "entry " << i;
    }
}

TEST(resampler_kernel, cd_audio_is_an_unnarrowed_sinc)
{
    owned_resampler o(44100.0);
    EXPECT_EQ(o.r.taps, 16);
    // The main lobe's zero of a sinc at fc = 0.46 lies at 1 / 0.92 samples.
    EXPECT_GT(o.r.kernel[278], 0.0f);
    EXPECT_LT(o.r.kernel[279], 0.0f);
}

TEST(resampler_step, impulse_at_whole_position_gives_the_kernel_weights)
{
    // CD-DA starts at position 16, a whole sample: phase f = 0.
    for (int d = -15; d <= 16; d++) {
        SCOPED_TRACE(d);
        auto o = std::make_unique<owned_resampler>(44100.0);
        resampler& r = o->r;
        while (!resampler_ready(r)) {
            float x = int64_t(r.write_count) == 16 + d ? 1.0f : 0.0f;
            resampler_push(r, x, 2.0f * x);
        }
        float left, right;
        resampler_step(r, left, right);
        float want = r.kernel[std::abs(d) * resampler_phases];
        EXPECT_EQ(left, want);
        EXPECT_EQ(right, 2.0f * want);
    }
}

TEST(resampler_step, constant_input_passes_unchanged)
{
    for (const auto& s : sources) {
        SCOPED_TRACE(s.name);
        auto o = std::make_unique<owned_resampler>(s.rate);
        resampler& r = o->r;
        double worst = 0;
        for (int m = 0; m < 2000; m++) {
            while (!resampler_ready(r)) resampler_push(r, 1.0f, -0.25f);
            bool whole = r.position == std::floor(r.position);
            float left, right;
            resampler_step(r, left, right);
            if (whole) {
                EXPECT_NEAR(left, 1.0f, 2e-6f) << "at a whole position the weights add to one";
            }
            worst = std::max(worst, std::fabs(left - 1.0));
            EXPECT_NEAR(right, -0.25f, 0.25 * 1e-4);
        }
        EXPECT_LT(worst, 1e-4) << "constant gain between phases";
    }
}

TEST(resampler_step, first_frame_needs_more_than_twice_the_taps)
{
    for (const auto& s : sources) {
        SCOPED_TRACE(s.name);
        auto o = std::make_unique<owned_resampler>(s.rate);
        for (int n = 0; n < 2 * o->r.taps; n++) resampler_push(o->r, 0.0f, 0.0f);
        EXPECT_FALSE(resampler_ready(o->r));
        resampler_push(o->r, 0.0f, 0.0f);
        EXPECT_TRUE(resampler_ready(o->r));
    }
}

TEST(resampler_step, sine_keeps_frequency_amplitude_and_phase)
{
    for (const auto& s : sources) {
        for (double hz : {100.0, 440.0, 1000.0, 5000.0, 10000.0}) {
            SCOPED_TRACE(s.name);
            SCOPED_TRACE(hz);
            sine_fit f = run_sine(s, hz);
            EXPECT_NEAR(20.0 * std::log10(f.gain), 0.0, 0.002) << "amplitude";
            EXPECT_NEAR(f.phase, 0.0, 1e-3) << "the output is centred on its position";
            EXPECT_LT(20.0 * std::log10(f.residual), -90.0) << "anything but the tone";
        }
    }
}

TEST(resampler_step, passband_is_flat_up_to_the_transition_band)
{
    for (const auto& s : sources) {
        SCOPED_TRACE(s.name);
        owned_resampler o(s.rate);
        double edge = cutoff_hz(s) - transition_hz(s, o.r.taps) / 2.0;
        ASSERT_GT(edge, 12000.0);
        for (double hz = 20.0; hz <= edge; hz += 997.0) {
            SCOPED_TRACE(hz);
            sine_fit f = run_sine(s, hz);
            EXPECT_NEAR(20.0 * std::log10(f.gain), 0.0, 0.002);
        }
        sine_fit at_edge = run_sine(s, edge);
        EXPECT_NEAR(20.0 * std::log10(at_edge.gain), 0.0, 0.002) << "at the passband edge " << edge;
    }
}

TEST(resampler_step, stopband_is_attenuated_as_the_window_promises)
{
    // Downsampling sources: tones beyond the stopband edge must not alias into the output.
    const double floor_db = -(promised_attenuation_db - 6.0);
    for (const auto& s : sources) {
        if (s.rate <= output_rate) continue;
        SCOPED_TRACE(s.name);
        owned_resampler o(s.rate);
        double stop = cutoff_hz(s) + transition_hz(s, o.r.taps) / 2.0;
        for (double hz = stop; hz < s.rate / 2.0; hz += (s.rate / 2.0 - stop) / 9.0) {
            SCOPED_TRACE(hz);
            EXPECT_LT(leak_db(s, hz), floor_db);
        }
    }
    // Upsampling sources: the images of a tone (at rate - tone) are what the
    // stopband removes; they show up as residual beside the tone.
    for (const auto& s : sources) {
        if (s.rate > output_rate) continue;
        SCOPED_TRACE(s.name);
        owned_resampler o(s.rate);
        double stop = cutoff_hz(s) + transition_hz(s, o.r.taps) / 2.0;
        for (double hz = 50.0; s.rate - hz >= stop; hz += 1499.0) {
            SCOPED_TRACE(hz);
            EXPECT_LT(20.0 * std::log10(run_sine(s, hz).residual), floor_db);
        }
    }
}

TEST(resampler_free, reinit_after_free_starts_clean)
{
    auto o = std::make_unique<owned_resampler>(44100.0);
    resampler& r = o->r;
    for (int n = 0; n < 3000; n++) resampler_push(r, 0.5f, -0.5f);
    float l, rr;
    resampler_step(r, l, rr);
    resampler_free(r);
    EXPECT_EQ(r.kernel, nullptr);
    resampler_free(r);  // freeing an empty record is harmless
    ASSERT_TRUE(resampler_init(r, master_clock / 240.0, output_rate));
    EXPECT_EQ(r.write_count, 0u);
    EXPECT_EQ(r.position, 75.0);
    for (int n = 0; n < resampler_history_size; n++) {
        ASSERT_EQ(r.history_left[n], 0.0f) << n;
        ASSERT_EQ(r.history_right[n], 0.0f) << n;
    }
}

}  // namespace

namespace {

// The interpolation written out as plainly as possible: both wings straight
// from the one-wing kernel, one single-precision product and sum per sample.
void reference_frame(const resampler& r, double p, float& left, float& right)
{
    const double whole = std::floor(p);
    const uint64_t i = uint64_t(whole);
    const double f = p - whole;
    const float* k = r.kernel;
    const uint32_t mask = resampler_history_size - 1;
    float sum_l = 0.0f, sum_r = 0.0f;
    double a = f * resampler_phases;
    int32_t ia = int32_t(a);
    float fa = float(a - ia);
    for (int32_t b = r.taps - 1; b >= 0; b--) {
        const float* e = k + ia + resampler_phases * b;
        float weight = e[0] + (e[1] - e[0]) * fa;
        uint32_t slot = uint32_t(i - uint64_t(b)) & mask;
        sum_l += weight * r.history_left[slot];
        sum_r += weight * r.history_right[slot];
    }
    double c = (1.0 - f) * resampler_phases;
    int32_t ib = int32_t(c);
    float fb = float(c - ib);
    for (int32_t b = 0; b < r.taps; b++) {
        const float* e = k + ib + resampler_phases * b;
        float weight = e[0] + (e[1] - e[0]) * fb;
        uint32_t slot = uint32_t(i + 1 + uint64_t(b)) & mask;
        sum_l += weight * r.history_left[slot];
        sum_r += weight * r.history_right[slot];
    }
    left = sum_l;
    right = sum_r;
}

uint32_t bits(float v)
{
    uint32_t u;
    memcpy(&u, &v, 4);
    return u;
}

// The frame loops to compare: the one a plain run picks on this machine, then
// every one the machine can run, each chosen explicitly.
struct path_case {
    const char* name;
    resampler_path path;
};
const path_case path_cases[] = {
    {"scalar", resampler_path_scalar},
    {"SSE2", resampler_path_sse2},
    {"AVX2", resampler_path_avx2},
};

// Restores the path a plain run takes when a test that chose one ends.
struct path_choice {
    resampler_path saved = resampler_current_path();
    ~path_choice() { resampler_use_path(saved); }
};

}  // namespace

TEST(resampler_path, a_plain_run_takes_the_widest_path_the_machine_has)
{
    resampler_path widest = resampler_path_scalar;
    for (const path_case& c : path_cases)
        if (resampler_path_available(c.path)) widest = c.path;
    EXPECT_EQ(resampler_current_path(), widest);
    EXPECT_TRUE(resampler_path_available(resampler_path_scalar));
    path_choice restore;
    for (const path_case& c : path_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resampler_use_path(c.path), resampler_path_available(c.path));
        EXPECT_EQ(resampler_current_path(), resampler_path_available(c.path) ? c.path : resampler_path_scalar);
        resampler_use_path(resampler_path_scalar);
    }
}

namespace {

// Batches of every size, over input that goes silent, mono and stereo in turn
// and wraps the history many times: every frame has the reference's bits.
void run_against_the_reference()
{
    for (const source& s : sources) {
        SCOPED_TRACE(s.name);
        auto owned = std::make_unique<owned_resampler>(s.rate);
        resampler& r = owned->r;
        uint32_t seed = 7;
        auto noise = [&] { seed = seed * 1664525u + 1013904223u; return float(int32_t(seed) >> 8) / float(1 << 23); };
        int batch = 1;
        for (int made = 0; made < 20000;) {
            // Stretches of 700 input samples: stereo noise, silence, mono noise,
            // silence then a lone click, noise with -0 against +0.
            while (double(r.write_count) <= r.position + r.taps + 70 * r.step) {
                uint64_t n = r.write_count;
                int kind = int(n / 700 % 5);
                float x = noise();
                if (kind == 0) resampler_push(r, x, noise());
                else if (kind == 1) resampler_push(r, 0.0f, 0.0f);
                else if (kind == 2) resampler_push(r, x, x);
                else if (kind == 3) resampler_push(r, n % 700 == 650 ? 1.0f : 0.0f, 0.0f);
                else resampler_push(r, n % 3 ? x : 0.0f, n % 3 ? x : -0.0f);
            }
            int n = resampler_frames_ready(r, batch);
            ASSERT_GT(n, 0);
            const size_t count = static_cast<size_t>(n);
            std::vector<float> want_l(count), want_r(count), got_l(count), got_r(count);
            double p = r.position;
            for (int j = 0; j < n; j++, p += r.step) reference_frame(r, p, want_l[size_t(j)], want_r[size_t(j)]);
            resampler_run(r, n, got_l.data(), got_r.data());
            ASSERT_EQ(r.position, p);
            for (int j = 0; j < n; j++) {
                ASSERT_EQ(bits(got_l[size_t(j)]), bits(want_l[size_t(j)])) << "frame " << made + j;
                ASSERT_EQ(bits(got_r[size_t(j)]), bits(want_r[size_t(j)])) << "frame " << made + j;
            }
            made += n;
            batch = batch % 19 + 1;
        }
    }
}

}  // namespace

TEST(resampler_run, frames_match_the_plain_sum_bit_for_bit)
{
    SCOPED_TRACE(resampler_current_path() == resampler_path_avx2 ? "default: AVX2" : "default: narrower");
    run_against_the_reference();
    if (HasFatalFailure()) return;
    path_choice restore;
    for (const path_case& c : path_cases) {
        if (!resampler_use_path(c.path)) continue;
        SCOPED_TRACE(c.name);
        run_against_the_reference();
        if (HasFatalFailure()) return;
    }
}

TEST(resampler_frames_ready, counts_the_frames_resampler_ready_would_allow)
{
    for (const source& s : sources) {
        SCOPED_TRACE(s.name);
        auto owned = std::make_unique<owned_resampler>(s.rate);
        resampler& r = owned->r;
        EXPECT_EQ(resampler_frames_ready(r, 100), 0);
        for (int n = 0; n < 400; n++) resampler_push(r, 0.25f, 0.25f);
        int want = 0;
        for (double p = r.position; double(r.write_count) > p + r.taps; p += r.step) want++;
        EXPECT_EQ(resampler_frames_ready(r, 1000), want);
        EXPECT_EQ(resampler_frames_ready(r, 3), want < 3 ? want : 3);
    }
}
