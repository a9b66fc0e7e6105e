// MP3 track adapter over mpg123. Gapless decoding drops the encoder's delay and
// padding as the stream's own header states them, so frame 0 is the first sample
// the encoder was given.
#include <mpg123.h>

#include <cstdlib>
#include <unistd.h>

#include "disc/audio_tracks.h"

struct mp3_track {
    mpg123_handle* handle;
    int fd;             // the file the decoder reads; ours to close
    int64_t length;
    int channels;
    int32_t rate;
};

static bool library_ready()
{
    static bool ready = mpg123_init() == MPG123_OK;
    return ready;
}

mp3_track* mp3_track_open(int fd)
{
    if (!library_ready()) {
        close(fd);
        return nullptr;
    }
    int e = MPG123_OK;
    mpg123_handle* h = mpg123_new(nullptr, &e);
    if (!h) {
        close(fd);
        return nullptr;
    }
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    // A frame's sound may begin in the bytes of the frames before it (the bit reservoir),
    // and its synthesis carries over from the frame before. A seek decodes from this many
    // frames ahead of its target and drops them, so that a jump gives the samples a
    // straight read does: the reservoir reaches back 511 bytes in MPEG-1 and 255 in
    // MPEG-2, at most 9 and 24 frames at their lowest bit rates, and one frame more
    // settles the synthesis. The library's few by default leave a VBR file silent for
    // tens of milliseconds after a jump.
    mpg123_param(h, MPG123_PREFRAMES, 25, 0);
    mpg123_format_none(h);
    const long* rates;
    size_t rate_count;
    mpg123_rates(&rates, &rate_count);
    for (size_t i = 0; i < rate_count; i++) mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    long rate;
    int channels = 0, encoding;
    if (mpg123_open_fd(h, fd) != MPG123_OK || mpg123_scan(h) != MPG123_OK ||
        mpg123_getformat(h, &rate, &channels, &encoding) != MPG123_OK || channels < 1) {
        mpg123_delete(h);
        close(fd);
        return nullptr;
    }
    off_t length = mpg123_length(h);
    mp3_track* t = (mp3_track*)calloc(1, sizeof(mp3_track));
    if (!t || length < 0) {
        free(t);
        mpg123_delete(h);
        close(fd);
        return nullptr;
    }
    t->handle = h;
    t->fd = fd;
    t->length = (int64_t)length;
    t->channels = channels;
    t->rate = rate > INT32_MAX ? INT32_MAX : (int32_t)rate;
    mpg123_seek(h, 0, SEEK_SET);
    return t;
}

int64_t mp3_track_length(const mp3_track* t) { return t->length; }
int mp3_track_channels(const mp3_track* t) { return t->channels; }
int32_t mp3_track_rate(const mp3_track* t) { return t->rate; }

bool mp3_track_seek(mp3_track* t, int64_t frame)
{
    return mpg123_seek(t->handle, (off_t)frame, SEEK_SET) >= 0;
}

int64_t mp3_track_read(mp3_track* t, int16_t* out, int64_t frames)
{
    size_t want = (size_t)frames * t->channels * sizeof(int16_t);
    size_t got_total = 0;
    int idle = 0;
    while (got_total < want && idle < 64) {
        size_t got = 0;
        int e = mpg123_read(t->handle, (unsigned char*)out + got_total, want - got_total, &got);
        got_total += got;
        if (e == MPG123_DONE || (e != MPG123_OK && e != MPG123_NEW_FORMAT)) break;
        idle = got ? 0 : idle + 1;
    }
    return (int64_t)(got_total / (t->channels * sizeof(int16_t)));
}

void mp3_track_close(mp3_track* t)
{
    if (!t) return;
    mpg123_close(t->handle);
    mpg123_delete(t->handle);
    close(t->fd);
    free(t);
}
