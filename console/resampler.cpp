// console/resampler.cpp — kernel construction and the per-frame interpolation.
#include "console/resampler.h"
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <numbers>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The eight-lane frame loop is compiled for AVX2 in this file of a baseline
// build and only run where the processor reports AVX2.
#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define CK_RESAMPLER_AVX2 1
#endif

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

// The kernel of one rate pair and its frame-loop layout. They depend on the
// rates alone, so each is built once and kept for the life of the process: a
// power-on or a state load, which rebuilds every resampler, only points at them.
struct kernel_set {
    double input_rate, output_rate;
    int32_t taps, wing;
    float* kernel;
    float* rows;
};
static kernel_set kernel_sets[16];
static int kernel_set_count;
static std::mutex kernel_sets_lock;

static float* build_kernel(int32_t taps, double ratio)
{
    size_t count = size_t(taps) * resampler_phases + 2;
    float* k = static_cast<float*>(malloc(count * sizeof(float)));
    if (!k) return nullptr;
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
    return k;
}

// Row p: left part m = 0 ... wing-1 weighs the sample wing-1-m before the
// position (entry p + 256 (wing-1-m)), right part m weighs the sample m after
// it (entry p + 256 m); distances of `taps` or more weigh 0.
static float* build_rows(const float* k, int32_t taps, int32_t wing)
{
    size_t stride = 2 * size_t(wing);
    float* rows = static_cast<float*>(aligned_alloc(16, resampler_rows * stride * sizeof(float)));
    if (!rows) return nullptr;
    for (int p = 0; p < resampler_rows; p++) {
        float* row = rows + size_t(p) * stride;
        for (int32_t m = 0; m < wing; m++) {
            int32_t b = wing - 1 - m;
            row[m] = b < taps ? k[p + resampler_phases * b] : 0.0f;
            row[wing + m] = m < taps ? k[p + resampler_phases * m] : 0.0f;
        }
    }
    return rows;
}

static const kernel_set* kernel_set_for(double input_rate, double output_rate)
{
    std::lock_guard<std::mutex> hold(kernel_sets_lock);
    for (int i = 0; i < kernel_set_count; i++)
        if (kernel_sets[i].input_rate == input_rate && kernel_sets[i].output_rate == output_rate) return &kernel_sets[i];
    if (kernel_set_count == int(sizeof kernel_sets / sizeof kernel_sets[0])) return nullptr;
    // Downsampling narrows the kernel to the output's band and widens it in
    // input samples to keep the same transition width; upsampling keeps it.
    double ratio = input_rate > output_rate ? output_rate / input_rate : 1.0;
    int32_t taps = int32_t(std::ceil(16.0 / ratio));
    int32_t wing = (taps + 3) & ~3;
    float* k = build_kernel(taps, ratio);
    float* rows = k ? build_rows(k, taps, wing) : nullptr;
    if (!rows) {
        free(k);
        return nullptr;
    }
    kernel_sets[kernel_set_count] = {input_rate, output_rate, taps, wing, k, rows};
    return &kernel_sets[kernel_set_count++];
}

bool resampler_init(resampler& r, double input_rate, double output_rate)
{
    memset(&r, 0, sizeof r);
    r.step = input_rate / output_rate;
    const kernel_set* set = kernel_set_for(input_rate, output_rate);
    if (!set) return false;
    r.kernel = set->kernel;
    r.rows = set->rows;
    r.taps = set->taps;
    r.wing = set->wing;
    r.position = set->taps;
    return true;
}

void resampler_free(resampler& r)
{
    r.kernel = nullptr;
    r.rows = nullptr;
}

int resampler_frames_ready(const resampler& r, int limit)
{
    double p = r.position;
    int n = 0;
    while (n < limit && double(r.write_count) > p + double(r.taps)) {
        p += r.step;
        n++;
    }
    return n;
}

// Where one output frame reads: the first sample of its padded window, and the
// kernel rows and fractions of its two wings.
struct frame_setup {
    uint64_t whole;       // the sample at or before the position
    uint32_t start;       // history slot of sample whole - wing + 1
    const float* left0;   // row of the left wing's phase, and the next row
    const float* left1;
    const float* right0;
    const float* right1;
    float fa, fb;
};

static inline frame_setup setup_frame(const resampler& r, double p)
{
    frame_setup s;
    const double whole = std::floor(p);
    const uint64_t i = uint64_t(whole);
    const double f = p - whole;
    const size_t stride = 2 * size_t(r.wing);
    double a = f * resampler_phases;          // left wing: distances f + b
    int32_t ia = int32_t(a);
    double c = (1.0 - f) * resampler_phases;  // right wing: distances (1 - f) + b
    int32_t ib = int32_t(c);
    s.whole = i;
    s.start = uint32_t(i + 1 - uint64_t(r.wing)) & (resampler_history_size - 1);
    s.left0 = r.rows + size_t(ia) * stride;
    s.left1 = s.left0 + stride;
    s.right0 = r.rows + size_t(ib) * stride + r.wing;
    s.right1 = s.right0 + stride;
    s.fa = float(a - ia);
    s.fb = float(c - ib);
    return s;
}

// The sum over the window in the order the kernel wings define (left wing from
// its farthest sample in, then the right wing outwards), one product and one
// single-precision addition at a time. The padding adds products of zero
// weight, which leave a sum that starts at +0 unchanged.
template <bool mono>
static inline void frame_scalar(const resampler& r, const frame_setup& s, float& left, float& right)
{
    const float* hl = r.history_left + s.start;
    const float* hr = r.history_right + s.start;
    float sum_l = 0.0f, sum_r = 0.0f;
    for (int32_t m = 0; m < r.wing; m++) {
        float weight = s.left0[m] + (s.left1[m] - s.left0[m]) * s.fa;
        sum_l += weight * hl[m];
        if (!mono) sum_r += weight * hr[m];
    }
    for (int32_t m = 0; m < r.wing; m++) {
        float weight = s.right0[m] + (s.right1[m] - s.right0[m]) * s.fb;
        sum_l += weight * hl[r.wing + m];
        if (!mono) sum_r += weight * hr[r.wing + m];
    }
    left = sum_l;
    right = mono ? sum_l : sum_r;
}

#if defined(__SSE2__)
// Four frames at once, one per lane: each lane adds its own products in the
// scalar order, so every frame comes out bit for bit as frame_scalar's.
template <bool mono>
static inline void frames_sse(const resampler& r, const frame_setup* s, float* left, float* right)
{
    __m128 acc_l = _mm_setzero_ps(), acc_r = _mm_setzero_ps();
    const int32_t wing = r.wing;
    for (int part = 0; part < 2; part++) {
        for (int32_t m = 0; m < wing; m += 4) {
            __m128 pl[4], pr[4];
            for (int k = 0; k < 4; k++) {
                const float* w0 = (part ? s[k].right0 : s[k].left0) + m;
                const float* w1 = (part ? s[k].right1 : s[k].left1) + m;
                __m128 e0 = _mm_loadu_ps(w0), e1 = _mm_loadu_ps(w1);
                __m128 weight = _mm_add_ps(e0, _mm_mul_ps(_mm_sub_ps(e1, e0), _mm_set1_ps(part ? s[k].fb : s[k].fa)));
                uint32_t at = s[k].start + uint32_t(part * wing + m);
                pl[k] = _mm_mul_ps(weight, _mm_loadu_ps(r.history_left + at));
                if (!mono) pr[k] = _mm_mul_ps(weight, _mm_loadu_ps(r.history_right + at));
            }
            _MM_TRANSPOSE4_PS(pl[0], pl[1], pl[2], pl[3]);
            for (int j = 0; j < 4; j++) acc_l = _mm_add_ps(acc_l, pl[j]);
            if (!mono) {
                _MM_TRANSPOSE4_PS(pr[0], pr[1], pr[2], pr[3]);
                for (int j = 0; j < 4; j++) acc_r = _mm_add_ps(acc_r, pr[j]);
            }
        }
    }
    _mm_storeu_ps(left, acc_l);
    _mm_storeu_ps(right, mono ? acc_l : acc_r);
}
#endif

#if defined(CK_RESAMPLER_AVX2)
// Eight frames at once: lanes 0-3 hold frames 0-3, lanes 4-7 frames 4-7. Each
// step loads four taps of frames k and k + 4 into one register, and a 4 x 4
// transpose within each half turns them into one register per tap, which each
// lane adds in the scalar order. Built without fused multiply-add (none is
// enabled here, and the file is compiled with contraction off), so every frame
// comes out bit for bit as frame_scalar's.
__attribute__((target("avx2"))) static inline __m256 load_pair(const float* low, const float* high)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1);
}

__attribute__((target("avx2"))) static inline void transpose_halves(__m256* v)
{
    __m256 t0 = _mm256_unpacklo_ps(v[0], v[1]), t1 = _mm256_unpacklo_ps(v[2], v[3]);
    __m256 t2 = _mm256_unpackhi_ps(v[0], v[1]), t3 = _mm256_unpackhi_ps(v[2], v[3]);
    v[0] = _mm256_shuffle_ps(t0, t1, 0x44);
    v[1] = _mm256_shuffle_ps(t0, t1, 0xEE);
    v[2] = _mm256_shuffle_ps(t2, t3, 0x44);
    v[3] = _mm256_shuffle_ps(t2, t3, 0xEE);
}

template <bool mono>
__attribute__((target("avx2"))) static void frames_avx2(const resampler& r, const frame_setup* s, float* left, float* right)
{
    __m256 acc_l = _mm256_setzero_ps(), acc_r = _mm256_setzero_ps();
    const int32_t wing = r.wing;
    const size_t stride = 2 * size_t(wing);   // from a phase row to the next
    const ptrdiff_t to_right = r.history_right - r.history_left;
    for (int part = 0; part < 2; part++) {
        const float* w[8];
        const float* h[8];
        __m256 frac[4];
#pragma GCC unroll 8
        for (int k = 0; k < 8; k++) {
            w[k] = part ? s[k].right0 : s[k].left0;
            h[k] = r.history_left + s[k].start + uint32_t(part * wing);
        }
#pragma GCC unroll 4
        for (int k = 0; k < 4; k++)
            frac[k] = part ? _mm256_setr_m128(_mm_set1_ps(s[k].fb), _mm_set1_ps(s[k + 4].fb))
                           : _mm256_setr_m128(_mm_set1_ps(s[k].fa), _mm_set1_ps(s[k + 4].fa));
        for (int32_t m = 0; m < wing; m += 4) {
            __m256 pl[4], pr[4];
#pragma GCC unroll 4
            for (int k = 0; k < 4; k++) {
                const float* lo = w[k] + m;
                const float* hi = w[k + 4] + m;
                __m256 e0 = load_pair(lo, hi), e1 = load_pair(lo + stride, hi + stride);
                __m256 weight = _mm256_add_ps(e0, _mm256_mul_ps(_mm256_sub_ps(e1, e0), frac[k]));
                const float* x = h[k] + m;
                const float* y = h[k + 4] + m;
                pl[k] = _mm256_mul_ps(weight, load_pair(x, y));
                if (!mono) pr[k] = _mm256_mul_ps(weight, load_pair(x + to_right, y + to_right));
            }
            transpose_halves(pl);
#pragma GCC unroll 4
            for (int j = 0; j < 4; j++) acc_l = _mm256_add_ps(acc_l, pl[j]);
            if (!mono) {
                transpose_halves(pr);
#pragma GCC unroll 4
                for (int j = 0; j < 4; j++) acc_r = _mm256_add_ps(acc_r, pr[j]);
            }
        }
    }
    _mm256_storeu_ps(left, acc_l);
    _mm256_storeu_ps(right, mono ? acc_l : acc_r);
}
#endif

static resampler_path widest_path()
{
#if defined(CK_RESAMPLER_AVX2)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return resampler_path_avx2;
#endif
#if defined(__SSE2__)
    return resampler_path_sse2;
#else
    return resampler_path_scalar;
#endif
}

// -1 until the first run or an explicit choice; then the path in use.
static std::atomic<int> chosen_path{-1};

static resampler_path active_path()
{
    int p = chosen_path.load(std::memory_order_relaxed);
    if (p < 0) {
        p = int(widest_path());
        chosen_path.store(p, std::memory_order_relaxed);
    }
    return resampler_path(p);
}

bool resampler_path_available(resampler_path path)
{
    return path <= widest_path();
}

bool resampler_use_path(resampler_path path)
{
    if (!resampler_path_available(path)) return false;
    chosen_path.store(int(path), std::memory_order_relaxed);
    return true;
}

resampler_path resampler_current_path() { return active_path(); }

void resampler_run(resampler& r, int n, float* left, float* right)
{
    assert(n >= 0 && (n == 0 || (left && right)));
    assert(!r.rows || resampler_frames_ready(r, n) == n);   // only frames whose input is in
    if (!r.rows) {   // no kernel: silence, as an empty sum
        for (int k = 0; k < n; k++) {
            left[k] = right[k] = 0.0f;
            r.position += r.step;
        }
        return;
    }
    const resampler_path path = active_path();
    int done = 0;
    while (done < n) {
        // As many frames as the widest loop the path has takes at once; what is
        // left of the batch goes through the narrower ones.
        int group = n - done;
        if (path >= resampler_path_avx2 && group >= 8) group = 8;
        else if (path >= resampler_path_sse2 && group >= 4) group = 4;
        else if (group > 4) group = 4;
        frame_setup s[8];
        for (int k = 0; k < group; k++) {
            s[k] = setup_frame(r, r.position);
            r.position += r.step;
        }
        // A window that holds only zeros sums to +0 exactly; one whose channels
        // are equal gives equal sums (a zero of either sign never changes one).
        uint64_t first = s[0].whole + 1 - uint64_t(r.taps);
        if (r.sound_end <= first) {
            for (int k = 0; k < group; k++) left[done + k] = right[done + k] = 0.0f;
            done += group;
            continue;
        }
        const bool mono = r.stereo_end <= first;
#if defined(CK_RESAMPLER_AVX2)
        if (group == 8) {
            if (mono) frames_avx2<true>(r, s, left + done, right + done);
            else frames_avx2<false>(r, s, left + done, right + done);
            done += 8;
            continue;
        }
#endif
#if defined(__SSE2__)
        if (group == 4 && path >= resampler_path_sse2) {
            if (mono) frames_sse<true>(r, s, left + done, right + done);
            else frames_sse<false>(r, s, left + done, right + done);
            done += 4;
            continue;
        }
#endif
        for (int k = 0; k < group; k++) {
            if (mono) frame_scalar<true>(r, s[k], left[done + k], right[done + k]);
            else frame_scalar<false>(r, s[k], left[done + k], right[done + k]);
        }
        done += group;
    }
}

void resampler_step(resampler& r, float& left, float& right) { resampler_run(r, 1, &left, &right); }
