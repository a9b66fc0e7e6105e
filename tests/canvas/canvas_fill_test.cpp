// The fill: coverage at the edges of shapes, the winding rule, clipping and the blend.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/canvas/canvas_rig.h"

// The fill's coverage of a pixel as 0..255: white drawn onto a transparent
// target leaves exactly that alpha.
static const uint32_t white = 0xFFFFFFFF;

// Each row builds a path on a clear 24 by 24 target, fills it in opaque white and reads six
// pixels, chosen both inside the shape and just beyond its edges.
TEST(canvas_fill, coverage_at_shape_edges) {
    struct probe { int32_t x, y; uint32_t want; };
    struct row {
        const char* name;
        std::function<void()> build;
        // A shorter list would be padded with {0, 0, 0}, which claims that the top left pixel is
        // empty; a row whose shape covers that corner must therefore give all six.
        probe probes[6];
    };
    // Coverage c becomes 255c rounded to the nearest level: 0.5 gives 128, a corner of 0.5 by 0.5
    // gives 0.25 and so 64, and the 0.003 sliver gives 0.765 and so 1.
    const row rows[] = {
        {"rect on whole pixels: full inside, nothing outside",
         [] { canvas_rect(2, 3, 4, 5); },
         {{2, 3, 255}, {5, 7, 255}, {1, 3, 0}, {6, 3, 0}, {2, 2, 0}, {2, 8, 0}}},
        {"edges on half pixels: 0.5 coverage is 128",
         [] { canvas_rect(10.5f, 2, 10, 4); },
         {{10, 2, 128}, {11, 2, 255}, {19, 2, 255}, {20, 2, 128}, {9, 2, 0}, {21, 2, 0}}},
        {"a quarter-covered corner pixel",
         [] { canvas_rect(2.5f, 2.5f, 3, 3); },
         {{2, 2, 64}, {3, 2, 128}, {3, 3, 255}, {5, 5, 64}, {5, 3, 128}, {1, 1, 0}}},
        {"a sliver of 0.001 leaves the pixel alone",
         [] { canvas_rect(4, 1, 0.001f, 1); },
         {{4, 1, 0}, {3, 1, 0}, {5, 1, 0}, {4, 0, 0}, {4, 2, 0}, {0, 0, 0}}},
        {"a sliver of 0.003 touches it",
         [] { canvas_rect(4, 1, 0.003f, 1); },
         {{4, 1, 1}, {3, 1, 0}, {5, 1, 0}, {4, 0, 0}, {4, 2, 0}, {0, 0, 0}}},
        {"a diagonal halves the pixels it crosses",
         [] { const canvas_point t[] = {{0, 0}, {8, 0}, {8, 8}}; canvas_polygon(t, 3); },
         {{3, 3, 128}, {4, 3, 255}, {2, 3, 0}, {7, 0, 255}, {7, 7, 128}, {0, 7, 0}}},
        {"overlapping rects cover the overlap once",
         [] { canvas_rect(0, 0, 6, 6); canvas_rect(3, 3, 6, 6); },
         {{4, 4, 255}, {1, 1, 255}, {7, 7, 255}, {7, 1, 0}, {1, 7, 0}, {9, 9, 0}}},
        {"a reversed inner contour is a hole",
         [] {
             // The inner square runs down, right and up, against the direction of the rect, so the
             // windings cancel to 0 inside it. In the last row both rects turn the same way, the
             // winding is 2, and the inside stays filled.
             canvas_rect(0, 0, 12, 12);
             canvas_move_to(3, 3); canvas_line_to(3, 9); canvas_line_to(9, 9); canvas_line_to(9, 3);
         },
         {{1, 1, 255}, {10, 10, 255}, {3, 3, 0}, {8, 8, 0}, {2, 5, 255}, {9, 5, 255}}},
        {"a ring's hole stays untouched",
         [] { canvas_ring(10, 10, 9, 4); },
         {{10, 10, 0}, {12, 9, 0}, {10, 2, 255}, {3, 10, 255}, {17, 10, 255}, {0, 0, 0}}},
        {"an inner contour of the same direction does not cut",
         [] { canvas_rect(0, 0, 12, 12); canvas_rect(3, 3, 6, 6); },
         {{1, 1, 255}, {5, 5, 255}, {8, 8, 255}, {11, 11, 255}, {12, 12, 0}, {13, 0, 0}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        picture p(24, 24, 0);
        canvas_fresh(&p);
        r.build();
        canvas_fill(white);
        EXPECT_EQ(canvas.point_count, 0) << "a fill empties the path";
        for (const probe& q : r.probes) EXPECT_EQ(p.alpha(q.x, q.y), q.want) << "pixel " << q.x << "," << q.y;
    }
}

TEST(canvas_fill, opaque_full_coverage_stores_the_colour) {
    picture p(8, 8, 0x11223344);
    canvas_fresh(&p);
    canvas_rect(1, 1, 6, 6);
    canvas_fill(0xFF336699);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            // The rect starts at 1 and is 6 wide, so it ends at 7 and covers pixels 1 to 6.
            // Outside it even the target's alpha of 0x11 must survive.
            bool inside = x >= 1 && x < 7 && y >= 1 && y < 7;
            EXPECT_EQ(p.at(x, y), inside ? 0xFF336699u : 0x11223344u) << x << "," << y;
        }
}

// The blend: integer straight-alpha "over", worked out by hand for each row.
TEST(canvas_fill, blending_onto_opaque_and_transparent_targets) {
    struct row {
        const char* name;
        uint32_t target, colour;
        float rect_w;          // 1 covers the pixel fully
        uint32_t want;
    };
    // Alpha 128 over opaque blue leaves 128 of red and 127 of blue, hence 80 and 7F. Over
    // half-transparent blue the alpha becomes 128 + 128 * 127 / 255 = 191 (BF); red gets 128/191
    // of 255, which is 170 (AA), and blue keeps the other 85 (55). Half coverage scales the source
    // alpha first: 128 * 128 / 255 = 64 (40).
    const row rows[] = {
        {"alpha 128 onto opaque blue stays opaque", 0xFF0000FF, 0x80FF0000, 1, 0xFF80007F},
        {"alpha 128 onto a transparent pixel keeps the source channels", 0x00000000, 0x80FF0000, 1, 0x80FF0000},
        {"alpha 128 onto a transparent pixel of another colour", 0x0000FF00, 0x80FF0000, 1, 0x80FF0000},
        {"alpha 128 onto half-transparent blue", 0x800000FF, 0x80FF0000, 1, 0xBFAA0055},
        {"half coverage of opaque white onto opaque black: 128", 0xFF000000, 0xFFFFFFFF, 0.5f, 0xFF808080},
        {"half coverage of alpha 128: A = 64", 0xFF000000, 0x80FFFFFF, 0.5f, 0xFF404040},
        {"alpha 0 leaves the pixel", 0xFF123456, 0x00FFFFFF, 1, 0xFF123456},
        {"full alpha replaces even a transparent pixel", 0x00000000, 0xFF0A0B0C, 1, 0xFF0A0B0C},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        picture p(3, 1, r.target);
        canvas_fresh(&p);
        // The rect begins at the middle pixel of three, so a width of 0.5 covers its left half and
        // the neighbours on both sides must keep the target colour.
        canvas_rect(1, 0, r.rect_w, 1);
        canvas_fill(r.colour);
        EXPECT_EQ(p.at(1, 0), r.want) << std::hex << p.at(1, 0);
        EXPECT_EQ(p.at(0, 0), r.target);
        EXPECT_EQ(p.at(2, 0), r.target);
    }
}

// A shape cut by the target's sides gets, in the pixels that remain, the same
// coverage as when it lies wholly inside a larger target.
TEST(canvas_fill, clipping_at_every_side_keeps_the_visible_coverage) {
    // The offset moves a shape about 20 pixels across: at dx = -9 the star spans -9 to 11, so part
    // of it falls off a 24-pixel target and part remains.
    struct row { const char* name; float dx, dy; };
    const row rows[] = {
        {"past the left side", -9, 4}, {"past the top", 4, -9}, {"past the right side", 17, 4},
        {"past the bottom", 4, 17}, {"past the top left corner", -8, -9}, {"past the bottom right corner", 16, 17},
    };
    const canvas_point star[] = {{0, 10}, {8.3f, 7.1f}, {10, 0}, {12.2f, 7.4f}, {20, 10},
                                 {12.6f, 12.1f}, {10, 20}, {7.7f, 12.9f}};
    // The translation stays in the canvas after a draw, so each call needs a canvas_fresh before
    // it; otherwise the offsets would add up.
    auto draw = [&](float dx, float dy) {
        canvas_translate(dx, dy);
        canvas_polygon(star, 8);
        canvas_circle(3, 3, 4.3f);
        canvas_fill(white);
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // 40 is more than the shape sticks out on any side, so the large target holds all of it.
        // It is also a whole number, which keeps each point's position within its pixel and makes
        // the two pictures comparable.
        const int32_t pad = 40;
        picture big(24 + 2 * pad, 24 + 2 * pad, 0);
        canvas_fresh(&big);
        draw(r.dx + pad, r.dy + pad);
        picture small(24, 24, 0);
        canvas_fresh(&small);
        draw(r.dx, r.dy);
        int covered = 0, outside = 0;
        for (int y = 0; y < big.h; y++)
            for (int x = 0; x < big.w; x++) {
                bool visible = x >= pad && x < pad + 24 && y >= pad && y < pad + 24;
                if (!visible) { outside += big.alpha(x, y) > 0; continue; }
                int want = (int)big.alpha(x, y), got = (int)small.alpha(x - pad, y - pad);
                covered += want > 0;
                // One level of tolerance, as the same point is rounded differently in float once
                // 40 has been added.
                EXPECT_NEAR(got, want, 1) << "pixel " << x - pad << "," << y - pad;
            }
        // Two blank pictures would also agree, so the counts make sure that the row really shows a
        // shape and really cuts it.
        EXPECT_GT(covered, 20) << "the shape must show";
        EXPECT_GT(outside, 20) << "and must be cut";
    }
}

TEST(canvas_fill, without_a_target_the_path_waits_for_one) {
    picture p(10, 10, 0);
    canvas_fresh(nullptr);
    canvas_rect(2, 2, 4, 4);
    canvas_fill(white);
    EXPECT_EQ(canvas.point_count, 4);
    EXPECT_EQ(canvas.contour_count, 1);
    // Binding a target leaves the recorded path alone, so the second fill draws the rectangle that
    // was added before there was anywhere to draw it.
    canvas_bind(p.px.data(), p.w, p.h);
    canvas_fill(white);
    EXPECT_EQ(p.alpha(3, 3), 255u);
    EXPECT_EQ(canvas.point_count, 0);
}

TEST(canvas_fill, paths_outside_or_empty_targets_draw_nothing_and_empty_the_path) {
    struct row { const char* name; int32_t w, h; float x, y; };
    // The target is 10 wide and high and the rect 5, so -20 ends at -15 and 12 starts beyond the
    // far side. The last two rows place the rect at 2, where only the empty target keeps it from
    // showing.
    const row rows[] = {
        {"left of the target", 10, 10, -20, 2}, {"above it", 10, 10, 2, -20},
        {"right of it", 10, 10, 12, 2}, {"below it", 10, 10, 2, 12},
        {"target of width 0", 0, 10, 2, 2}, {"target of height 0", 10, 0, 2, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        picture p(10, 10, 0x01020304);
        canvas_fresh(nullptr);
        // The pixels behind the target are always 10 by 10, whatever size the row declares, so a
        // write that ignores a width or height of 0 lands in p and is seen.
        canvas_bind(p.px.data(), r.w, r.h);
        canvas_rect(r.x, r.y, 5, 5);
        canvas_fill(white);
        // A bound target of no size still uses up the path, unlike a missing one, which keeps it.
        EXPECT_EQ(canvas.point_count, 0);
        for (uint32_t v : p.px) ASSERT_EQ(v, 0x01020304u);
    }
}

// Coordinates that are not numbers or lie far away come from broken
// transforms; they must not write outside the target or take forever.
TEST(canvas_fill, wild_coordinates_stay_inside_the_target) {
    struct row { const char* name; canvas_point bad; };
    const row rows[] = {
        {"not a number", {NAN, 5}}, {"infinite y", {5, INFINITY}}, {"infinite x", {-INFINITY, 5}},
        {"far away", {1e20f, -1e20f}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        picture p(16, 16, 0);
        canvas_fresh(&p);
        // The bad point sits between good ones, so two edges of the polygon run to it and back.
        const canvas_point pts[] = {{2, 2}, {12, 3}, r.bad, {3, 12}};
        canvas_polygon(pts, 4);
        canvas_rect(4, 4, 4, 4);
        canvas_fill(white);
        // The test asks that the fill returns and uses up its path. The pixel values are left
        // open, since a shape with such a corner has no coverage to compare with.
        EXPECT_EQ(canvas.point_count, 0);
    }
}

// Two fills reuse the coverage buffer: the second sees none of the first.
TEST(canvas_fill, the_coverage_buffer_is_cleared_for_each_fill) {
    picture p(64, 64, 0);
    canvas_fresh(&p);
    canvas_rect(0, 0, 64, 64);
    canvas_fill(0x01000000);
    size_t grown = canvas.coverage_capacity;
    // 64 rows of 66 cells, two more than the target is wide.
    EXPECT_EQ(grown, (size_t)66 * 64);
    // This clears the pixels, not the coverage buffer, so whatever is counted below comes from the
    // second fill.
    canvas_clear(0);
    canvas_rect(10.5f, 10, 5, 5);
    canvas_fill(white);
    EXPECT_EQ(canvas.coverage_capacity, grown) << "a smaller fill keeps the larger buffer";
    int touched = 0;
    for (uint32_t v : p.px) touched += v != 0;
    // From 10.5 to 15.5 the rect touches columns 10 to 15, six of them, over five rows: 30 pixels.
    // Coverage left from the full-size fill would raise the count.
    EXPECT_EQ(touched, 6 * 5);
}
