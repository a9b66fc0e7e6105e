// The canvas's transform, its stack, the path storage and the shape builders.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/canvas/canvas_rig.h"

// Where the current matrix puts a point: the point the path stores for it.
static canvas_point mapped(float x, float y) {
    // Drops the current path so that the new point gets index 0. A caller that still needs its own
    // path must build it again afterwards.
    canvas_begin_path();
    canvas_move_to(x, y);
    return canvas.points[0];
}

TEST(canvas_transform, composition_applies_the_newest_transform_to_points_first) {
    struct row {
        const char* name;
        std::function<void()> build;
        canvas_point in, want;
    };
    // In the first row (1, 1) is scaled to (2, 3) and then moved to (12, 23); in the second it is
    // moved to (11, 21) and then scaled to (22, 63). The general matrix lists its fields as a, b,
    // c, d, e, f with x' = ax + cy + e and y' = bx + dy + f, so (2, 3) lands on (6, 18).
    const row rows[] = {
        {"translate then scale: the scale acts first", [] { canvas_translate(10, 20); canvas_scale(2, 3); }, {1, 1}, {12, 23}},
        {"scale then translate: the translation is scaled", [] { canvas_scale(2, 3); canvas_translate(10, 20); }, {1, 1}, {22, 63}},
        {"rotate 90 turns x toward y (clockwise with y down)", [] { canvas_rotate(90); }, {1, 0}, {0, 1}},
        {"rotate -90 turns y toward x", [] { canvas_rotate(-90); }, {0, 1}, {1, 0}},
        {"rotation about a point", [] { canvas_translate(100, 50); canvas_rotate(180); canvas_translate(-100, -50); }, {110, 50}, {90, 50}},
        {"a mirror flips x", [] { canvas_scale(-1, 1); }, {3, 4}, {-3, 4}},
        {"a general matrix", [] { canvas_transform({2, 1, -1, 3, 5, 7}); }, {2, 3}, {2 * 2 - 3 + 5, 2 + 3 * 3 + 7}},
        {"identity forgets everything before it", [] { canvas_scale(5, 5); canvas_identity(); canvas_translate(1, 1); }, {2, 2}, {3, 3}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Resets the matrix to the identity, so no row inherits the transform of the one before.
        // Paths can be built with no target bound.
        canvas_fresh(nullptr);
        r.build();
        canvas_point got = mapped(r.in.x, r.in.y);
        EXPECT_NEAR(got.x, r.want.x, 1e-5);
        EXPECT_NEAR(got.y, r.want.y, 1e-5);
    }
}

TEST(canvas_transform, points_keep_the_matrix_they_were_added_under) {
    canvas_fresh(nullptr);
    canvas_begin_path();
    canvas_move_to(1, 1);
    canvas_scale(10, 10);
    canvas_line_to(1, 1);
    // The matrix is applied when a point is added, not when the path is filled: the same (1, 1) is
    // stored as 1 before the scale and as 10 after it.
    EXPECT_FLOAT_EQ(canvas.points[0].x, 1);
    EXPECT_FLOAT_EQ(canvas.points[1].x, 10);
}

TEST(canvas_transform, the_stack_holds_sixteen_and_ignores_more) {
    canvas_fresh(nullptr);
    for (int i = 1; i <= 17; i++) {
        canvas_translate(1, 0);   // the matrix's e is i when save number i is tried
        canvas_save();
    }
    // Seventeen saves were tried. The current matrix has e = 17 here, and the top saved one has
    // 16.
    EXPECT_EQ(canvas.stack_depth, 16);
    canvas_restore();
    EXPECT_FLOAT_EQ(canvas.matrix.e, 16) << "the 17th save must not have replaced the 16th";
    // Pops saves 15 down to 1, which empties the stack and leaves the matrix of the first save.
    for (int i = 0; i < 15; i++) canvas_restore();
    EXPECT_FLOAT_EQ(canvas.matrix.e, 1);
    canvas_translate(5, 0);
    canvas_restore();   // nothing left: ignored
    // 1 + 5 = 6: a restore on an empty stack leaves the current matrix alone.
    EXPECT_FLOAT_EQ(canvas.matrix.e, 6);
    EXPECT_EQ(canvas.stack_depth, 0);
}

TEST(canvas_transform, binding_forgets_saved_matrices_but_keeps_the_current_one) {
    picture p(4, 4);
    canvas_fresh(&p);
    canvas_save();
    canvas_translate(7, 0);
    // The second bind is the step under test. If it kept the saved identity, the restore below
    // would bring e back to 0 instead of leaving 7.
    canvas_bind(p.px.data(), p.w, p.h);
    canvas_restore();
    EXPECT_FLOAT_EQ(canvas.matrix.e, 7);
}

TEST(canvas_clear, writes_every_pixel_and_nothing_for_an_empty_target) {
    picture p(5, 3, 0x12345678);
    canvas_fresh(&p);
    canvas_clear(0xFF00FF00);
    for (uint32_t v : p.px) EXPECT_EQ(v, 0xFF00FF00u);
    picture q(5, 3, 0x12345678);
    // The width is 0 but the buffer is real, so a stray write would change a pixel and be seen.
    canvas_bind(q.px.data(), 0, 3);
    canvas_clear(0xFFFFFFFF);
    for (uint32_t v : q.px) EXPECT_EQ(v, 0x12345678u);
}

// Orientation: every contour a builder makes has non-negative area on the target.
TEST(canvas_shapes, contours_wind_clockwise_on_screen_whatever_the_transform) {
    // The shoelace sum in contour_area gives -100 for this order and +100 for the other, because y
    // grows downward.
    const canvas_point ccw[] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};   // counter-clockwise with y down
    const canvas_point cw[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct row {
        const char* name;
        // Kept apart because the shape is built twice under one transform, which must be applied
        // only once.
        std::function<void()> transform, build;
        bool reversed;   // the stored points run opposite to the order given
    };
    // A mirror in one axis has a negative determinant and flips the turning direction, so the
    // builder has to reverse the points. A half turn has a positive one and needs no reversal.
    const row rows[] = {
        {"rect under the identity keeps its order", [] {}, [] { canvas_rect(0, 0, 10, 10); }, false},
        {"clockwise polygon keeps its order", [] {}, [&] { canvas_polygon(cw, 4); }, false},
        {"counter-clockwise polygon is reversed", [] {}, [&] { canvas_polygon(ccw, 4); }, true},
        {"rect under a mirror is reversed", [] { canvas_scale(-1, 1); }, [] { canvas_rect(0, 0, 10, 10); }, true},
        {"rect mirrored in y is reversed", [] { canvas_scale(1, -1); }, [] { canvas_rect(0, 0, 10, 10); }, true},
        {"rect turned half way keeps its order", [] { canvas_rotate(180); }, [] { canvas_rect(0, 0, 10, 10); }, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        canvas_fresh(nullptr);
        r.transform();
        canvas_begin_path();
        r.build();
        ASSERT_EQ(canvas.contour_count, 1);
        ASSERT_EQ(canvas.point_count, 4);
        EXPECT_GT(contour_area(0), 0);
        // The first point given is (0, 0); reversal moves it to the end.
        canvas_point origin = mapped(0, 0);
        // Finding the origin above replaced the path with a single point, so the shape is built
        // again under the same matrix.
        canvas_begin_path();
        r.build();
        canvas_point first = canvas.points[r.reversed ? 3 : 0];
        EXPECT_FLOAT_EQ(first.x, origin.x);
        EXPECT_FLOAT_EQ(first.y, origin.y);
    }
}

TEST(canvas_shapes, circle_points_follow_the_radius_on_the_target) {
    struct row {
        const char* name;
        float scale, r;
        int32_t want;
    };
    // The counts fit 12 plus 0.6 times the radius on the target, truncated and capped at 160.
    // Radius 10 at scale 0.5 is 5 on the target, giving 12 + 3 = 15; radius 100 at scale 3 would
    // give 192 and meets the cap.
    const row rows[] = {
        {"radius 100: 12 + 60", 1, 100, 72},
        {"radius 100 drawn three times larger: capped", 3, 100, 160},
        {"a dot keeps the minimum", 1, 0.5f, 12},
        {"radius 0", 1, 0, 12},
        {"radius 10 halved on the target", 0.5f, 10, 15},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        canvas_fresh(nullptr);
        canvas_scale(r.scale, r.scale);
        canvas_circle(50, 50, r.r);
        EXPECT_EQ(canvas.point_count, r.want);
        EXPECT_EQ(canvas.contour_count, 1);
        // Every point lies on the circle, the first at angle 0.
        EXPECT_FLOAT_EQ(canvas.points[0].x, (50 + r.r) * r.scale);
        for (int32_t i = 0; i < canvas.point_count; i++)
            EXPECT_NEAR(std::hypot(canvas.points[i].x - 50 * r.scale, canvas.points[i].y - 50 * r.scale),
                        r.r * r.scale, 1e-3);
    }
}

TEST(canvas_shapes, a_ring_is_an_outer_circle_and_a_hole_of_the_same_count) {
    canvas_fresh(nullptr);
    // Outer radius 50 and thickness 10 leave a hole of radius 40. A circle of radius 40 alone
    // would have 36 points, so 42 in both contours shows that the hole takes the outer circle's
    // count.
    canvas_ring(100, 100, 50, 10);
    ASSERT_EQ(canvas.contour_count, 2);
    EXPECT_EQ(contour_size(0), 42);
    EXPECT_EQ(contour_size(1), 42);
    EXPECT_GT(contour_area(0), 0);
    EXPECT_LT(contour_area(1), 0);
    // The contour is a polygon inside the circle and so slightly smaller: with 42 points it falls
    // about 0.4 percent short, within the 1 percent allowed.
    EXPECT_NEAR(contour_area(0), M_PI * 50 * 50, M_PI * 50 * 50 * 0.01);
    EXPECT_NEAR(-contour_area(1), M_PI * 40 * 40, M_PI * 40 * 40 * 0.01);
}

TEST(canvas_shapes, strokes_are_quads_per_segment_and_discs_per_point) {
    const canvas_point triangle[] = {{10, 10}, {60, 10}, {35, 50}};
    // About 0.00001 apart, under the 0.0001 limit for a quad, yet still two points with a disc
    // each.
    const canvas_point repeated[] = {{10, 10}, {10.00001f, 10}};
    struct row {
        const char* name;
        const canvas_point* pts;
        int32_t count;
        bool closed;
        int32_t quads, discs;
    };
    const row rows[] = {
        {"one point: a disc only", triangle, 1, false, 0, 1},
        {"one point closed: still a disc only", triangle, 1, true, 0, 1},
        {"a segment shorter than 0.0001: no quad, two discs", repeated, 2, false, 0, 2},
        {"open triangle: two quads, three discs", triangle, 3, false, 2, 3},
        {"closed triangle: three quads, three discs", triangle, 3, true, 3, 3},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        canvas_fresh(nullptr);
        canvas_stroke_polyline(r.pts, r.count, 6, r.closed);
        ASSERT_EQ(canvas.contour_count, r.quads + r.discs);
        for (int32_t c = 0; c < canvas.contour_count; c++) {
            // Relies on the storage order: the quads come first, then the discs.
            EXPECT_EQ(contour_size(c), c < r.quads ? 4 : 12 + 1) << "contour " << c;   // hw 3: 12 + trunc(1.8)
            EXPECT_GT(contour_area(c), 0) << "contour " << c;
        }
        // A quad is as wide as the line: its area is the segment's length times the width.
        if (r.quads) { EXPECT_NEAR(contour_area(0), 50 * 6, 1e-3); }
    }
}

TEST(canvas_path, storage_starts_at_4096_points_and_256_contours_and_doubles) {
    canvas_fresh(nullptr);
    canvas_move_to(0, 0);
    EXPECT_EQ(canvas.point_capacity, 4096);
    EXPECT_EQ(canvas.contour_capacity, 256);
    // Adds points 2 to 4,096, which fills the first allocation exactly without growing it.
    for (int i = 1; i < 4096; i++) canvas_line_to((float)i, 0);
    EXPECT_EQ(canvas.point_capacity, 4096);
    canvas_line_to(1, 1);   // the 4,097th point
    EXPECT_EQ(canvas.point_capacity, 8192);
    EXPECT_EQ(canvas.point_count, 4097);
    EXPECT_FLOAT_EQ(canvas.points[4095].x, 4095) << "points survive the move to larger storage";
    // The path already has one contour, so the last of these is the 257th, one more than the first
    // allocation holds.
    for (int i = 1; i <= 256; i++) canvas_move_to(0, (float)i);
    EXPECT_EQ(canvas.contour_capacity, 512);
    EXPECT_EQ(canvas.contour_count, 257);
    // A new path reuses the storage.
    canvas_begin_path();
    EXPECT_EQ(canvas.point_count, 0);
    EXPECT_EQ(canvas.point_capacity, 8192);
}

TEST(canvas_path, quadratic_segments_by_their_control_polygon_on_the_target) {
    struct row {
        const char* name;
        float scale;
        canvas_point c, p1;   // from (0, 0)
        int32_t segments;
    };
    // The length is start to control point plus control point to end, measured after the
    // transform. The second row has 10 + 20 = 30; the third has 5 + 10 = 15, doubled by the scale
    // to 30, and so gets the same 12 segments.
    const row rows[] = {
        {"1.5 pixels long: one line", 1, {0.75f, 0}, {0.75f, 0.75f}, 1},
        {"30 pixels long: 12 segments", 1, {10, 0}, {10, 20}, 12},
        {"15 long drawn twice as large: 12 segments", 2, {5, 0}, {5, 10}, 12},
        {"100 pixels long: 24 segments", 1, {50, 0}, {50, 50}, 24},
        {"64 pixels long: the cap", 1, {32, 0}, {32, 32}, 24},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        canvas_fresh(nullptr);
        canvas_scale(r.scale, r.scale);
        canvas_move_to(0, 0);
        canvas_quad_to(r.c.x, r.c.y, r.p1.x, r.p1.y);
        ASSERT_EQ(canvas.point_count, 1 + r.segments);
        EXPECT_FLOAT_EQ(canvas.points[r.segments].x, r.p1.x * r.scale) << "the curve ends on its end point";
        EXPECT_FLOAT_EQ(canvas.points[r.segments].y, r.p1.y * r.scale);
        // last_point stays in caller units while the stored points are on the target: at scale 2
        // it holds 5 where the stored x is 10.
        EXPECT_FLOAT_EQ(canvas.last_point.x, r.p1.x);
        // The middle of the curve is a quarter of each end plus half the control point.
        if (r.segments % 2 == 0) {
            // Only an even count puts a point at the curve's middle. With 12 segments it is index
            // 6, since index 0 is the start; the second row expects (7.5, 5) there. The start is
            // (0, 0) and adds nothing to the sum.
            canvas_point mid = canvas.points[r.segments / 2];
            EXPECT_NEAR(mid.x, (0.5f * r.c.x + 0.25f * r.p1.x) * r.scale, 1e-4);
            EXPECT_NEAR(mid.y, (0.5f * r.c.y + 0.25f * r.p1.y) * r.scale, 1e-4);
        }
    }
}
