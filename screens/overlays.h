// screens/overlays.h — what is drawn over the game: the toast (a message for
// 2.5 s), the FPS counter, and the caption badge the intro movie fades in and
// out (the program hands toast_draw to the movie at start-up). Each is drawn
// with the canvas into a bitmap of its own and put on screen blended by the
// presenter. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ui/present_layout.h"   // gl_rect

constexpr size_t TOAST_TEXT_SIZE = 160;          // 159 bytes and the terminator
constexpr double TOAST_SECONDS = 2.5;
// A toast's lines, in the overlay's units: the widest line leaves the tag and
// its shadow inside the 640-unit bitmap, which grows a line height for every
// line after the first. Each line holds one byte at least.
constexpr float TOAST_LINE_WIDTH = 580, TOAST_LINE_HEIGHT = 24;
constexpr int32_t TOAST_MAX_LINES = int32_t(TOAST_TEXT_SIZE) - 1;

struct toast_line {
    int32_t start, length;   // bytes of the text
};

// A cached ARGB bitmap, reallocated only when the size it must have changes.
struct overlay_bitmap {
    uint32_t* pixels = nullptr;
    int32_t width = 0, height = 0;
};

struct overlay_state {
    char toast[TOAST_TEXT_SIZE] = {};
    double toast_until = 0;          // clock time the toast expires
    char counter[32] = {};
    overlay_bitmap fps = {}, caption = {};
    double (*now)();                 // seconds, monotonic
};
extern overlay_state overlays;

// A message for the player, formatted like printf and cut at 159 bytes (never
// inside a character); it replaces any toast on screen and stays 2.5 s.
void toast_show(const char* format, ...) __attribute__((format(printf, 1, 2)));
void toast_text(const char* text);     // the same for a plain text (the input layer's hook)
bool toast_visible();                  // the current toast has not expired

// The FPS counter (when show_fps is on) and the toast, over the game: called
// once per displayed game frame after the game picture.
void fps_overlay(double fps);
// Breaks a toast into lines at most TOAST_LINE_WIDTH wide: at spaces, and a
// word too wide for a line of its own after its last '/' that fits, else
// between characters. The number of lines (0 for an empty text).
int32_t toast_wrap(const char* text, toast_line* lines, int32_t max_lines);
// The bitmap that holds the toast (may be null) and the counter, scaled by s.
void fps_toast_size(const char* toast_text, float s, int32_t* width, int32_t* height);
// Draws the toast and the counter (either may be null) into a bitmap of
// width x height, scaled by s.
void fps_toast_render(uint32_t* pixels, int32_t width, int32_t height, float s, const char* toast_text,
                      const char* counter_text);

// The caption badge in the lower right of rect (window pixels) at alpha 0..1.
void toast_draw(const char* text, float alpha, gl_rect rect);
void toast_measure(const char* text, float s, int32_t* width, int32_t* height);
void toast_render(uint32_t* pixels, int32_t width, int32_t height, float s, const char* text);
void overlay_fade(uint32_t* pixels, size_t count, float alpha);   // every alpha byte scaled, colours kept
bool overlay_bitmap_fit(overlay_bitmap& b, int32_t width, int32_t height);
