// movie/movie_player.cpp — the main thread's side of the movie player: open,
// close, seek, the clock that audio reads drive, and the due picture.
#include "movie/movie_player_internal.h"
#include "platform/platform.h"
#include <cmath>
#include <cstdio>
#include <cstring>

movie_player_state movie;

std::mutex* movie_lock;
std::condition_variable* movie_cond;
std::atomic<bool> movie_stopping;
static win_thread* decoder;

// Ties go to even, as the default floating-point rounding does.
static int64_t round_position(double seconds) { return std::llrint(seconds * MOVIE_RATE); }

void movie_make_lock()
{
    if (!movie_lock) {
        movie_lock = new std::mutex;
        movie_cond = new std::condition_variable;
    }
}

bool movie_is_open() { return movie.open; }
const char* movie_problem_text() { return movie.problem; }

bool movie_given_up()
{
    if (!movie.open) return false;
    std::lock_guard<std::mutex> hold(*movie_lock);
    return movie.given_up;
}

void movie_set_problem(const char* text) { snprintf(movie.problem, sizeof movie.problem, "%s", text); }
double movie_clock() { return movie.clock; }

int movie_find_video_stream(const AVFormatContext* format)
{
    for (unsigned i = 0; i < format->nb_streams; i++) {
        const AVStream* st = format->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return int(i);
    }
    return -1;
}

static double time_base_of(const AVStream* st)
{
    return st->time_base.den ? double(st->time_base.num) / st->time_base.den : 0.0;
}

// On the decoder thread: opens the input, reads what streams it has and opens
// their decoders. False with the reasons set; the caller gives the movie up.
bool movie_open_streams()
{
    const char* path = movie.path;
    AVFormatContext* format = nullptr;
    char why[sizeof movie.problem] = "";
    if (movie_open_input(&format, path, why, sizeof why, &movie_stopping) < 0) {
        movie_set_error("can't open %s", path);
        movie_set_problem(why);
        return false;
    }
    // A file whose streams only partly probe still has them; the decoder decides.
    movie_read_stream_info(format);
    int video_stream = movie_find_video_stream(format);
    int audio_stream = -1;
    for (unsigned i = 0; i < format->nb_streams; i++) {
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            audio_stream = int(i);
            break;
        }
    }
    AVCodecContext* video_ctx = nullptr;
    AVCodecContext* audio_ctx = nullptr;
    if (video_stream >= 0) {
        video_ctx = movie_open_codec(format->streams[video_stream], true);
        if (video_ctx && audio_stream >= 0) {
            audio_ctx = movie_open_codec(format->streams[audio_stream], false);
            if (!audio_ctx) audio_stream = -1;   // plays silent
        }
    }
    if (!video_ctx) {
        ff.avformat_close_input(&format);
        movie_set_error("no video stream FFmpeg can decode in %s", path);
        movie_set_problem("it has no video FFmpeg can decode");
        return false;
    }
    // The main thread reads none of these until the movie is closed, after
    // this thread has ended.
    movie.format_ctx = format;
    movie.video_stream = video_stream;
    movie.audio_stream = audio_stream;
    movie.video_ctx = video_ctx;
    movie.audio_ctx = audio_ctx;
    movie.video_time_base = time_base_of(format->streams[video_stream]);
    movie.queue_limit = movie_queue_limit(format->streams[video_stream]->codecpar);
    movie.audio_time_base = audio_stream >= 0 ? time_base_of(format->streams[audio_stream]) : 0.0;
    movie.input_fresh = true;
    movie.last_sound_pts = AV_NOPTS_VALUE;
    return true;
}

bool movie_open(const char* path)
{
    movie_close();
    movie.problem[0] = 0;
    if (!movie_load_ffmpeg()) {
        movie_set_problem("FFmpeg is missing");
        return false;
    }
    if (strlen(path) >= sizeof movie.path) {
        movie_set_problem("its path is too long");
        movie_set_error("can't open %s", path);
        return false;
    }
    strcpy(movie.path, path);

    movie_make_lock();
    // No thread runs yet. Opening the file and probing its streams takes a
    // while for a big movie (a third of a second for 4K, more on a busy
    // machine): the decoder thread does it, so no frame of the game waits.
    // The seek to 0 makes the thread start from the beginning.
    movie.opening = true;
    movie.seek_target = 0;
    movie.clock = movie.clock_seen = 0;
    movie.at_eof = false;
    movie.quit = false;
    movie.given_up = false;
    movie.seeking = true;
    movie.at_start = true;
    movie.read_pos = 0;
    movie.ring_write = movie.ring_oldest = 0;
    movie.pictures_dropped = 0;
    movie.seeks = movie.pictures_flushed = 0;
    movie.pictures_ended = false;
    for (movie_packet_queue& q : movie.packets) q.peak = 0;
    decoder = win_thread_start([](void*) {
        movie_decoder_thread();
        return 0;
    }, nullptr);
    if (!decoder) {
        movie_set_error("can't start a thread to decode %s", path);
        movie_set_problem("no thread could be started to decode it");
        movie_close();
        return false;
    }
    movie.thread_running = true;
    movie.open = true;
    return true;
}

bool movie_opening()
{
    if (!movie.open) return false;
    std::lock_guard<std::mutex> hold(*movie_lock);
    return movie.opening;
}

void movie_close()
{
    if (movie.thread_running) {
        // FFmpeg breaks off an open, probe or read of the file at once.
        movie_stopping = true;
        {
            std::lock_guard<std::mutex> hold(*movie_lock);
            movie.quit = true;
        }
        movie_cond->notify_all();
        win_thread_join(decoder);
        decoder = nullptr;
        movie.thread_running = false;
        movie_stopping = false;
    }
    movie.open = false;
    movie.opening = false;
    if (movie.pictures_left) {
        // The picture thread left running at exit takes nothing more from
        // the queues once it sees quit; its decoder and picture are kept.
        std::lock_guard<std::mutex> hold(*movie_lock);
        movie_flush_queue();
        for (movie_packet_queue& q : movie.packets) movie_packets_clear(q);
        return;
    }
    if (movie.held_frame) ff.av_frame_free(&movie.held_frame);
    if (movie.format_ctx) {
        movie_flush_queue();
        for (movie_packet_queue& q : movie.packets) movie_packets_clear(q);
        ff.avcodec_free_context(&movie.video_ctx);
        ff.avcodec_free_context(&movie.audio_ctx);
        ff.swr_free(&movie.audio_converter);
        ff.avformat_close_input(&movie.format_ctx);
    }
    if (movie.sound_ctx) ff.avformat_close_input(&movie.sound_ctx);
    movie.sound_apart = false;
    movie.format_ctx = nullptr;
    movie.video_ctx = movie.audio_ctx = nullptr;
    // A converter can also exist without a file (audio pushed straight in).
    if (movie.audio_converter) ff.swr_free(&movie.audio_converter);
    movie.video_stream = movie.audio_stream = -1;
    movie.current.width = 0;
}

void movie_set_volume(double gain)
{
    if (movie_lock) {
        std::lock_guard<std::mutex> hold(*movie_lock);
        movie.volume = float(gain);
    } else {
        movie.volume = float(gain);
    }
}

void movie_seek(double t)
{
    if (!movie_is_open()) return;
    if (movie.at_start && t <= 0) {
        // The decoder reads from the start already (the ring and the queue
        // begin at 0): positions before it are silence and show no picture.
        {
            std::lock_guard<std::mutex> hold(*movie_lock);
            movie.clock = movie.clock_seen = t;
            movie.read_pos = round_position(t);
        }
        movie_cond->notify_all();
        if (movie.held_frame) ff.av_frame_free(&movie.held_frame);
        movie.current.width = 0;
        return;
    }
    movie.at_start = false;
    {
        std::lock_guard<std::mutex> hold(*movie_lock);
        movie.seek_target = t;
        movie.clock = movie.clock_seen = t;
        movie.seeking = true;
        movie.read_pos = round_position(t);
        movie_flush_queue();
        movie.ring_write = movie.ring_oldest = movie.read_pos;
    }
    movie_cond->notify_all();
    // The picture disappears until a new one is due.
    if (movie.held_frame) ff.av_frame_free(&movie.held_frame);
    movie.current.width = 0;
}

int32_t movie_read_audio(double dt, stereo_frame* buffer, int32_t capacity)
{
    if (!movie_is_open()) return 0;
    if (capacity < 0) capacity = 0;
    movie.clock += dt;
    int64_t n = round_position(movie.clock) - movie.read_pos;
    if (n < 0) n = 0;
    if (n > capacity) {
        movie.read_pos += n - capacity;   // what does not fit is skipped
        n = capacity;
    }
    {
        std::lock_guard<std::mutex> hold(*movie_lock);
        movie.clock_seen = movie.clock;
        const int64_t from = movie.read_pos;
        if (movie.seeking) {
            for (int64_t i = 0; i < n; i++) buffer[i] = {0, 0};
        } else {
            if (movie.ring_oldest < from) movie.ring_oldest = std::min(from, movie.ring_write);
            for (int64_t i = 0; i < n; i++) {
                int64_t p = from + i;
                bool held = p >= movie.ring_oldest && p < movie.ring_write;
                buffer[i] = held ? movie.audio_ring[movie_ring_slot(p)] : stereo_frame{0, 0};
            }
            if (movie.ring_oldest < from + n) movie.ring_oldest = std::min(from + n, movie.ring_write);
        }
    }
    movie_cond->notify_all();   // ring space for the decoder
    movie.read_pos += n;
    if (movie.read_pos > 0) movie.at_start = false;
    return int32_t(n);
}

const yuv_frame* movie_shown_frame()
{
    if (!movie_is_open() || !movie.held_frame || movie.current.width == 0) return nullptr;
    return &movie.current;
}

const yuv_frame* movie_current_frame()
{
    if (!movie_is_open()) return nullptr;
    {
        std::lock_guard<std::mutex> hold(*movie_lock);
        if (!movie.seeking) {
            while (movie.queue_count > 0 && movie.frame_queue[movie.queue_read].time <= movie.clock + 0.001) {
                movie_queue_entry& e = movie.frame_queue[movie.queue_read];
                if (movie.held_frame) ff.av_frame_free(&movie.held_frame);
                movie.held_frame = e.frame;
                e.frame = nullptr;
                movie.queue_read = (movie.queue_read + 1) % MOVIE_QUEUE_SIZE;
                movie.queue_count--;
                movie.frame_serial++;
            }
        }
    }
    movie_cond->notify_all();   // queue space for the decoder
    if (!movie.held_frame) return nullptr;
    if (movie.current.width != 0 && movie.current.serial == movie.frame_serial) return &movie.current;
    if (!movie_describe_frame(movie.held_frame, &movie.current)) {
        movie.current.width = 0;
        return nullptr;
    }
    movie.current.serial = movie.frame_serial;
    return &movie.current;
}
