// The fill's coverage against exact geometry: random polygons clipped to each
// pixel in double precision, and mirror images of one drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "tests/canvas/canvas_rig.h"

struct dpoint { double x, y; };

// The part of a polygon inside one half-plane (Sutherland-Hodgman, one side).
template <typename Inside, typename Cross>
static std::vector<dpoint> clip_side(const std::vector<dpoint>& in, Inside inside, Cross cross) {
    std::vector<dpoint> out;
    for (size_t i = 0; i < in.size(); i++) {
        dpoint p = in[i], q = in[(i + 1) % in.size()];
        bool pin = inside(p), qin = inside(q);
        if (pin) out.push_back(p);
        if (pin != qin) out.push_back(cross(p, q));
    }
    return out;
}

static double shoelace(const std::vector<dpoint>& poly) {
    double s = 0;
    for (size_t i = 0; i < poly.size(); i++) {
        const dpoint& p = poly[i];
        const dpoint& q = poly[(i + 1) % poly.size()];
        s += p.x * q.y - q.x * p.y;
    }
    return std::fabs(s) / 2;
}

// Exact area of a simple polygon inside the unit square at (px, py).
static double pixel_coverage(const std::vector<dpoint>& poly, int px, int py) {
    auto at_x = [](double x) { return [x](dpoint p, dpoint q) { double t = (x - p.x) / (q.x - p.x); return dpoint{x, p.y + t * (q.y - p.y)}; }; };
    auto at_y = [](double y) { return [y](dpoint p, dpoint q) { double t = (y - p.y) / (q.y - p.y); return dpoint{p.x + t * (q.x - p.x), y}; }; };
    std::vector<dpoint> c = poly;
    c = clip_side(c, [&](dpoint p) { return p.x >= px; }, at_x(px));
    if (c.empty()) return 0;
    c = clip_side(c, [&](dpoint p) { return p.x <= px + 1; }, at_x(px + 1));
    if (c.empty()) return 0;
    c = clip_side(c, [&](dpoint p) { return p.y >= py; }, at_y(py));
    if (c.empty()) return 0;
    c = clip_side(c, [&](dpoint p) { return p.y <= py + 1; }, at_y(py + 1));
    return c.size() < 3 ? 0 : shoelace(c);
}

// A simple polygon: random radii at sorted random angles around a centre.
static std::vector<dpoint> random_star(std::mt19937& rng, double cx, double cy, double rmax) {
    std::uniform_real_distribution<double> u(0, 1);
    int n = 3 + (int)(u(rng) * 28);
    std::vector<double> angles(n);
    for (double& a : angles) a = u(rng) * 2 * M_PI;
    std::sort(angles.begin(), angles.end());
    std::vector<dpoint> poly;
    for (double a : angles) {
        double r = rmax * (0.2 + 0.8 * u(rng));
        // Single-precision points, so the oracle sees exactly what the canvas gets.
        poly.push_back({(double)(float)(cx + r * std::cos(a)), (double)(float)(cy + r * std::sin(a))});
    }
    return poly;
}

static void fill_polygon(const std::vector<dpoint>& poly) {
    std::vector<canvas_point> pts;
    for (const dpoint& p : poly) pts.push_back({(float)p.x, (float)p.y});
    canvas_polygon(pts.data(), (int32_t)pts.size());
    canvas_fill(0xFFFFFFFF);
}

TEST(canvas_area, every_pixel_gets_the_exact_share_of_random_polygons) {
    std::mt19937 rng(19);
    for (int shape = 0; shape < 40; shape++) {
        SCOPED_TRACE(shape);
        std::uniform_real_distribution<double> u(0, 1);
        double rmax = 3 + u(rng) * 30;   // from a few pixels to large
        std::vector<dpoint> poly = random_star(rng, 40 + u(rng), 40 + u(rng), rmax);
        picture p(80, 80, 0);
        canvas_fresh(&p);
        fill_polygon(poly);

        double drawn = 0, partial = 0;
        int worst = 0;
        for (int y = 0; y < p.h; y++)
            for (int x = 0; x < p.w; x++) {
                double cov = pixel_coverage(poly, x, y);
                int want = cov >= 1 - 1e-9 ? 255 : cov < 0.002 ? 0 : (int)(255 * cov + 0.5);
                int got = (int)p.alpha(x, y);
                // Near the 0.002 threshold float rounding may fall either way.
                int slack = cov > 0.0015 && cov < 0.0025 ? 2 : 1;
                worst = std::max(worst, std::abs(got - want) - slack);
                EXPECT_LE(std::abs(got - want), slack) << "pixel " << x << "," << y << " coverage " << cov;
                drawn += got / 255.0;
                partial += got > 0 && got < 255;
            }
        // Summed over the pixels the coverage is the polygon's area; each edge
        // pixel may be half a level off from rounding to 8 bits.
        EXPECT_NEAR(drawn, shoelace(poly), 1e-3 * shoelace(poly) + partial * 0.5 / 255 + 0.05);
        if (worst > 0) break;   // one failing shape says enough
    }
}

// Drawn in a mirror, a picture comes out mirrored: the fill has no side it favours.
TEST(canvas_area, mirrored_drawings_give_mirrored_pictures) {
    struct row { const char* name; float sx, sy; };
    const row rows[] = {{"left-right", -1, 1}, {"top-bottom", 1, -1}, {"both", -1, -1}};
    std::mt19937 rng(7);
    std::vector<dpoint> poly = random_star(rng, 30.3, 27.6, 20);
    const canvas_point line[] = {{5, 50}, {20, 40}, {33, 55}, {52, 45}};
    auto draw = [&] {
        fill_polygon(poly);
        canvas_ring(45, 18, 11.2f, 3.7f);
        canvas_fill(0x80FFFFFF);
        canvas_stroke_polyline(line, 4, 3.3f, false);
        canvas_fill(0xC0FFFFFF);
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const int n = 64;
        picture a(n, n, 0), b(n, n, 0);
        canvas_fresh(&a);
        draw();
        canvas_fresh(&b);
        canvas_translate(r.sx < 0 ? (float)n : 0, r.sy < 0 ? (float)n : 0);
        canvas_scale(r.sx, r.sy);
        draw();
        for (int y = 0; y < n; y++)
            for (int x = 0; x < n; x++) {
                int mx = r.sx < 0 ? n - 1 - x : x, my = r.sy < 0 ? n - 1 - y : y;
                ASSERT_NEAR((int)a.alpha(x, y), (int)b.alpha(mx, my), 1) << "pixel " << x << "," << y;
            }
    }
}
