// movie/movie_decoder.cpp — the decoder thread: opens the file, demuxes ahead
// of playback into a packet queue per stream, decodes the sound into the audio
// ring and carries out seeks; the picture thread beside it decodes the
// pictures into their queue. Neither stream waits for the other: sound stored
// behind seconds of pictures is still read and decoded in time, and sound goes
// on while a picture takes longer to decode than it is shown (late pictures
// are let go). Neither thread holds the lock while it demuxes, seeks or decodes.
#include "movie/movie_player_internal.h"
#include "platform/platform.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <unistd.h>

// Seconds behind the clock from which FFmpeg skips the pictures nothing refers
// to, and from which the pictures up to the next keyframe are let go
// wholesale: a machine too slow for the pictures shows fewer of them, never
// late ones.
constexpr double MOVIE_FAR_BEHIND = 0.3;
constexpr double MOVIE_KEYS_ONLY = 1.0;
// How much later than a seek's target its first sound may come, and how far
// ahead of its pictures a file may store its sound.
constexpr double MOVIE_SOUND_SLACK = 0.5;
constexpr double MOVIE_SOUND_AHEAD_MAX = 60.0;

AVCodecContext* movie_open_codec(const AVStream* stream, bool pictures)
{
    const AVCodec* codec = ff.avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* c = ff.avcodec_alloc_context3(codec);
    if (!c) return nullptr;
    if (ff.avcodec_parameters_to_context(c, stream->codecpar) >= 0) {
        if (pictures) {
            c->thread_count = movie_codec_threads(stream->codecpar);
            c->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
            return c;   // the picture thread opens it
        }
        if (ff.avcodec_open2(c, codec, nullptr) >= 0) return c;
    }
    ff.avcodec_free_context(&c);
    return nullptr;
}

void movie_flush_queue()
{
    for (int32_t i = 0; i < movie.queue_count; i++)
        ff.av_frame_free(&movie.frame_queue[(movie.queue_read + i) % MOVIE_QUEUE_SIZE].frame);
    movie.queue_read = 0;
    movie.queue_count = 0;
}

double movie_frame_time(const AVFrame* frame, double time_base, bool* missing)
{
    int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) ts = frame->pts;
    *missing = ts == AV_NOPTS_VALUE;
    return *missing ? 0.0 : double(ts) * time_base;
}

// Caller holds the lock. The oldest audio gives way to the newest.
static void ring_put(stereo_frame f)
{
    movie.audio_ring[movie_ring_slot(movie.ring_write)] = f;
    movie.ring_write++;
    if (movie.ring_write - movie.ring_oldest > MOVIE_RING_FRAMES) movie.ring_oldest = movie.ring_write - MOVIE_RING_FRAMES;
}

static int16_t to_sample(float volume, float v)
{
    double s = double(volume) * double(v) * 32767.0;
    if (!(s == s)) return 0;
    if (s > 32767.0) s = 32767.0;
    if (s < -32768.0) s = -32768.0;
    return int16_t(std::nearbyint(s));
}

// A layout the resampler can take: an unspecified mono or stereo one is the usual one.
static AVChannelLayout input_layout(const AVFrame* frame)
{
    AVChannelLayout in = frame->ch_layout;
    if (in.order == AV_CHANNEL_ORDER_UNSPEC && (in.nb_channels == 1 || in.nb_channels == 2)) {
        in.order = AV_CHANNEL_ORDER_NATIVE;
        in.u.mask = in.nb_channels == 1 ? AV_CH_LAYOUT_MONO : AV_CH_LAYOUT_STEREO;
    }
    return in;
}

void movie_audio_push(const AVFrame* frame)
{
    if (!movie.audio_converter) {
        AVChannelLayout out = {};
        out.order = AV_CHANNEL_ORDER_NATIVE;
        out.nb_channels = 2;
        out.u.mask = AV_CH_LAYOUT_STEREO;
        AVChannelLayout in = input_layout(frame);
        SwrContext* s = nullptr;
        if (ff.swr_alloc_set_opts2(&s, &out, AV_SAMPLE_FMT_FLT, 48000, &in, AVSampleFormat(frame->format),
                                   frame->sample_rate, 0, nullptr) < 0 ||
            ff.swr_init(s) < 0) {
            ff.swr_free(&s);
            return;   // this frame is dropped; the next one tries again
        }
        movie.audio_converter = s;
    }
    static float converted[48000 * 2];   // the decoder thread's alone
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(converted)};
    int got = ff.swr_convert(movie.audio_converter, out, 48000, const_cast<const uint8_t**>(frame->extended_data),
                             frame->nb_samples);
    if (got <= 0) return;

    int skip = 0;
    std::lock_guard<std::mutex> hold(*movie_lock);
    if (frame->pts != AV_NOPTS_VALUE) {
        double at = double(frame->pts) * movie.audio_time_base * MOVIE_RATE;
        // A timestamp no position can hold is as good as none.
        if (std::fabs(at) < 4e18) {
            int64_t end = std::llrint(at);
            int64_t gap = end - movie.ring_write;
            if (gap > MOVIE_JUMP_FRAMES) {
                // Silence up to the new time; beyond a whole ring of it the
                // older silence would be overwritten anyway.
                if (gap > MOVIE_RING_FRAMES) {
                    movie.ring_write = end - MOVIE_RING_FRAMES;
                    if (movie.ring_oldest < movie.ring_write) movie.ring_oldest = movie.ring_write;
                }
                while (movie.ring_write < end) ring_put({0, 0});
            } else if (gap < -MOVIE_JUMP_FRAMES) {
                // Newer audio overwrites. Audio from before the oldest position
                // held (what a seek decodes on its way from the keyframe to its
                // target) has no place left: it is dropped, not played late.
                if (end + got <= movie.ring_oldest) return;
                if (end < movie.ring_oldest) skip = int(movie.ring_oldest - end);
                movie.ring_write = std::max(end, movie.ring_oldest);
            }
        }
    }
    for (int i = skip; i < got; i++)
        ring_put({to_sample(movie.volume, converted[2 * i]), to_sample(movie.volume, converted[2 * i + 1])});
}

// A decoded picture into the queue, which the caller found to have room,
// unless a seek came since the decoder started on it (`seeks`: the count then).
static void queue_picture(AVFrame* frame, int32_t seeks)
{
    bool missing;
    double time = movie_frame_time(frame, movie.video_time_base, &missing);
    AVFrame* copy = ff.av_frame_clone(frame);
    std::lock_guard<std::mutex> hold(*movie_lock);
    // A seek posted meanwhile has emptied the queue for pictures from its target.
    if (!copy || movie.seeking || movie.restarting || movie.quit || movie.seeks != seeks ||
        movie.queue_count >= movie.queue_limit) {
        ff.av_frame_free(&copy);
        return;
    }
    movie.frame_queue[(movie.queue_read + movie.queue_count) % MOVIE_QUEUE_SIZE] = {copy, time};
    movie.queue_count++;
    if (!missing) movie.newest_picture = time;
}

// Room in the ring: the decoder keeps at most two seconds of unread audio.
static bool ring_has_room() { return movie.ring_write - movie.ring_oldest <= MOVIE_RING_AHEAD; }

// The input a stream's packets come from has read its last.
static bool input_done(int s) { return s == MOVIE_AUDIO && movie.sound_apart ? movie.sound_done : movie.demux_done; }

static bool has_room(int s) { return s == MOVIE_VIDEO ? movie.queue_count < movie.queue_limit : ring_has_room(); }

// Whether a stream's decoder can take a step now: there is room for what it
// gives, and it has a frame to give or a packet (or the end) to take.
static bool can_decode(int s)
{
    const movie_decoding& d = movie.decoding[s];
    if (d.finished) return false;
    return has_room(s) && (!d.wants_input || !movie.packets[s].packets.empty() || input_done(s));
}

// A stream starves: its decoder waits for a packet and none is queued, while
// there is room for what it would give.
static bool starves(int s)
{
    const movie_decoding& d = movie.decoding[s];
    return !d.finished && d.wants_input && movie.packets[s].packets.empty() && has_room(s);
}

// The demuxer reads on while a stream starves: a stream whose packets lie
// behind the other's in the file is reached that way, and the other's wait in
// their queue meanwhile. A full queue of sound stops it; a full queue of
// pictures only while the sound has what it needs, for the sound is the
// movie's clock: starving, it is read apart (or has the oldest pictures let go).
static bool can_read()
{
    if (movie.demux_done) return false;
    const bool sound_starves = !movie.sound_apart && starves(MOVIE_AUDIO);
    if (!sound_starves && !starves(MOVIE_VIDEO)) return false;
    const movie_packet_queue& sound = movie.packets[MOVIE_AUDIO];
    const movie_packet_queue& pictures = movie.packets[MOVIE_VIDEO];
    if (sound.bytes >= sound.limit) return false;
    return pictures.bytes < pictures.limit || sound_starves;
}

// The sound read apart, from its own input.
static bool can_read_sound()
{
    const movie_packet_queue& sound = movie.packets[MOVIE_AUDIO];
    return movie.sound_apart && !movie.sound_done && starves(MOVIE_AUDIO) && sound.bytes < sound.limit;
}

// Whether a thread may work on the movie at all.
static bool running() { return !movie.given_up && !movie.opening; }

static bool reader_has_work()
{
    if (movie.quit) return true;
    return running() && (movie.seeking || can_decode(MOVIE_AUDIO) || can_read_sound() || can_read());
}

static bool pictures_have_work()
{
    if (movie.quit) return true;
    return running() && !movie.seeking && !movie.restarting &&
           (movie.pictures_flushed != movie.seeks || can_decode(MOVIE_VIDEO));
}

bool movie_decoder_has_work() { return reader_has_work() || (movie.pictures_running && pictures_have_work()); }

bool movie_decoder_idle()
{
    return movie.decoder_asleep && (movie.pictures_asleep || !movie.pictures_running) && !movie_decoder_has_work();
}

static double packet_time(const AVPacket* p, double time_base, bool* known)
{
    int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
    *known = ts != AV_NOPTS_VALUE;
    return *known ? double(ts) * time_base : 0.0;
}

// One step of a stream's decoder, with the lock held on entry and on return
// but not while FFmpeg works: a frame out when it has one, else a packet in
// (the end of the input once the demuxer is done and the queue is empty).
// The picture thread's step may outlast a seek carried out meanwhile: what
// it found out then belongs to the movie before the seek and is dropped.
static void decode_step(std::unique_lock<std::mutex>& hold, int s, AVFrame* frame)
{
    movie_decoding& d = movie.decoding[s];
    AVCodecContext* ctx = s == MOVIE_VIDEO ? movie.video_ctx : movie.audio_ctx;
    const int32_t seeks = movie.seeks;
    if (!d.wants_input) {
        const int32_t delay = s == MOVIE_VIDEO ? movie.picture_delay_us : 0;
        hold.unlock();
        int r = ff.avcodec_receive_frame(ctx, frame);
        if (r == 0 && delay > 0) usleep(useconds_t(delay));
        if (r == 0) {
            if (s == MOVIE_VIDEO) queue_picture(frame, seeks);
            else movie_audio_push(frame);
            ff.av_frame_unref(frame);
        }
        hold.lock();
        if (movie.seeks != seeks) return;
        // Once drained, whatever ends the output ends the stream.
        if (r != 0 && d.draining) d.finished = true;
        else if (r != 0) d.wants_input = true;
        return;
    }
    AVPacket* packet = movie_packets_pop(movie.packets[s]);
    bool end = !packet;
    hold.unlock();
    // Null sends the end of the input.
    int r = ff.avcodec_send_packet(ctx, packet);
    ff.av_packet_free(&packet);
    hold.lock();
    if (movie.seeks != seeks) return;
    if (end && r < 0 && r != AVERROR_EOF) {
        d.finished = true;
        return;
    }
    if (end) d.draining = true;
    // A packet the decoder refuses is skipped; a damaged one never ends playback.
    d.wants_input = r < 0 && r != AVERROR(EAGAIN) && !d.draining;
}

// Lets waiting picture packets go from the oldest on, up to the next keyframe
// (or all of them): the decoder goes on from a keyframe. Caller holds the lock.
static void let_pictures_go()
{
    movie_packet_queue& q = movie.packets[MOVIE_VIDEO];
    bool first = true;
    while (!q.packets.empty() && (first || !(q.packets.front()->flags & AV_PKT_FLAG_KEY))) {
        AVPacket* p = movie_packets_pop(q);
        ff.av_packet_free(&p);
        movie.pictures_dropped++;
        first = false;
    }
    if (q.packets.empty()) movie.wait_for_key = true;
}

// Late pictures are not decoded: when the next picture packet is already due,
// the packets before the newest keyframe that is due are let go, and while
// far behind FFmpeg skips the pictures nothing refers to. Caller holds the lock.
static void skip_late_pictures()
{
    movie_packet_queue& q = movie.packets[MOVIE_VIDEO];
    if (q.packets.empty()) return;
    const double now = movie.clock_seen;
    bool known;
    double next = packet_time(q.packets.front(), movie.video_time_base, &known);
    double behind = known ? now - next : 0.0;
    size_t due_key = 0;
    if (behind > 0) {
        for (size_t i = 1; i < q.packets.size(); i++) {
            const AVPacket* p = q.packets[i];
            double t = packet_time(p, movie.video_time_base, &known);
            if (known && t > now) break;
            if (known && (p->flags & AV_PKT_FLAG_KEY)) due_key = i;
        }
    }
    for (size_t i = 0; i < due_key; i++) {
        AVPacket* p = movie_packets_pop(q);
        ff.av_packet_free(&p);
        movie.pictures_dropped++;
    }
    // How far behind the pictures are shows in the newest one decoded: the
    // decoder's threads hold several more packets than it gave out.
    const double lag = std::isnan(movie.newest_picture) ? 0.0 : now - movie.newest_picture;
    const bool far_behind = lag > MOVIE_FAR_BEHIND;
    if (lag > MOVIE_KEYS_ONLY && due_key == 0) {
        // The pictures before the next keyframe waiting would come too late
        // anyway. Without one waiting the decoder goes on, skipping what it
        // can: a file with few keyframes would otherwise freeze for good.
        size_t next_key = 0;
        for (size_t i = 1; i < q.packets.size() && next_key == 0; i++)
            if (q.packets[i]->flags & AV_PKT_FLAG_KEY) next_key = i;
        for (size_t i = 0; i < next_key; i++) {
            AVPacket* p = movie_packets_pop(q);
            ff.av_packet_free(&p);
            movie.pictures_dropped++;
        }
    }
    movie.video_ctx->skip_frame = far_behind ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
}

// A sound packet into its queue; one the other input already gave is dropped.
// Caller holds the lock.
static void queue_sound(AVPacket* packet)
{
    const int64_t pts = packet->pts;
    if (pts != AV_NOPTS_VALUE && movie.last_sound_pts != AV_NOPTS_VALUE && pts <= movie.last_sound_pts) {
        ff.av_packet_free(&packet);
        return;
    }
    if (pts != AV_NOPTS_VALUE) movie.last_sound_pts = pts;
    movie_packets_push(movie.packets[MOVIE_AUDIO], packet);
}

// Opens the file a second time for its sound alone, without the lock
// meanwhile: at the sound read so far, or, with `before` set, at a point
// sought `before` seconds ahead of it (the sound there is stored earlier than
// the pictures of its time). False when it cannot.
static bool part_sound(std::unique_lock<std::mutex>& hold, double before = NAN)
{
    const int64_t from = movie.last_sound_pts;
    hold.unlock();
    AVFormatContext* input = nullptr;
    bool opened = movie_open_input(&input, movie.path, nullptr, 0, &movie_stopping) >= 0;
    if (opened) {
        movie_read_stream_info(input);
        opened = movie_same_streams(input, movie.format_ctx);
    }
    if (opened) {
        for (unsigned i = 0; i < input->nb_streams; i++)
            input->streams[i]->discard = int(i) == movie.audio_stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        // The packets before the sound wanted that come again are dropped.
        if (!std::isnan(before)) {
            int64_t ts = int64_t(before * AV_TIME_BASE);
            if (ts > 0) ff.avformat_seek_file(input, -1, INT64_MIN, ts, ts, 0);
        } else if (from != AV_NOPTS_VALUE && from > 0) {
            ff.avformat_seek_file(input, movie.audio_stream, INT64_MIN, from, from, 0);
        }
        movie.format_ctx->streams[movie.audio_stream]->discard = AVDISCARD_ALL;
    } else if (input) {
        ff.avformat_close_input(&input);
    }
    hold.lock();
    if (!opened) return false;
    movie.sound_ctx = input;
    movie.sound_apart = true;
    movie.sound_done = false;
    return true;
}

// Where the sound apart is read from: a minute before a seek's target whose
// sound has not come yet (and no longer waited for), else NAN: where the
// sound read so far ends.
static double sound_sought_from()
{
    double target = movie.sound_sought;
    movie.sound_sought = NAN;
    return std::isnan(target) ? NAN : std::max(0.0, target - MOVIE_SOUND_AHEAD_MAX);
}

// Back to one input for both streams; caller holds the lock.
static void join_sound()
{
    if (movie.sound_ctx) ff.avformat_close_input(&movie.sound_ctx);
    if (movie.sound_apart && movie.format_ctx) movie.format_ctx->streams[movie.audio_stream]->discard = AVDISCARD_DEFAULT;
    movie.sound_apart = false;
    movie.sound_done = false;
    movie.last_sound_pts = AV_NOPTS_VALUE;
    movie.sound_sought = NAN;
}

// Reads one packet of the sound read apart, without the lock meanwhile.
static void read_sound_step(std::unique_lock<std::mutex>& hold)
{
    hold.unlock();
    AVPacket* packet = ff.av_packet_alloc();
    bool read = packet && ff.av_read_frame(movie.sound_ctx, packet) >= 0;
    bool sound = read && packet->stream_index == movie.audio_stream;
    hold.lock();
    // Sound from well before what the ring still holds would only be dropped there.
    bool known;
    if (sound && packet_time(packet, movie.audio_time_base, &known) < double(movie.ring_oldest) / MOVIE_RATE - 1.0 &&
        known)
        sound = false;
    if (!sound) ff.av_packet_free(&packet);
    if (!read) movie.sound_done = true;
    else if (sound) queue_sound(packet);
}

// Reads one packet into its stream's queue, without the lock meanwhile.
static void read_step(std::unique_lock<std::mutex>& hold)
{
    movie_packet_queue& pictures = movie.packets[MOVIE_VIDEO];
    if (pictures.bytes >= pictures.limit) {
        // The sound starves behind a full queue of pictures.
        if (movie.audio_ctx && part_sound(hold, sound_sought_from())) return;
        let_pictures_go();
    }
    movie.input_fresh = false;
    hold.unlock();
    AVPacket* packet = ff.av_packet_alloc();
    // The end of the file, or a read error, which ends the input the same way.
    bool read = packet && ff.av_read_frame(movie.format_ctx, packet) >= 0;
    int s = -1;
    if (read && packet->stream_index == movie.video_stream) s = MOVIE_VIDEO;
    else if (read && movie.audio_ctx && packet->stream_index == movie.audio_stream) s = MOVIE_AUDIO;
    if (s < 0) ff.av_packet_free(&packet);
    hold.lock();
    if (s == MOVIE_VIDEO && movie.wait_for_key) {
        if (packet->flags & AV_PKT_FLAG_KEY) {
            movie.wait_for_key = false;
        } else {
            ff.av_packet_free(&packet);
            movie.pictures_dropped++;
            s = -1;
        }
    }
    // The sound read apart meanwhile takes none from here.
    if (s == MOVIE_AUDIO && movie.sound_apart) {
        ff.av_packet_free(&packet);
        s = -1;
    }
    // The first sound after a seek far past its target: the seek landed on
    // the pictures' keyframe, past sound the file stores ahead of them. That
    // sound is read apart, from a point a minute before the target.
    if (s == MOVIE_AUDIO && !std::isnan(movie.sound_sought)) {
        const double target = movie.sound_sought;
        bool known;
        double t = packet_time(packet, movie.audio_time_base, &known);
        movie.sound_sought = NAN;
        if (known && t > target + MOVIE_SOUND_SLACK) {
            // Should the file not open again, the sound from here on plays.
            ff.av_packet_free(&packet);
            movie.sound_sought = target;
            part_sound(hold, sound_sought_from());
            return;
        }
    }
    if (!read) {
        movie.demux_done = true;
        // No sound at all after the seek's target: it lies before it in the file.
        if (!std::isnan(movie.sound_sought)) part_sound(hold, sound_sought_from());
    } else if (s == MOVIE_AUDIO) {
        queue_sound(packet);
    } else if (s >= 0) {
        movie_packets_push(movie.packets[s], packet);
    }
}

// Forgets what was read and decoded before a seek; caller holds the lock.
static void restart_streams()
{
    for (int s = 0; s < 2; s++) {
        movie_packets_clear(movie.packets[s]);
        movie.decoding[s] = {true, false, false};
    }
    // A movie without sound has nothing to decode there.
    if (!movie.audio_ctx) movie.decoding[MOVIE_AUDIO].finished = true;
    movie.demux_done = false;
    movie.at_eof = false;
    movie.wait_for_key = false;
    movie.newest_picture = NAN;
    movie.seeks++;   // the picture thread flushes its decoder before it goes on
    join_sound();
}

static bool same_stream(const AVFormatContext* a, const AVFormatContext* b, int index)
{
    if (index < 0) return true;
    const AVStream* x = a->streams[index];
    const AVStream* y = b->streams[index];
    return x->codecpar->codec_type == y->codecpar->codec_type && x->codecpar->codec_id == y->codecpar->codec_id &&
           x->time_base.num == y->time_base.num && x->time_base.den == y->time_base.den;
}

bool movie_same_streams(const AVFormatContext* fresh, const AVFormatContext* old)
{
    return fresh->nb_streams == old->nb_streams && same_stream(fresh, old, movie.video_stream) &&
           same_stream(fresh, old, movie.audio_stream);
}

// The file opened anew at its start in place of the input; the decoders stay,
// so it must hold the same streams.
static bool reopen_input()
{
    AVFormatContext* fresh = nullptr;
    if (movie_open_input(&fresh, movie.path, nullptr, 0, &movie_stopping) < 0) return false;
    movie_read_stream_info(fresh);
    AVFormatContext* old = movie.format_ctx;
    if (!movie_same_streams(fresh, old)) {
        ff.avformat_close_input(&fresh);
        return false;
    }
    ff.avformat_close_input(&movie.format_ctx);
    movie.format_ctx = fresh;
    return true;
}

// Seeks the input to the target. The start of the movie is never sought: an
// input still standing there is left alone, and one that has been read is
// opened again, for a seek to 0 lands on the first picture's keyframe and
// skips whatever a file stores before it (a Matroska file may hold the first
// twenty seconds of sound there). A seek that fails can leave the demuxer
// with nothing more to read (a file cut off before its index fails a seek to
// its start once its first packets were read), so the file is opened again
// once there too: a fresh input starts at the beginning, and a later target
// is sought there.
static bool seek_input(double target)
{
    // Before the start the input begins at 0 while the positions start below
    // it: the movie opens with that much silence.
    int64_t ts = int64_t(std::max(target, 0.0) * AV_TIME_BASE);
    if (ts == 0) return movie.input_fresh || reopen_input();
    if (ff.avformat_seek_file(movie.format_ctx, -1, INT64_MIN, ts, ts, 0) >= 0) return true;
    if (!reopen_input()) return false;
    return ff.avformat_seek_file(movie.format_ctx, -1, INT64_MIN, ts, ts, 0) >= 0;
}

// Carries out the posted seek; the lock is held on entry and on return.
static void carry_out_seek(std::unique_lock<std::mutex>& hold)
{
    movie.seeking = false;
    movie.restarting = true;
    movie_flush_queue();
    // The picture thread may be busy on a picture for a while: its decoder is
    // flushed by itself, and the sound never waits for it.
    restart_streams();
    double target = movie.seek_target;
    movie.ring_write = movie.ring_oldest = std::llrint(target * MOVIE_RATE);
    hold.unlock();
    bool sought = seek_input(target);
    if (movie.audio_ctx) ff.avcodec_flush_buffers(movie.audio_ctx);
    ff.swr_free(&movie.audio_converter);
    hold.lock();
    movie.restarting = false;
    if (sought && target > 0 && movie.audio_ctx) movie.sound_sought = target;
    if (!sought) {
        // Black and silence from here on would hide the game's own
        // opening: the main thread is told to close the movie.
        movie.given_up = true;
        movie_set_problem("seeking in it fails");
    }
    movie_cond->notify_all();
}

// Decodes the pictures, apart from the sound: a picture that takes longer to
// decode than it is shown never holds the sound up.
static void picture_thread()
{
    // The sound and the main loop come first: on a machine too busy for
    // both, the pictures stutter and the sound goes on.
    // Its decoder opens here, so that the decoder's own threads inherit that.
    if (!movie.pictures_keep_priority) win_thread_low_priority();
    const bool opened = ff.avcodec_open2(movie.video_ctx, nullptr, nullptr) >= 0;
    AVFrame* frame = opened ? ff.av_frame_alloc() : nullptr;
    std::unique_lock<std::mutex> hold(*movie_lock);
    if (!opened) {
        movie_set_error("no video stream FFmpeg can decode in %s", movie.path);
        movie_set_problem("it has no video FFmpeg can decode");
        movie.given_up = true;
        movie_cond->notify_all();
    }
    while (frame) {
        while (!pictures_have_work()) {
            movie.pictures_asleep = true;
            movie_cond->wait(hold);
        }
        movie.pictures_asleep = false;
        if (movie.quit) break;
        if (movie.pictures_flushed != movie.seeks) {
            // What the decoder holds is from before a seek.
            const int32_t seeks = movie.seeks;
            movie.pictures_busy = true;
            hold.unlock();
            ff.avcodec_flush_buffers(movie.video_ctx);
            hold.lock();
            movie.pictures_busy = false;
            movie.pictures_flushed = seeks;
            continue;
        }
        if (movie.decoding[MOVIE_VIDEO].wants_input) {
            skip_late_pictures();
            // Every packet waiting may have gone: an empty queue is no end.
            if (!can_decode(MOVIE_VIDEO)) continue;
        }
        movie.pictures_busy = true;
        decode_step(hold, MOVIE_VIDEO, frame);
        movie.pictures_busy = false;
        movie.at_eof = movie.demux_done && movie.decoding[MOVIE_VIDEO].finished && movie.decoding[MOVIE_AUDIO].finished;
        // The reader may wait for a packet's room, the end or for the decoder.
        movie_cond->notify_all();
    }
    movie.pictures_asleep = false;
    movie.pictures_ended = true;
    movie_cond->notify_all();
    hold.unlock();
    ff.av_frame_free(&frame);
}

// Opens the file; false (the movie given up) when it does not open or quit
// came first. The lock is held on entry and on return.
static bool open_file(std::unique_lock<std::mutex>& hold)
{
    while (movie.hold_open && !movie.quit) movie_cond->wait(hold);
    if (movie.quit) return false;
    hold.unlock();
    bool opened = movie_open_streams();
    hold.lock();
    movie.opening = false;
    if (!opened) movie.given_up = true;
    movie_cond->notify_all();
    return opened;
}

void movie_decoder_thread()
{
    std::unique_lock<std::mutex> hold(*movie_lock);
    win_thread* pictures = nullptr;
    if (open_file(hold)) {
        movie.pictures_running = true;
        hold.unlock();
        pictures = win_thread_start([](void*) {
            picture_thread();
            return 0;
        }, nullptr);
        hold.lock();
        if (!pictures) {
            movie.pictures_running = false;
            movie.given_up = true;
            movie_set_problem("no thread could be started to decode it");
        }
    }
    AVFrame* frame = ff.av_frame_alloc();
    while (frame) {
        while (!reader_has_work()) {
            movie.decoder_asleep = true;
            movie_cond->wait(hold);
        }
        movie.decoder_asleep = false;
        if (movie.quit) break;
        if (movie.seeking) {
            carry_out_seek(hold);
            continue;
        }
        // Sound first: it is small and cheap, and late sound is lost.
        if (can_decode(MOVIE_AUDIO)) decode_step(hold, MOVIE_AUDIO, frame);
        else if (can_read_sound()) read_sound_step(hold);
        else read_step(hold);
        movie.at_eof = movie.demux_done && movie.decoding[MOVIE_VIDEO].finished && movie.decoding[MOVIE_AUDIO].finished;
        movie_cond->notify_all();   // a packet for the picture thread, or the end
    }
    movie.decoder_asleep = false;
    movie.quit = true;   // also when no frame could be had: the picture thread ends too
    movie_cond->notify_all();
    if (movie_everything_stopped() && pictures &&
        !movie_cond->wait_for(hold, std::chrono::milliseconds(300), [] { return movie.pictures_ended; })) {
        // The program ends: the picture thread may be inside a picture for
        // seconds yet at its priority, and is left to the process's end.
        movie.pictures_left = true;
        hold.unlock();
        win_thread_detach(pictures);
        ff.av_frame_free(&frame);
        return;
    }
    hold.unlock();
    win_thread_join(pictures);
    hold.lock();
    movie.pictures_running = false;
    hold.unlock();
    ff.av_frame_free(&frame);
}
