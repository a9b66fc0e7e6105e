// movie/movie_ffmpeg_loader.cpp — finds FFmpeg's libraries at run time and
// fetches the player's functions from them.
#include "disc/path_utf8.h"
#include "movie/movie_ffmpeg.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

movie_ffmpeg_api ff;

#define CK_SONAME(name, major) "lib" name ".so." AV_STRINGIFY(major)
const char* const movie_ffmpeg_libraries[4] = {
    CK_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
    CK_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
    CK_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
    CK_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
};

struct ffmpeg_symbol {
    int library;
    const char* name;
    void** slot;
};

#define CK_SYMBOL(library, name) {library, #name, reinterpret_cast<void**>(&ff.name)}
static const ffmpeg_symbol symbols[] = {
    CK_SYMBOL(0, av_frame_alloc), CK_SYMBOL(0, av_frame_free), CK_SYMBOL(0, av_frame_unref),
    CK_SYMBOL(0, av_frame_clone), CK_SYMBOL(0, av_pix_fmt_desc_get), CK_SYMBOL(0, av_dict_set),
    CK_SYMBOL(0, av_dict_free),
    CK_SYMBOL(1, swr_alloc), CK_SYMBOL(1, swr_alloc_set_opts2), CK_SYMBOL(1, swr_init),
    CK_SYMBOL(1, swr_convert), CK_SYMBOL(1, swr_free),
    CK_SYMBOL(2, avcodec_find_decoder), CK_SYMBOL(2, avcodec_alloc_context3),
    CK_SYMBOL(2, avcodec_parameters_to_context), CK_SYMBOL(2, avcodec_open2),
    CK_SYMBOL(2, avcodec_send_packet), CK_SYMBOL(2, avcodec_receive_frame),
    CK_SYMBOL(2, avcodec_flush_buffers), CK_SYMBOL(2, avcodec_free_context),
    CK_SYMBOL(2, av_packet_alloc), CK_SYMBOL(2, av_packet_free), CK_SYMBOL(2, av_packet_unref),
    CK_SYMBOL(3, avformat_open_input), CK_SYMBOL(3, avformat_find_stream_info),
    CK_SYMBOL(3, av_read_frame), CK_SYMBOL(3, avformat_seek_file), CK_SYMBOL(3, avformat_close_input),
    CK_SYMBOL(3, avformat_alloc_context),
};

static int ffmpeg_state;          // 0 not tried, 1 loaded, -1 failed
static std::mutex load_lock;      // the preview thread may ask while the main thread loads
static char error_text[256];

const char* movie_error_text() { return error_text; }

void movie_set_error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(error_text, sizeof error_text, format, args);
    va_end(args);
}

void program_file_name(char* out, size_t size)
{
    ssize_t n = readlink("/proc/self/exe", out, size - 1);
    out[n > 0 ? n : 0] = 0;
}

void program_folder(char* out, size_t size)
{
    out[0] = 0;
    char path[1024];
    program_file_name(path, sizeof path);
    char* slash = strrchr(path, '/');
    if (!slash || size_t(slash - path + 1) >= size) return;
    slash[1] = 0;
    memcpy(out, path, size_t(slash - path + 2));
}

// The libraries are never closed: the decoder thread may use them up to the
// process's end.
static void* open_library(const char* folder, bool system_search, const char* name)
{
    if (folder[0]) {
        char path[1200];
        const char* slash = folder[strlen(folder) - 1] == '/' ? "" : "/";
        if (snprintf(path, sizeof path, "%s%s%s", folder, slash, name) < int(sizeof path)) {
            if (void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL)) return h;
        }
    }
    return system_search ? dlopen(name, RTLD_NOW | RTLD_LOCAL) : nullptr;
}

bool movie_load_ffmpeg_from(const char* folder, bool system_search)
{
    std::lock_guard<std::mutex> hold(load_lock);
    if (ffmpeg_state != 0) return ffmpeg_state == 1;
    ffmpeg_state = -1;
    void* handles[4];
    for (int i = 0; i < 4; i++) {
        handles[i] = open_library(folder, system_search, movie_ffmpeg_libraries[i]);
        if (!handles[i]) {
            movie_set_error("%s not found", movie_ffmpeg_libraries[i]);
            return false;
        }
    }
    for (const ffmpeg_symbol& s : symbols) {
        *s.slot = dlsym(handles[s.library], s.name);
        if (!*s.slot) {
            movie_set_error("%s: no %s", movie_ffmpeg_libraries[s.library], s.name);
            return false;
        }
    }
    ffmpeg_state = 1;
    return true;
}

bool movie_load_ffmpeg()
{
    char folder[1024];
    program_folder(folder, sizeof folder);
    return movie_load_ffmpeg_from(folder, true);
}

static std::atomic<bool> stopping_everything;

void movie_stop_everything() { stopping_everything = true; }
bool movie_everything_stopped() { return stopping_everything.load(); }

// FFmpeg asks this between its reads while it opens, probes, reads or seeks.
static int input_interrupted(void* stop)
{
    return stopping_everything.load() || (stop && static_cast<const std::atomic<bool>*>(stop)->load());
}

int movie_open_input(AVFormatContext** format, const char* path, char* why, size_t why_size,
                     const std::atomic<bool>* stop)
{
    *format = nullptr;
    // Only a regular file, checked without waiting: a FIFO of that name would
    // hold an ordinary open for ever.
    input_status status;
    int fd = open_input_utf8(path, why, why_size, &status);
    if (fd < 0) return status == input_missing ? AVERROR(ENOENT) : AVERROR(EIO);
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size == 0) {
        close(fd);
        if (why && why_size) snprintf(why, why_size, "the file is empty");
        return AVERROR_INVALIDDATA;
    }
    // FFmpeg opens the very file checked here, through its descriptor, so
    // nothing put in its place meanwhile can make it wait. "file:" with the
    // whitelist keeps it to plain files, also for what the demuxer opens on
    // its own.
    char url[64];
    snprintf(url, sizeof url, "file:/proc/self/fd/%d", fd);
    *format = ff.avformat_alloc_context();
    if (!*format) {
        close(fd);
        if (why && why_size) snprintf(why, why_size, "out of memory");
        return AVERROR(ENOMEM);
    }
    (*format)->interrupt_callback.callback = input_interrupted;
    (*format)->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(stop);
    AVDictionary* options = nullptr;
    ff.av_dict_set(&options, "protocol_whitelist", "file", 0);
    // A failed open frees the context.
    int r = ff.avformat_open_input(format, url, nullptr, &options);
    ff.av_dict_free(&options);
    close(fd);
    if (r < 0) {
        *format = nullptr;
        if (why && why_size) snprintf(why, why_size, "FFmpeg can't read it as a movie");
    }
    return r;
}
