// Ogg Vorbis track adapter over stb_vorbis, which owns the file it is given.
#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include <new>

#include "disc/audio_tracks.h"

struct ogg_track {
    stb_vorbis* v;
    int channels;
    int read_channels;  // at most 8: callers size their buffers for that
};

ogg_track* ogg_track_open(FILE* fp)
{
    int error = 0;
    // On failure the decoder has already closed the handle.
    stb_vorbis* v = stb_vorbis_open_file(fp, 1, &error, nullptr);
    if (!v) return nullptr;
    ogg_track* t = new (std::nothrow) ogg_track;
    if (!t) {
        stb_vorbis_close(v);
        return nullptr;
    }
    t->v = v;
    t->channels = stb_vorbis_get_info(v).channels;
    t->read_channels = t->channels > 8 ? 8 : t->channels;
    return t;
}

int64_t ogg_track_length(const ogg_track* t) { return stb_vorbis_stream_length_in_samples(t->v); }
int ogg_track_channels(const ogg_track* t) { return t->channels; }
bool ogg_track_seek(ogg_track* t, int64_t frame) { return stb_vorbis_seek(t->v, (unsigned int)frame) != 0; }

int64_t ogg_track_read(ogg_track* t, int16_t* out, int64_t frames)
{
    int64_t done = 0;
    while (done < frames) {
        int n = stb_vorbis_get_samples_short_interleaved(t->v, t->read_channels, out + done * t->read_channels,
                                                         (int)((frames - done) * t->read_channels));
        if (n <= 0) break;
        done += n;
    }
    return done;
}

void ogg_track_close(ogg_track* t)
{
    if (!t) return;
    stb_vorbis_close(t->v);
    delete t;
}
