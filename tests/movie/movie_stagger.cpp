// tests/movie/movie_stagger.cpp — writes a movie's packets again with one
// stream's stored a number of seconds ahead of the others, as some muxers lay
// files out: movie_stagger IN OUT audio|video SECONDS. The timestamps stay; only
// the order in the file changes. Linked with FFmpeg (a test tool, not the game).
extern "C" {
#include <libavformat/avformat.h>
}
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct held_packet {
    AVPacket* packet;
    double key;   // where it goes in the file, in seconds
    size_t order; // read order, which breaks ties
};

int fail(const char* what)
{
    fprintf(stderr, "movie_stagger: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) return fail("usage: movie_stagger IN OUT audio|video SECONDS");
    AVMediaType ahead = strcmp(argv[3], "audio") == 0 ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO;
    double seconds = atof(argv[4]);
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, argv[1], nullptr, nullptr) < 0) return fail("can't open the input");
    if (avformat_find_stream_info(in, nullptr) < 0) return fail("can't read the input's streams");
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, nullptr, argv[2]) < 0) return fail("can't make the output");
    for (unsigned i = 0; i < in->nb_streams; i++) {
        AVStream* s = avformat_new_stream(out, nullptr);
        if (!s || avcodec_parameters_copy(s->codecpar, in->streams[i]->codecpar) < 0) return fail("can't copy a stream");
        s->codecpar->codec_tag = 0;
        s->time_base = in->streams[i]->time_base;
    }
    if (avio_open(&out->pb, argv[2], AVIO_FLAG_WRITE) < 0) return fail("can't write the output");
    if (avformat_write_header(out, nullptr) < 0) return fail("can't write the header");

    std::vector<held_packet> packets;
    for (;;) {
        AVPacket* p = av_packet_alloc();
        if (av_read_frame(in, p) < 0) {
            av_packet_free(&p);
            break;
        }
        const AVStream* s = in->streams[p->stream_index];
        int64_t ts = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
        double t = ts == AV_NOPTS_VALUE ? 0 : double(ts) * av_q2d(s->time_base);
        if (s->codecpar->codec_type == ahead) t -= seconds;
        packets.push_back({p, t, packets.size()});
    }
    std::stable_sort(packets.begin(), packets.end(),
                     [](const held_packet& a, const held_packet& b) { return a.key < b.key; });
    for (held_packet& h : packets) {
        av_packet_rescale_ts(h.packet, in->streams[h.packet->stream_index]->time_base,
                             out->streams[h.packet->stream_index]->time_base);
        // Written as it comes: the muxer's own interleaving would undo the order.
        if (av_write_frame(out, h.packet) < 0) return fail("can't write a packet");
        av_packet_free(&h.packet);
    }
    if (av_write_trailer(out) < 0) return fail("can't finish the output");
    avio_closep(&out->pb);
    avformat_free_context(out);
    avformat_close_input(&in);
    return 0;
}
