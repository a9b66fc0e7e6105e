// console/mixer.cpp — generation of the four sources up to a master time, the
// mix with its filters, and the output rings.
#include "console/mixer.h"
#include "console/cdc.h"
#include "console/fm_chip.h"
#include "console/machine.h"
#include "console/pcm.h"
#include "console/psg.h"
#include "console/state_stream.h"
#include <cassert>
#include <cmath>
#include <cstring>

mixer_state mixer;

// Longer stretches are generated in pieces of this many master clocks, mixing
// after each, so that no source writes over history its resampler still needs:
// 2,048 PSG samples, well inside the 4,096 a resampler holds.
static constexpr uint64_t catch_up_piece = PSG_SAMPLE_CLOCKS * 2048;

static constexpr float sample_scale = 1.0f / 32768.0f;
static constexpr float lowpass_coefficient = 0.3586f;
static constexpr float dc_pole = 0.99935f;

static void resamplers_build()
{
    mixer_state& m = mixer;
    resampler_free(m.fm);
    resampler_free(m.psg);
    resampler_free(m.pcm);
    resampler_free(m.cdda);
    resampler_init(m.fm, double(MASTER_CLOCK_HZ) / double(FM_SAMPLE_CLOCKS), MIX_OUTPUT_RATE);
    resampler_init(m.psg, double(MASTER_CLOCK_HZ) / double(PSG_SAMPLE_CLOCKS), MIX_OUTPUT_RATE);
    resampler_init(m.pcm, double(SUB_CLOCK_HZ) / double(PCM_SAMPLE_SUB_CLOCKS), MIX_OUTPUT_RATE);
    resampler_init(m.cdda, double(CDDA_RATE), MIX_OUTPUT_RATE);
}

void audio_init()
{
    mixer_state& m = mixer;
    resamplers_build();
    ym2612_reset();
    psg_power_on();
    pcm_power_on();
    memset(m.lowpass_state, 0, sizeof m.lowpass_state);
    memset(m.dc_main, 0, sizeof m.dc_main);
    memset(m.dc_alt, 0, sizeof m.dc_alt);
    m.cdda_volume = 1024;
    m.fm_next = FM_SAMPLE_CLOCKS;
    m.psg_next = PSG_SAMPLE_CLOCKS;
    m.audio_time = 0;
    m.slice_end = 0;
    m.pcm_count = 0;
    m.cdda_count = 0;
    m.main_ring.read = m.main_ring.write = 0;
    m.alt_ring.read = m.alt_ring.write = 0;
}

// Whole samples of a clock of `rate` Hz due by master time t, split so the
// product stays below 2^64.
static inline uint64_t samples_due(uint64_t t, uint64_t rate)
{
    return (t / MASTER_CLOCK_HZ) * rate + ((t % MASTER_CLOCK_HZ) * rate) / MASTER_CLOCK_HZ;
}

// The master time at which sample `count` of a clock of rate / divisor falls
// due: the least t with samples_due(t, rate) / divisor > count. Kept per
// source so that a catch-up with nothing due compares instead of dividing; the
// count it was made for tells when it must be made again (a sample taken, a
// power-on, a state load).
struct due_time {
    uint64_t count = ~uint64_t(0);
    uint64_t time = 0;
};
static due_time pcm_due, cdda_due;

static inline uint64_t next_due(due_time& d, uint64_t count, uint64_t rate, uint64_t divisor)
{
    if (d.count != count) {
        unsigned __int128 need = (unsigned __int128)(count + 1) * divisor * MASTER_CLOCK_HZ;
        d.time = uint64_t((need + rate - 1) / rate);
        d.count = count;
    }
    return d.time;
}

static void generate_until(uint64_t t)
{
    mixer_state& m = mixer;
    while (m.fm_next <= t) {
        int32_t l, r;
        ym2612_generate(l, r);
        resampler_push(m.fm, float(l) * sample_scale, float(r) * sample_scale);
        m.fm_next += FM_SAMPLE_CLOCKS;
    }
    while (m.psg_next <= t) {
        // The PSG in blocks of up to 512 samples.
        float level[512];
        uint64_t due = (t - m.psg_next) / PSG_SAMPLE_CLOCKS + 1;
        int n = due < 512 ? int(due) : 512;
        psg_render_block(level, n);
        for (int k = 0; k < n; k++) resampler_push(m.psg, level[k], level[k]);
        m.psg_next += uint64_t(n) * PSG_SAMPLE_CLOCKS;
    }
    if (next_due(pcm_due, m.pcm_count, SUB_CLOCK_HZ, PCM_SAMPLE_SUB_CLOCKS) <= t) {
        uint64_t pcm_target = samples_due(t, SUB_CLOCK_HZ) / PCM_SAMPLE_SUB_CLOCKS;
        while (m.pcm_count < pcm_target) {
            float l, r;
            pcm_render(l, r);
            resampler_push(m.pcm, l, r);
            m.pcm_count++;
        }
    }
    if (next_due(cdda_due, m.cdda_count, CDDA_RATE, 1) <= t) {
        uint64_t cdda_target = samples_due(t, CDDA_RATE);
        float g = float(m.cdda_volume) * (1.0f / 1024.0f);
        while (m.cdda_count < cdda_target) {
            int16_t f[2];
            cdda_read(f, 1);   // silence when the ring is empty
            resampler_push(m.cdda, float(f[0]) * sample_scale * g, float(f[1]) * sample_scale * g);
            m.cdda_count++;
        }
    }
}

// Input not yet turned into output frames is left to gather, so that the
// resamplers work on long batches. Once more than this much PSG input waits
// (the fastest source) it is mixed; checked after every piece, the backlog
// stays below 1,024 + a piece's 2,048 + a window of taps, inside the 4,096
// samples a history holds.
static constexpr double mix_backlog_limit = 1024.0;
static_assert(mix_backlog_limit + catch_up_piece / PSG_SAMPLE_CLOCKS + 256 <= resampler_history_size);

void audio_generate(uint64_t t)
{
    mixer_state& m = mixer;
    if (t <= m.audio_time) return;
    uint64_t from = m.audio_time;
    m.audio_time = t;
    while (from < t) {
        uint64_t end = t - from > catch_up_piece ? from + catch_up_piece : t;
        generate_until(end);
        if (double(m.psg.write_count) - m.psg.position > mix_backlog_limit) audio_mix();
        from = end;
    }
}

void audio_slice_end(uint64_t t) { mixer.slice_end = t; }

void audio_sync(uint64_t t)
{
    audio_generate(t > mixer.slice_end ? t : mixer.slice_end);
}

void audio_catch_up(uint64_t t)
{
    audio_generate(t);
    audio_mix();
}

static inline void ring_put(mix_ring& ring, stereo_frame f)
{
    ring.frames[ring.write & (MIX_RING_FRAMES - 1)] = f;
    ring.write++;
    if (ring.write - ring.read > MIX_RING_FRAMES) ring.read = ring.write - MIX_RING_FRAMES;
}

// dc: previous in L, R, previous out L, R; ch 0 left, 1 right.
static inline float dc_block(float* dc, int ch, float in)
{
    float out = in - dc[ch] + dc_pole * dc[2 + ch];
    dc[ch] = in;
    dc[2 + ch] = out;
    return out;
}

static inline int16_t to_sample(float v, float gain_master)
{
    float s = std::nearbyint(v * gain_master * 32767.0f);   // ties to even
    if (s > 32767.0f) return 32767;
    if (s < -32768.0f) return -32768;
    return int16_t(s);
}

// One output frame from the four resampled sources.
static inline void mix_frame(mixer_state& m, float fl, float fr, float pl, float pr, float cl, float cr, float dl, float dr)
{
    float xl = (pl * m.gain_psg + fl * m.gain_fm) * 0.5f;
    float xr = (pr * m.gain_psg + fr * m.gain_fm) * 0.5f;
    // The low-pass always runs so that switching filters mid-play has no jump.
    m.lowpass_state[0] = m.lowpass_state[0] + (xl - m.lowpass_state[0]) * lowpass_coefficient;
    m.lowpass_state[1] = m.lowpass_state[1] + (xr - m.lowpass_state[1]) * lowpass_coefficient;
    float sl = m.lowpass_state[0], sr = m.lowpass_state[1];
    float yl = dl * m.gain_cdda * 0.5f + cl * m.gain_pcm * 0.5f;
    float yr = dr * m.gain_cdda * 0.5f + cr * m.gain_pcm * 0.5f;

    float ml = (m.accurate_filter ? sl : xl) + yl;
    float mr = (m.accurate_filter ? sr : xr) + yr;
    stereo_frame f;
    f.left = to_sample(dc_block(m.dc_main, 0, ml), m.gain_master);
    f.right = to_sample(dc_block(m.dc_main, 1, mr), m.gain_master);
    ring_put(m.main_ring, f);

    if (m.dual_output) {
        float al = (m.accurate_filter ? xl : sl) + yl;
        float ar = (m.accurate_filter ? xr : sr) + yr;
        stereo_frame g;
        g.left = to_sample(dc_block(m.dc_alt, 0, al), m.gain_master);
        g.right = to_sample(dc_block(m.dc_alt, 1, ar), m.gain_master);
        ring_put(m.alt_ring, g);
    }
}

// Frames mixed per batch: each source resamples a batch in one go.
static constexpr int mix_batch = 64;

void audio_mix()
{
    mixer_state& m = mixer;
    if (m.fm.step == 0.0) return;   // never initialised: nothing would advance
    for (;;) {
        int n = resampler_frames_ready(m.fm, mix_batch);
        n = resampler_frames_ready(m.psg, n);
        n = resampler_frames_ready(m.pcm, n);
        n = resampler_frames_ready(m.cdda, n);
        if (n == 0) break;
        float fl[mix_batch], fr[mix_batch], pl[mix_batch], pr[mix_batch];
        float cl[mix_batch], cr[mix_batch], dl[mix_batch], dr[mix_batch];
        resampler_run(m.fm, n, fl, fr);
        resampler_run(m.psg, n, pl, pr);
        resampler_run(m.pcm, n, cl, cr);
        resampler_run(m.cdda, n, dl, dr);
        for (int j = 0; j < n; j++) mix_frame(m, fl[j], fr[j], pl[j], pr[j], cl[j], cr[j], dl[j], dr[j]);
    }
}

static int ring_read(mix_ring& ring, stereo_frame* out, int max_count)
{
    assert(max_count <= 0 || out);   // a count of zero or less reads nothing
    assert(ring.write - ring.read <= MIX_RING_FRAMES);
    int n = 0;
    while (n < max_count && ring.read != ring.write) {
        out[n++] = ring.frames[ring.read & (MIX_RING_FRAMES - 1)];
        ring.read++;
    }
    return n;
}

int mix_read_main(stereo_frame* out, int max_count) { return ring_read(mixer.main_ring, out, max_count); }
int mix_read_alt(stereo_frame* out, int max_count) { return ring_read(mixer.alt_ring, out, max_count); }

// The resampler histories and the output ring are not saved: after a load the
// resamplers start empty and output resumes once they have refilled.
void audio_save_state(state_stream& s)
{
    mixer_state& m = mixer;
    ym2612_save_state(s);
    psg_serialize(s);
    pcm_serialize(s);
    state_u64(s, m.fm_next);
    state_u64(s, m.psg_next);
    state_u64(s, m.pcm_count);
    state_u64(s, m.cdda_count);
    state_u64(s, m.audio_time);
    state_u16(s, m.cdda_volume);
    if (s.reading) {
        m.slice_end = m.audio_time;
        resamplers_build();
        m.main_ring.read = m.main_ring.write = 0;
    }
}

// Every catch-up ends with each source generated up to audio_time, and the
// sources follow the master clock within a Z80 instruction; counters that
// disagree would make the next catch-up generate an unbounded stretch.
bool audio_state_valid()
{
    const mixer_state& m = mixer;
    if (m.audio_time < master_clock || m.audio_time - master_clock > LINE_CLOCKS) return false;
    if (m.fm_next <= m.audio_time || m.fm_next - m.audio_time > FM_SAMPLE_CLOCKS) return false;
    if (m.psg_next <= m.audio_time || m.psg_next - m.audio_time > PSG_SAMPLE_CLOCKS) return false;
    if (m.pcm_count != samples_due(m.audio_time, SUB_CLOCK_HZ) / PCM_SAMPLE_SUB_CLOCKS) return false;
    if (m.cdda_count != samples_due(m.audio_time, CDDA_RATE)) return false;
    if (m.cdda_volume > 1024) return false;
    return ym2612_state_valid() && psg_state_valid() && pcm_state_valid();
}
