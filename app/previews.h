// app/previews.h — the menu's pictures and sound taken from the game itself:
// two gameplay scenes (each 4:3 and, when True16:9 widens it, wide), the title
// screen, and a five-second clip recorded with the Accurate and the Clean
// sound. The first run with a disc boots its own headless run of the game on
// a thread under scripted input and stores the result in "preview_cache.bin";
// later runs load that file. A second thread decodes one picture of the intro
// movie. Each thread sets its ready flag (release) when its buffers are
// complete; the main thread reads them only after seeing the flag (acquire).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "console/mixer.h"   // stereo_frame

constexpr int32_t PREVIEW_WIDTH = 320;
constexpr int32_t PREVIEW_HEIGHT = 224;
constexpr int32_t PREVIEW_WIDE_WIDTH = 448;
constexpr int32_t PREVIEW_PIXELS = PREVIEW_WIDTH * PREVIEW_HEIGHT;
constexpr int32_t PREVIEW_WIDE_PIXELS = PREVIEW_WIDE_WIDTH * PREVIEW_HEIGHT;
constexpr int32_t PREVIEW_CLIP_FRAMES = 240000;          // 5 s at 48 kHz
constexpr int32_t MOVIE_PREVIEW_WIDTH = 640;
constexpr int32_t MOVIE_PREVIEW_HEIGHT = 360;

// The capture run: scene 0 at frame 380, scene 1 and the end at 1,320, the
// clips from frame 240; the title after 1,440 frames of a second, idle boot.
constexpr int32_t PREVIEW_SCENE_FRAMES[2] = {380, 1320};
constexpr int32_t PREVIEW_CLIP_START = 240;
constexpr int32_t PREVIEW_TITLE_FRAMES = 1440;

constexpr const char* PREVIEW_CACHE_FILE = "preview_cache.bin";
constexpr size_t PREVIEW_CACHE_BYTES = 3583052;
constexpr size_t PREVIEW_DISC_ID_BYTES = 40;   // the disc's identity in the cache: hex digits

struct preview_buffers {
    uint32_t* scene[2];           // 320 x 224 slots, rows packed at scene_width
    int32_t scene_width[2];       // 1 to 320
    uint32_t* wide[2];            // 448 x 224 slots, rows packed at wide_width
    uint32_t wide_width[2];       // 0: the scene was not wider than 320
    int32_t wide_x[2];            // columns left of the 320-column picture inside the wide one
    stereo_frame* clip[2];        // 240,000 frames: 0 the Accurate recording, 1 the Clean one
    uint32_t* title;              // 320 x 224 slots, rows packed at title_width
    int32_t title_width;          // 1 to 320; 0 when the title was not taken
    uint32_t* movie;              // 640 x 360, the intro movie's picture
};

struct win_thread;

struct preview_state {
    preview_buffers buf;
    std::atomic<int32_t> ready{0};         // scenes, clips and title complete
    std::atomic<int32_t> movie_ready{0};   // the movie picture complete
    std::atomic<int32_t> movie_done{0};    // the movie picture's thread has finished, whatever came of it
    // Set by the capture thread as its last act, previews or not: a start
    // waiting for the console may join it now without blocking.
    std::atomic<int32_t> capture_done{0};
    // The capture's first boot failed: a game_boot_result, so the menu can say
    // at once that the disc will not start (0 while none failed).
    std::atomic<int32_t> boot_failure{0};
    // Set before joining at exit: a capture still running stops at its next
    // frame and stores nothing, so quitting never waits for it.
    std::atomic<int32_t> cancel{0};
    // Tests: runs on the capture thread after each of its boots (a test holds
    // the capture there to play a slow one).
    void (*after_boot)() = nullptr;
    win_thread* capture_thread;            // null when the cache loaded, and once joined
    win_thread* movie_thread;
    const char* disc_path;                 // the capture thread boots this
    // The identity of the disc the previews are for (preview_disc_identify):
    // a cache stores it and is used only for a disc of the same identity.
    char disc_id[PREVIEW_DISC_ID_BYTES + 1];
    const char* cache_path;                // where the capture is stored
};
extern preview_state previews;

// Zero-filled buffers (allocated once; later calls clear them). False when
// memory runs out.
bool previews_allocate();
void previews_free();

// The identity of the disc at disc_path into previews.disc_id: a digest of
// its track layout and its first 32 data sectors, read in a moment at
// start-up. False (and an empty identity) when it does not open.
bool preview_disc_identify(const char* disc_path);
// Loads the cache file into the buffers; false when it does not open, is short,
// fails its CRC, was taken from a disc of another identity than
// previews.disc_id, or holds a value no capture can give (the buffers may then
// be partly overwritten; a new capture refills them).
bool preview_cache_load(const char* path);
// Writes the buffers and previews.disc_id through a temporary file beside
// path, flushed to disk and renamed over it. False with a readable error,
// leaving any old file as it was.
bool preview_cache_save(const char* path, char* err, size_t err_size);

// The pad word of the scripted run for frame f: Start for frames 400-409 and
// 500-509, Right from 900 on (the UI-test mode plays the same script).
uint16_t preview_script_pad(int32_t frame);

// The capture itself (runs on the capture thread; tests call it directly):
// boots disc_path, records the scenes and clips, boots again for the title,
// saves the cache when cache_path is set. False when the first boot fails
// (its game_boot_result in previews.boot_failure) or the capture is cancelled.
// after_boot, when given, runs after each boot (tests choose a scene with it).
// What the game saves meanwhile goes to a backup-RAM store of the capture's
// own, empty at each capture: the player's store and file never see it.
bool preview_capture(const char* disc_path, const char* cache_path, void (*after_boot)() = nullptr);

// Start-up: identifies the disc and loads its cache (the ready flag is set at
// once), or starts the capture thread for disc_path, which stores what it
// takes at cache_path.
void previews_start_capture(const char* disc_path, const char* cache_path);
// Starts the movie-preview thread (after the movie libraries were looked for).
void previews_start_movie();
// True while a started capture thread has not finished: joining it would
// block until it does.
bool previews_capture_running();
// Joins the capture thread if it still runs (before the main thread touches
// the console).
void previews_join_capture();
// Joins both threads (exit), stopping a capture that still runs.
void previews_join_all();
