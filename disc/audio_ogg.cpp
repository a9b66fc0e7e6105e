// Ogg Vorbis track adapter over the reference decoder, reading through the
// file the disc layer opened (our callbacks, so the file stays one we checked).
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdlib>
#include <sys/types.h>

#include "disc/audio_tracks.h"
#include "disc/ogg_pages.h"

struct ogg_track {
    OggVorbis_File vf;
    FILE* fp;
    int64_t length;
    int channels;
    int32_t rate;       // every link's; 0 when they differ
    int read_channels;  // at most 8: callers size their buffers for that
    int64_t position;   // the frame the next read gives
};

static size_t read_cb(void* out, size_t size, size_t count, void* data)
{
    return fread(out, size, count, ((ogg_track*)data)->fp);
}

static int seek_cb(void* data, ogg_int64_t offset, int whence)
{
    return fseeko(((ogg_track*)data)->fp, (off_t)offset, whence);
}

static long tell_cb(void* data)
{
    return (long)ftello(((ogg_track*)data)->fp);
}

// Makes every link's decoder tables once, here, and says whether that worked.
// The library builds them on the first decode of a link and keeps them; a build
// that fails halfway keeps the half it made, and a later decode of that link
// (after a seek, which passes the failure over) runs on empty tables and divides
// by zero. Built and checked up front, a file with such a link is refused whole.
static bool links_decode_ready(OggVorbis_File* vf)
{
    for (long link = 0; link < ov_streams(vf); link++) {
        vorbis_info* vi = ov_info(vf, (int)link);
        // Zeroed: a failing init clears the state it was given, made or not.
        vorbis_dsp_state dsp = {};
        if (!vi || vorbis_synthesis_init(&dsp, vi) != 0) return false;
        vorbis_dsp_clear(&dsp);
    }
    return true;
}

ogg_track* ogg_track_open(FILE* fp, char* why, size_t why_size)
{
    if (why_size) why[0] = 0;
    // The library's seek is only safe over pages that form clean streams: checked
    // here once, so that no later jump in the track can hang on a damaged page.
    ogg_track* t = ogg_pages_check(fp, why, why_size) ? (ogg_track*)calloc(1, sizeof(ogg_track)) : nullptr;
    if (!t || fseeko(fp, 0, SEEK_SET) != 0) {
        fclose(fp);
        free(t);
        return nullptr;
    }
    t->fp = fp;
    // No close callback: the file is ours to close, also when the open fails.
    const ov_callbacks callbacks = {read_cb, seek_cb, nullptr, tell_cb};
    if (ov_open_callbacks(t, &t->vf, nullptr, 0, callbacks) != 0) {
        fclose(fp);
        free(t);
        return nullptr;
    }
    const vorbis_info* info = ov_info(&t->vf, 0);
    ogg_int64_t length = ov_pcm_total(&t->vf, -1);
    if (!info || info->channels < 1 || length < 0 || !links_decode_ready(&t->vf)) {
        ogg_track_close(t);
        return nullptr;
    }
    t->length = (int64_t)length;
    t->channels = info->channels;
    t->read_channels = t->channels > 8 ? 8 : t->channels;
    t->rate = info->rate > INT32_MAX ? INT32_MAX : (int32_t)info->rate;
    for (long link = 1; link < ov_streams(&t->vf); link++) {
        const vorbis_info* other = ov_info(&t->vf, (int)link);
        if (!other || other->rate != info->rate) t->rate = 0;
    }
    return t;
}

int64_t ogg_track_length(const ogg_track* t) { return t->length; }
int ogg_track_channels(const ogg_track* t) { return t->channels; }
int32_t ogg_track_rate(const ogg_track* t) { return t->rate; }

bool ogg_track_seek(ogg_track* t, int64_t frame)
{
    if (frame < 0 || frame >= t->length || ov_pcm_seek(&t->vf, (ogg_int64_t)frame) != 0) return false;
    t->position = frame;
    return true;
}

static int16_t to_s16(float v)
{
    float s = v * 32768.0f;
    if (s >= 32767.0f) return 32767;
    if (s <= -32768.0f) return -32768;
    return (int16_t)lrintf(s);
}

int64_t ogg_track_read(ogg_track* t, int16_t* out, int64_t frames)
{
    int64_t done = 0;
    int holes = 0;  // gaps in the stream the decoder skips over; a damaged file must not spin
    bool sought = false;
    while (done < frames) {
        float** pcm = nullptr;
        int link = 0;
        long want = frames - done > 4096 ? 4096 : (long)(frames - done);
        long n = ov_read_float(&t->vf, &pcm, (int)want, &link);
        if (n == OV_HOLE && ++holes < 64) continue;
        if (n <= 0 && !sought && t->position < t->length) {
            // The decoder may say it is at the end where it is not (at the start of a
            // file with a stream beside the Vorbis one, before any seek): once, it is
            // sought to where the reads stand and asked again.
            sought = true;
            if (ov_pcm_seek(&t->vf, (ogg_int64_t)t->position) == 0) continue;
        }
        if (n <= 0) break;
        // A chained file may change its channel count from one link to the next:
        // a missing channel repeats the link's last one.
        const vorbis_info* info = ov_info(&t->vf, link);
        int link_channels = info ? info->channels : 0;
        if (link_channels < 1) break;
        int16_t* o = out + done * t->read_channels;
        for (long i = 0; i < n; i++)
            for (int c = 0; c < t->read_channels; c++)
                *o++ = to_s16(pcm[c < link_channels ? c : link_channels - 1][i]);
        done += n;
        t->position += n;
    }
    return done;
}

void ogg_track_close(ogg_track* t)
{
    if (!t) return;
    ov_clear(&t->vf);
    fclose(t->fp);
    free(t);
}
