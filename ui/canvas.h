// ui/canvas.h — the vector canvas: anti-aliased shapes and text into 32-bit ARGB buffers
//
// One process-wide state. Callers bind a pixel buffer, set a transform, build
// a path (contours of points, transformed as they are added) and fill it with
// one colour. Colours are 0xAARRGGBB with straight alpha, in the fill and in
// the target. Not thread-safe: only the drawing thread uses it.
#pragma once
#include <cstddef>
#include <cstdint>

struct canvas_point { float x, y; };
// x' = a·x + c·y + e, y' = b·x + d·y + f
struct canvas_matrix { float a, b, c, d, e, f; };

enum { canvas_stack_max = 16, canvas_font_slots = 5 };

struct canvas_state {
    uint32_t* target;                 // not owned
    int32_t target_width, target_height;
    canvas_matrix matrix = {1, 0, 0, 1, 0, 0};   // everything else starts at zero
    canvas_matrix matrix_stack[canvas_stack_max];
    int32_t stack_depth;

    canvas_point* points;             // target pixel coordinates
    int32_t point_count, point_capacity;
    int32_t* contour_starts;          // index into points where each contour begins
    int32_t contour_count, contour_capacity;
    canvas_point last_point;          // caller units: where the next quadratic segment starts

    float* coverage;                  // one fill's cells: H rows of W + 2
    size_t coverage_capacity;         // in floats
    int32_t box_x0, box_y0, box_w, box_h;
};
extern canvas_state canvas;

// Target and transform
void canvas_bind(uint32_t* pixels, int32_t width, int32_t height);  // also forgets saved matrices
void canvas_clear(uint32_t colour);                                  // every pixel, no blending
void canvas_identity();
void canvas_save();                                                  // ignored when 16 are saved
void canvas_restore();                                               // ignored when none is saved
void canvas_transform(canvas_matrix m);                              // m applies to points first
void canvas_translate(float tx, float ty);
void canvas_scale(float sx, float sy);
void canvas_rotate(float degrees);                                   // clockwise on screen (y down)

// Path
void canvas_begin_path();
void canvas_move_to(float x, float y);               // starts a contour
void canvas_line_to(float x, float y);
void canvas_quad_to(float cx, float cy, float x, float y);  // from last_point, flattened by its length on the target
void canvas_close_contour(int32_t start);            // makes the contour at start wind clockwise on screen

// Shapes: each contour is closed and wound clockwise on screen, so shapes of
// one path unite; a ring's inner contour winds the other way and is a hole.
void canvas_rect(float x, float y, float w, float h);
void canvas_polygon(const canvas_point* points, int32_t count);
void canvas_circle(float cx, float cy, float r);     // 12 to 160 points by the radius on the target
void canvas_ring(float cx, float cy, float r, float width);
void canvas_stroke_polyline(const canvas_point* points, int32_t count, float width, bool closed);  // round joins and caps

// Fill: blends the path into the target in one colour and empties the path
// (with no target bound or an empty path it does nothing and keeps the path).
void canvas_fill(uint32_t colour);
void canvas_accumulate_edge(float x0, float y0, float x1, float y1);  // one edge in box coordinates

// Text. Slots: 0 Archivo black expanded, 1 Archivo black extra-condensed,
// 2 Archivo bold, 3 Archivo medium, 4 Dela Gothic One. Characters a slot lacks
// come from slot 2 (below U+3000) or slot 4. Size is ascender minus descender
// in pixels; y is the baseline. Text adds outlines to the path: fill after.
void canvas_init_fonts();                                    // once; every text call does it
bool canvas_font_loaded(int32_t slot);
float canvas_font_ascent(int32_t slot, float size);          // pixels above the baseline
float canvas_text(int32_t slot, float size, float x, float y, const char* text);  // returns the advance
float canvas_measure_text(int32_t slot, float size, const char* text);            // same advance, no path
float canvas_text_wrapped(int32_t slot, float size, float x, float y, float max_width, float line_height,
                          const char* text);                 // greedy at spaces; returns lines × line height
float canvas_text_run(int32_t slot, float size, float x, float y, const char* text, bool draw);
