// movie/movie_hooks.h — the intro movie's hooks into the game's opening. With the
// `intro` setting on "Remastered", FFmpeg present and the presenter able to
// draw movie pictures, a movie file beside the program replaces the game's own
// full-motion video:
//   sync mode: while the drive reads the opening stream "OPN.STM", the movie's
//     picture and sound replace the game's; the emulation runs on and the
//     movie follows the drive's read position;
//   play mode: when the game goes from its title module "TITLEM.MMD" to its
//     first level module "R11A__.MMD", the movie plays from its start with the
//     emulation paused, until A, B, C or Start is pressed or it ends.
// Everything here runs on the main thread, except movie_preview_frame and the
// file search, which the movie-preview thread may use at the same time.
#pragma once
#include "console/mixer.h"
#include "disc/iso9660.h"
#include <cstddef>
#include <cstdint>

#include "ui/present_layout.h"

constexpr int32_t MOVIE_MAX_MODULES = 256;
constexpr size_t MOVIE_PATH_MAX = 1200;
// Movie times of the remastered intro's end: picture and sound fade out from
// the first to the second, and play mode ends at the third.
constexpr double MOVIE_FADE_START = 90.5, MOVIE_FADE_END = 90.6, MOVIE_PLAY_END = 90.85;

struct movie_hooks_state {
    bool intro_tried;       // movie_start was tried since the last disc scan
    bool intro_active;      // the movie's picture replaces the game's
    bool intro_playing;     // play mode: the emulation is paused
    bool intro_allowed;     // play mode may start (not in the test modes)
    bool opening_found;     // "OPN.STM" is in the disc's root
    uint32_t opening_start, opening_end;   // its first sector, and first + sectors
    iso_entry mmd_list[MOVIE_MAX_MODULES]; // the root's ".MMD" files in directory order
    int32_t mmd_count;
    int32_t current_mmd = -1;       // the module the drive was last seen reading in
    int32_t title_mmd = -1, first_level_mmd = -1;
};
extern movie_hooks_state movie_hooks;

// The movie file: "intro.mkv", "intro.webm" or "intro.mp4" in the working
// folder, beside the program, in "../Resources/" or in
// "../share/copperkettle/" from it. False when there is none.
bool movie_find_file(char* path, size_t size);
// The same search from a given program file name.
bool movie_find_file_from(const char* program, char* path, size_t size);

bool movie_start();                  // true when a movie is open (opening it now, once per disc scan)
void movie_scan_disc(bool allowed);  // after each boot: the disc's opening stream and modules; back to idle
void movie_reset();                  // after a state load: back to idle, the current module found again
// After each emulated frame: true when `buffer` holds this frame's movie audio
// (count frames), which replaces the game's.
bool movie_sync(double dt, stereo_frame* buffer, int32_t* count, int32_t capacity);
bool movie_active();                 // the movie's picture replaces the game's
bool movie_playing();                // play mode: movie_audio instead of emulated frames
// One frame of play mode: the audio (frame count returned); a newly pressed
// A, B, C or Start (skip) ends it once the movie has begun.
int32_t movie_audio(double dt, bool skip, stereo_frame* buffer, int32_t capacity);
void movie_draw(gl_rect r);          // the picture with its fade and caption into r (the whole window)
// The caption badge is one of the overlays the program draws over the game:
// it hands its drawing to the movie at start-up (until then no badge shows).
struct movie_caption_drawer {
    void (*draw)(void* user, const char* text, float alpha, gl_rect rect);   // rect: the movie picture
    void* user;
};
void movie_set_caption_drawer(const movie_caption_drawer& drawer);
int movie_in_level_stream();         // 1 a level module runs, 0 another, -1 none seen yet
// The menu's help text for the intro option; when the file was found
// unplayable, why ("intro.mkv can't be played: ..."). Main thread.
const char* movie_menu_caption();
// What was found wrong with a movie file (by the preview's check, a failed
// open or a movie given up), kept until a different file stands at the path.
void movie_note_problem(const char* path, const char* reason);
bool movie_known_problem(const char* path, char* reason, size_t size);   // reason may be null
// The movie's picture at 1.0 s as w x h 0xFFRRGGBB pixels (movie-preview
// thread); a file that cannot be played is noted with the reason.
bool movie_preview_frame(uint32_t* pixels, int32_t width, int32_t height);

// The caption's opacity and the picture's fade at movie time c.
float movie_caption_opacity(double c);
float movie_picture_fade(double c);
void movie_end_fade(stereo_frame* buffer, int32_t count, double clock);   // the audio's fade at the end
