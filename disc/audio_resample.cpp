// Audio tracks at another sample rate, converted to the CD's 44,100 Hz by libsoxr.
// The track is made one block (a second) at a time: the converter is cleared, started
// from the input frame that belongs exactly to an output frame a little before the
// block (the rates' clocks meet every out_step output frames), and what it gives
// before the block is dropped. Every block is thus made the same way wherever the
// reading comes from, and one block and the converter are all a track holds.
#include <soxr.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "disc/audio_tracks.h"

namespace {

constexpr int64_t block_frames = 44100;  // 75 sectors: sectors never straddle two blocks
// Output made before a block and dropped: longer than the converter's filter reaches
// back at any rate it takes, so the start's silence has died away by the block.
constexpr int64_t warm_up_frames = 4096;
constexpr int64_t feed_frames = 4096;    // input frames handed over at a time
constexpr int64_t take_frames = 8192;    // output frames taken at a time

}  // namespace

struct cd_rate_track {
    soxr_t soxr;
    int channels;
    int64_t in_frames;      // at the file's rate
    int64_t length;         // at 44,100 Hz
    int64_t in_step, out_step;  // in_step input frames last as long as out_step output frames
    cd_rate_source read;
    void* source;
    int16_t* block;         // block_frames frames, made on the first read
    int16_t* in16;          // feed_frames frames as read
    float* in;              // the same for the converter
    float* out;             // take_frames frames it gave
    int64_t block_index;    // the block held, -1 none
    int64_t block_held;     // frames of it made (the track's last block is short)
};

cd_rate_track* cd_rate_open(int32_t rate, int channels, int64_t frames, cd_rate_source read, void* source)
{
    if (rate < cd_rate_lowest || rate > cd_rate_highest || channels < 1 || channels > 2 || frames < 0 ||
        frames > INT64_MAX / cd_rate)
        return nullptr;
    cd_rate_track* t = (cd_rate_track*)calloc(1, sizeof(cd_rate_track));
    if (!t) return nullptr;
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    t->soxr = soxr_create(rate, cd_rate, (unsigned)channels, &error, &io, &quality, &runtime);
    if (!t->soxr || error) {
        cd_rate_close(t);
        return nullptr;
    }
    int64_t common = std::gcd((int64_t)rate, (int64_t)cd_rate);
    t->in_step = rate / common;
    t->out_step = cd_rate / common;
    t->channels = channels;
    t->in_frames = frames;
    // Every output frame whose moment lies within the input.
    t->length = (frames * cd_rate + rate - 1) / rate;
    t->read = read;
    t->source = source;
    t->block_index = -1;
    return t;
}

int64_t cd_rate_length(const cd_rate_track* t) { return t->length; }

static int16_t to_s16(float v)
{
    float s = v * 32768.0f;
    if (s >= 32767.0f) return 32767;
    if (s <= -32768.0f) return -32768;
    return (int16_t)lrintf(s);
}

// Keeps the output frames [from, from + count) that fall inside the block [start, end).
static void keep(cd_rate_track* t, const float* out, int64_t from, int64_t count, int64_t start, int64_t end)
{
    for (int64_t i = 0; i < count; i++) {
        int64_t frame = from + i;
        if (frame < start || frame >= end) continue;
        for (int c = 0; c < t->channels; c++) t->block[(frame - start) * t->channels + c] = to_s16(out[i * t->channels + c]);
    }
}

static bool make_block(cd_rate_track* t, int64_t index)
{
    if (!t->block) {
        // Kept with the track rather than on the stack: whichever thread reads the disc.
        t->block = (int16_t*)malloc(sizeof(int16_t) * block_frames * t->channels);
        t->in16 = (int16_t*)malloc(sizeof(int16_t) * feed_frames * t->channels);
        t->in = (float*)malloc(sizeof(float) * feed_frames * t->channels);
        t->out = (float*)malloc(sizeof(float) * take_frames * t->channels);
        if (!t->block || !t->in16 || !t->in || !t->out) {
            free(t->block);
            free(t->in16);
            free(t->in);
            free(t->out);
            t->block = t->in16 = nullptr;
            t->in = t->out = nullptr;
            return false;
        }
    }
    t->block_index = -1;
    const int64_t start = index * block_frames;
    const int64_t end = start + block_frames < t->length ? start + block_frames : t->length;
    int64_t restart = start - warm_up_frames;
    restart = restart <= 0 ? 0 : restart / t->out_step * t->out_step;
    int64_t in_at = restart / t->out_step * t->in_step;
    int64_t out_at = restart;
    if (soxr_clear(t->soxr)) return false;

    int16_t* in16 = t->in16;
    float* in = t->in;
    float* out = t->out;
    bool input_done = false;
    while (out_at < end) {
        if (!input_done) {
            int64_t want = t->in_frames - in_at < feed_frames ? t->in_frames - in_at : feed_frames;
            int64_t got = want > 0 ? t->read(t->source, in_at, in16, want) : 0;
            if (got < 0) got = 0;
            for (int64_t i = 0; i < got * t->channels; i++) in[i] = in16[i] / 32768.0f;
            in_at += got;
            input_done = got < want || in_at >= t->in_frames;
            // Hand the input over whole, taking the output it gives as it comes.
            int64_t fed = 0;
            do {
                size_t used = 0, made = 0;
                if (soxr_process(t->soxr, in + fed * t->channels, (size_t)(got - fed), &used, out, take_frames, &made))
                    return false;
                keep(t, out, out_at, (int64_t)made, start, end);
                out_at += (int64_t)made;
                fed += (int64_t)used;
                if (used == 0 && made == 0) break;
            } while (fed < got && out_at < end);
        } else {
            // The input has ended: what the converter still holds.
            size_t made = 0;
            if (soxr_process(t->soxr, nullptr, 0, nullptr, out, take_frames, &made)) return false;
            if (made == 0) break;
            keep(t, out, out_at, (int64_t)made, start, end);
            out_at += (int64_t)made;
        }
    }
    // Frames the converter did not give (a track cut short) are silence.
    int64_t made_to = out_at < end ? out_at : end;
    if (made_to < end) {
        int64_t from = made_to > start ? made_to - start : 0;
        memset(t->block + from * t->channels, 0, sizeof(int16_t) * (size_t)((end - start - from) * t->channels));
    }
    t->block_index = index;
    t->block_held = end - start;
    return true;
}

int64_t cd_rate_read(cd_rate_track* t, int64_t frame, int16_t* out, int64_t frames)
{
    int64_t done = 0;
    while (done < frames && frame + done >= 0 && frame + done < t->length) {
        int64_t at = frame + done;
        int64_t index = at / block_frames;
        if (index != t->block_index && !make_block(t, index)) break;
        int64_t offset = at - index * block_frames;
        int64_t n = t->block_held - offset;
        if (n > frames - done) n = frames - done;
        if (n <= 0) break;
        memcpy(out + done * t->channels, t->block + offset * t->channels, sizeof(int16_t) * (size_t)(n * t->channels));
        done += n;
    }
    return done;
}

void cd_rate_close(cd_rate_track* t)
{
    if (!t) return;
    if (t->soxr) soxr_delete(t->soxr);
    free(t->block);
    free(t->in16);
    free(t->in);
    free(t->out);
    free(t);
}
