// The menu's drawing into its frame buffer: the layout's figures at several
// window sizes, rows as they are drawn, and what each page shows where.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "host/settings.h"
#include "host/update_check.h"
#include "tests/menu/menu_rig.h"
#include "ui/canvas.h"
#include "screens/menu.h"
#include "screens/menu_draw.h"

namespace {

using namespace menu_colour;

// draw puts one frame through the rig and then composes it into menu_draw.frame; the tests read
// back its pixels or menu_draw's figures. Colours are compared exactly, so a checked point has to
// lie in a flat area, away from blended edges.
class menu_draw_test : public testing::Test {
protected:
    void SetUp() override { rig_reset(); }

    // One frame at a size, drawn.
    void draw(bool booted, int32_t width, int32_t height, double t = 0)
    {
        rig_frame(t, {}, 0, booted, width, height);
        menu_compose(booted);
    }
    // In window pixels of the last drawn frame, whatever its width. There is no bounds check, so
    // the point must lie inside it.
    uint32_t at(int32_t x, int32_t y) const { return menu_draw.frame[size_t(y) * size_t(menu_draw.w) + size_t(x)]; }
    // Pixels of one colour inside a window rectangle.
    int count(uint32_t colour, int32_t x0, int32_t y0, int32_t x1, int32_t y1) const
    {
        // x1 and y1 are left out of the rectangle. Blended edge pixels do not match and are not
        // counted.
        int n = 0;
        for (int32_t y = y0; y < y1; y++)
            for (int32_t x = x0; x < x1; x++) n += at(x, y) == colour;
        return n;
    }
};

struct fit_case {
    int32_t width, height;
    float s, ox, oy;
    gl_rect picture, magnifier;
};

// The canvas is 1280 x 800 units and the scale is the smaller of the two ratios. At 2560 x 1440
// that is min(2, 1.8) = 1.8, the canvas is 2304 wide and ox is half the 256 left over, 128; the
// picture's x is 650 * 1.8 + 128 = 1298. The magnifier is a third of the picture, and 560 / 3 =
// 186.67 has to be scaled before it is rounded: 336 at 1.8, where a rounded 187 would give 337.
const fit_case fit_cases[] = {
    {1280, 800, 1, 0, 0, {650, 182, 560, 420}, {1011, 450, 187, 140}},
    {2560, 800, 1, 640, 0, {1290, 182, 560, 420}, {1651, 450, 187, 140}},
    {2560, 1440, 1.8f, 128, 0, {1298, 328, 1008, 756}, {1948, 810, 336, 252}},
    {1280, 1000, 1, 0, 100, {650, 282, 560, 420}, {1011, 550, 187, 140}},
    {640, 400, 0.5f, 0, 0, {325, 91, 280, 210}, {506, 225, 93, 70}},
};

TEST_F(menu_draw_test, the_layout_fits_and_centres_the_logical_canvas)
{
    const uint32_t* scenes[2];
    std::vector<uint32_t> scene(320 * 224, 0xFF336699);
    scenes[0] = scenes[1] = scene.data();
    const int32_t widths[2] = {320, 320};
    for (const fit_case& c : fit_cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        rig_reset();
        // Set again after each reset. Both previews share one flat scene, which outlives the draws
        // because only its address is handed over.
        menu_set_previews(scenes, widths, 0);
        menu_set_page(1, 0);   // Filter: a scene row, so the magnifier is drawn
        draw(false, c.width, c.height);
        EXPECT_FLOAT_EQ(menu_draw.s, c.s);
        EXPECT_FLOAT_EQ(menu_draw.ox, c.ox);
        EXPECT_FLOAT_EQ(menu_draw.oy, c.oy);
        const gl_rect& p = menu_draw.picture;
        EXPECT_EQ(p.x, c.picture.x);
        EXPECT_EQ(p.y, c.picture.y);
        EXPECT_EQ(p.width, c.picture.width);
        EXPECT_EQ(p.height, c.picture.height);
        ASSERT_TRUE(menu_draw.magnifier_shown);
        const gl_rect& m = menu_draw.magnifier;
        EXPECT_EQ(m.x, c.magnifier.x);
        EXPECT_EQ(m.y, c.magnifier.y);
        EXPECT_EQ(m.width, c.magnifier.width);
        EXPECT_EQ(m.height, c.magnifier.height);
    }
}

TEST_F(menu_draw_test, row_heights_follow_the_item_count)
{
    // The rows share 426 units: 426 / 19 = 22.42 and 426 / 20 = 21.3, while 426 / 10 = 42.6 is cut
    // to 30.
    EXPECT_NEAR(menu_row_height(19), 22.42f, 0.005f);
    EXPECT_FLOAT_EQ(menu_row_height(20), 21.3f);
    EXPECT_FLOAT_EQ(menu_row_height(10), 30.0f) << "at most 30 units";
}

TEST_F(menu_draw_test, a_wide_window_has_white_margins_and_the_band_across)
{
    draw(false, 2560, 800);
    EXPECT_EQ(at(5, 400), white);
    EXPECT_EQ(at(2554, 400), white);
    EXPECT_EQ(at(5, 795), black) << "the bottom band spans the margins";
    EXPECT_EQ(at(2554, 795), black);
    EXPECT_EQ(at(640 + 700, 400), black) << "the preview box moved with the layout";
    // Without the shift this pixel would be unit 700, inside the black box; with the 640 pixel
    // margin it is unit 60.
    EXPECT_EQ(at(700, 400), white);
}

TEST_F(menu_draw_test, rows_show_values_ticks_and_out_of_range_values_safely)
{
    settings.filter = 3;
    settings.crt_mask = 7;        // hand-edited, outside the choices
    settings.volume = 250;        // hand-edited, above the slider
    settings.crt_scanlines = -30;
    settings.crt_glow = 40;
    settings.ff_speed = 6;
    // The rows are built from the settings as they stand, so the values are written first.
    menu_build(false);
    menu_fill_rows(menu.items, menu.item_count, menu_draw.rows);
    struct row_case {
        int32_t row;
        const char* value;   // null: none
        int32_t filled, ticks;
        bool arrows;
    };
    // A slider has ten ticks of 10: 40 fills 4, while 250 stops at 10 and -30 at 0. A choice
    // outside the list shows its bare number, here "7".
    static const row_case rows[] = {
        {0, nullptr, 0, 0, false}, {1, "CRT", 0, 0, true},  {2, "7", 0, 0, true},
        {3, nullptr, 0, 10, false}, {4, nullptr, 4, 10, false}, {10, nullptr, 10, 10, false},
        {14, "6x", 0, 0, true},    {15, "Remastered", 0, 0, true},
    };
    for (const row_case& c : rows) {
        SCOPED_TRACE(c.row);
        const menu_row& r = menu_draw.rows[c.row];
        if (c.value) EXPECT_STREQ(r.value_text, c.value);
        else EXPECT_EQ(r.value_text, nullptr);
        EXPECT_EQ(r.filled, c.filled);
        EXPECT_EQ(r.ticks, c.ticks);
        EXPECT_EQ(bool(r.arrows), c.arrows);
    }
}

TEST_F(menu_draw_test, a_disabled_row_is_grey)
{
    // Rows 2 to 5 are the CRT rows: grey unless the filter is CRT. Their first
    // tick (Scanlines at 70: solid) and the labels show it; anti-aliased edges
    // may hit the grey by chance, so labels are compared by count.
    const int32_t y0 = 296 + 2 * 426 / 19, y1 = 296 + 6 * 426 / 19;
    // With 19 rows, rows 2 to 5 cover y 340 to 430, and (436, 373) lies in row 3, on its first
    // tick.
    settings.filter = 1;
    draw(false, 1280, 800);
    int grey_off = count(grey, 80, y0, 600, y1);
    EXPECT_EQ(at(436, 373), grey) << "a tick of the disabled Scanlines";
    settings.filter = 3;
    draw(false, 1280, 800, 0.1);
    int grey_on = count(grey, 80, y0, 600, y1);
    EXPECT_EQ(at(436, 373), black);
    // The + 1 keeps the bar above zero: with no grey at all when enabled, more than 20 pixels are
    // still needed when disabled.
    EXPECT_GT(grey_off, 20 * (grey_on + 1)) << grey_off << " grey pixels disabled, " << grey_on << " enabled";
}

TEST_F(menu_draw_test, the_controls_page_has_no_preview)
{
    draw(false, 1280, 800);
    EXPECT_EQ(at(900, 300), black) << "the list page's preview box";
    menu_set_page(0, PAGE_CONTROLS);
    draw(false, 1280, 800, 0.1);
    EXPECT_EQ(at(1220, 200), white) << "no preview box behind the controls";
    EXPECT_EQ(at(1225, 500), white);
    EXPECT_EQ(count(blue, 640, 620, 1230, 730), 0) << "no help box";
}

TEST_F(menu_draw_test, the_update_button_is_clicked_or_reached_by_u)
{
    update_check.state.store(update_newer);
    snprintf(update_check.tag, sizeof update_check.tag, "v1.2");
    for (int32_t width : {1280, 2560}) {
        SCOPED_TRACE(width);
        rig_opened.clear();
        draw(false, width, 800);
        gl_rect b = menu.update_button;
        float w = canvas_measure_text(2, 16, "Update");
        float ox = (width - 1280) / 2.0f;
        // The button ends at unit 1240 with 12 units either side of the label, so its left edge
        // follows the label's measured width; ox is 0 at 1280 and 640 at 2560.
        EXPECT_EQ(b.x, std::lround(1240 - w - 24 + ox));
        EXPECT_EQ(b.y, 756);
        EXPECT_EQ(b.width, std::lround(w + 24));
        EXPECT_EQ(b.height, 30);
        EXPECT_EQ(at(b.x + b.width - 4, b.y + 4), yellow);

        // b.x is the button's first column, so one pixel to its left must miss. The release before
        // the second press makes that one a new click.
        menu_pointer_event(b.x - 1, b.y + 10, true, 0);
        rig_frame(0.1, {}, 0, false, width, 800);
        EXPECT_TRUE(rig_opened.empty()) << "a click beside the button";
        menu_pointer_event(b.x - 1, b.y + 10, false, 0);
        menu_pointer_event(b.x, b.y + 10, true, 0);
        rig_frame(0.2, {}, 0, false, width, 800);
        ASSERT_EQ(rig_opened.size(), 1u);
        EXPECT_EQ(rig_opened[0].substr(rig_opened[0].size() - 4), "v1.2");
        menu_pointer_event(b.x, b.y + 10, false, 0);
        // Held over two frames, U adds one opening to the click's, so 2.
        rig_frame(0.3, {'U'}, 0, false, width, 800);
        rig_frame(0.4, {'U'}, 0, false, width, 800);
        EXPECT_EQ(rig_opened.size(), 2u) << "U opens it once per press";
        rig_frame(0.5, {}, 0, false, width, 800);
    }
    update_check.state.store(update_up_to_date);
    rig_opened.clear();
    draw(false, 1280, 800, 1);
    EXPECT_EQ(menu.update_button.width, 0) << "up to date: a plain text, no button";
    rig_frame(1.1, {'U'});
    EXPECT_TRUE(rig_opened.empty());
    draw(true, 1280, 800, 1.2);
    EXPECT_EQ(count(white, 1000, 760, 1240, 790), 0) << "no update text during a game";
}

TEST_F(menu_draw_test, the_background_is_cached_per_page_and_state)
{
    draw(false, 1280, 800);
    // The key is twice the page plus 1 while a game runs: list 0, list with a game 1, controls
    // with a game 2 + 1 = 3.
    EXPECT_EQ(menu_draw.cache_key, 0);
    menu_draw.background[0] = 0xFF123456;   // a mark that a redraw would clear
    draw(false, 1280, 800, 0.1);
    EXPECT_EQ(menu_draw.frame[0], 0xFF123456u) << "same page and state: copied, not redrawn";
    draw(true, 1280, 800, 0.2);
    EXPECT_EQ(menu_draw.cache_key, 1);
    EXPECT_EQ(menu_draw.frame[0], white);
    menu_set_page(0, PAGE_CONTROLS);
    draw(true, 1280, 800, 0.3);
    EXPECT_EQ(menu_draw.cache_key, 3);
    menu_draw.background[0] = 0xFF123456;
    // Page and state are unchanged, so the key alone would keep the mark; the size has to be
    // checked as well.
    draw(true, 1000, 700, 0.4);
    EXPECT_EQ(menu_draw.frame[0], white) << "a new size redraws";
}

// ---- The art's tags -------------------------------------------------------------
//
// The logo and the badge each carry a tag stuck over their plate. A tag may
// cover the plate's edge but must stay clear of the plate's lettering. Each
// piece is drawn alone on a transparent buffer and the gap is measured
// between the pixels.

struct piece_mask {
    // One byte per pixel, row by row. Outside the buffer at gives false, so neighbours need no
    // check and a shape cut by the border has an edge there.
    int32_t w = 0, h = 0;
    std::vector<uint8_t> on;
    bool at(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < w && y < h && on[size_t(y) * w + x]; }
};

// The order matters: menu_layout binds the buffer before the clear and the piece draw into it, and
// the canvas is unbound before returning so that nothing later draws into a vector that is gone.
std::vector<uint32_t> draw_alone(void (*piece)(), int32_t w, int32_t h)
{
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    menu_layout(px.data(), w, h);
    canvas_clear(0);
    piece();
    canvas_bind(nullptr, 0, 0);
    return px;
}

bool opaque(uint32_t p) { return (p >> 24) >= 0x80; }
// A pixel is dark when its largest channel is under 0x80 and light when its smallest is at or
// above it. A pure yellow, FFFF00, has 255 and 0 and is neither.
int max_channel(uint32_t p) { return std::max({int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)}); }
int min_channel(uint32_t p) { return std::min({int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)}); }

piece_mask mask_of(const std::vector<uint32_t>& px, int32_t w, int32_t h, bool (*keep)(uint32_t))
{
    piece_mask m;
    m.w = w;
    m.h = h;
    m.on.resize(px.size());
    for (size_t i = 0; i < px.size(); i++) m.on[i] = keep(px[i]);
    return m;
}

// Dark pixels standing on their own: every dark region but the largest (the
// badge's outline with its shadow and strip), which leaves its lettering.
piece_mask dark_lettering(const std::vector<uint32_t>& px, int32_t w, int32_t h)
{
    // The opaque test matters: a transparent pixel is 0 and would otherwise pass as black.
    piece_mask dark = mask_of(px, w, h, [](uint32_t p) { return opaque(p) && max_channel(p) < 0x80; });
    std::vector<int32_t> label(px.size(), -1), sizes;
    std::vector<int32_t> stack;
    // A flood fill from each dark pixel not yet labelled, over the four direct neighbours, so
    // shapes touching only at a corner stay apart.
    for (size_t start = 0; start < px.size(); start++) {
        if (!dark.on[start] || label[start] >= 0) continue;
        int32_t id = int32_t(sizes.size()), n = 0;
        label[start] = id;
        stack.push_back(int32_t(start));
        while (!stack.empty()) {
            int32_t i = stack.back();
            stack.pop_back();
            n++;
            int32_t x = i % w, y = i / w;
            const int32_t nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
            for (int k = 0; k < 4; k++)
                if (dark.at(nx[k], ny[k]) && label[size_t(ny[k]) * w + nx[k]] < 0) {
                    // Labelled when pushed, not when popped, so a pixel is stacked and counted
                    // once.
                    label[size_t(ny[k]) * w + nx[k]] = id;
                    stack.push_back(ny[k] * w + nx[k]);
                }
        }
        sizes.push_back(n);
    }
    // On a tie the first region counts as the largest. With no dark pixels sizes is empty, this
    // gives 0, and the mask stays empty.
    int32_t largest = int32_t(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
    for (size_t i = 0; i < px.size(); i++) dark.on[i] = dark.on[i] && label[i] != largest;
    return dark;
}

// The least distance in pixels between two masks (0 when they overlap),
// taken between their edge pixels; gaps wider than far count as far.
float gap_between(const piece_mask& a, const piece_mask& b, float far)
{
    // Overlap is tested on whole shapes first: a shape lying inside another may have its edge far
    // from the other's. Both masks must have the same size.
    for (size_t i = 0; i < a.on.size(); i++)
        if (a.on[i] && b.on[i]) return 0;
    struct span { int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN; };
    // An edge pixel has at least one direct neighbour that is off. For shapes that do not overlap,
    // comparing these alone finds the same least distance with far fewer pairs.
    auto edge = [](const piece_mask& m, const span& within, span* bounds) {
        std::vector<std::pair<int32_t, int32_t>> e;
        for (int32_t y = std::max(0, within.y0); y < std::min(m.h, within.y1); y++)
            for (int32_t x = std::max(0, within.x0); x < std::min(m.w, within.x1); x++)
                if (m.at(x, y) && !(m.at(x - 1, y) && m.at(x + 1, y) && m.at(x, y - 1) && m.at(x, y + 1))) {
                    e.push_back({x, y});
                    if (bounds) *bounds = {std::min(bounds->x0, x), std::min(bounds->y0, y), std::max(bounds->x1, x),
                                           std::max(bounds->y1, y)};
                }
        return e;
    };
    span everywhere = {0, 0, a.w, a.h}, around_a;
    auto ea = edge(a, everywhere, &around_a);
    const int32_t r = int32_t(std::ceil(far));
    // Pixels of b farther than r from a's box cannot beat far and are skipped. The box's x1 and y1
    // are inclusive but the range given to edge is not, hence the + 1.
    auto eb = edge(b, {around_a.x0 - r, around_a.y0 - r, around_a.x1 + r + 1, around_a.y1 + r + 1}, nullptr);
    // Kept squared until the end. It stays at far when no pair is nearer or either mask is empty;
    // pixels side by side give 1.
    float best = far * far;
    for (const auto& p : ea)
        for (const auto& q : eb) {
            float dx = float(p.first - q.first), dy = float(p.second - q.second);
            best = std::min(best, dx * dx + dy * dy);
        }
    return std::sqrt(best);
}

TEST_F(menu_draw_test, tags_stay_clear_of_their_plates_lettering)
{
    for (const auto& size : {std::pair<int32_t, int32_t>{1280, 800}, {2560, 1440}}) {
        const int32_t w = size.first, h = size.second;
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        menu_fit(w, h);
        const float s = menu_draw.s;
        piece_mask logo_tag_px = mask_of(draw_alone(logo_tag, w, h), w, h, opaque);
        // The title's lettering is light, so brightness finds it; the badge's is dark like its
        // outline, so it takes dark_lettering to separate them.
        piece_mask logo_words = mask_of(draw_alone(title_plate, w, h), w, h,
                                        [](uint32_t p) { return opaque(p) && min_channel(p) >= 0x80; });
        piece_mask badge_tag_px = mask_of(draw_alone(badge_tag, w, h), w, h, opaque);
        piece_mask badge_words = dark_lettering(draw_alone(badge_plate, w, h), w, h);
        // Measured up to 30 units and divided by the scale, so one limit serves both sizes: at 1.8
        // the reach is 54 pixels.
        float logo_gap = gap_between(logo_tag_px, logo_words, 30 * s) / s;
        float badge_gap = gap_between(badge_tag_px, badge_words, 30 * s) / s;
        EXPECT_GT(logo_gap, 4) << "the logo's tag clears \"KETTLE\"";
        EXPECT_GE(badge_gap, logo_gap - 0.5f) << "the badge's name tag clears the headline as the logo's tag clears its title";
    }
}

// Every help text the rows give, in either running state and either intro,
// laid out in its box: at most two lines, with the ink clear of the border
// on every side (a third line would sit on the bottom edge).
TEST_F(menu_draw_test, every_help_text_fits_its_box)
{
    std::vector<std::string> texts;
    for (bool booted : {false, true})
        for (int32_t intro : {0, 1}) {
            settings.intro = intro;
            // The items are rebuilt for each of the four combinations, after intro is set. Each
            // distinct text is copied once; a row without help adds an empty one.
            menu_build(booted);
            for (int32_t i = 0; i < menu.item_count; i++) {
                std::string help = menu.items[i].help ? menu.items[i].help : "";
                if (std::find(texts.begin(), texts.end(), help) == texts.end()) texts.push_back(help);
            }
        }
    // The white inside of the box, within its 3-unit border.
    const float left = 653, top = 631, right = 1207, bottom = 711, clearance = 8;
    for (const auto& size : {std::pair<int32_t, int32_t>{1280, 800}, {2560, 1440}}) {
        const int32_t w = size.first, h = size.second;
        std::vector<uint32_t> px(size_t(w) * size_t(h));
        for (const std::string& text : texts) {
            SCOPED_TRACE(testing::Message() << w << " x " << h << ": " << text);
            menu_layout(px.data(), w, h);
            canvas_clear(white);
            help_box(text.c_str());
            const float s = menu_draw.s, ox = menu_draw.ox, oy = menu_draw.oy;
            // Rounded inward, so no border pixel is taken for ink: at 1.8 the left side 1303.4
            // becomes 1304 and the right side 2300.6 becomes 2300.
            const int32_t x0 = int32_t(std::ceil(s * left + ox)), x1 = int32_t(s * right + ox);
            const int32_t y0 = int32_t(std::ceil(s * top + oy)), y1 = int32_t(s * bottom + oy);
            int32_t ink_x0 = INT32_MAX, ink_y0 = INT32_MAX, ink_x1 = INT32_MIN, ink_y1 = INT32_MIN;
            // Ink is a pixel with some channel under 0xA0; paler blends are ignored. The + 1 puts
            // the right and bottom bounds past the last pixel, so those gaps start at the ink's
            // outer edge.
            for (int32_t y = y0; y < y1; y++)
                for (int32_t x = x0; x < x1; x++)
                    if (min_channel(px[size_t(y) * w + x]) < 0xA0) {
                        ink_x0 = std::min(ink_x0, x);
                        ink_x1 = std::max(ink_x1, x + 1);
                        ink_y0 = std::min(ink_y0, y);
                        ink_y1 = std::max(ink_y1, y + 1);
                    }
            // With no ink the bounds are still inside out, INT32_MAX against INT32_MIN, and the
            // gaps below would mean nothing.
            ASSERT_LT(ink_x0, ink_x1) << "the text is drawn";
            EXPECT_GE((float(ink_x0) - ox) / s - left, clearance);
            EXPECT_GE(right - (float(ink_x1) - ox) / s, clearance);
            EXPECT_GE((float(ink_y0) - oy) / s - top, clearance);
            EXPECT_GE(bottom - (float(ink_y1) - oy) / s, clearance) << "a third line reaches the border";
        }
    }
    // px is gone by now, so the canvas must not keep pointing at it.
    canvas_bind(nullptr, 0, 0);
}

}  // namespace
