// ui/canvas_fill.cpp — the rasteriser: exact-area coverage per pixel, then straight-alpha blending
//
// Every edge adds its signed area into a row of cells; the running sum along a
// row is the winding-weighted coverage of each pixel. Coverage is |sum|
// saturated at 1, so either orientation fills, like orientations unite and an
// opposite contour inside another cuts a hole.
#include "ui/canvas.h"

#include <cmath>
#include <cstdlib>

static inline float cell_min(float a, float b) { return a < b ? a : b; }
static inline float cell_max(float a, float b) { return a > b ? a : b; }

// One row's piece of an edge, running from x to xn and adding d, into the row's cells.
// The piece must not cross the box's sides: clamped onto a side it is a
// vertical edge there, so what lies left of the box counts in column 0 and
// what lies right of it in the unread columns.
static void accumulate_piece(float* cell, float x, float xn, float d, float fw) {
    float l = cell_min(x, xn), r = cell_max(x, xn);
    l = cell_min(cell_max(l, 0), fw);
    r = cell_min(cell_max(r, 0), fw);
    int32_t i0 = (int32_t)floorf(l), i1 = (int32_t)ceilf(r);
    if (i1 <= i0 + 1) {
        // Within one column: split its strip by where its middle lies.
        float m = (l + r) / 2 - (float)i0;
        cell[i0] += d - d * m;
        cell[i0 + 1] += d * m;
        return;
    }
    // Across several columns: a triangle in the first and last, steps of s between.
    float s = 1 / (r - l);
    float f0 = l - (float)i0;
    float a0 = 0.5f * s * (1 - f0) * (1 - f0);
    float f1 = r - (float)i1 + 1;
    float am = 0.5f * s * f1 * f1;
    cell[i0] += d * a0;
    if (i1 == i0 + 2) {
        cell[i0 + 1] += d * (1 - a0 - am);
    } else {
        float a1 = s * (1.5f - f0);
        cell[i0 + 1] += d * (a1 - a0);
        for (int32_t i = i0 + 2; i <= i1 - 2; i++) cell[i] += d * s;
        float a2 = a1 + (float)(i1 - i0 - 3) * s;
        cell[i1 - 1] += d * (1 - a2 - am);
    }
    cell[i1] += d * am;
}

void canvas_accumulate_edge(float x0, float y0, float x1, float y1) {
    if (y0 == y1) return;
    // A coordinate that is not a finite number (a degenerate transform) adds nothing rather than writing anywhere.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
    const int32_t w = canvas.box_w, h = canvas.box_h;
    float dir = 1, xa = x0, ya = y0, xb = x1, yb = y1;
    if (y0 > y1) { dir = -1; xa = x1; ya = y1; xb = x0; yb = y0; }
    float dxdy = (xb - xa) / (yb - ya);
    if (ya < 0) { xa = xa - dxdy * ya; ya = 0; }
    if (ya >= (float)h) return;
    int32_t row = (int32_t)ya;
    float yend = cell_min((float)h, yb);
    float x = xa;
    const float fw = (float)w;
    for (; (float)row < yend; row++) {
        float dy = cell_min((float)(row + 1), yend) - cell_max((float)row, ya);
        if (dy <= 0) continue;
        float xn = x + dxdy * dy;
        float d = dy * dir;
        float* cell = canvas.coverage + (size_t)row * (size_t)(w + 2);
        // A piece that crosses a side of the box is cut there first: clamping
        // its ends alone would bend it and miscount the columns next to the side.
        bool cuts_left = (x < 0) != (xn < 0), cuts_right = (x > fw) != (xn > fw);
        if (!cuts_left && !cuts_right) {
            accumulate_piece(cell, x, xn, d, fw);
        } else {
            float cut[2];
            int cuts = 0;
            if (cuts_left) cut[cuts++] = (0 - x) / (xn - x);
            if (cuts_right) cut[cuts++] = (fw - x) / (xn - x);
            if (cuts == 2 && cut[0] > cut[1]) { float t = cut[0]; cut[0] = cut[1]; cut[1] = t; }
            float t_from = 0, x_from = x;
            for (int i = 0; i <= cuts; i++) {
                float t_to = i < cuts ? cut[i] : 1;
                float x_to = i < cuts ? x + (xn - x) * t_to : xn;
                accumulate_piece(cell, x_from, x_to, d * (t_to - t_from), fw);
                t_from = t_to;
                x_from = x_to;
            }
        }
        x = xn;
    }
}

// Straight-alpha "over" with 0 < a < 255, in integers so every build gives the same bytes.
static inline uint32_t blend(uint32_t dst, uint32_t colour, uint32_t a) {
    uint32_t inv = 255 - a;
    uint32_t sr = (colour >> 16) & 0xFF, sg = (colour >> 8) & 0xFF, sb = colour & 0xFF;
    uint32_t da = dst >> 24, dr = (dst >> 16) & 0xFF, dg = (dst >> 8) & 0xFF, db = dst & 0xFF;
    if (da == 255) {
        uint32_t r = (sr * a + dr * inv + 127) / 255;
        uint32_t g = (sg * a + dg * inv + 127) / 255;
        uint32_t b = (sb * a + db * inv + 127) / 255;
        return 0xFF000000u | r << 16 | g << 8 | b;
    }
    uint32_t oa = a + (inv * da) / 255;
    if (oa == 0) return dst;
    uint32_t r = (sr * a + (dr * inv * da) / 255) / oa;
    uint32_t g = (sg * a + (dg * inv * da) / 255) / oa;
    uint32_t b = (sb * a + (db * inv * da) / 255) / oa;
    if (r > 255) r = 255;
    if (g > 255) g = 255;
    if (b > 255) b = 255;
    return oa << 24 | r << 16 | g << 8 | b;
}

// The box edges as integers; coordinates far outside any target are pinned first.
static int32_t pinned(float v) {
    if (!(v > -1e9f)) return -1000000000;
    if (!(v < 1e9f)) return 1000000000;
    return (int32_t)v;
}

static bool coverage_room(size_t need) {
    if (need <= canvas.coverage_capacity) return true;
    free(canvas.coverage);
    canvas.coverage = (float*)malloc(need * sizeof(float));
    canvas.coverage_capacity = canvas.coverage ? need : 0;
    return canvas.coverage != nullptr;
}

void canvas_fill(uint32_t colour) {
    const int32_t point_count = canvas.point_count, contour_count = canvas.contour_count;
    if (point_count == 0 || !canvas.target) return;
    canvas_begin_path();   // every other way out leaves the path empty
    float min_x = 1e30f, min_y = 1e30f, max_x = -1e30f, max_y = -1e30f;
    for (int32_t i = 0; i < point_count; i++) {
        const canvas_point& p = canvas.points[i];
        min_x = cell_min(min_x, p.x);
        min_y = cell_min(min_y, p.y);
        max_x = cell_max(max_x, p.x);
        max_y = cell_max(max_y, p.y);
    }
    int32_t x0 = pinned(floorf(min_x)), y0 = pinned(floorf(min_y));
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    int32_t right = pinned(ceilf(max_x)) + 1, bottom = pinned(ceilf(max_y)) + 1;
    int32_t w = (canvas.target_width < right ? canvas.target_width : right) - x0;
    int32_t h = (canvas.target_height < bottom ? canvas.target_height : bottom) - y0;
    if (w <= 0 || h <= 0) return;
    const size_t stride = (size_t)w + 2;
    if (!coverage_room(stride * (size_t)h)) return;
    canvas.box_x0 = x0;
    canvas.box_y0 = y0;
    canvas.box_w = w;
    canvas.box_h = h;
    float* cells = canvas.coverage;
    for (size_t i = 0; i < stride * (size_t)h; i++) cells[i] = 0;

    // Each contour is closed here: its last point joins its first.
    const float fx = (float)x0, fy = (float)y0;
    for (int32_t c = 0; c < contour_count; c++) {
        int32_t first = canvas.contour_starts[c];
        int32_t end = c + 1 < contour_count ? canvas.contour_starts[c + 1] : point_count;
        for (int32_t k = first; k < end; k++) {
            const canvas_point& p = canvas.points[k];
            const canvas_point& q = canvas.points[k + 1 < end ? k + 1 : first];
            canvas_accumulate_edge(p.x - fx, p.y - fy, q.x - fx, q.y - fy);
        }
    }

    const uint32_t alpha = colour >> 24, opaque = colour | 0xFF000000u;
    for (int32_t j = 0; j < h; j++) {
        const float* row = cells + (size_t)j * stride;
        uint32_t* out = canvas.target + (size_t)(y0 + j) * (size_t)canvas.target_width + (size_t)x0;
        float s = 0;
        for (int32_t k = 0; k < w; k++) {
            s += row[k];
            float cov = fabsf(s);
            if (cov < 0.002f) continue;
            uint32_t a = cov >= 1 ? alpha : (uint32_t)((float)alpha * cov + 0.5f);
            if (a == 0) continue;
            out[k] = a >= 255 ? opaque : blend(out[k], colour, a);
        }
    }
}
