// tests/canvas/canvas_rig.h — a pixel buffer bound to the canvas from the program's start state
#pragma once
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ui/canvas.h"

struct picture {
    int32_t w, h;
    std::vector<uint32_t> px;
    picture(int32_t width, int32_t height, uint32_t fill = 0) : w(width), h(height), px((size_t)width * height, fill) {}
    uint32_t& at(int32_t x, int32_t y) { return px[(size_t)y * w + x]; }
    uint32_t alpha(int32_t x, int32_t y) { return at(x, y) >> 24; }
};

// The canvas as the program starts it (storage released, identity, empty path),
// bound to p: no test depends on what an earlier one left.
inline void canvas_fresh(picture* p) {
    free(canvas.points);
    free(canvas.contour_starts);
    free(canvas.coverage);
    canvas = canvas_state{};
    if (p) canvas_bind(p->px.data(), p->w, p->h);
}

// Signed area (shoelace, target coordinates) of contour c of the current path.
inline double contour_area(int32_t c) {
    int32_t first = canvas.contour_starts[c];
    int32_t end = c + 1 < canvas.contour_count ? canvas.contour_starts[c + 1] : canvas.point_count;
    double s = 0;
    for (int32_t k = first; k < end; k++) {
        const canvas_point& p = canvas.points[k];
        const canvas_point& q = canvas.points[k + 1 < end ? k + 1 : first];
        s += (double)p.x * q.y - (double)q.x * p.y;
    }
    return s / 2;
}

inline int32_t contour_size(int32_t c) {
    int32_t end = c + 1 < canvas.contour_count ? canvas.contour_starts[c + 1] : canvas.point_count;
    return end - canvas.contour_starts[c];
}
