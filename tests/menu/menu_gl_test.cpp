// The menu and the overlays on a real OpenGL context (Mesa's software
// renderer under Xvfb), read back: the live previews in the preview box and
// the magnifier, the intro picture, the toast and the FPS counter, and the
// reference pictures a person looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/settings.h"
#include "host/update_check.h"
#include "tests/menu/menu_rig.h"
#include "tests/present/gl_rig.h"
#include "screens/menu.h"
#include "screens/menu_draw.h"
#include "screens/overlays.h"
#include "ui/presenter.h"
#include "screens/settings_look.h"

namespace {

// Colours are 0xAARRGGBB. Each picture and mark has its own flat colour, so one pixel read back
// from the window tells which of them was drawn there.
constexpr uint32_t sky = 0xFF2040C0, mark0 = 0xFFFFE000, grass = 0xFF20A040, mark1 = 0xFFE02020,
                   side = 0xFFC020C0, title_colour = 0xFF804000, movie_colour = 0xFF00C0C0;
// The wide picture is 54 + 320 + 54 = 428 columns: the scene with 54 more on each side. WIDE_X is
// the column where the scene begins.
constexpr int32_t WIDE = 428, WIDE_X = 54;
// Row numbers as menu_set_page takes them. They follow the order of the menu's table, so a row
// added above one of these shifts it.
constexpr int32_t ROW_CRT_MASK = 2, ROW_ASPECT = 6, ROW_INTRO = 15;

// Two scenes in flat colours, each with a 16 x 16 mark where the magnifier
// looks; their wide forms add magenta columns on both sides.
struct previews {
    // hand_over passes bare pointers into these vectors. The fixture keeps the object as a member,
    // so the pixels last as long as the test's frames.
    std::vector<uint32_t> scene[2], wide[2], title, movie;
    previews()
    {
        const uint32_t ground[2] = {sky, grass}, mark[2] = {mark0, mark1};
        // The centres are the fractions rounded to whole pixels: 0.42 x 320 = 134.4 gives 134, and
        // 0.28 x 224 = 62.72 gives 63. If the magnifier looks elsewhere these must follow, or its
        // centre misses the mark.
        const int32_t mx[2] = {134, 96}, my[2] = {63, 139};   // (0.42, 0.28) and (0.3, 0.62) of 320 x 224
        for (int k = 0; k < 2; k++) {
            scene[k].assign(320 * 224, ground[k]);
            // The ranges are half open, eight pixels before the centre and seven after. Scene 0's
            // mark covers columns 126 to 141 and rows 55 to 70.
            for (int32_t y = my[k] - 8; y < my[k] + 8; y++)
                for (int32_t x = mx[k] - 8; x < mx[k] + 8; x++) scene[k][size_t(y) * 320 + x] = mark[k];
            // The whole wide picture starts magenta, then each scene row is copied in from column
            // 54 to 373. Columns 0 to 53 and 374 to 427 stay magenta, and scene 0's mark centre
            // moves from 134 to 188.
            wide[k].assign(size_t(WIDE) * 224, side);
            for (int32_t y = 0; y < 224; y++)
                memcpy(&wide[k][size_t(y) * WIDE + WIDE_X], &scene[k][size_t(y) * 320], 320 * 4);
        }
        title.assign(320 * 224, title_colour);
        movie.assign(640 * 360, movie_colour);
    }
    // Without the movie, image 1 is left as it was, so a test that needs it absent has to start
    // from a reset rig or clear it with a null picture.
    void hand_over(bool with_movie) const
    {
        const uint32_t* s[2] = {scene[0].data(), scene[1].data()};
        const uint32_t* w[2] = {wide[0].data(), wide[1].data()};
        const int32_t widths[2] = {320, 320}, wide_widths[2] = {WIDE, WIDE}, offsets[2] = {WIDE_X, WIDE_X};
        menu_set_previews(s, widths, 240000);
        menu_set_wide_previews(w, wide_widths, offsets);
        menu_set_image(0, title.data(), 320, 224);
        if (with_movie) menu_set_image(1, movie.data(), 640, 360);
    }
};

// Compares channel by channel and leaves alpha out. The tolerance is inclusive and leaves room for
// small rounding in scaling and blending; the flat test colours lie much further apart than 6.
bool near(uint32_t a, uint32_t b, int tol = 6)
{
    return std::abs(red(a) - red(b)) <= tol && std::abs(green(a) - green(b)) <= tol &&
           std::abs(blue(a) - blue(b)) <= tol;
}

std::string hex(uint32_t p)
{
    char b[16];
    snprintf(b, sizeof b, "%08X", p);
    return b;
}

class menu_gl : public testing::Test {
protected:
    previews pics;
    std::vector<uint32_t> px;
    // Width of the window that px was read from. at() uses it as the row length, so it has to
    // change together with the window.
    int32_t w = 1280;

    void SetUp() override
    {
        char err[256] = "";
        // A fatal failure leaves SetUp here, and googletest then skips the test body, so no test
        // draws without a window.
        if (!rig_window(err, sizeof err)) GTEST_FAIL() << "no window: " << err;
        rig_reset();
        start(1280, 800);
    }
    void start(int32_t width, int32_t height)
    {
        // ASSERT_TRUE leaves only this helper, before w changes, so w keeps the width of the last
        // start that worked.
        ASSERT_TRUE(rig_start(false, width, height));
        w = width;
    }
    // One menu frame as the main loop runs it, then the window read back.
    int32_t frame(double t, std::vector<int> keys = {}, bool booted = false)
    {
        // The clock and the keys are set before menu_frame because the frame reads both. The
        // window is read afterwards, and px is replaced each time, so at() shows the latest frame.
        rig_now = t;
        rig_hold(keys);
        int32_t result = menu_frame(booted);
        px = rig_read();
        return result;
    }
    // Row 0 is the top of the window. Alpha is forced to FF so that a pixel can be compared with
    // the opaque constants whatever alpha the window holds.
    uint32_t at(int32_t x, int32_t y) const { return px[size_t(y) * size_t(w) + size_t(x)] | 0xFF000000u; }
    void centre_is(const gl_rect& r, uint32_t want, const char* what)
    {
        uint32_t p = at(r.x + r.width / 2, r.y + r.height / 2);
        EXPECT_TRUE(near(p, want)) << what << ": " << hex(p) << ", want " << hex(want);
    }
};

TEST_F(menu_gl, the_frame_fills_the_window_at_the_presenters_size)
{
    // Replaces the 1280 x 800 window from SetUp with one of another shape, so that a size fixed in
    // the drawing code would show.
    start(1000, 700);
    frame(0);
    EXPECT_EQ(menu_draw.w, 1000);
    EXPECT_EQ(menu_draw.h, 700);
    EXPECT_EQ(at(5, 350), 0xFFFFFFFFu) << "a white margin";
    EXPECT_EQ(at(500, 695), 0xFF000000u) << "the bottom band";
    // A step of 997 in rows of 1000 moves three columns left on each row, so the 703 samples
    // spread over many columns instead of running down one. On a failure i gives the place: row i
    // / 1000, column i % 1000.
    for (int32_t i = 0; i < 700 * 1000; i += 997) ASSERT_EQ(px[i] | 0xFF000000u, menu_draw.frame[i] | 0xFF000000u) << i;
}

TEST_F(menu_gl, the_preview_box_shows_the_rows_scene_and_the_magnifier_its_mark)
{
    pics.hand_over(false);
    // Filter 0 and screen 0 (4:3) are the plain case: the picture is uploaded at its own 320
    // columns. The later steps change one setting at a time from here.
    settings.filter = 0;
    settings.screen = 0;
    frame(0);   // "Start game": no particular preview, scene 0
    // Fatal, because the checks below read pixels through the magnifier's rectangle.
    ASSERT_TRUE(menu_draw.magnifier_shown);
    centre_is(menu_draw.picture, sky, "scene 0");
    centre_is(menu_draw.magnifier, mark0, "the magnifier on scene 0's mark");
    // Two pixels in from the lens's corner. The scene's ground must show here, so the mark may not
    // fill the whole lens and the zoom has to include its surroundings.
    uint32_t edge = at(menu_draw.magnifier.x + 2, menu_draw.magnifier.y + 2);
    EXPECT_TRUE(near(edge, sky)) << "around the mark: " << hex(edge);

    menu_set_page(ROW_ASPECT, 0);
    frame(0.1);
    centre_is(menu_draw.magnifier, mark1, "Aspect shows scene 1");
    // Aspect was showing scene 1, so Tab picks the other one, scene 0, for all rows. That choice
    // holds for the rest of the test, which is why the later steps expect mark0 although Aspect is
    // still selected.
    frame(0.2, {VK_TAB});
    centre_is(menu_draw.magnifier, mark0, "Tab: scene 0 everywhere");
    EXPECT_EQ(presenter.tex_width, 320);

    // In the wide picture the mark's centre is at column 188. A magnifier that left out the 54
    // column offset would look at column 134, which is plain sky.
    settings.screen = 2;
    frame(0.3);
    EXPECT_EQ(presenter.tex_width, WIDE) << "True16:9 uses the wide picture";
    centre_is(menu_draw.magnifier, mark0, "the magnifier finds the mark inside the wide picture");
    // Four times 428 x 224 is 1712 x 896. The magnifier has to work in the enlarged picture's
    // coordinates to keep the mark at its centre.
    settings.filter = 2;
    frame(0.4);
    EXPECT_EQ(presenter.tex_width, 4 * WIDE) << "Scale4x uploads the picture four times larger";
    EXPECT_EQ(presenter.tex_height, 896);
    centre_is(menu_draw.magnifier, mark0, "Scale4x");
}

// The magnifier's white-and-black frame shows whole over the preview picture
// at every size and aspect: the outline 2 units wide, white inside it.
TEST_F(menu_gl, the_magnifier_frame_lies_over_the_preview)
{
    struct lens_case {
        const char* file;
        int32_t width, height, screen;
    };
    static const lens_case cases[] = {
        {"menu_magnifier_1280x800_4x3.png", 1280, 800, 0},
        {"menu_magnifier_1280x800_true16x9.png", 1280, 800, 2},
        {"menu_magnifier_2560x1440_4x3.png", 2560, 1440, 0},
        {"menu_magnifier_2560x1440_true16x9.png", 2560, 1440, 2},
    };
    // The frame in logical units; each band is sampled half way across it.
    const float left = 1007.3333f, top = 446, right = left + 194.66667f, bottom = top + 148;
    // Logical units are the same in every case, so one set of edges serves all four: the frame
    // runs from 1007.33 to 1202 across and from 446 to 594 down.
    for (const lens_case& c : cases) {
        SCOPED_TRACE(c.file);
        // Each case starts from a clean rig, then opens its own window and hands the pictures over
        // again, so nothing carries over from the case before.
        rig_reset();
        start(c.width, c.height);
        pics.hand_over(false);
        settings.filter = 0;
        settings.screen = c.screen;
        menu_set_page(ROW_ASPECT, 0);
        frame(1);
        // Saved before the checks, so a failing case still leaves its picture to look at.
        ASSERT_TRUE(rig_save_png(c.file, px.data(), c.width, c.height));
        ASSERT_TRUE(menu_draw.magnifier_shown);
        const float s = menu_draw.s, ox = menu_draw.ox, oy = menu_draw.oy;
        // Logical units become window pixels by scale and offset, and floor names the pixel that
        // holds the point. With a scale of 1.8 and an offset of 128, x 1010.33 becomes 1946.6, so
        // pixel 1946.
        auto px_x = [&](float lx) { return int32_t(std::floor(s * lx + ox)); };
        auto px_y = [&](float ly) { return int32_t(std::floor(s * ly + oy)); };
        const float mid_x = (left + right) / 2, mid_y = (top + bottom) / 2;
        struct band {
            const char* side;
            float x, y;
            uint32_t want;
        };
        const band bands[] = {
            {"left outline", left + 1, mid_y, 0xFF000000},   {"left inside", left + 3, mid_y, 0xFFFFFFFF},
            {"right outline", right - 1, mid_y, 0xFF000000}, {"right inside", right - 3, mid_y, 0xFFFFFFFF},
            {"top outline", mid_x, top + 1, 0xFF000000},     {"top inside", mid_x, top + 3, 0xFFFFFFFF},
            {"bottom outline", mid_x, bottom - 1, 0xFF000000}, {"bottom inside", mid_x, bottom - 3, 0xFFFFFFFF},
        };
        for (const band& b : bands) {
            uint32_t p = at(px_x(b.x), px_y(b.y));
            // An exact match, unlike centre_is: the frame is pure black and white, and any
            // blending with the preview below it would give another value.
            EXPECT_EQ(p, b.want) << b.side << " at " << px_x(b.x) << "," << px_y(b.y) << ": " << hex(p);
        }
        // Aspect shows scene 1, so its red mark must still be at the centre: the frame goes around
        // the zoom and does not cover it.
        centre_is(menu_draw.magnifier, mark1, "the zoom inside the frame");
    }
}

TEST_F(menu_gl, no_previews_yet_shows_the_placeholder_only)
{
    // No hand_over comes before this frame, so the menu has no pictures to draw.
    frame(0);
    EXPECT_FALSE(menu_draw.magnifier_shown);
    const gl_rect& r = menu_draw.picture;
    // Every pixel of the box is looked at. White is counted as text and greys pass as the soft
    // edges of letters, while a pixel with unequal channels means that a picture or a stray colour
    // got in.
    int white = 0;
    for (int32_t y = r.y; y < r.y + r.height; y++)
        for (int32_t x = r.x; x < r.x + r.width; x++) {
            uint32_t p = at(x, y);
            if (p == 0xFFFFFFFFu) white++;
            else ASSERT_TRUE(p == 0xFF000000u || (red(p) == green(p) && green(p) == blue(p))) << x << "," << y;
        }
    EXPECT_GT(white, 300) << "\"Warming up...\" in white on the black box";
}

TEST_F(menu_gl, the_intro_row_shows_the_movie_picture_or_the_title)
{
    pics.hand_over(true);
    menu_set_page(ROW_INTRO, 0);
    settings.intro = 0;
    settings.screen = 0;   // the title then fills the 4:3 box
    frame(0);
    EXPECT_FALSE(menu_draw.magnifier_shown);
    // A reference, so after each later frame r holds the box as that frame placed it.
    const gl_rect& r = menu_draw.picture;
    // 640 x 360 across 560 pixels: 315 high, centred.
    EXPECT_TRUE(near(at(r.x + 280, r.y + 52 + 3), movie_colour)) << hex(at(r.x + 280, r.y + 55));
    // The 4:3 box is 560 x 420, so a picture 315 high leaves (420 - 315) / 2 = 52.5 rows above and
    // below. It covers about rows 52 to 367: rows 55 and 364 lie inside, rows 50 and 368 outside.
    EXPECT_TRUE(near(at(r.x + 280, r.y + 52 + 312), movie_colour));
    EXPECT_EQ(at(r.x + 280, r.y + 50), 0xFF000000u) << "black above the letterbox";
    EXPECT_EQ(at(r.x + 280, r.y + 52 + 316), 0xFF000000u) << "and below";

    // The movie picture is still loaded here, so the title can come only from the setting.
    settings.intro = 1;
    frame(0.1);
    centre_is(r, title_colour, "the original opening shows the title");
    // Row 10 was in the black band above the movie, so the title's colour here proves that it
    // fills the height and is not letterboxed.
    EXPECT_TRUE(near(at(r.x + 280, r.y + 10), title_colour)) << "the title fills the 4:3 box";

    // A null picture of no size takes the movie away. With the setting back at 0, the row must
    // then fall back to the title.
    menu_set_image(1, nullptr, 0, 0);
    settings.intro = 0;
    frame(0.2);
    centre_is(r, title_colour, "no movie picture: the title");
}

TEST_F(menu_gl, the_controls_page_shows_no_preview)
{
    // The pictures are handed over first, so that their absence is the page's doing and not for
    // want of anything to draw.
    pics.hand_over(false);
    menu_set_page(0, PAGE_CONTROLS);
    frame(0);
    EXPECT_EQ(at(930, 250), 0xFFFFFFFFu);
    // On the list page this point lies inside the magnifier, which spans about 1007 to 1202 by 446
    // to 594 at this window size.
    EXPECT_EQ(at(1100, 560), 0xFFFFFFFFu);
}

// ---- Overlays ----------------------------------------------------------------------

class overlays_gl : public menu_gl {
protected:
    // A game frame: scene 1 over the whole window, then the overlays.
    void game_frame(double t, double fps)
    {
        // The clock comes first, because the overlay judges a toast's age by it.
        rig_now = t;
        gl_begin_frame(0, 0, 0, 0);
        // The scene covers the whole window, so wherever the overlay leaves a pixel open the
        // scene's own colour is read back. The overlay has to come after it, or the scene would
        // hide it.
        gl_draw_overlay(pics.scene[1].data(), 320, 224, {0, 0, gl_output_width(), gl_output_height()}, false);
        fps_overlay(fps);
        px = rig_read();
    }
};

TEST_F(overlays_gl, the_counter_sits_top_left_and_moves_under_a_toast)
{
    settings.show_fps = 1;
    game_frame(0, 59.94);
    EXPECT_STREQ(overlays.counter, "59.9 fps");
    EXPECT_EQ(at(20, 30), 0xFFFFDD00u) << "the counter's box at (8, 8) of the overlay placed at (8, 8)";
    EXPECT_EQ(at(20, 78), grass) << "nothing lower";

    // toast_show dates the toast by the clock at the call, so the clock is set before it. Shown at
    // 1, it lasts through 3.49 and is gone at 3.5, exactly 2.5 s later.
    rig_now = 1;
    toast_show("Saved state %d", 3);
    game_frame(1, 60);
    EXPECT_EQ(at(30, 30), 0xFF000000u) << "the toast's black tag";
    EXPECT_EQ(at(20, 78), 0xFFFFDD00u) << "the counter moved down to 56";
    game_frame(3.49, 60);
    EXPECT_EQ(at(30, 30), 0xFF000000u) << "still there before 2.5 s";
    game_frame(3.5, 60);
    EXPECT_EQ(at(20, 30), 0xFFFFDD00u) << "gone after 2.5 s";

    // By now the toast has run out too, so with the counter off the overlay has nothing left to
    // show.
    settings.show_fps = 0;
    game_frame(4, 60);
    EXPECT_EQ(at(20, 30), grass) << "nothing to show: nothing drawn";

    // 400 / 800 would scale by 0.5, but the scale stops at 0.6. The expected 384 x 66 is 640 x 110
    // units at 0.6.
    start(1280, 400);   // scaled by 0.6 at most down
    // The clock still stands at 4 from the last frame, so the toast is one second old when it is
    // drawn at 5.
    toast_show("Small");
    game_frame(5, 60);
    EXPECT_EQ(overlays.fps.width, 384);
    EXPECT_EQ(overlays.fps.height, 66);
    EXPECT_EQ(at(13, 19), 0xFF000000u) << "the tag, scaled by 0.6 from (4, 4)";
}

// The longest toast the program shows (every toast is cut at 159 bytes): a
// save failure with a long path, over the game with the counter under it.
TEST_F(overlays_gl, the_longest_toast_is_drawn_whole)
{
    struct size_case {
        const char* file;
        int32_t width, height;
    };
    static const size_case sizes[] = {
        {"overlay_long_toast_1280x800.png", 1280, 800},
        {"overlay_long_toast_2560x1440.png", 2560, 1440},
    };
    for (const size_case& c : sizes) {
        SCOPED_TRACE(c.file);
        // The rig is not reset between sizes. The new toast replaces the old one, and the clock
        // goes back to 20 for it, so it is half a second old in both pictures.
        start(c.width, c.height);
        settings.show_fps = 1;
        rig_now = 20;
        toast_show("backup RAM not saved to %s: %s; the old file is unchanged",
                   "/home/someone/.local/share/copperkettle/saves/copied-from-the-old-computer/backup-ram.brm", "Permission denied");
        // The full message is 24 + 89 + 2 + 17 + 27 = 159 bytes, so it just fits the limit. If the
        // wording or the path changes, the total must stay 159 for this to remain the longest
        // case.
        ASSERT_EQ(strlen(overlays.toast), 159u);
        game_frame(20.5, 59.94);
        ASSERT_TRUE(rig_save_png(c.file, px.data(), c.width, c.height));
        // The overlay's right-hand column and its lowest row show the game: nothing is cut at its edges.
        const float s = float(c.height) / 800;
        // The margin grows with the window: 8 pixels at 800 lines, int(14.4) = 14 at 1440. right
        // and below are the overlay's last column and row, not one past them, hence the - 1.
        const int32_t margin = int32_t(8 * s), right = margin + overlays.fps.width - 1,
                      below = margin + overlays.fps.height - 1;
        for (int32_t y = margin; y <= below; y++) ASSERT_EQ(at(right, y), grass) << "right edge, row " << y;
        for (int32_t x = margin; x <= right; x++) ASSERT_EQ(at(x, below), grass) << "bottom edge, column " << x;
        // The tag's black reaches past its text on the right, and the counter sits below the text.
        int32_t text_right = 0, tag_right = 0, text_bottom = 0, counter_top = c.height;
        // One pass finds all four extremes by exact colour: white is the toast's text, black its
        // tag and yellow the counter's box. counter_top starts at the window's height so that the
        // first yellow row replaces it.
        for (int32_t y = margin; y <= below; y++)
            for (int32_t x = margin; x <= right; x++) {
                uint32_t p = at(x, y);
                if (p == 0xFFFFFFFFu) text_right = std::max(text_right, x), text_bottom = std::max(text_bottom, y);
                if (p == 0xFF000000u) tag_right = std::max(tag_right, x);
                if (p == 0xFFFFDD00u) counter_top = std::min(counter_top, y);
            }
        // The least distance scales as the drawing does: more than 10 pixels at 800 lines, more
        // than 18 at 1440.
        EXPECT_GT(tag_right - text_right, int32_t(10 * s)) << "the tag has an end after the text";
        EXPECT_GT(counter_top, text_bottom) << "the counter stays under the toast";
    }
}

TEST_F(overlays_gl, the_caption_badge_sits_in_the_lower_right_of_its_rectangle)
{
    const gl_rect r = {100, 120, 640, 360};
    for (float alpha : {1.0f, 0.5f, 0.0f}) {
        SCOPED_TRACE(alpha);
        rig_now = 0;
        // Cleared to white so that the black badge's opacity can be read straight from one pixel's
        // grey.
        gl_begin_frame(1, 1, 1, 0);
        toast_draw("remastered", alpha, r);
        px = rig_read();
        // s = 0.6: the badge is ceil((W + 40) x 0.6) by 22 pixels, 6 pixels in from the corner.
        int32_t bw = overlays.caption.width, bh = overlays.caption.height;
        EXPECT_EQ(bh, 22);
        // The rectangle ends at (740, 480), so the badge's top row is 480 - 6 - 22 = 452. Its left
        // edge depends on the measured width of the text.
        int32_t x = r.x + r.width - 6 - bw, y = r.y + r.height - 6 - bh;
        // The second point is two rows under the badge, row 476. That is still inside the
        // rectangle but in the 6 pixel gap, which must stay white.
        uint32_t inside = at(x + 6, y + 14), below = at(x + bw / 2, y + bh + 2);
        EXPECT_EQ(below, 0xFFFFFFFFu);
        if (alpha == 1.0f) EXPECT_EQ(inside, 0xFF000000u);
        else if (alpha == 0.5f) EXPECT_NEAR(red(inside), 127, 2) << "half of the black over white";
        else EXPECT_EQ(inside, 0xFFFFFFFFu) << "alpha 0 draws nothing";
    }
}

// ---- Reference pictures ------------------------------------------------------------
//
// A person looked at each picture when it was made; its pixels are held by a
// checksum since. When a change to the drawing is meant, look at the picture
// the failing run wrote under build/pictures/ and take its new checksum.

struct picture_case {
    const char* file;
    void (*setup)(const previews& p);   // settings and state before the frame
    // Handed on to frame(). It decides whether the list is drawn with its Reset row.
    bool booted;
    uint64_t checksum;
};

void list_before_a_game(const previews& p)
{
    p.hand_over(true);
    // The result of an update check is written in by hand, state and tag together, so the picture
    // is the same on every run.
    update_check.state.store(update_newer);
    snprintf(update_check.tag, sizeof update_check.tag, "v2.0");
    // Row 6 begins 6 x 426 / 19 = 134 units below the list's top, and 11 more reach about its
    // middle: y = 441. Hovering does not select, so the picture holds row 0 selected and Aspect
    // under the pointer.
    menu_pointer_event(200, 296 + 6 * 426 / 19 + 11, false, 0);   // over "Aspect"
}

void list_during_a_game(const previews& p)
{
    p.hand_over(true);
    settings.filter = 3;
    menu_set_page(ROW_ASPECT, 0);
}

void crt_row_disabled(const previews& p)
{
    p.hand_over(true);
    // A filter other than 3 (CRT) is what disables the mask row. It is set here outright so that
    // the picture does not lean on a default.
    settings.filter = 0;
    settings.screen = 0;
    update_check.state.store(update_up_to_date);
    menu_set_page(ROW_CRT_MASK, 0);
}

void controls_mid_capture(const previews& p)
{
    p.hand_over(true);
    // An ASSERT in a setup function ends that function and not the test, but it still marks the
    // test as failed.
    ASSERT_TRUE(rig_pad_ready());
    menu_set_page(0, PAGE_CONTROLS);
    menu.controls_row = 4;
    menu.controls_column = 1;
    rig_now = 0.5;
    // Enter goes straight to menu_input without a drawn frame. The capture is therefore already
    // waiting when frame() draws the page at 1 s, half a second later.
    rig_hold({VK_ENTER});
    menu_input(false, 1280, 800);
    rig_hold({});
    ASSERT_EQ(menu.capture, CAPTURE_PAD);
}

const picture_case pictures[] = {
    {"menu_list.png", list_before_a_game, false, 0x575bfdace819c15bull},
    {"menu_list_during_game.png", list_during_a_game, true, 0xaebe55beef283e2full},
    {"menu_crt_row_disabled.png", crt_row_disabled, false, 0x65487bac1dff5619ull},
    {"menu_controls_capture.png", controls_mid_capture, false, 0xa1a7ab3e10dbbff1ull},
};

TEST_F(menu_gl, reference_pictures)
{
    for (const picture_case& c : pictures) {
        SCOPED_TRACE(c.file);
        // The reset comes before the setup, which changes only what its own picture needs. The
        // window stays at the 1280 x 800 that SetUp opened, the size given to rig_save_png.
        rig_reset();
        c.setup(pics);
        frame(1, {}, c.booted);
        ASSERT_TRUE(rig_save_png(c.file, px.data(), 1280, 800));
        uint64_t sum = rig_checksum(px.data(), px.size());
        // The sum is printed in hex with its suffix, ready to be put into the table.
        EXPECT_EQ(sum, c.checksum) << "look at build/pictures/" << c.file << "; if it is right its checksum is 0x"
                                   << std::hex << sum << "ull";
    }
}

TEST_F(overlays_gl, reference_picture_of_a_toast_with_the_counter)
{
    settings.show_fps = 1;
    rig_now = 10;
    toast_show("Saved state %d", 3);
    // The toast is one second old, well inside its 2.5 s, so it is in the picture and pushes the
    // counter down.
    rig_now = 11;
    settings.filter = 1;
    settings.screen = 0;
    // Unlike game_frame, this uploads the scene and draws it with the look made from the settings,
    // so the checksum also holds filter 1 and the 4:3 shape. The upload must come before
    // gl_draw_frame.
    gl_upload_frame(pics.scene[1].data(), 320, 224);
    gl_begin_frame(0, 0, 0, 0);
    gl_draw_frame(settings_look(settings), {0, 0, 1280, 800}, 0, 0, 1, 1);
    fps_overlay(59.94);
    px = rig_read();
    ASSERT_TRUE(rig_save_png("overlay_toast_fps.png", px.data(), 1280, 800));
    uint64_t sum = rig_checksum(px.data(), px.size());
    EXPECT_EQ(sum, 0x718b0a9c188f669bull) << "look at build/pictures/overlay_toast_fps.png; if it is right its checksum is 0x"
                         << std::hex << sum << "ull";
}

}  // namespace
