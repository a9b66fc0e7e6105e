// app/movie_hooks.h — the intro movie's hooks into the game's opening.
#pragma once
#include <cstdint>
#include "console/mixer.h"

bool movie_load_ffmpeg();            // the movie libraries are present
void movie_scan_disc(bool allowed);  // after each boot: back to idle
void movie_reset();                  // back to the start; called after a save state loads
// After each emulated frame: true when `buffer` holds this frame's movie audio
// (count frames), which replaces the game's.
bool movie_sync(double dt, stereo_frame* buffer, int32_t* count, int32_t capacity);
bool movie_active();                 // the movie's picture replaces the game's
bool movie_playing();                // the movie plays with the emulation paused
// One frame while the movie plays: its audio (frame count returned); skip ends it.
int32_t movie_audio(double dt, bool skip, stereo_frame* buffer, int32_t capacity);
void movie_draw(int32_t x, int32_t y, int32_t width, int32_t height);   // the movie over the window's rectangle
int movie_in_level_stream();         // 1 a level module runs, 0 another, -1 none seen yet
const char* movie_menu_caption();    // the menu's help text for the remastered intro
// The movie's picture at 1.0 s as w x h 0xFFRRGGBB pixels (movie-preview thread).
bool movie_preview_frame(uint32_t* pixels, int32_t width, int32_t height);
