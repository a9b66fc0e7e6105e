// console/mixer.h — the sound mixer: brings the FM, PSG, PCM and CD-DA sources
// up to a master-clock time, resamples each to 48,000 Hz, mixes, filters and
// stores signed 16-bit stereo frames in the output rings the front end drains.
#pragma once
#include <cstdint>
#include "console/resampler.h"

struct state_stream;

// One output frame at 48,000 Hz (also the layout of CD-DA frames at 44,100 Hz).
struct stereo_frame {
    int16_t left;
    int16_t right;
};

constexpr uint32_t MIX_RING_FRAMES = 16384;   // slots are addressed by count & 16,383
constexpr double MIX_OUTPUT_RATE = 48000.0;
constexpr uint64_t FM_SAMPLE_CLOCKS = 1008;   // master clocks per FM sample (7 x 144)
constexpr uint64_t PSG_SAMPLE_CLOCKS = 240;   // master clocks per PSG sample
constexpr uint64_t PCM_SAMPLE_SUB_CLOCKS = 384;
constexpr uint64_t CDDA_RATE = 44100;

struct mix_ring {
    stereo_frame frames[MIX_RING_FRAMES];
    uint32_t write;   // frames stored so far
    uint32_t read;    // frames taken so far; write - read <= 16,384
};

struct mixer_state {
    uint64_t audio_time;     // master time up to which the sources have been generated
    uint64_t slice_end;      // end of the CPUs' last slice: what every access must see generated (not saved)
    uint64_t fm_next;        // master time of the next FM sample
    uint64_t psg_next;       // master time of the next PSG sample
    uint64_t pcm_count;      // PCM samples produced
    uint64_t cdda_count;     // CD-DA frames produced
    resampler fm, psg, pcm, cdda;
    uint16_t cdda_volume;    // fader, 0-1,024
    float gain_fm = 1.0f, gain_psg = 1.0f, gain_pcm = 1.0f, gain_cdda = 1.0f, gain_master = 1.0f;
    float lowpass_state[2];  // one-pole low-pass on FM and PSG, left and right
    float dc_main[4];        // DC blocker of the main output: previous in L, R, previous out L, R
    float dc_alt[4];         // the same for the alternate output
    mix_ring main_ring;
    mix_ring alt_ring;
    uint8_t accurate_filter; // 1 = the main output takes the low-passed FM and PSG ("Accurate")
    uint8_t dual_output;     // 1 = also fill alt_ring with the other filter choice
};

extern mixer_state mixer;

void audio_init();                                  // power-on state
void audio_catch_up(uint64_t t);                    // generate all sources up to master time t, then mix
// Generates up to t but leaves the mixing to a later audio_mix (or to when the
// input backs up): the frames come out the same, in longer batches.
void audio_generate(uint64_t t);
void audio_mix();                                   // turn resampled input into output frames
// The CPUs' slices end at t. The sources are generated only at the end of a
// run, in one stretch; until then every access that sees or changes what they
// read or write goes through audio_sync first and finds them exactly as if
// they had been generated after every slice.
void audio_slice_end(uint64_t t);
// Generates up to the end of the last slice, or to t when that is later.
void audio_sync(uint64_t t);
int mix_read_main(stereo_frame* out, int max_count); // drain the main ring, oldest first → frames read
int mix_read_alt(stereo_frame* out, int max_count);  // drain the alternate ring
void audio_save_state(state_stream& s);             // FM, PSG, PCM, the counters, the fader
bool audio_state_valid();                           // after a load: counters agree with the clock; FM, PSG, PCM in range
// The chips' register writes that catch the audio up first: console/mixer_writes.h.
