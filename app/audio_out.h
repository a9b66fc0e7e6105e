// app/audio_out.h — the sound that reaches the speakers: 48 kHz frames from
// the console's mixer, the intro movie or a menu sample are copied unchanged
// into an optional WAV capture, stretched by the rate control's resampler step
// (within 0.5 % of 1), scaled by the volume setting and staged; the staged
// frames go to the audio device in chunks of 1,024. Main thread only.
#pragma once
#include <cstdint>
#include <cstdio>

#include "console/mixer.h"   // stereo_frame

constexpr int AUDIO_STAGING_FRAMES = 16384;
constexpr int AUDIO_SCRATCH_FRAMES = 8192;
constexpr int AUDIO_WRITE_MAX_FRAMES = 8000;    // input frames one write resamples; the rest are not played

struct audio_out_state {
    stereo_frame staging[AUDIO_STAGING_FRAMES];
    int staged;                      // frames waiting at the start of staging
    double step;                     // input frames per output frame, set by the rate control
    double position;                 // fractional input position carried between writes
    stereo_frame carried;            // the previous write's last input frame
    stereo_frame scratch[AUDIO_SCRATCH_FRAMES];
    FILE* wav;                       // capture of everything written, before any change; null when off
    uint32_t wav_bytes;              // sample bytes captured
    const stereo_frame* clip;        // the menu sample playing, or null
    int clip_length, clip_position;  // in frames
    stereo_frame* preview_clips[2];  // 0 recorded with the Accurate sound, 1 with the Clean sound
};

extern audio_out_state audio_out;

void audio_out_reset();                                    // step 1, nothing staged, carried, playing or captured
void audio_out_write(const stereo_frame* frames, int count);   // capture, resample, scale, stage
void audio_out_flush();                                    // staged frames to the device, 1,024 at a time
void audio_out_drain();                                    // drops everything waiting in the mixer's main ring
int audio_out_queued();                                    // the device's waiting frames plus the staged ones
// Linear interpolation one frame behind the position: at step 1.0 the output
// is the input delayed by one frame. Returns the frames written to out.
int audio_resample_linear(const stereo_frame* in, int count, stereo_frame* out, int capacity);

void audio_out_play_clip(const stereo_frame* frames, int count);   // starts a menu sample
void audio_out_stop_clip();
void audio_out_clip_step();                                // feeds the sample while the device wants more
void audio_out_set_preview_clips(stereo_frame* accurate, stereo_frame* clean);
stereo_frame* preview_clip_buffer(bool accurate);          // the sample recorded with that sound setting
