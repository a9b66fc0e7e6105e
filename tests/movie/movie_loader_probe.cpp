// tests/movie/movie_loader_probe.cpp — loads FFmpeg the ways its arguments
// say, in one process, and prints each outcome: "ok" with the file each
// library came from, or "fail" with the error text.
//   program        as the game program does: beside this program, then the system
//   dir:PATH       from PATH only
//   dir+sys:PATH   from PATH, then the system
#include "movie/movie_ffmpeg.h"
#include <cstdio>
#include <cstring>
#include <dlfcn.h>

static const char* library_file(void* function)
{
    Dl_info info;
    return dladdr(function, &info) && info.dli_fname ? info.dli_fname : "?";
}

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        bool ok;
        if (strcmp(a, "program") == 0) ok = movie_load_ffmpeg();
        else if (strncmp(a, "dir:", 4) == 0) ok = movie_load_ffmpeg_from(a + 4, false);
        else if (strncmp(a, "dir+sys:", 8) == 0) ok = movie_load_ffmpeg_from(a + 8, true);
        else return 2;
        if (ok)
            printf("ok %s %s %s %s\n", library_file(reinterpret_cast<void*>(ff.av_frame_alloc)),
                   library_file(reinterpret_cast<void*>(ff.swr_convert)),
                   library_file(reinterpret_cast<void*>(ff.avcodec_open2)),
                   library_file(reinterpret_cast<void*>(ff.av_read_frame)));
        else
            printf("fail %s\n", movie_error_text());
    }
    return 0;
}
