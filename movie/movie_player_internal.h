// movie/movie_player_internal.h — the movie player's steps shared between its
// files (and reached by its tests).
#pragma once
#include "movie/movie_ffmpeg.h"
#include "movie/movie_player.h"
#include <condition_variable>
#include <mutex>

// Made at the first successful open and never destroyed: the decoder thread
// may still wait on them while the process ends.
extern std::mutex* movie_lock;
extern std::condition_variable* movie_cond;
void movie_make_lock();   // the first successful open makes them
// Set while movie_close ends the decoder thread: the inputs of the open movie
// give up whatever FFmpeg does with them.
extern std::atomic<bool> movie_stopping;

// Position p's slot in the audio ring (the non-negative remainder).
inline int64_t movie_ring_slot(int64_t p)
{
    int64_t r = p % MOVIE_RING_FRAMES;
    return r < 0 ? r + MOVIE_RING_FRAMES : r;
}

// Opens a stream's sound decoder; a picture decoder (`pictures`) is only made
// ready, with its threads bounded by movie_codec_threads: the picture thread
// opens it at a low priority, which the decoder's threads inherit. Null
// on any failure.
AVCodecContext* movie_open_codec(const AVStream* stream, bool pictures);
// What one decoded picture of the stream holds, about, in bytes.
int64_t movie_picture_bytes(const AVCodecParameters* p);
// Threads for the stream's picture decoder: one a core, within MOVIE_CODEC_BYTES.
int movie_codec_threads(const AVCodecParameters* p);
// Decoded pictures the queue holds for the stream: within MOVIE_QUEUE_BYTES, 2 to MOVIE_QUEUE_SIZE.
int32_t movie_queue_limit(const AVCodecParameters* p);
void movie_set_problem(const char* text);
// On the decoder thread: opens the file at movie.path, probes its streams and
// opens their decoders; false with movie_error_text and the problem set.
bool movie_open_streams();
// Whether a fresh input of the file holds the same streams as the open one.
bool movie_same_streams(const AVFormatContext* fresh, const AVFormatContext* old);
// Reads the file and decodes the sound; starts the picture thread once the
// file is open, and ends it before it ends itself.
void movie_decoder_thread();
void movie_audio_push(const AVFrame* frame);   // converts and writes into the ring; takes the lock
void movie_flush_queue();                      // frees the queued pictures; caller holds the lock
// True when the decoder thread or the picture thread has something to do now;
// caller holds the lock.
bool movie_decoder_has_work();
// Both threads wait for work and have none; caller holds the lock.
bool movie_decoder_idle();

// A stream's packet queue; the caller holds the lock.
void movie_packets_push(movie_packet_queue& q, AVPacket* packet);   // takes the packet
AVPacket* movie_packets_pop(movie_packet_queue& q);                 // the oldest, or null
void movie_packets_clear(movie_packet_queue& q);                    // frees every packet

// A frame's time in seconds: best-effort timestamp, else pts, times the time
// base; `missing` says neither was there (the time is then 0).
double movie_frame_time(const AVFrame* frame, double time_base, bool* missing);
// Picks the first video stream that is not an attached picture; -1 when none.
int movie_find_video_stream(const AVFormatContext* format);

// The plane layout the presenter and the thumbnail read: three planes, one
// component each, 8-bit samples or 16-bit little-endian words. `strict` is the
// thumbnail's rule, which also refuses a flag other than planar.
const AVPixFmtDescriptor* movie_yuv_layout(int format, bool strict);
// Describes a decoded picture for the presenter; false for a format it cannot draw.
bool movie_describe_frame(const AVFrame* frame, yuv_frame* out);
// BT.709 for a picture that says so, or says nothing and is HD (over 719 rows).
bool movie_frame_bt709(const AVFrame* frame);
// Scales and converts a decoded picture into w x h 0xFFRRGGBB pixels.
bool movie_frame_to_rgb(const AVFrame* frame, uint32_t* pixels, int32_t w, int32_t h);
