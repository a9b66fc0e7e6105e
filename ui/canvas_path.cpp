// ui/canvas_path.cpp — target binding, the transform and its stack, path storage and the shape builders
#include "ui/canvas.h"

#include <cmath>
#include <cstdlib>

canvas_state canvas;

void canvas_bind(uint32_t* pixels, int32_t width, int32_t height) {
    canvas.target = pixels;
    canvas.target_width = width;
    canvas.target_height = height;
    canvas.stack_depth = 0;
}

void canvas_clear(uint32_t colour) {
    if (!canvas.target || canvas.target_width <= 0 || canvas.target_height <= 0) return;
    size_t n = (size_t)canvas.target_width * (size_t)canvas.target_height;
    for (size_t i = 0; i < n; i++) canvas.target[i] = colour;
}

void canvas_identity() { canvas.matrix = {1, 0, 0, 1, 0, 0}; }

void canvas_save() {
    if (canvas.stack_depth < canvas_stack_max) canvas.matrix_stack[canvas.stack_depth++] = canvas.matrix;
}

void canvas_restore() {
    if (canvas.stack_depth > 0) canvas.matrix = canvas.matrix_stack[--canvas.stack_depth];
}

void canvas_transform(canvas_matrix m) {
    const canvas_matrix t = canvas.matrix;
    canvas.matrix = {t.a * m.a + t.c * m.b, t.b * m.a + t.d * m.b,
                     t.a * m.c + t.c * m.d, t.b * m.c + t.d * m.d,
                     t.a * m.e + t.c * m.f + t.e, t.b * m.e + t.d * m.f + t.f};
}

void canvas_translate(float tx, float ty) { canvas_transform({1, 0, 0, 1, tx, ty}); }
void canvas_scale(float sx, float sy) { canvas_transform({sx, 0, 0, sy, 0, 0}); }

void canvas_rotate(float degrees) {
    float r = degrees * 3.1415927f / 180.0f;
    float c = cosf(r), s = sinf(r);
    canvas_transform({c, s, -s, c, 0, 0});
}

// The linear factor of the transform: how much a length in caller units grows on the target.
static float matrix_linear_scale() {
    const canvas_matrix& m = canvas.matrix;
    return sqrtf(fabsf(m.a * m.d - m.b * m.c));
}

// Grows an array to 'first' elements, then doubles it; false when memory ran out
// (the caller then drops what it was adding and the path stays as it was).
template <typename T> static bool make_room(T*& items, int32_t count, int32_t& capacity, int32_t first) {
    if (count < capacity) return true;
    int32_t grown = capacity == 0 ? first : capacity * 2;
    T* bigger = (T*)realloc(items, (size_t)grown * sizeof(T));
    if (!bigger) return false;
    items = bigger;
    capacity = grown;
    return true;
}

void canvas_begin_path() {
    canvas.point_count = 0;
    canvas.contour_count = 0;
}

void canvas_line_to(float x, float y) {
    if (!make_room(canvas.points, canvas.point_count, canvas.point_capacity, 4096)) return;
    const canvas_matrix& m = canvas.matrix;
    canvas.points[canvas.point_count++] = {m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
}

void canvas_move_to(float x, float y) {
    if (make_room(canvas.contour_starts, canvas.contour_count, canvas.contour_capacity, 256))
        canvas.contour_starts[canvas.contour_count++] = canvas.point_count;
    canvas_line_to(x, y);
    canvas.last_point = {x, y};
}

// A point of a builder: it also becomes the start of a following curve.
static void add_point(float x, float y) {
    canvas_line_to(x, y);
    canvas.last_point = {x, y};
}

void canvas_quad_to(float cx, float cy, float x, float y) {
    const canvas_point p0 = canvas.last_point;
    float len = matrix_linear_scale() *
                (fabsf(cx - p0.x) + fabsf(cy - p0.y) + fabsf(x - cx) + fabsf(y - cy));
    int n = len < 2 ? 1 : len < 64 ? 2 + (int)(len / 3) : 24;
    for (int k = 1; k <= n; k++) {
        float t = (float)k / (float)n, u = 1 - t;
        add_point(u * u * p0.x + 2 * u * t * cx + t * t * x, u * u * p0.y + 2 * u * t * cy + t * t * y);
    }
}

static void reverse_points(int32_t first, int32_t end) {
    for (int32_t i = first, j = end - 1; i < j; i++, j--) {
        canvas_point t = canvas.points[i];
        canvas.points[i] = canvas.points[j];
        canvas.points[j] = t;
    }
}

void canvas_close_contour(int32_t start) {
    if (start < 0 || start >= canvas.point_count) return;
    int32_t end = canvas.point_count;
    for (int32_t i = 0; i < canvas.contour_count; i++)
        if (canvas.contour_starts[i] > start) { end = canvas.contour_starts[i]; break; }
    float s = 0;
    for (int32_t j = start; j < end; j++) {
        const canvas_point& p = canvas.points[j];
        const canvas_point& q = canvas.points[j + 1 < end ? j + 1 : start];
        s += p.x * q.y - q.x * p.y;
    }
    if (s < 0) reverse_points(start, end);
}

void canvas_rect(float x, float y, float w, float h) {
    int32_t start = canvas.point_count;
    canvas_move_to(x, y);
    add_point(x + w, y);
    add_point(x + w, y + h);
    add_point(x, y + h);
    canvas_close_contour(start);
}

void canvas_polygon(const canvas_point* points, int32_t count) {
    if (count < 1) return;
    int32_t start = canvas.point_count;
    canvas_move_to(points[0].x, points[0].y);
    for (int32_t i = 1; i < count; i++) add_point(points[i].x, points[i].y);
    canvas_close_contour(start);
}

// Points of a circle of radius r as drawn: 12 for a dot, up to 160 for a large disc.
static int circle_segments(float r) {
    float k = 0.6f * r * matrix_linear_scale();
    if (!(k < 148.0f)) return 160;         // also a radius that is not a number
    if (k <= -11.0f) return 1;             // a negative radius: a single point
    return 12 + (int)k;
}

// One closed circle contour of n points starting at angle 0; returns where it starts.
static int32_t circle_contour(float cx, float cy, float r, int n) {
    int32_t start = canvas.point_count;
    canvas_move_to(cx + r, cy);
    for (int i = 1; i < n; i++) {
        float theta = (float)i * 6.2831855f / (float)n;
        add_point(cx + r * cosf(theta), cy + r * sinf(theta));
    }
    canvas_close_contour(start);
    return start;
}

void canvas_circle(float cx, float cy, float r) { circle_contour(cx, cy, r, circle_segments(r)); }

void canvas_ring(float cx, float cy, float r, float width) {
    int n = circle_segments(r);
    circle_contour(cx, cy, r, n);
    int32_t inner = circle_contour(cx, cy, r - width, n);
    reverse_points(inner, canvas.point_count);   // against the outer one: a hole
}

void canvas_stroke_polyline(const canvas_point* points, int32_t count, float width, bool closed) {
    if (count < 1) return;
    float hw = width * 0.5f;
    int32_t segments = closed ? count : count - 1;
    for (int32_t i = 0; i < segments; i++) {
        canvas_point p = points[i], q = points[(i + 1) % count];
        float dx = q.x - p.x, dy = q.y - p.y;
        float len = sqrtf(dx * dx + dy * dy);
        if (len < 0.0001f) continue;
        float nx = -dy / len * hw, ny = dx / len * hw;
        int32_t start = canvas.point_count;
        canvas_move_to(p.x + nx, p.y + ny);
        add_point(q.x + nx, q.y + ny);
        add_point(q.x - nx, q.y - ny);
        add_point(p.x - nx, p.y - ny);
        canvas_close_contour(start);
    }
    // Discs on every point give round joins and caps; all contours are positive, so they unite.
    for (int32_t i = 0; i < count; i++) canvas_circle(points[i].x, points[i].y, hw);
}
