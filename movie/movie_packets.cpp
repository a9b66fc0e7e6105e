// movie/movie_packets.cpp — a stream's demuxed packets waiting for its
// decoder, with the memory they hold counted.
#include "movie/movie_player_internal.h"
#include <algorithm>

// The packet's buffer as allocated (a demuxer may hand out more than the
// payload) and the bookkeeping around it.
static int64_t packet_cost(const AVPacket* p)
{
    int64_t data = p->buf ? int64_t(p->buf->size) : int64_t(std::max(p->size, 0));
    return data + MOVIE_PACKET_OVERHEAD;
}

void movie_packets_push(movie_packet_queue& q, AVPacket* packet)
{
    q.packets.push_back(packet);
    q.bytes += packet_cost(packet);
    q.peak = std::max(q.peak, q.bytes);
}

AVPacket* movie_packets_pop(movie_packet_queue& q)
{
    if (q.packets.empty()) return nullptr;
    AVPacket* p = q.packets.front();
    q.packets.pop_front();
    q.bytes -= packet_cost(p);
    return p;
}

void movie_packets_clear(movie_packet_queue& q)
{
    while (AVPacket* p = movie_packets_pop(q)) ff.av_packet_free(&p);
}
