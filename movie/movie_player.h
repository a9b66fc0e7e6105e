// movie/movie_player.h — plays one video file through FFmpeg. A decoder thread
// opens the file, demuxes ahead into a queue of packets per stream and decodes
// the sound into a four-second ring of 48 kHz stereo audio; a picture thread
// beside it decodes the pictures into a queue of eight, dropping those that
// come too late. The main thread drives the movie clock by pulling audio, takes
// the pictures that are due by that clock and hands each one to the presenter
// as a description of its planes.
#pragma once
#include "console/mixer.h"
#include "ui/yuv_frame.h"
#include <cstddef>
#include <cstdint>
#include <deque>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

constexpr int32_t MOVIE_QUEUE_SIZE = 8;
// Memory the pictures may hold, whatever their size: the queue of decoded
// pictures (three of 4K, eight of 1080p) and the picture decoder's threads,
// each with a picture in the making (four for 4K, one a core for 1080p).
constexpr int64_t MOVIE_QUEUE_BYTES = int64_t(40) << 20;
constexpr int64_t MOVIE_CODEC_BYTES = int64_t(48) << 20;
constexpr int64_t MOVIE_RING_FRAMES = 192000;   // audio frames held: four seconds
constexpr int64_t MOVIE_RING_AHEAD = 96000;     // the decoder reads ahead at most two seconds of audio
constexpr int64_t MOVIE_JUMP_FRAMES = 960;      // audio timestamps closer than 20 ms to the ring count as continuous
constexpr double MOVIE_RATE = 48000.0;

// A file may store one stream's packets seconds ahead of the other's: a
// fragmented MP4 holds a whole fragment of pictures (up to the next keyframe,
// often 10 s) before that fragment's sound. The packets read on the way to the
// stream that is needed wait in their stream's queue, bounded by bytes: room
// for three seconds of a 4K picture stream at 80 Mbit/s (more would take the
// program past its memory bound), and over a minute of 48 kHz stereo PCM.
// When the pictures' queue is full and the sound starves, the sound is read
// from the file opened a second time, at its own place (which costs no probe
// where the container names its streams); should that fail, the oldest
// pictures waiting go: the sound is the clock.
constexpr int64_t MOVIE_VIDEO_PACKET_BYTES = int64_t(32) << 20;
constexpr int64_t MOVIE_AUDIO_PACKET_BYTES = int64_t(16) << 20;
constexpr int64_t MOVIE_PACKET_OVERHEAD = 256;   // what a queued packet costs beside its data
enum { MOVIE_VIDEO = 0, MOVIE_AUDIO = 1 };

struct movie_queue_entry {
    AVFrame* frame;     // owned
    double time;        // presentation time in seconds
};

// Demuxed packets of one stream waiting for its decoder.
struct movie_packet_queue {
    std::deque<AVPacket*> packets;   // owned, oldest first
    int64_t bytes = 0;               // their data plus MOVIE_PACKET_OVERHEAD each
    int64_t peak = 0;                // the most bytes held since the movie was opened
    int64_t limit;                   // the demuxer stops reading once bytes reaches it
};

// Where one stream's decoder stands.
struct movie_decoding {
    bool wants_input;   // it gives no frame until it gets a packet
    bool draining;      // the end of the input was sent to it
    bool finished;      // drained: nothing more comes out
};

// movie_lock guards the queues, the ring and its positions, seek_target,
// seeking, at_eof, quit, given_up, opening, clock_seen and volume. clock,
// read_pos and held_frame belong to the main thread (movie_seek writes the
// first two under the lock). While the decoder thread runs, the input
// (format_ctx) and the sound's decoder are its alone: it opens the file, and
// may open it again in place of an input that a seek left unusable. The
// picture decoder (video_ctx) is the picture thread's while pictures_busy.
struct movie_player_state {
    bool open;                              // a movie is open and its decoder thread runs
    bool opening;                           // the decoder thread has not opened the file yet
    char path[4096];                        // the file, for opening it again
    AVFormatContext* format_ctx;
    int32_t video_stream = -1, audio_stream = -1;   // -1 when absent
    AVCodecContext* video_ctx;
    AVCodecContext* audio_ctx;              // null when the movie plays silent
    double video_time_base, audio_time_base;
    SwrContext* audio_converter;            // made with the first audio frame after an open or a seek

    movie_queue_entry frame_queue[MOVIE_QUEUE_SIZE];
    int32_t queue_read, queue_count;
    int32_t queue_limit = MOVIE_QUEUE_SIZE;   // pictures the queue takes for this movie (movie_queue_limit)

    // The decoder thread's alone, except that others read the counters under
    // the lock.
    movie_packet_queue packets[2] = {{{}, 0, 0, MOVIE_VIDEO_PACKET_BYTES}, {{}, 0, 0, MOVIE_AUDIO_PACKET_BYTES}};
    movie_decoding decoding[2];
    bool demux_done;        // the demuxer has read its last packet
    bool input_fresh;       // nothing was read since the input was opened: it stands at its start
    // Pictures stored further ahead of their sound than their queue holds:
    // the sound is read from the file opened a second time, at its own place.
    AVFormatContext* sound_ctx;   // null until needed
    bool sound_apart;       // the sound comes from sound_ctx, the pictures alone from format_ctx
    bool sound_done;        // sound_ctx has read its last packet
    int64_t last_sound_pts; // the newest sound packet queued, in its time base; AV_NOPTS_VALUE: none
    double sound_sought;    // after a seek past the start, the target until the first sound packet came; NAN: none
    bool decoder_asleep;    // the decoder thread waits for work
    bool pictures_running;  // the picture thread exists
    bool pictures_asleep;   // the picture thread waits for work
    bool pictures_ended;    // the picture thread is done with the movie
    bool pictures_left;     // the program ends and the picture thread was not waited for: its decoder stays
    bool pictures_busy;     // the picture thread works on video_ctx without the lock
    bool restarting;        // a seek is being carried out: the picture thread keeps off
    bool wait_for_key;      // pictures were let go: the next picture packet taken is a keyframe
    int32_t seeks;          // seeks carried out since the open
    int32_t pictures_flushed;   // the picture decoder was flushed after this many seeks
    int64_t pictures_dropped;   // picture packets let go, late or for the sound's sake
    double newest_picture;  // time of the newest picture decoded since the last seek; NAN: none

    // Absolute positions (time x 48,000), negative allowed; position p lives
    // in slot p mod MOVIE_RING_FRAMES.
    stereo_frame audio_ring[MOVIE_RING_FRAMES];
    int64_t ring_write;     // one past the newest frame written
    int64_t ring_oldest;    // the oldest frame still held
    int64_t read_pos;       // the next frame to hand out

    // Nothing at or past the movie's start was read, nor a seek past it
    // posted, since the open: a seek to the start or before it only moves
    // the clock, and what was decoded ahead stays.
    bool at_start;
    double clock;           // seconds
    double clock_seen;      // the clock as of the last read or seek, for the decoder threads
    double seek_target;
    bool seeking, quit, thread_running;
    bool at_eof;            // the demuxer is done and every decoder drained
    bool given_up;          // a seek failed even on the file opened again: nothing more comes
    char problem[160];      // why the last open failed or the movie was given up, in a few words

    AVFrame* held_frame;    // the picture shown now
    int32_t frame_serial;   // frames taken from the queue
    yuv_frame current;      // describes held_frame; width 0 = invalid
    float volume = 1.0f;    // gain of the movie's audio

    // For tests: the decoder thread waits before opening the file while
    // hold_open is set, and the picture thread takes this long over each
    // picture it decodes (a slow machine, deterministically), at the usual
    // priority when pictures_keep_priority is set (so that how busy the rest
    // of the machine is does not add to that slowness).
    bool hold_open;
    int32_t picture_delay_us;
    bool pictures_keep_priority;
};
extern movie_player_state movie;

// Starts playing a file: the decoder thread opens and probes it, so the caller
// never waits for that; until it is open, reads give silence and no picture.
// False only when FFmpeg is missing, the path is too long or no thread starts
// (movie_error_text says why, movie_problem_text in short); a file that does
// not open is reported through movie_given_up.
bool movie_open(const char* path);
bool movie_is_open();
// True once the decoder thread has given the open movie up: the file did not
// open as a movie with pictures FFmpeg decodes, or a seek failed, and failed
// again on the file opened anew. movie_problem_text then says why (and
// movie_error_text, for a file that did not open); the caller closes the movie.
bool movie_given_up();
// What is wrong with the file, in a few words for the player ("FFmpeg can't
// read it as a movie"), after a failed movie_open or once movie_given_up.
const char* movie_problem_text();
// True while the decoder thread is still opening the file.
bool movie_opening();
void movie_seek(double t);                   // posts a seek and moves the clock there
double movie_clock();
// Advances the clock by dt and writes the audio due by it; returns the frames written.
int32_t movie_read_audio(double dt, stereo_frame* buffer, int32_t capacity);
const yuv_frame* movie_current_frame();      // the picture due now, or null
// The picture shown last, without taking a newer one: a new picture costs the
// main thread an upload that the sound may not have time for.
const yuv_frame* movie_shown_frame();
void movie_set_volume(double gain);
void movie_close();                          // ends the decoder thread, frees the movie
// Decodes the picture at time t into a w x h RGB image, on the calling thread
// with its own FFmpeg contexts (safe while a movie plays).
bool movie_thumbnail(const char* path, double t, uint32_t* pixels, int32_t w, int32_t h);
// Whether the file can be played, found the same way on the calling thread:
// it opens, has a video stream whose decoder opens, and its first picture
// decodes into a layout the presenter draws. False with `why` in a few words.
bool movie_check_file(const char* path, char* why, size_t why_size);
