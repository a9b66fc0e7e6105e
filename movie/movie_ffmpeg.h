// movie/movie_ffmpeg.h — FFmpeg's four libraries, loaded at run time by soname
// (the program does not link them) and every function fetched by name. The
// headers are the installed release's: the structures are read directly, so the
// sonames come from the same headers' major versions.
#pragma once
#include <atomic>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
}

// One pointer per function, named as the function.
struct movie_ffmpeg_api {
    decltype(&::av_frame_alloc) av_frame_alloc;
    decltype(&::av_frame_free) av_frame_free;
    decltype(&::av_frame_unref) av_frame_unref;
    decltype(&::av_frame_clone) av_frame_clone;
    decltype(&::av_pix_fmt_desc_get) av_pix_fmt_desc_get;
    decltype(&::av_dict_set) av_dict_set;
    decltype(&::av_dict_free) av_dict_free;
    decltype(&::swr_alloc) swr_alloc;
    decltype(&::swr_alloc_set_opts2) swr_alloc_set_opts2;
    decltype(&::swr_init) swr_init;
    decltype(&::swr_convert) swr_convert;
    decltype(&::swr_free) swr_free;
    decltype(&::avcodec_find_decoder) avcodec_find_decoder;
    decltype(&::avcodec_alloc_context3) avcodec_alloc_context3;
    decltype(&::avcodec_parameters_to_context) avcodec_parameters_to_context;
    decltype(&::avcodec_open2) avcodec_open2;
    decltype(&::avcodec_send_packet) avcodec_send_packet;
    decltype(&::avcodec_receive_frame) avcodec_receive_frame;
    decltype(&::avcodec_flush_buffers) avcodec_flush_buffers;
    decltype(&::avcodec_free_context) avcodec_free_context;
    decltype(&::av_packet_alloc) av_packet_alloc;
    decltype(&::av_packet_free) av_packet_free;
    decltype(&::av_packet_unref) av_packet_unref;
    decltype(&::avformat_alloc_context) avformat_alloc_context;
    decltype(&::avformat_open_input) avformat_open_input;
    decltype(&::avformat_find_stream_info) avformat_find_stream_info;
    decltype(&::av_read_frame) av_read_frame;
    decltype(&::avformat_seek_file) avformat_seek_file;
    decltype(&::avformat_close_input) avformat_close_input;
};
extern movie_ffmpeg_api ff;   // filled once loading succeeded

// The libraries in loading order: each one's dependencies among them are
// already loaded when it comes.
extern const char* const movie_ffmpeg_libraries[4];

// Loads beside the program, then through the system's search; tried once per
// process, later calls give the first outcome.
bool movie_load_ffmpeg();
// The same from a given folder ("" for none), with or without the system's
// search; the once-per-process rule holds here too.
bool movie_load_ffmpeg_from(const char* folder, bool system_search);
const char* movie_error_text();                       // the last error of the movie player
void movie_set_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The running program's file name, or "" when unknown.
void program_file_name(char* out, size_t size);
// The folder of the running program with its trailing '/', or "" when unknown.
void program_folder(char* out, size_t size);

// Opens a movie file through FFmpeg's file protocol alone: no network or other
// protocol, neither from the path nor from inside the file. Only a regular,
// non-empty file is opened, and never with a wait (a FIFO is refused at once).
// A negative result is an FFmpeg error code, with `why` (may be null) saying
// in a few words what is wrong with the file. Whatever FFmpeg does with the
// input (opening, probing, reading, seeking) breaks off once `stop` (may be
// null) is set, or once movie_stop_everything was called.
int movie_open_input(AVFormatContext** format, const char* path, char* why, size_t why_size,
                     const std::atomic<bool>* stop = nullptr);
// The program is closing: every movie input, open or being opened, on any
// thread, gives up what it is doing at once, for good.
// The picture threads may then be busy for long at their low priority on a
// busy machine: the movie is closed without waiting for them, and what they
// use is left for the process's end.
void movie_stop_everything();
bool movie_everything_stopped();
// Reads what the file's streams are. A container that names each stream's
// codec and its size or sound format in its header needs no decoding for
// that, and none is done: a 4K picture takes seconds to probe on a busy
// machine. Other files are probed in full; false when that probe failed.
bool movie_read_stream_info(AVFormatContext* format);
