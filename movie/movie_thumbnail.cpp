// movie/movie_thumbnail.cpp — one picture of a movie file as a small RGB image,
// and whether a file can be played at all, decoded on the calling thread with
// contexts of its own, so it touches none of the playing movie's state.
#include "movie/movie_player_internal.h"
#include <algorithm>
#include <cstdio>

// Video packets the check reads from the start for a first picture (frame
// threading holds a few back); a file that gives none by then gives none.
constexpr int CHECK_PACKETS = 300;

struct thumbnail_decoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    double time_base = 0;
};

static void thumbnail_close(thumbnail_decoder& d)
{
    ff.av_frame_free(&d.frame);
    ff.av_packet_free(&d.packet);
    ff.avcodec_free_context(&d.codec);
    if (d.format) ff.avformat_close_input(&d.format);
}

static bool say(char* why, size_t why_size, const char* text)
{
    if (why && why_size) snprintf(why, why_size, "%s", text);
    return false;
}

// Opens the file and the decoder of its video stream. The thumbnail needs the
// stream information read in full; the check, like movie_open, goes on with
// what the probe found.
static bool thumbnail_open(thumbnail_decoder& d, const char* path, bool need_info, char* why, size_t why_size)
{
    if (movie_open_input(&d.format, path, why, why_size) < 0) return false;
    if (!movie_read_stream_info(d.format) && need_info) return say(why, why_size, "FFmpeg can't read it as a movie");
    d.stream = movie_find_video_stream(d.format);
    if (d.stream < 0) return say(why, why_size, "it has no video FFmpeg can decode");
    const AVStream* st = d.format->streams[d.stream];
    d.time_base = st->time_base.den ? double(st->time_base.num) / st->time_base.den : 0.0;
    const AVCodec* codec = ff.avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec || !(d.codec = ff.avcodec_alloc_context3(codec)) ||
        ff.avcodec_parameters_to_context(d.codec, st->codecpar) < 0)
        return say(why, why_size, "it has no video FFmpeg can decode");
    d.codec->thread_count = movie_codec_threads(st->codecpar);
    if (ff.avcodec_open2(d.codec, codec, nullptr) < 0) return say(why, why_size, "it has no video FFmpeg can decode");
    d.packet = ff.av_packet_alloc();
    d.frame = ff.av_frame_alloc();
    return d.packet && d.frame ? true : say(why, why_size, "out of memory");
}

// Takes the first frame out of the decoder that is at or after t, allowing
// 8 ms for timestamps rounded down; one without a timestamp is taken as it comes.
static bool receive_due(thumbnail_decoder& d, double t)
{
    while (ff.avcodec_receive_frame(d.codec, d.frame) == 0) {
        bool missing;
        double time = movie_frame_time(d.frame, d.time_base, &missing);
        if (missing || t <= time + 0.008) return true;
        ff.av_frame_unref(d.frame);
    }
    return false;
}

bool movie_thumbnail(const char* path, double t, uint32_t* pixels, int32_t w, int32_t h)
{
    if (!movie_load_ffmpeg()) return false;
    thumbnail_decoder d;
    bool taken = false;
    if (thumbnail_open(d, path, true, nullptr, 0)) {
        int64_t ts = int64_t(std::max(t, 0.0) * AV_TIME_BASE);
        ff.avformat_seek_file(d.format, -1, INT64_MIN, ts, ts, 0);
        while (!taken && !movie_everything_stopped()) {
            if (ff.av_read_frame(d.format, d.packet) < 0) {
                ff.avcodec_send_packet(d.codec, nullptr);
                taken = receive_due(d, t);
                break;
            }
            if (d.packet->stream_index == d.stream && ff.avcodec_send_packet(d.codec, d.packet) >= 0)
                taken = receive_due(d, t);
            ff.av_packet_unref(d.packet);
        }
    }
    bool ok = taken && !movie_everything_stopped() && movie_frame_to_rgb(d.frame, pixels, w, h);
    thumbnail_close(d);
    return ok;
}

// The first picture the file gives from its start (no seek: a fresh input is there).
static bool first_picture(thumbnail_decoder& d)
{
    for (int sent = 0; sent < CHECK_PACKETS;) {
        if (movie_everything_stopped()) return false;
        if (ff.av_read_frame(d.format, d.packet) < 0) break;
        bool mine = d.packet->stream_index == d.stream;
        if (mine) {
            sent++;
            ff.avcodec_send_packet(d.codec, d.packet);
        }
        ff.av_packet_unref(d.packet);
        if (mine && ff.avcodec_receive_frame(d.codec, d.frame) == 0) return true;
    }
    ff.avcodec_send_packet(d.codec, nullptr);
    return ff.avcodec_receive_frame(d.codec, d.frame) == 0;
}

bool movie_check_file(const char* path, char* why, size_t why_size)
{
    if (!movie_load_ffmpeg()) return say(why, why_size, "FFmpeg is missing");
    thumbnail_decoder d;
    bool ok = thumbnail_open(d, path, false, why, why_size);
    if (ok && !first_picture(d)) ok = say(why, why_size, "no picture in it can be decoded");
    yuv_frame described;
    if (ok && !movie_describe_frame(d.frame, &described))
        ok = say(why, why_size, "its pictures are in a format that can't be shown");
    thumbnail_close(d);
    return ok;
}
