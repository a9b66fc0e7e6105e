// host/audio_out.cpp — capture, resampling, volume and staging for the audio device.
#include "host/audio_out.h"

#include "host/settings.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstring>

audio_out_state audio_out;

void audio_out_reset()
{
    audio_out.staged = 0;
    audio_out.step = 1.0;
    audio_out.position = 0.0;
    audio_out.carried = {0, 0};
    audio_out.wav = nullptr;
    audio_out.wav_bytes = 0;
    audio_out.catching_up = false;
    audio_out.target = AUDIO_QUEUE_TARGET;
    audio_out_stop_clip();
}

int audio_resample_linear(const stereo_frame* in, int count, stereo_frame* out, int capacity)
{
    int produced = 0;
    for (; produced < capacity; produced++) {
        int j = int(audio_out.position);
        if (j + 1 > count) break;
        stereo_frame previous = j == 0 ? audio_out.carried : in[j - 1];
        stereo_frame current = in[j];
        // Single-precision products, as the rate control's figures were made with.
        float frac = float(audio_out.position - j);
        out[produced].left = int16_t(float(current.left - previous.left) * frac + float(previous.left));
        out[produced].right = int16_t(float(current.right - previous.right) * frac + float(previous.right));
        audio_out.position += audio_out.step;
    }
    audio_out.position -= count;
    if (audio_out.position < 0) audio_out.position = 0;
    if (count > 0) audio_out.carried = in[count - 1];
    return produced;
}

void audio_out_write(const stereo_frame* frames, int count)
{
    if (!frames || count <= 0) return;
    if (audio_out.wav) {
        size_t bytes = size_t(count) * sizeof(stereo_frame);
        if (fwrite(frames, 1, bytes, audio_out.wav) == bytes) audio_out.wav_bytes += uint32_t(bytes);
    }
    int n = count < AUDIO_WRITE_MAX_FRAMES ? count : AUDIO_WRITE_MAX_FRAMES;
    int made = audio_resample_linear(frames, n, audio_out.scratch, AUDIO_SCRATCH_FRAMES);
    int room = AUDIO_STAGING_FRAMES - audio_out.staged;
    int k = made < room ? made : room;
    // The volume is 0..100 after loading; the clamp keeps any other value from overflowing the samples.
    int32_t volume = settings.volume < 0 ? 0 : settings.volume > 100 ? 100 : settings.volume;
    int32_t gain = volume * 256 / 100;
    stereo_frame* dst = audio_out.staging + audio_out.staged;
    for (int i = 0; i < k; i++) {
        dst[i].left = int16_t((int32_t(audio_out.scratch[i].left) * gain) >> 8);
        dst[i].right = int16_t((int32_t(audio_out.scratch[i].right) * gain) >> 8);
    }
    audio_out.staged += k;
}

namespace {

// Drops the oldest staged frames while the queue is far ahead of the target.
// A stall of the device or of the loop leaves hundreds of milliseconds of
// sound waiting; at 0.5 % the rate control plays that off by 5 ms a second,
// all the while the sound lagging the picture. Once the queue runs
// more than a target's worth beyond the target, new frames are let through
// only as far as the device's own queue leaves room below the target.
void drop_excess()
{
    int32_t device = audio_out.device.queued();
    const int32_t target = audio_out.target;
    if (device + audio_out.staged > 2 * target) audio_out.catching_up = true;
    if (!audio_out.catching_up) return;
    int32_t keep = std::max(0, target - device);
    if (audio_out.staged > keep) {
        int32_t drop = audio_out.staged - keep;
        memmove(audio_out.staging, audio_out.staging + drop, sizeof(stereo_frame) * size_t(keep));
        audio_out.staged = keep;
    }
    if (device + audio_out.staged <= target) audio_out.catching_up = false;
}

}  // namespace

void audio_out_flush()
{
    if (!audio_out.device.is_open()) {
        audio_out.staged = 0;
        return;
    }
    drop_excess();
    int sent = 0;
    while (audio_out.staged - sent >= AUDIO_DEVICE_CHUNK &&
           audio_out.device.write(&audio_out.staging[sent].left, AUDIO_DEVICE_CHUNK))
        sent += AUDIO_DEVICE_CHUNK;
    if (sent == 0) return;
    audio_out.staged -= sent;
    memmove(audio_out.staging, audio_out.staging + sent, sizeof(stereo_frame) * size_t(audio_out.staged));
}

void audio_out_prime()
{
    audio_out.catching_up = false;
    if (!audio_out.device.is_open()) return;
    // Behind the frames already staged, so what was written stays in order.
    int32_t missing = audio_out.target - audio_out_queued();
    int32_t n = std::min(missing, AUDIO_STAGING_FRAMES - audio_out.staged);
    if (n <= 0) return;
    memset(audio_out.staging + audio_out.staged, 0, sizeof(stereo_frame) * size_t(n));
    audio_out.staged += n;
    audio_out_flush();
}

void audio_out_drain()
{
    stereo_frame chunk[4096];
    while (mix_read_main(chunk, 4096) > 0) {
    }
}

void audio_out_set_target(int32_t frames)
{
    const bool higher = frames > audio_out.target;
    audio_out.target = frames;
    if (higher) audio_out_prime();
}

int audio_out_queued() { return audio_out.device.queued() + audio_out.staged; }

void audio_out_play_clip(const stereo_frame* frames, int count)
{
    audio_out.clip = frames;
    audio_out.clip_length = frames && count > 0 ? count : 0;
    audio_out.clip_position = 0;
}

void audio_out_stop_clip() { audio_out_play_clip(nullptr, 0); }

void audio_out_clip_step()
{
    if (!audio_out.clip) return;
    while (audio_out.clip_position < audio_out.clip_length && audio_out_queued() < 4096) {
        int left = audio_out.clip_length - audio_out.clip_position;
        int n = left < AUDIO_DEVICE_CHUNK ? left : AUDIO_DEVICE_CHUNK;
        audio_out_write(audio_out.clip + audio_out.clip_position, n);
        audio_out_flush();
        audio_out.clip_position += n;
    }
    if (audio_out.clip_position >= audio_out.clip_length) audio_out_stop_clip();
}

void audio_out_set_preview_clips(stereo_frame* accurate, stereo_frame* clean)
{
    audio_out.preview_clips[0] = accurate;
    audio_out.preview_clips[1] = clean;
}

stereo_frame* preview_clip_buffer(bool accurate) { return audio_out.preview_clips[accurate ? 0 : 1]; }
