// app/movie_standin.cpp — until the intro movie player exists there is never
// a movie: the game's own opening plays and nothing replaces its picture or
// sound.
#include "app/movie_hooks.h"

bool movie_load_ffmpeg() { return false; }
void movie_scan_disc(bool) {}
void movie_reset() {}
bool movie_sync(double, stereo_frame*, int32_t* count, int32_t)
{
    *count = 0;
    return false;
}
bool movie_active() { return false; }
bool movie_playing() { return false; }
int32_t movie_audio(double, bool, stereo_frame*, int32_t) { return 0; }
void movie_draw(int32_t, int32_t, int32_t, int32_t) {}
int movie_in_level_stream() { return -1; }
const char* movie_menu_caption() { return "Berrin's 4K remaster. Needs intro.mkv, see the README."; }
bool movie_preview_frame(uint32_t*, int32_t, int32_t) { return false; }
