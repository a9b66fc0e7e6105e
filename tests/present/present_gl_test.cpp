// The presenter on a real OpenGL context (Mesa's software renderer under
// Xvfb): what each look, aspect and overlay puts on the window, read back.
#include <gtest/gtest.h>
#include "present_settings.h"
#include <cmath>
#include <cstring>
#include <string>
#include "gl_rig.h"

namespace {

const uint32_t white = 0xFFFFFFFFu;
const uint32_t black = 0xFF000000u;

// present_settings(filter, crt_mask, crt_curvature, crt_scanlines, crt_glow, screen, wide_fill, integer_scale)
present_look look(int32_t filter, int32_t screen, int32_t integer_scale = 0, int32_t wide_fill = 1)
{
    // The CRT values are the same for every caller, so cases differ by filter, screen, fill and
    // integer scaling. Tests that need other CRT values change the result or call present_settings
    // themselves.
    return present_settings(filter, 0, 1, 70, 40, screen, wide_fill, integer_scale);
}

std::vector<uint32_t> solid(int32_t w, int32_t h, uint32_t c) { return std::vector<uint32_t>(size_t(w) * h, c); }

// Every texel a different, reproducible colour.
std::vector<uint32_t> noise(int32_t w, int32_t h)
{
    std::vector<uint32_t> p(size_t(w) * h);
    uint32_t s = 99;
    // A fixed seed gives the same picture on each run. The low 8 bits of the generator repeat
    // soonest, so the colour comes from the 24 bits above them.
    for (uint32_t& v : p) {
        s = s * 1664525u + 1013904223u;
        v = 0xFF000000u | (s >> 8);
    }
    return p;
}

// Rows (horizontal) or columns (vertical) alternating white and black per texel.
std::vector<uint32_t> stripes(int32_t w, int32_t h, bool rows)
{
    std::vector<uint32_t> p(size_t(w) * h);
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) p[size_t(y) * w + x] = ((rows ? y : x) & 1) ? black : white;
    return p;
}

// Within tol of each other in every channel.
bool near(uint32_t a, uint32_t b, int tol)
{
    // Alpha is left out of the comparison.
    return std::abs(red(a) - red(b)) <= tol && std::abs(green(a) - green(b)) <= tol && std::abs(blue(a) - blue(b)) <= tol;
}

bool inside(const gl_rect& r, int32_t x, int32_t y)
{
    // The right and bottom edges are outside, so a rectangle of zero width or height contains no
    // pixel and can stand for a missing strip.
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// What a read-back pixel is: the white picture, a blurred strip of it (0.45
// of white), black, or something else lit.
enum pixel_class { is_white, is_strip, is_black, is_lit, is_other };

pixel_class classify(uint32_t p)
{
    // The darkest and brightest channels decide, so a saturated colour is not taken for white:
    // 0xFF0000 has lo 0 and hi 255 and is lit. A strip of white is about 0.45 * 255 = 115, or
    // 0x73, inside the 0x60 to 0x80 band. A half-blended grey of 0x80 also lands in that band.
    int lo = std::min(red(p), std::min(green(p), blue(p)));
    int hi = std::max(red(p), std::max(green(p), blue(p)));
    if (lo >= 0xF0) return is_white;
    if (hi <= 0x08) return is_black;
    if (lo >= 0x60 && hi <= 0x80) return is_strip;
    return hi > 0x20 ? is_lit : is_other;
}

std::string where(int32_t x, int32_t y, uint32_t p)
{
    char b[64];
    snprintf(b, sizeof b, "(%d, %d) = %08X", x, y, p);
    return b;
}

class present_gl : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so tests can rely on a
        // window. The presenter is still to be started by rig_start in the test.
        char err[256] = "";
        if (!rig_window(err, sizeof err)) GTEST_FAIL() << "no window: " << err;
    }
};

// One draw and what it should leave on the window. The source corners s0 to t1 are fractions of
// the texture, and picture may reach past the window, as the case starting at x = -29 does.
struct edge_case {
    const char* name;
    int32_t out_w, out_h;
    int32_t tex_w, tex_h;
    present_look look;
    gl_rect r;
    float s0, t0, s1, t1;
    bool fixed;
    gl_rect picture, left, right;  // strips empty when none
    bool lit;                      // the picture is checked as lit (CRT), not white
};

}  // namespace

// The picture's edges on the window, pixel by pixel: white where the picture
// goes, the dark blurred strips where the rules draw them, black elsewhere.
TEST_F(present_gl, picture_edges_on_the_window)
{
    const gl_rect none = {0, 0, 0, 0};
    // The expected rectangles follow from the height. For 4:3, 800 * 4 / 3 gives 1067 and (1280 -
    // 1067) / 2 gives 106. With integer scaling 800 / 224 rounds down to 3, so the height is 672
    // and the width 896. At height 717, 320 columns span 717 * 4 / 3 = 956, and 448 columns span
    // 956 * 448 / 320 = 1338, which starts at -29. With pixels 7/6 wide, 340 columns span 340 * 7
    // / 6 * 717 / 224 = 1270.
    const edge_case cases[] = {
        {"4:3 in 1280x800", 1280, 800, 320, 224, look(0, 0), {0, 0, 1280, 800}, 0, 0, 1, 1, false,
         {106, 0, 1067, 800}, none, none, false},
        {"integer scaling", 1280, 800, 320, 224, look(0, 0, 1), {0, 0, 1280, 800}, 0, 0, 1, 1, false,
         {192, 64, 896, 672}, none, none, false},
        {"integer scaling in a window lower than 224", 1280, 200, 320, 224, look(0, 0, 1), {0, 0, 1280, 200}, 0, 0, 1,
         1, false, {506, 0, 267, 200}, none, none, false},
        {"Scale4x picture at its emulated width, True16:9 with strips", 1280, 800, 1280, 896, look(1, 2),
         {0, 0, 1280, 800}, 0, 0, 1, 1, false, {162, 41, 956, 717}, {0, 41, 164, 717}, {1116, 41, 164, 717}, false},
        {"256 columns at 7/6 with strips", 1280, 800, 256, 224, look(1, 2), {0, 0, 1280, 800}, 0, 0, 1, 1, false,
         {162, 41, 956, 717}, {0, 41, 164, 717}, {1116, 41, 164, 717}, false},
        {"340 columns at 7/6, no strips", 1280, 800, 340, 224, look(1, 2), {0, 0, 1280, 800}, 0, 0, 1, 1, false,
         {5, 41, 1270, 717}, none, none, false},
        {"True16:9 at 428 columns", 1280, 800, 428, 224, look(0, 2), {0, 0, 1280, 800}, 0, 0, 1, 1, false,
         {0, 41, 1279, 717}, none, none, false},
        {"True16:9 at 448 columns runs past the sides", 1280, 800, 448, 224, look(0, 2), {0, 0, 1280, 800}, 0, 0, 1, 1,
         false, {-29, 41, 1338, 717}, none, none, false},
        {"True16:9 with black bars", 1280, 800, 320, 224, look(1, 2, 0, 0), {0, 0, 1280, 800}, 0, 0, 1, 1, false,
         {162, 41, 956, 717}, none, none, false},
        {"16:9 blur-fill in 1280x720", 1280, 720, 320, 224, look(1, 1), {0, 0, 1280, 720}, 0, 0, 1, 1, false,
         {160, 0, 960, 720}, {0, 0, 162, 720}, {1118, 0, 162, 720}, false},
        {"16:9 blur-fill without shaders leaves bars", 1280, 720, 320, 224, look(1, 1), {0, 0, 1280, 720}, 0, 0, 1, 1,
         true, {160, 0, 960, 720}, none, none, false},
        {"a cropped CRT draw fills its rectangle flat, without strips", 1280, 800, 320, 224, look(3, 1, 1),
         {100, 50, 300, 200}, 0.2f, 0.3f, 0.4f, 0.5f, false, {100, 50, 300, 200}, none, none, true},
    };
    for (const edge_case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(rig_start(c.fixed, c.out_w, c.out_h));
        std::vector<uint32_t> pic = solid(c.tex_w, c.tex_h, white);
        std::vector<uint32_t> px = rig_draw(pic, c.tex_w, c.tex_h, c.look, c.r, c.s0, c.t0, c.s1, c.t1);
        // Stops after five bad pixels per case, since one misplaced edge would otherwise report
        // hundreds.
        int failures = 0;
        for (int32_t y = 0; y < c.out_h && failures < 5; y++)
            for (int32_t x = 0; x < c.out_w && failures < 5; x++) {
                pixel_class want = is_black;
                // The picture is tested before the strips because they overlap: the left strip
                // covers x 0 to 163 while the picture begins at 162, and the picture has to win
                // there.
                if (inside(c.picture, x, y)) want = c.lit ? is_lit : is_white;
                else if (inside(c.left, x, y) || inside(c.right, x, y)) want = is_strip;
                uint32_t p = px[size_t(y) * c.out_w + x];
                pixel_class got = classify(p);
                // CRT effects vary the brightness from pixel to pixel, so a lit case accepts any
                // class except black.
                if (want == is_lit && got != is_black) got = is_lit;
                if (got != want) {
                    ADD_FAILURE() << "pixel " << where(x, y, p) << " should be class " << want;
                    failures++;
                }
            }
    }
}

TEST_F(present_gl, sharp_shows_exact_texels)
{
    for (bool fixed : {false, true}) {
        SCOPED_TRACE(fixed ? "fixed-function nearest" : "sharp program");
        // Both ways of drawing must give the same unfiltered texels, so the checks below are
        // shared.
        ASSERT_TRUE(rig_start(fixed, 1280, 800));
        std::vector<uint32_t> pic = noise(320, 224);
        std::vector<uint32_t> px = rig_draw(pic, 320, 224, look(0, 0), {0, 0, 1280, 800});
        // Picture (106, 0, 1067, 800): each pixel is the texel under its centre
        // (either neighbour where the centre sits on a texel border).
        int failures = 0;
        for (int32_t y = 0; y < 800 && failures < 5; y++)
            for (int32_t x = 106; x < 106 + 1067 && failures < 5; x++) {
                // Maps the pixel's centre back to texel units. At x = 106, s is 0.5 / 1067 * 320 =
                // 0.15, in texel 0; at x = 1172 it is 319.85, in texel 319.
                double s = (x + 0.5 - 106) / 1067.0 * 320, t = (y + 0.5) / 800.0 * 224;
                uint32_t p = px[size_t(y) * 1280 + x];
                bool ok = false;
                // Centres can hit a border exactly: at x = 639, s is 533.5 / 1067 * 320 = 160,
                // where rounding may pick texel 159 or 160. Trying 0.01 texel to either side
                // accepts both.
                for (double ds : {-0.01, 0.0, 0.01})
                    for (double dt : {-0.01, 0.0, 0.01}) {
                        int tx = std::clamp(int(std::floor(s + ds)), 0, 319), ty = std::clamp(int(std::floor(t + dt)), 0, 223);
                        // The match is exact, alpha included, so a filtered mix of two
                        // neighbouring noise colours would normally be caught.
                        ok |= pic[size_t(ty) * 320 + tx] == p;
                    }
                if (!ok) {
                    ADD_FAILURE() << "pixel " << where(x, y, p) << " is no texel near (" << s << ", " << t << ")";
                    failures++;
                }
            }
    }
}

// Length of the longest run of pixels that are neither black nor white along
// a line of the read-back (a column when step is the row width).
static int longest_blend(const std::vector<uint32_t>& px, size_t start, size_t step, int count, int* total)
{
    // Walks count pixels from start, step apart. A black or white pixel ends the current run,
    // while total keeps adding up over the whole line.
    int run = 0, longest = 0;
    *total = 0;
    for (int i = 0; i < count; i++) {
        pixel_class c = classify(px[start + size_t(i) * step]);
        bool mixed = c != is_white && c != is_black;
        run = mixed ? run + 1 : 0;
        *total += mixed;
        longest = std::max(longest, run);
    }
    return longest;
}

// Smooth keeps texels flat and blends only within about one window pixel of
// their borders, at any scale; plain linear filtering blurs across the texel.
TEST_F(present_gl, smooth_blends_only_at_texel_borders)
{
    // max_run picks the check: 1 demands runs of at most one pixel, and another value such as 99
    // demands a run of at least two. The 99 itself is not used as a limit.
    struct row { const char* name; bool fixed; bool rows; int max_run; };
    const row rows[] = {
        {"smooth across rows", false, true, 1},
        {"smooth across columns", false, false, 1},
        {"fixed-function linear across rows", true, true, 99},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(rig_start(c.fixed, 1280, 800));
        std::vector<uint32_t> pic = stripes(320, 224, c.rows);
        std::vector<uint32_t> px = rig_draw(pic, 320, 224, look(1, 0), {0, 0, 1280, 800});
        int total = 0;
        // Across rows it walks down column 640 for 800 pixels; across columns it walks along row
        // 400 from x = 106 for the picture's 1067 pixels, leaving out the black bars.
        int longest = c.rows ? longest_blend(px, 640, 1280, 800, &total) : longest_blend(px, size_t(400) * 1280 + 106, 1, 1067, &total);
        if (c.max_run == 1) {
            EXPECT_LE(longest, 1);
            // Guards against passing with no blending at all. 224 rows over 800 pixels is 3.57
            // pixels per texel, so many of the 223 inner borders fall inside a pixel.
            EXPECT_GT(total, 100) << "texel borders are blended at a non-integer scale";
        } else {
            EXPECT_GE(longest, 2) << "linear filtering blends over more than a pixel";
        }
    }
}

// Drawn smaller than the texture (a Scale4x picture in a small preview), the
// smooth program samples plainly: at half size every window pixel's centre
// sits between a white and a black column and comes out grey.
TEST_F(present_gl, smooth_below_one_pixel_per_texel_averages)
{
    ASSERT_TRUE(rig_start(false, 640, 480));
    // 1280 x 896 counts as 320 x 224: 4:3 in 640 x 480 fills it, half a pixel per texel.
    std::vector<uint32_t> px = rig_draw(stripes(1280, 896, false), 1280, 896, look(2, 0), {0, 0, 640, 480});
    int bad = 0;
    // The centre of pixel 0 lies at texel coordinate 1.0, halfway between white column 0 and black
    // column 1, which gives 127.5. The columns are uniform from top to bottom, so scaling the
    // height does not alter that.
    for (int32_t x = 0; x < 640; x++)
        if (std::abs(green(px[size_t(240) * 640 + x]) - 128) > 3) bad++;
    EXPECT_EQ(bad, 0) << "each pixel mixes the stripes under it";
}

TEST_F(present_gl, crt_curvature_blackens_the_corners)
{
    // The flat run is the control: it shows that the corners are lit without curvature, so black
    // there comes from the curve and not from a misplaced picture.
    for (int curved : {1, 0}) {
        SCOPED_TRACE(curved ? "curved" : "flat");
        ASSERT_TRUE(rig_start(false, 1280, 800));
        present_look l = look(3, 0);
        l.crt_curvature = curved;
        std::vector<uint32_t> px = rig_draw(solid(320, 224, white), 320, 224, l, {0, 0, 1280, 800});
        // The outermost pixels of the picture (106, 0, 1067, 800), the last column being 106 +
        // 1067 - 1 = 1172.
        const int32_t corners[4][2] = {{106, 0}, {1172, 0}, {106, 799}, {1172, 799}};
        for (const auto& c : corners) {
            uint32_t p = px[size_t(c[1]) * 1280 + c[0]];
            if (curved) EXPECT_EQ(classify(p), is_black) << where(c[0], c[1], p);
            else EXPECT_NE(classify(p), is_black) << where(c[0], c[1], p);
        }
        // The middle must be lit in both runs, or a draw that did nothing would pass the curved
        // one.
        EXPECT_NE(classify(px[size_t(400) * 1280 + 640]), is_black);
    }
}

// The grille repeats every 3 window pixels, red first at the picture's left
// edge, once a scanline spans 3 pixels; at 2 pixels per line there is none.
TEST_F(present_gl, crt_mask_period_and_threshold)
{
    struct row { const char* name; int32_t out_w, out_h; int32_t integer; bool mask; };
    // Integer scaling in 1280 x 800 gives 672 / 224 = 3 window pixels per source line, and 640 x
    // 448 gives 448 / 224 = 2, so the rows lie on either side of the threshold.
    const row rows[] = {
        {"3 pixels per line: mask", 1280, 800, 1, true},
        {"2 pixels per line: no mask", 640, 448, 0, false},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(rig_start(false, c.out_w, c.out_h));
        // Curvature, scanlines and glow are zero, so on a white picture the mask is what can
        // change a pixel.
        present_look l = present_settings(3, 0, 0, 0, 0, 0, 1, c.integer);
        gl_rect r = {0, 0, c.out_w, c.out_h};
        std::vector<uint32_t> px = rig_draw(solid(320, 224, white), 320, 224, l, r);
        // The grille is counted from the picture's left edge, which the layout function gives. The
        // arguments must match those of the draw, or the phase k below would be off.
        gl_rect p = present_frame_layout(l, 320, 224, r, 0, 0, 1, 1, true, true).picture;
        int32_t y = p.y + p.height / 2;
        // The margin of 6 keeps clear of the picture's edges and lets the comparison with x + 3
        // stay inside it.
        for (int32_t x = p.x + 6; x < p.x + p.width - 6; x++) {
            uint32_t v = px[size_t(y) * c.out_w + x];
            SCOPED_TRACE(where(x, y, v));
            if (!c.mask) {
                ASSERT_EQ(v, white);
                continue;
            }
            // The phase within the grille: 0 raises red, 1 green and 2 blue. The raised channel
            // must reach 255 while the larger of the other two stays below 245.
            int k = (x - p.x) % 3;
            int raised = k == 0 ? red(v) : k == 1 ? green(v) : blue(v);
            int other = k == 0 ? std::max(green(v), blue(v)) : k == 1 ? std::max(red(v), blue(v)) : std::max(red(v), green(v));
            ASSERT_EQ(raised, 255);
            ASSERT_LT(other, 245);
            ASSERT_EQ(v, px[size_t(y) * c.out_w + x + 3]);
        }
    }
}

// Scanlines: with full strength, brightness dips once per source line down
// a column; without, the column is even.
TEST_F(present_gl, crt_scanlines_modulate_brightness)
{
    for (int32_t scan : {100, 0}) {
        SCOPED_TRACE(scan);
        ASSERT_TRUE(rig_start(false, 1280, 800));
        present_look l = present_settings(3, 0, 0, scan, 0, 0, 1, 0);
        // Mid grey leaves room for brightness to move both up and down, where white could be cut
        // off at 255.
        std::vector<uint32_t> px = rig_draw(solid(320, 224, 0xFF808080u), 320, 224, l, {0, 0, 1280, 800});
        std::vector<int> v(800);
        for (int y = 0; y < 800; y++) {
            uint32_t p = px[size_t(y) * 1280 + 640];
            v[y] = red(p) + green(p) + blue(p);
        }
        // Four rows at each end are left out, so that the picture's edges do not count as dark or
        // bright lines.
        int lo = *std::min_element(v.begin() + 4, v.end() - 4), hi = *std::max_element(v.begin() + 4, v.end() - 4);
        int dips = 0;
        // A dip is a fall followed by a row that is no darker. The strict comparison on one side
        // makes a flat bottom two rows wide count once.
        for (int y = 4; y < 796; y++)
            if (v[y] < v[y - 1] && v[y] <= v[y + 1]) dips++;
        if (scan) {
            EXPECT_GT(hi - lo, 30);
            // 224 lines over 800 rows put a dip about every 3.57 rows; the tolerance covers those
            // lost in the trimmed ends and uneven sampling.
            EXPECT_NEAR(dips, 224, 12) << "one dip per source line";
        } else {
            EXPECT_LE(hi - lo, 3);
        }
    }
}

namespace {

// A movie picture made in the test from RGB colour bars with the standard
// coefficients (Kr, Kb) of each matrix, quantised to the bit depth and range.
struct bars_frame {
    // The width holds eight bars of 40 columns. The plane pointers in f lead into this struct's
    // own vectors, the 8-bit or the 16-bit set by depth, so a copy of the struct would still point
    // at the original's samples.
    int32_t w = 320, h = 64;
    int32_t depth;
    bool bt709, full;
    std::vector<uint16_t> y16, u16, v16;
    std::vector<uint8_t> y8, u8, v8;
    yuv_frame f = {};
};

const uint32_t bar_rgb[8] = {0xFFFFFFFFu, 0xFFBFBF00u, 0xFF00BFBFu, 0xFF00BF00u,
                             0xFFBF00BFu, 0xFFBF0000u, 0xFF0000BFu, 0xFF000000u};

void make_bars(bars_frame& b, int32_t depth, bool bt709, bool full, int32_t serial)
{
    b.depth = depth;
    b.bt709 = bt709;
    b.full = full;
    double kr = bt709 ? 0.2126 : 0.299, kb = bt709 ? 0.0722 : 0.114, kg = 1 - kr - kb;
    // top is the largest code, 255 or 1023, and q scales 8-bit codes to the depth, 1 for 8 bits
    // and 4 for 10.
    double top = double((1 << depth) - 1), q = double(1 << (depth - 8));
    int32_t cw = b.w / 2, ch = b.h / 2;
    auto code = [&](double v, bool chroma) {
        // In limited range, luma 1.0 becomes (219 + 16) * q, which is 235 in 8 bits and 940 in 10.
        // Chroma is centred on 0, so a grey gives 128 or 512.
        double c = full ? (chroma ? v * top + 128 * q : v * top) : (chroma ? (v * 224 + 128) * q : (v * 219 + 16) * q);
        // The clamp matters at the top of full-range chroma: 0.5 * 255 + 128 is 255.5, which
        // rounds to 256 and would not fit 8 bits.
        return uint16_t(std::clamp(std::lround(c), 0L, long(top)));
    };
    std::vector<uint16_t> Y(size_t(b.w) * b.h), U(size_t(cw) * ch), V(size_t(cw) * ch);
    for (int32_t x = 0; x < b.w; x++) {
        uint32_t c = bar_rgb[x / 40];
        double r = red(c) / 255.0, g = green(c) / 255.0, bl = blue(c) / 255.0;
        double y = kr * r + kg * g + kb * bl;
        // The divisors bring both differences into -0.5 to 0.5. For pure blue, y equals kb, so u
        // is (1 - kb) / (2 * (1 - kb)) = 0.5.
        double u = (bl - y) / (2 * (1 - kb)), v = (r - y) / (2 * (1 - kr));
        for (int32_t row = 0; row < b.h; row++) Y[size_t(row) * b.w + x] = code(y, false);
        // Chroma has half the size in both directions, so even columns supply the samples. Bars
        // are 40 columns wide, so both columns that share a sample have the same colour and
        // nothing is lost.
        if (x % 2 == 0)
            for (int32_t row = 0; row < ch; row++) {
                U[size_t(row) * cw + x / 2] = code(u, true);
                V[size_t(row) * cw + x / 2] = code(v, true);
            }
    }
    b.f = {};
    b.f.width = b.w;
    b.f.height = b.h;
    b.f.chroma_width = cw;
    b.f.chroma_height = ch;
    b.f.bit_depth = depth;
    b.f.bt709 = bt709;
    b.f.full_range = full;
    b.f.serial = serial;
    if (depth == 8) {
        // Codes are already clamped to 255 at this depth, so narrowing to bytes keeps their
        // values.
        b.y8.assign(Y.begin(), Y.end());
        b.u8.assign(U.begin(), U.end());
        b.v8.assign(V.begin(), V.end());
        b.f.plane[0] = b.y8.data();
        b.f.plane[1] = b.u8.data();
        b.f.plane[2] = b.v8.data();
        b.f.stride[0] = b.w;
        b.f.stride[1] = b.f.stride[2] = cw;
    } else {
        b.y16 = Y;
        b.u16 = U;
        b.v16 = V;
        // Deeper samples take two bytes and are handed over as byte pointers. The strides count
        // bytes too: 640 for a row of 320 samples.
        b.f.plane[0] = reinterpret_cast<const uint8_t*>(b.y16.data());
        b.f.plane[1] = reinterpret_cast<const uint8_t*>(b.u16.data());
        b.f.plane[2] = reinterpret_cast<const uint8_t*>(b.v16.data());
        b.f.stride[0] = b.w * 2;
        b.f.stride[1] = b.f.stride[2] = cw * 2;
    }
}

}  // namespace

TEST_F(present_gl, yuv_colour_bars)
{
    ASSERT_TRUE(rig_start(false, 320, 64));
    ASSERT_TRUE(gl_movie_supported());
    // Each combination gets a new serial; with a repeated one the presenter would keep showing the
    // earlier planes.
    int32_t serial = 1;
    for (int32_t depth : {8, 10})
        for (bool bt709 : {false, true})
            for (bool full : {false, true}) {
                std::string name = std::to_string(depth) + "-bit " + (bt709 ? "BT.709 " : "BT.601 ") + (full ? "full" : "limited");
                SCOPED_TRACE(name);
                bars_frame b;
                make_bars(b, depth, bt709, full, serial++);
                gl_begin_frame(0, 0, 0, 0);
                gl_draw_movie_frame(&b.f, {0, 0, 320, 64}, 1.0f);
                std::vector<uint32_t> px = rig_read();
                for (int bar = 0; bar < 8; bar++) {
                    // Samples the middle of the bar, 20 columns from its borders, where filtered
                    // chroma could mix two colours. The output is as large as the picture, so
                    // window and source columns agree.
                    uint32_t p = px[size_t(32) * 320 + bar * 40 + 20], want = bar_rgb[bar];
                    SCOPED_TRACE("bar " + std::to_string(bar) + " " + where(bar * 40 + 20, 32, p));
                    EXPECT_NEAR(red(p), red(want), 2);
                    EXPECT_NEAR(green(p), green(want), 2);
                    EXPECT_NEAR(blue(p), blue(want), 2);
                }
            }
}

// Luma codes 16 and 235 are black and white in limited range (the neutral
// chroma code 128 sits half a code above 0.5, hence the tolerance); fade 0 is black.
TEST_F(present_gl, yuv_range_ends_and_fade)
{
    ASSERT_TRUE(rig_start(false, 320, 64));
    bars_frame b;
    make_bars(b, 8, false, false, 100);
    // Column 20 lies in the white bar and column 300 in the black one, which covers 280 to 319.
    // Checking the codes first separates a mistake in make_bars from one in the presenter.
    EXPECT_EQ(b.y8[20], 235);
    EXPECT_EQ(b.y8[300], 16);
    gl_begin_frame(0, 0, 0, 0);
    gl_draw_movie_frame(&b.f, {0, 0, 320, 64}, 1.0f);
    std::vector<uint32_t> px = rig_read();
    EXPECT_PRED3(near, px[size_t(32) * 320 + 20], white, 2);
    EXPECT_PRED3(near, px[size_t(32) * 320 + 300], black, 2);

    // Clearing to blue shows that the faded picture is drawn as opaque black; if the draw were
    // skipped, blue would remain.
    gl_begin_frame(0, 0, 1, 0);
    gl_draw_movie_frame(&b.f, {0, 0, 320, 64}, 0.0f);
    px = rig_read();
    for (int x = 0; x < 320; x += 7) EXPECT_EQ(px[size_t(10) * 320 + x], black) << x;
}

// Planes are uploaded when the serial changes and only then; a change of
// depth or size reallocates them.
TEST_F(present_gl, movie_planes_follow_the_serial)
{
    ASSERT_TRUE(rig_start(false, 320, 64));
    bars_frame b;
    make_bars(b, 8, true, true, 7);
    auto draw_and_sample = [&](const yuv_frame& f) {
        gl_begin_frame(0, 0, 0, 0);
        gl_draw_movie_frame(&f, {0, 0, 320, 64}, 1.0f);
        return rig_read()[size_t(32) * 320 + 20];
    };
    EXPECT_PRED3(near, draw_and_sample(b.f), white, 2);
    // Overwrites the samples in place, so the plane pointer stays valid and the serial is the sole
    // sign of new content. In full range luma 0 is black, and the white bar's chroma is already
    // neutral.
    std::fill(b.y8.begin(), b.y8.end(), uint8_t(0));
    EXPECT_PRED3(near, draw_and_sample(b.f), white, 2) << "same serial: the texture keeps the earlier picture";
    b.f.serial = 8;
    EXPECT_PRED3(near, draw_and_sample(b.f), black, 2) << "new serial: uploaded";

    bars_frame deep;
    make_bars(deep, 10, true, true, 9);
    EXPECT_PRED3(near, draw_and_sample(deep.f), white, 2) << "10-bit after 8-bit";
    bars_frame back;
    make_bars(back, 8, true, true, 10);
    EXPECT_PRED3(near, draw_and_sample(back.f), white, 2) << "8-bit after 10-bit";

    // The copy shares the planes owned by back. Its new serial forces the upload path, so the
    // short stride is really examined and the earlier texture is not simply reused.
    yuv_frame short_rows = back.f;
    short_rows.serial = 11;
    short_rows.stride[0] = 100;  // rows shorter than the picture: refused, nothing drawn
    EXPECT_EQ(draw_and_sample(short_rows), black);
    // There is no result to compare: the check is that a null frame returns normally.
    gl_draw_movie_frame(nullptr, {0, 0, 320, 64}, 1.0f);
}

TEST_F(present_gl, movie_is_letterboxed)
{
    ASSERT_TRUE(rig_start(false, 1280, 800));
    const int32_t w = 3840, h = 2160;
    // Luma 235 with neutral chroma 128 is limited-range white, the range that the zeroed frame
    // selects. One buffer serves as both chroma planes.
    std::vector<uint8_t> Y(size_t(w) * h, 235), C(size_t(w / 2) * (h / 2), 128);
    yuv_frame f = {};
    f.width = w;
    f.height = h;
    f.chroma_width = w / 2;
    f.chroma_height = h / 2;
    f.bit_depth = 8;
    f.plane[0] = Y.data();
    f.plane[1] = f.plane[2] = C.data();
    f.stride[0] = w;
    f.stride[1] = f.stride[2] = w / 2;
    f.serial = 1;
    gl_begin_frame(0, 0, 0, 0);
    gl_draw_movie_frame(&f, {0, 0, 1280, 800}, 1.0f);
    std::vector<uint32_t> px = rig_read();
    // At 16:9, 1280 columns need 720 rows, leaving (800 - 720) / 2 = 40 above and below. The rows
    // tested are the first and last of each band.
    for (int32_t y : {0, 39, 40, 759, 760, 799})
        for (int32_t x : {0, 640, 1279}) {
            pixel_class want = y >= 40 && y < 760 ? is_white : is_black;
            EXPECT_EQ(classify(px[size_t(y) * 1280 + x]), want) << where(x, y, px[size_t(y) * 1280 + x]);
        }
}

// An overlay is drawn with crisp pixels when enlarged and smoothly at its own
// size or smaller; blending mixes by its straight alpha.
TEST_F(present_gl, overlays)
{
    ASSERT_TRUE(rig_start(false, 1280, 800));
    std::vector<uint32_t> checker(640 * 400);
    for (int y = 0; y < 400; y++)
        for (int x = 0; x < 640; x++) checker[size_t(y) * 640 + x] = (x + y) & 1 ? white : black;

    // The blue clear colour occurs nowhere in the checker, so a pixel left undrawn counts as
    // wrong.
    gl_begin_frame(0, 0, 1, 0);
    gl_draw_overlay(checker.data(), 640, 400, {0, 0, 1280, 800}, false);
    std::vector<uint32_t> px = rig_read();
    int bad = 0;
    for (int y = 0; y < 800; y++)
        for (int x = 0; x < 1280; x++) bad += px[size_t(y) * 1280 + x] != checker[size_t(y / 2) * 640 + x / 2];
    EXPECT_EQ(bad, 0) << "enlarged twice: each overlay pixel a 2x2 block";

    gl_begin_frame(0, 0, 1, 0);
    gl_draw_overlay(checker.data(), 640, 400, {0, 0, 640, 400}, false);
    px = rig_read();
    bad = 0;
    for (int y = 0; y < 400; y++)
        for (int x = 0; x < 640; x++) bad += px[size_t(y) * 1280 + x] != checker[size_t(y) * 640 + x];
    EXPECT_EQ(bad, 0) << "at its own size: an exact copy";

    gl_begin_frame(0, 0, 1, 0);
    gl_draw_overlay(checker.data(), 640, 400, {0, 0, 320, 200}, false);
    px = rig_read();
    // The window pixel covers a 2 x 2 block of the checker, two white and two black, so the
    // average is 127.5.
    EXPECT_NEAR(green(px[size_t(100) * 1280 + 160]), 128, 3) << "halved: linear filtering averages";

    // Alpha 0x80 is 128 / 255. Blended over blue it leaves red near 128 and blue near 127; without
    // blending the red replaces the blue, and the pixel reads back opaque.
    std::vector<uint32_t> half_red(4 * 4, 0x80FF0000u);
    gl_begin_frame(0, 0, 1, 0);
    gl_draw_overlay(half_red.data(), 4, 4, {10, 10, 4, 4}, true);
    gl_draw_overlay(half_red.data(), 4, 4, {20, 10, 4, 4}, false);
    px = rig_read();
    uint32_t blended = px[size_t(11) * 1280 + 11], replaced = px[size_t(11) * 1280 + 21];
    EXPECT_NEAR(red(blended), 128, 2);
    EXPECT_NEAR(blue(blended), 127, 2);
    EXPECT_EQ(replaced, 0xFFFF0000u);
    EXPECT_EQ(px[size_t(11) * 1280 + 30], 0xFF0000FFu) << "outside the overlays: the clear colour";
}

TEST_F(present_gl, read_back_and_output_size)
{
    ASSERT_TRUE(rig_start(false, 1280, 800));
    // Sizes below 1 are raised to 1 in each direction.
    gl_set_output_size(0, -5);
    EXPECT_EQ(gl_output_width(), 1);
    EXPECT_EQ(gl_output_height(), 1);

    gl_set_output_size(2, 3);
    // Six different colours, so a flipped, mirrored or channel-swapped read-back would not compare
    // equal.
    const std::vector<uint32_t> six = {0xFF010203u, 0xFF040506u, 0xFF070809u, 0xFF0A0B0Cu, 0xFF0D0E0Fu, 0xFF101112u};
    gl_begin_frame(0, 0, 0, 0);
    gl_draw_overlay(six.data(), 2, 3, {0, 0, 2, 3}, false);
    std::vector<uint32_t> px = rig_read();
    EXPECT_EQ(px, six) << "top row first";
}

namespace {
int intervals_set = 0, last_interval = -1;
bool count_interval(int32_t interval, void*)
{
    intervals_set++;
    last_interval = interval;
    return true;
}
const char* hidden_name = nullptr;
void* filtered_proc(const char* name, void* user)
{
    // A null name hides nothing, "*" hides every entry point, and another string hides the one it
    // equals. What is not hidden is looked up through the real hooks, with their own user pointer.
    if (hidden_name && (strcmp(hidden_name, "*") == 0 || strcmp(name, hidden_name) == 0)) return nullptr;
    gl_context_hooks* real = static_cast<gl_context_hooks*>(user);
    return real->get_proc(name, real->user);
}
}  // namespace

// The swap interval is applied on the first frame and on changes only.
TEST_F(present_gl, vsync_applied_on_change)
{
    ASSERT_TRUE(rig_start(false, 64, 64));
    // Starts from the working hooks and replaces the swap call. The second gl_init makes the
    // presenter forget the interval applied so far, so the first frame counts as a change.
    gl_context_hooks h = presenter.hooks;
    h.set_swap_interval = count_interval;
    char err[256];
    ASSERT_TRUE(gl_init(h, err, sizeof err));
    intervals_set = 0;
    // want_calls is a running total. The repeated 1 adds no call, 0 makes the second, and 5 makes
    // the third but arrives as interval 1.
    const struct { int32_t vsync; int want_calls, want_interval; } steps[] = {{1, 1, 1}, {1, 1, 1}, {0, 2, 0}, {5, 3, 1}, {5, 3, 1}};
    for (const auto& s : steps) {
        gl_begin_frame(0, 0, 0, s.vsync);
        EXPECT_EQ(intervals_set, s.want_calls) << s.vsync;
        EXPECT_EQ(last_interval, s.want_interval) << s.vsync;
    }
    h.set_swap_interval = nullptr;  // no swap control: the setting is still taken as applied
    ASSERT_TRUE(gl_init(h, err, sizeof err));
    gl_begin_frame(0, 0, 0, 1);
    EXPECT_EQ(presenter.applied_vsync, 1);
}

// Missing GLSL entry points fall back to fixed-function drawing; a context
// that answers nothing fails.
TEST_F(present_gl, init_fallbacks)
{
    ASSERT_TRUE(rig_start(false, 64, 64));
    // filtered_proc reaches the real lookup through h.user, so the unfiltered hooks stay in a
    // variable of their own that lives as long as the test.
    gl_context_hooks real = presenter.hooks, h = real;
    h.get_proc = filtered_proc;
    h.user = &real;
    char err[256] = "";

    hidden_name = "glCreateShader";
    ASSERT_TRUE(gl_init(h, err, sizeof err));
    EXPECT_FALSE(presenter.shaders_ok);
    EXPECT_FALSE(gl_movie_supported());

    // This entry point is needed without shaders too, so there is nothing to fall back to: init
    // fails and names it in err.
    hidden_name = "glTexImage2D";
    EXPECT_FALSE(gl_init(h, err, sizeof err));
    EXPECT_NE(strstr(err, "glTexImage2D"), nullptr) << err;

    hidden_name = "*";
    EXPECT_FALSE(gl_init(h, err, sizeof err));

    // With nothing hidden, the same presenter must recover fully after the failed attempts. This
    // also resets the filter, a global that would outlast the test.
    hidden_name = nullptr;
    ASSERT_TRUE(gl_init(h, err, sizeof err));
    EXPECT_TRUE(presenter.shaders_ok);
    EXPECT_NE(presenter.program_blur, 0u);
    EXPECT_TRUE(gl_movie_supported());
}

// Without shaders CRT draws like Smooth: no black corners, no mask.
TEST_F(present_gl, fixed_function_crt_is_smooth)
{
    ASSERT_TRUE(rig_start(true, 1280, 800));
    std::vector<uint32_t> pic = solid(320, 224, white);
    std::vector<uint32_t> px = rig_draw(pic, 320, 224, look(3, 0), {0, 0, 1280, 800});
    // Columns 106 and 1172 are the picture's first and last, so with rows 0 and 799 the corners
    // that curvature would blacken are included. Exact white also rules out dimming by scanlines.
    for (int32_t x : {106, 500, 1172})
        for (int32_t y : {0, 400, 799}) EXPECT_EQ(px[size_t(y) * 1280 + x], white) << where(x, y, px[size_t(y) * 1280 + x]);
    gl_draw_movie_frame(nullptr, {0, 0, 1, 1}, 1.0f);
}
