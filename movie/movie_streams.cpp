// movie/movie_streams.cpp — what a movie file's streams are, read without
// decoding where the container says it, and how much memory decoding its
// pictures may hold: the decoder's threads and the queue of decoded pictures
// are bounded in bytes, so a 4K movie holds no more than a small one would
// need for the same few pictures.
#include "movie/movie_player_internal.h"
#include <algorithm>
#include <unistd.h>

// Codecs whose stream header (the container's codec private data) holds all
// their decoder needs: the picture's sample format and depth, the sound's
// layout. Others (a lossless codec whose depth only the probe's decoding
// finds, say) are probed.
static bool self_described(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_H264: case AV_CODEC_ID_HEVC: case AV_CODEC_ID_VP8: case AV_CODEC_ID_VP9:
    case AV_CODEC_ID_AV1: case AV_CODEC_ID_THEORA:
    case AV_CODEC_ID_AAC: case AV_CODEC_ID_OPUS: case AV_CODEC_ID_VORBIS: case AV_CODEC_ID_FLAC:
    case AV_CODEC_ID_MP3: case AV_CODEC_ID_PCM_S16LE: case AV_CODEC_ID_PCM_S24LE: case AV_CODEC_ID_PCM_F32LE:
        return true;
    default:
        return false;
    }
}

static bool stream_named(const AVStream* st)
{
    const AVCodecParameters* p = st->codecpar;
    if (!self_described(p->codec_id)) return false;
    if (p->codec_type == AVMEDIA_TYPE_VIDEO) return p->width > 0 && p->height > 0;
    return p->sample_rate > 0 && p->ch_layout.nb_channels > 0;
}

bool movie_read_stream_info(AVFormatContext* format)
{
    // A demuxer that finds its streams only in the packets has none named
    // yet. Of the rest, only the streams played count: the first picture
    // stream and the first sound.
    bool named = format->nb_streams > 0 && !(format->ctx_flags & AVFMTCTX_NOHEADER);
    int video = movie_find_video_stream(format);
    named = named && video >= 0 && stream_named(format->streams[video]);
    for (unsigned i = 0; named && i < format->nb_streams; i++) {
        if (format->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        named = stream_named(format->streams[i]);
        break;
    }
    return named || ff.avformat_find_stream_info(format, nullptr) >= 0;
}

int64_t movie_picture_bytes(const AVCodecParameters* p)
{
    int64_t w = std::max(p->width, 1), h = std::max(p->height, 1);
    const AVPixFmtDescriptor* d = p->format >= 0 ? ff.av_pix_fmt_desc_get(AVPixelFormat(p->format)) : nullptr;
    int bytes = d ? (d->comp[0].depth > 8 ? 2 : 1) : (p->bits_per_raw_sample > 8 ? 2 : 1);
    int64_t chroma = d && d->nb_components > 2 ? 2 * ((w >> d->log2_chroma_w) * (h >> d->log2_chroma_h)) : w * h / 2;
    return (w * h + chroma) * bytes;
}

int movie_codec_threads(const AVCodecParameters* p)
{
    // Each of the decoder's threads holds a picture of its own in the making.
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    int64_t by_bytes = MOVIE_CODEC_BYTES / movie_picture_bytes(p);
    return int(std::clamp<int64_t>(std::min<int64_t>(cores > 0 ? cores : 1, by_bytes), 1, 16));
}

int32_t movie_queue_limit(const AVCodecParameters* p)
{
    return int32_t(std::clamp<int64_t>(MOVIE_QUEUE_BYTES / movie_picture_bytes(p), 2, MOVIE_QUEUE_SIZE));
}
