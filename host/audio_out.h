// host/audio_out.h — the sound that reaches the speakers: 48 kHz frames from
// the console's mixer, the intro movie or a menu sample are copied unchanged
// into an optional WAV capture, stretched by the rate control's resampler step
// (within 0.5 % of 1), scaled by the volume setting and staged; the staged
// frames go to the audio device in chunks of 1,024. Main thread only.
//
// The device's queue is kept near its target (AUDIO_QUEUE_TARGET frames):
// filled with silence whenever the sound (re)starts, and cut back at once when
// a stall leaves it far ahead of the picture. Both act on the device-bound
// frames only; the capture always gets exactly what was written.
#pragma once
#include <cstdint>
#include <cstdio>

#include "console/mixer.h"   // stereo_frame
#include "platform/platform.h"

// Frames waiting for the device (queued plus staged) where the output and the
// main loop's rate control keep them (the pacing takes a missing device as this).
constexpr int32_t AUDIO_QUEUE_TARGET = 3072;
// The target while the intro movie plays: its 4K pictures may hold the main
// loop for longer than AUDIO_QUEUE_TARGET covers on a busy machine, and the
// movie's sound is the one thing of it that must not break (the device holds
// eight chunks, so a chunk and a half stays free above it).
constexpr int32_t AUDIO_QUEUE_MOVIE_TARGET = 6656;
constexpr int AUDIO_STAGING_FRAMES = 16384;
constexpr int AUDIO_SCRATCH_FRAMES = 8192;
constexpr int AUDIO_WRITE_MAX_FRAMES = 8000;    // input frames one write resamples; the rest are not played

// The audio device as this module uses it: the platform's, or a test's stand-in.
struct audio_device_calls {
    bool (*is_open)();
    bool (*write)(const int16_t* frames, int count);   // at most AUDIO_DEVICE_CHUNK frames
    int (*queued)();
};

struct audio_out_state {
    stereo_frame staging[AUDIO_STAGING_FRAMES] = {};
    int staged = 0;                      // frames waiting at the start of staging
    double step = 1.0;                   // input frames per output frame, set by the rate control
    double position = 0;                 // fractional input position carried between writes
    stereo_frame carried = {};           // the previous write's last input frame
    stereo_frame scratch[AUDIO_SCRATCH_FRAMES] = {};
    FILE* wav = nullptr;                 // capture of everything written, before any change; null when off
    uint32_t wav_bytes = 0;              // sample bytes captured
    const stereo_frame* clip = nullptr;  // the menu sample playing, or null
    int clip_length = 0, clip_position = 0;   // in frames
    stereo_frame* preview_clips[2] = {}; // 0 recorded with the Accurate sound, 1 with the Clean sound
    bool catching_up = false;            // the queue ran far ahead: staged frames go until it is back at the target
    int32_t target = AUDIO_QUEUE_TARGET; // where the queue is kept: AUDIO_QUEUE_TARGET or, for the movie, more
    audio_device_calls device = {audio_device_is_open, audio_device_write, audio_device_queued};
};

extern audio_out_state audio_out;

void audio_out_reset();                                    // step 1, nothing staged, carried, playing or captured
void audio_out_write(const stereo_frame* frames, int count);   // capture, resample, scale, stage
// Staged frames to the device, 1,024 at a time. When the queue has run more
// than a target's worth beyond the target, the oldest staged frames are
// dropped instead, until the queue is back at the target.
void audio_out_flush();
// Tops the queue up to the target with silence (not captured), so sound that
// starts now plays without gaps; a game start or resume and a reopened device.
void audio_out_prime();
// Sets where the queue is kept; a higher target is primed at once (silence
// added behind what waits), a lower one is reached as the rate control and
// the cut-back play the excess off.
void audio_out_set_target(int32_t frames);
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
