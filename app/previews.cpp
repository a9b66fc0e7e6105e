// app/previews.cpp — the preview-capture and movie-preview threads and the
// buffers they fill.
#include "app/previews.h"
#include "app/game_boot.h"
#include "console/argb_image.h"
#include "console/bram.h"
#include "console/io_pads.h"
#include "console/mixer.h"
#include "console/scheduler.h"
#include "console/vdp.h"
#include "game/wide_patch.h"
#include "movie/movie_hooks.h"
#include "platform/platform.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

preview_state previews;

template <typename T>
static bool fresh(T*& p, size_t count)
{
    if (!p) p = static_cast<T*>(calloc(count, sizeof(T)));
    else memset(static_cast<void*>(p), 0, count * sizeof(T));
    return p != nullptr;
}

bool previews_allocate()
{
    preview_buffers& b = previews.buf;
    bool ok = true;
    for (int s = 0; s < 2; s++) {
        ok = fresh(b.scene[s], PREVIEW_PIXELS) && ok;
        ok = fresh(b.wide[s], PREVIEW_WIDE_PIXELS) && ok;
        ok = fresh(b.clip[s], PREVIEW_CLIP_FRAMES) && ok;
        b.scene_width[s] = 0;
        b.wide_width[s] = 0;
        b.wide_x[s] = 0;
    }
    ok = fresh(b.title, PREVIEW_PIXELS) && ok;
    ok = fresh(b.movie, size_t(MOVIE_PREVIEW_WIDTH) * MOVIE_PREVIEW_HEIGHT) && ok;
    b.title_width = 0;
    previews.ready.store(0);
    previews.movie_ready.store(0);
    previews.movie_done.store(0);
    previews.capture_done.store(0);
    previews.boot_failure.store(0);
    previews.cancel.store(0);
    return ok;
}

void previews_free()
{
    preview_buffers& b = previews.buf;
    for (int s = 0; s < 2; s++) {
        free(b.scene[s]);
        free(b.wide[s]);
        free(b.clip[s]);
    }
    free(b.title);
    free(b.movie);
    b = preview_buffers{};
}

uint16_t preview_script_pad(int32_t frame)
{
    if ((frame >= 400 && frame <= 409) || (frame >= 500 && frame <= 509)) return 0x80;   // Start
    if (frame >= 900) return 0x08;                                                      // Right
    return 0;
}

// The capture's picture: 4:3 always, wide as well when True16:9 widened it.
static void capture_scene(int s, uint32_t* capture)
{
    preview_buffers& b = previews.buf;
    int32_t w = 0, h = 0;
    vdp_capture_argb(capture, w, h);
    int32_t rows = std::min(h, PREVIEW_HEIGHT);
    b.wide_x[s] = vdp_wide.extra_left;
    if (w > PREVIEW_WIDTH) {
        b.wide_width[s] = uint32_t(w);
        memcpy(b.wide[s], capture, size_t(w) * size_t(rows) * 4);
    } else {
        b.wide_width[s] = 0;
    }
    int32_t sw = std::min(w, PREVIEW_WIDTH);
    int32_t from = w > PREVIEW_WIDTH ? std::clamp(b.wide_x[s], 0, w - sw) : 0;
    b.scene_width[s] = sw;
    for (int32_t y = 0; y < rows; y++) memcpy(b.scene[s] + y * sw, capture + y * w + from, size_t(sw) * 4);
}

// Drains a mixer ring into a clip: whole chunks only, while they fit.
static void drain_into(int (*read)(stereo_frame*, int), stereo_frame* clip, int32_t& count, bool record,
                       stereo_frame* chunk)
{
    for (;;) {
        int n = read(chunk, 4096);
        if (n <= 0) break;
        if (record && count + n <= PREVIEW_CLIP_FRAMES) {
            memcpy(clip + count, chunk, size_t(n) * sizeof(stereo_frame));
            count += n;
        }
    }
}

static bool cancelled() { return previews.cancel.load(std::memory_order_relaxed) != 0; }

static bool capture_run(const char* disc_path, const char* cache_path, void (*after_boot)())
{
    static uint32_t capture[ARGB_MAX_WIDTH * ARGB_MAX_HEIGHT];
    static stereo_frame chunk[4096];
    char err[256];
    preview_buffers& b = previews.buf;
    int32_t booted = game_boot(disc_path, err, sizeof err);
    if (booted != GAME_BOOTED) {
        fprintf(stderr, "previews: %s\n", err);
        previews.boot_failure.store(booted, std::memory_order_release);
        return false;
    }
    if (after_boot) after_boot();
    uint8_t accurate = mixer.accurate_filter;
    mixer.accurate_filter = 1;
    mixer.dual_output = 1;   // the main ring carries the Accurate sound, the other ring the Clean one
    wide_set_enabled(1);
    int32_t counts[2] = {0, 0};
    for (int32_t f = 0; f <= PREVIEW_SCENE_FRAMES[1]; f++) {
        if (cancelled()) break;
        io_set_pad(0, preview_script_pad(f));
        sys_run_frame();
        bool record = f >= PREVIEW_CLIP_START;
        drain_into(mix_read_main, b.clip[0], counts[0], record, chunk);
        drain_into(mix_read_alt, b.clip[1], counts[1], record, chunk);
        for (int s = 0; s < 2; s++)
            if (f == PREVIEW_SCENE_FRAMES[s]) capture_scene(s, capture);
    }
    wide_set_enabled(0);
    mixer.accurate_filter = accurate;
    mixer.dual_output = 0;
    if (cancelled()) return false;

    // The title from a fresh boot left alone.
    if (game_boot(disc_path, err, sizeof err) == GAME_BOOTED) {
        if (after_boot) after_boot();
        io_set_pad(0, 0);
        for (int32_t f = 0; f < PREVIEW_TITLE_FRAMES; f++) {
            if (cancelled()) return false;
            sys_run_frame();
            drain_into(mix_read_main, nullptr, counts[0], false, chunk);
        }
        int32_t w = 0, h = 0;
        vdp_capture_argb(capture, w, h);
        b.title_width = std::min(w, PREVIEW_WIDTH);
        for (int32_t y = 0; y < std::min(h, PREVIEW_HEIGHT); y++)
            memcpy(b.title + y * b.title_width, capture + y * w, size_t(b.title_width) * 4);
    } else {
        fprintf(stderr, "previews: %s\n", err);
    }
    if (cache_path && !preview_cache_save(cache_path, err, sizeof err)) fprintf(stderr, "previews: %s\n", err);
    return true;
}

bool preview_capture(const char* disc_path, const char* cache_path, void (*after_boot)())
{
    // What the capture's runs of the game save goes to a store of their own,
    // empty at every capture: the player's store and file never see it.
    static bram_store own;
    memset(&own, 0, sizeof own);
    bram_store* player = bram_use(&own);
    bool ok = capture_run(disc_path, cache_path, after_boot);
    bram_use(player);
    return ok;
}

static int capture_thread(void*)
{
    if (preview_capture(previews.disc_path, previews.cache_path, previews.after_boot))
        previews.ready.exchange(1, std::memory_order_release);
    previews.capture_done.exchange(1, std::memory_order_release);
    return 0;
}

static int movie_thread(void*)
{
    // A 4K picture takes a while to decode: the game and its sound come first.
    win_thread_low_priority();
    if (movie_preview_frame(previews.buf.movie, MOVIE_PREVIEW_WIDTH, MOVIE_PREVIEW_HEIGHT))
        previews.movie_ready.exchange(1, std::memory_order_release);
    previews.movie_done.store(1, std::memory_order_release);
    return 0;
}

void previews_start_capture(const char* disc_path, const char* cache_path)
{
    previews.disc_path = disc_path;
    previews.cache_path = cache_path;
    // A disc that does not open has no previews to load; its capture fails
    // and says why.
    if (preview_disc_identify(disc_path) && preview_cache_load(cache_path)) {
        previews.ready.exchange(1, std::memory_order_release);
    } else {
        // What a failed load left in the buffers must not show through.
        previews_allocate();
        previews.capture_thread = win_thread_start(capture_thread, nullptr);
    }
}

void previews_start_movie() { previews.movie_thread = win_thread_start(movie_thread, nullptr); }

bool previews_capture_running()
{
    return previews.capture_thread && !previews.capture_done.load(std::memory_order_acquire);
}

void previews_join_capture()
{
    win_thread_join(previews.capture_thread);
    previews.capture_thread = nullptr;
}

void previews_join_all()
{
    previews.cancel.store(1, std::memory_order_relaxed);
    previews_join_capture();
    // At its low priority on a busy machine, a 4K picture may take the movie's
    // preview seconds yet: the program ends without it (it touches nothing
    // after movie_stop_everything but its own decoder).
    if (previews.movie_done.load(std::memory_order_acquire)) win_thread_join(previews.movie_thread);
    else win_thread_detach(previews.movie_thread);
    previews.movie_thread = nullptr;
}
