// FLAC track adapter over the reference decoder. The decoder hands out whole blocks;
// one block is kept and served from, so reads of any size line up with seeks.
// A file written to a pipe cannot go back to put its length in its header: the
// header says 0 samples, and the length is taken from the last frames instead.
#include <FLAC/stream_decoder.h>

#include <cstdlib>
#include <cstring>

#include "disc/audio_tracks.h"

struct flac_track {
    FLAC__StreamDecoder* decoder;
    FILE* fp;
    int64_t length;
    int channels;
    int32_t rate;
    int bits;
    int16_t* block;          // interleaved samples of the current block
    uint32_t block_capacity; // in frames
    uint32_t block_frames;
    uint32_t block_used;
    int64_t decoded_end;     // one past the last sample of the latest block decoded
};

static FLAC__StreamDecoderReadStatus read_cb(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
{
    flac_track* t = (flac_track*)data;
    if (*bytes == 0) return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    *bytes = fread(buffer, 1, *bytes, t->fp);
    if (*bytes == 0) return ferror(t->fp) ? FLAC__STREAM_DECODER_READ_STATUS_ABORT : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

// Seek and tell over the caller's file handle.
static FLAC__StreamDecoderSeekStatus flac_seek_cb(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* data)
{
    flac_track* t = (flac_track*)data;
    return fseeko(t->fp, (off_t)offset, SEEK_SET) == 0 ? FLAC__STREAM_DECODER_SEEK_STATUS_OK : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

static FLAC__StreamDecoderTellStatus flac_tell_cb(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* data)
{
    off_t pos = ftello(((flac_track*)data)->fp);
    if (pos < 0) return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
    *offset = (FLAC__uint64)pos;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

static FLAC__StreamDecoderLengthStatus length_cb(const FLAC__StreamDecoder*, FLAC__uint64* length, void* data)
{
    FILE* fp = ((flac_track*)data)->fp;
    off_t here = ftello(fp);
    if (here < 0 || fseeko(fp, 0, SEEK_END) != 0) return FLAC__STREAM_DECODER_LENGTH_STATUS_ERROR;
    off_t end = ftello(fp);
    fseeko(fp, here, SEEK_SET);
    if (end < 0) return FLAC__STREAM_DECODER_LENGTH_STATUS_ERROR;
    *length = (FLAC__uint64)end;
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

static FLAC__bool eof_cb(const FLAC__StreamDecoder*, void* data) { return feof(((flac_track*)data)->fp) != 0; }

static FLAC__StreamDecoderWriteStatus write_cb(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                               const FLAC__int32* const buffer[], void* data)
{
    flac_track* t = (flac_track*)data;
    uint32_t n = frame->header.blocksize;
    int channels = (int)frame->header.channels;
    if (channels != t->channels) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    if (n > t->block_capacity) {
        int16_t* grown = (int16_t*)realloc(t->block, (size_t)n * channels * sizeof(int16_t));
        if (!grown) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        t->block = grown;
        t->block_capacity = n;
    }
    int shift = (int)frame->header.bits_per_sample - 16;
    for (uint32_t i = 0; i < n; i++) {
        for (int c = 0; c < channels; c++) {
            int32_t s = buffer[c][i];
            s = shift >= 0 ? s >> shift : s * (1 << -shift);
            t->block[i * channels + c] = (int16_t)s;
        }
    }
    t->block_frames = n;
    t->block_used = 0;
    if (frame->header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER)
        t->decoded_end = (int64_t)(frame->header.number.sample_number + n);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

static void metadata_cb(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* data)
{
    flac_track* t = (flac_track*)data;
    if (m->type != FLAC__METADATA_TYPE_STREAMINFO) return;
    t->length = (int64_t)m->data.stream_info.total_samples;
    t->channels = (int)m->data.stream_info.channels;
    t->rate = (int32_t)m->data.stream_info.sample_rate;
    t->bits = (int)m->data.stream_info.bits_per_sample;
}

static void error_cb(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data) {}

// The stream's mark, after the ID3v2 tag players allow in front of it. Checked before
// the decoder sees the file: the decoder reads on through a whole file without one,
// looking for it.
static bool has_flac_mark(FILE* fp)
{
    uint8_t head[10];
    if (fseeko(fp, 0, SEEK_SET) != 0 || fread(head, 1, 4, fp) != 4) return false;
    if (memcmp(head, "ID3", 3) == 0) {
        if (fread(head + 4, 1, 6, fp) != 6) return false;
        for (int i = 6; i < 10; i++)
            if (head[i] & 0x80) return false;
        off_t size = (off_t)head[6] << 21 | (off_t)head[7] << 14 | (off_t)head[8] << 7 | head[9];
        off_t skip = 10 + size + ((head[5] & 0x10) ? 10 : 0);  // a footer repeats the header
        if (fseeko(fp, skip, SEEK_SET) != 0 || fread(head, 1, 4, fp) != 4) return false;
    }
    return memcmp(head, "fLaC", 4) == 0 && fseeko(fp, 0, SEEK_SET) == 0;
}

// The length of a stream whose header leaves it out: one past the last sample of the
// last frame, decoded from a stretch of the file's end (the frames' checksums keep a
// false start out). The stretch grows while it holds no whole frame, up to far more
// than the largest frame takes. 0 when no frame is found.
static int64_t length_from_last_frames(flac_track* t)
{
    FLAC__uint64 audio_start = 0, end = 0;
    if (!FLAC__stream_decoder_get_decode_position(t->decoder, &audio_start) ||
        length_cb(t->decoder, &end, t) != FLAC__STREAM_DECODER_LENGTH_STATUS_OK || end <= audio_start)
        return 0;
    int64_t length = 0;
    for (FLAC__uint64 stretch = 64u << 10; length == 0; stretch *= 4) {
        FLAC__uint64 from = end - audio_start > stretch ? end - stretch : audio_start;
        if (fseeko(t->fp, (off_t)from, SEEK_SET) != 0 || !FLAC__stream_decoder_flush(t->decoder)) return 0;
        t->decoded_end = 0;
        for (;;) {
            if (!FLAC__stream_decoder_process_single(t->decoder)) break;
            FLAC__StreamDecoderState s = FLAC__stream_decoder_get_state(t->decoder);
            if (s == FLAC__STREAM_DECODER_END_OF_STREAM || s == FLAC__STREAM_DECODER_ABORTED) break;
            if (t->decoded_end > length) length = t->decoded_end;
        }
        if (t->decoded_end > length) length = t->decoded_end;
        if (from == audio_start || stretch >= (16u << 20)) break;
    }
    // Back to the first frame, to decode from the start.
    if (fseeko(t->fp, (off_t)audio_start, SEEK_SET) != 0 || !FLAC__stream_decoder_flush(t->decoder)) return 0;
    t->block_frames = t->block_used = 0;
    return length;
}

flac_track* flac_track_open(FILE* fp)
{
    if (!has_flac_mark(fp)) return nullptr;
    flac_track* t = (flac_track*)calloc(1, sizeof(flac_track));
    if (!t) return nullptr;
    t->fp = fp;
    t->decoder = FLAC__stream_decoder_new();
    if (!t->decoder ||
        FLAC__stream_decoder_init_stream(t->decoder, read_cb, flac_seek_cb, flac_tell_cb, length_cb, eof_cb, write_cb,
                                         metadata_cb, error_cb, t) != FLAC__STREAM_DECODER_INIT_STATUS_OK ||
        !FLAC__stream_decoder_process_until_end_of_metadata(t->decoder) || t->channels == 0) {
        flac_track_close(t);
        return nullptr;
    }
    if (t->length == 0) t->length = length_from_last_frames(t);
    return t;
}

int64_t flac_track_length(const flac_track* t) { return t->length; }
int flac_track_channels(const flac_track* t) { return t->channels; }
int32_t flac_track_rate(const flac_track* t) { return t->rate; }

bool flac_track_seek(flac_track* t, int64_t frame)
{
    t->block_frames = t->block_used = 0;
    if (frame < 0 || frame >= t->length) return false;
    if (FLAC__stream_decoder_seek_absolute(t->decoder, (FLAC__uint64)frame)) return true;
    // A failed seek leaves the decoder needing a flush before it decodes again.
    if (FLAC__stream_decoder_get_state(t->decoder) == FLAC__STREAM_DECODER_SEEK_ERROR)
        FLAC__stream_decoder_flush(t->decoder);
    t->block_frames = t->block_used = 0;
    return false;
}

int64_t flac_track_read(flac_track* t, int16_t* out, int64_t frames)
{
    int64_t done = 0;
    int idle = 0;  // calls that gave no block: garbage between frames must not spin forever
    while (done < frames && idle < 4096) {
        if (t->block_used == t->block_frames) {
            t->block_frames = t->block_used = 0;
            FLAC__StreamDecoderState s = FLAC__stream_decoder_get_state(t->decoder);
            if (s == FLAC__STREAM_DECODER_END_OF_STREAM || s == FLAC__STREAM_DECODER_ABORTED) break;
            if (!FLAC__stream_decoder_process_single(t->decoder)) break;
            if (t->block_frames == 0) {
                idle++;
                s = FLAC__stream_decoder_get_state(t->decoder);
                if (s == FLAC__STREAM_DECODER_END_OF_STREAM) break;
                continue;
            }
        }
        int64_t n = t->block_frames - t->block_used;
        if (n > frames - done) n = frames - done;
        memcpy(out + done * t->channels, t->block + (size_t)t->block_used * t->channels, (size_t)n * t->channels * sizeof(int16_t));
        t->block_used += (uint32_t)n;
        done += n;
    }
    return done;
}

void flac_track_close(flac_track* t)
{
    if (!t) return;
    if (t->decoder) {
        FLAC__stream_decoder_finish(t->decoder);
        FLAC__stream_decoder_delete(t->decoder);
    }
    free(t->block);
    free(t);
}
