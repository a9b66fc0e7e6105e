// Where the presenter puts the game picture, its strips and the movie.
#include <gtest/gtest.h>
#include "present_settings.h"
#include "ui/present_layout.h"

namespace {

// Checks the presenter's geometry by calling its layout functions with plain numbers and comparing
// the rectangles they return, without drawing anything. Each table row pairs a look, texture size,
// target rectangle and texture range with the boxes and drawing path expected for them, and one
// loop feeds the rows to present_frame_layout. Two further tests cover the aspect values behind
// those boxes, then the movie and overlay rules. The tests carry nothing from one row to the next,
// so the order of rows doesn't matter.
struct layout_case {
    const char* name;
    int32_t tex_w, tex_h;
    present_look look;
    // The rectangle offered to the picture. The expected rectangles use the same coordinates, so
    // an offset here must show up in them too.
    gl_rect r;
    // The part of the texture to draw. 0, 0, 1, 1 is the full picture; a narrower range is a crop,
    // which fills r whatever the aspect.
    float s0, t0, s1, t1;
    // Passed in as plain flags, so the fallback paths can be tested without a GL context that
    // lacks them.
    bool shaders, blur;
    gl_rect want;
    bool strips;
    gl_rect left, right;  // checked when strips
    present_path path;
};

// present_settings(filter, crt_mask, crt_curvature, crt_scanlines, crt_glow, screen, wide_fill, integer_scale)
const present_look sharp43 = present_settings(0, 0, 1, 70, 40, 0, 1, 0);
// Among these looks filter 0, 1 and 3 give sharp, smooth and CRT; screen 0, 1 and 2 give 4:3, 4:3
// with blurred sides, and True16:9.
const present_look smooth43 = present_settings(1, 0, 1, 70, 40, 0, 1, 0);
const present_look smooth43_int = present_settings(1, 0, 1, 70, 40, 0, 1, 1);
const present_look smooth169 = present_settings(1, 0, 1, 70, 40, 1, 1, 0);
const present_look smooth169_int = present_settings(1, 0, 1, 70, 40, 1, 1, 1);
const present_look crt_true = present_settings(3, 0, 1, 70, 40, 2, 1, 0);
const present_look smooth_true = present_settings(1, 0, 1, 70, 40, 2, 1, 0);
// Differs from smooth_true only in wide_fill, so the 256-column rows using the two show that it
// removes the strips without moving the picture.
const present_look smooth_true_bars = present_settings(1, 0, 1, 70, 40, 2, 0, 0);

// Expected numbers depend on rounding. At 4:3, 800 lines need 1066.67 columns, which becomes 1067,
// and the margin of 106.5 becomes 106. In True16:9 the box aspect is 428 x 14/15 / 224 = 1.783, so
// 1280 columns allow 717.8 lines, taken as 717; a 320-column picture is then 717 x 4/3 = 956 wide.
// Strips reach 2 pixels under the picture: the left one is 162 + 2 = 164 wide and the right one
// starts at 162 + 956 - 2 = 1116.
const layout_case cases[] = {
    {"4:3 in 1280x800 fills the height and centres", 320, 224, smooth43, {0, 0, 1280, 800}, 0, 0, 1, 1, true, true,
     {106, 0, 1067, 800}, false, {}, {}, path_smooth},
    {"integer scaling takes three times 224 lines", 320, 224, smooth43_int, {0, 0, 1280, 800}, 0, 0, 1, 1, true, true,
     {192, 64, 896, 672}, false, {}, {}, path_smooth},
    {"integer scaling in a rectangle lower than 224 leaves the height", 320, 224, smooth43_int, {0, 0, 1280, 200}, 0,
     0, 1, 1, true, true, {506, 0, 267, 200}, false, {}, {}, path_smooth},
    {"a rectangle away from the origin keeps its offset", 320, 224, sharp43, {100, 30, 640, 600}, 0, 0, 1, 1, true,
     true, {100, 90, 640, 480}, false, {}, {}, path_sharp},
    {"Scale4x counts at its emulated width (320, 14/15) in the True16:9 box, with strips", 1280, 896, smooth_true,
     {0, 0, 1280, 800}, 0, 0, 1, 1, true, true, {162, 41, 956, 717}, true, {0, 41, 164, 717}, {1116, 41, 164, 717},
     path_smooth},
    {"256 columns use 7/6 and fill 4:3", 256, 224, smooth_true_bars, {0, 0, 1280, 800}, 0, 0, 1, 1, true, true,
     {162, 41, 956, 717}, false, {}, {}, path_smooth},
    {"340 columns use 7/6", 340, 224, smooth_true, {0, 0, 1280, 800}, 0, 0, 1, 1, true, true, {5, 41, 1270, 717},
     false, {}, {}, path_smooth},
    {"428 columns fill the True16:9 box", 428, 224, crt_true, {0, 0, 1280, 800}, 0, 0, 1, 1, true, true,
     {0, 41, 1279, 717}, false, {}, {}, path_crt},
    {"448 columns are wider than the box and centred past its sides", 448, 224, crt_true, {0, 0, 1280, 800}, 0, 0,
     1, 1, true, true, {-29, 41, 1338, 717}, false, {}, {}, path_crt},
    {"16:9 blur-fill in 1280x720: strips of 160 + 2 pixels", 320, 224, smooth169, {0, 0, 1280, 720}, 0, 0, 1, 1, true,
     true, {160, 0, 960, 720}, true, {0, 0, 162, 720}, {1118, 0, 162, 720}, path_smooth},
    {"blur-fill without the blur program draws no strips", 320, 224, smooth169, {0, 0, 1280, 720}, 0, 0, 1, 1, true,
     false, {160, 0, 960, 720}, false, {}, {}, path_smooth},
    {"blur-fill without shaders draws no strips and filters linearly", 320, 224, smooth169, {0, 0, 1280, 720}, 0, 0,
     1, 1, false, false, {160, 0, 960, 720}, false, {}, {}, path_fixed_linear},
    {"True16:9 with wide fill on a 256-wide picture draws strips", 256, 224, smooth_true, {0, 0, 1280, 800}, 0, 0, 1,
     1, true, true, {162, 41, 956, 717}, true, {0, 41, 164, 717}, {1116, 41, 164, 717}, path_smooth},
    {"True16:9 with black bars draws no strips", 320, 224, smooth_true_bars, {0, 0, 1280, 800}, 0, 0, 1, 1, true, true,
     {162, 41, 956, 717}, false, {}, {}, path_smooth},
    {"a cropped draw fills its rectangle: no integer scaling, no strips", 320, 224, smooth169_int, {100, 50, 300, 200},
     0.2f, 0.3f, 0.4f, 0.5f, true, true, {100, 50, 300, 200}, false, {}, {}, path_smooth},
    {"CRT without shaders draws like Smooth", 320, 224, crt_true, {0, 0, 1280, 720}, 0, 0, 1, 1, false, false,
     {162, 1, 956, 717}, false, {}, {}, path_fixed_linear},
    {"Sharp without shaders filters nearest", 320, 224, sharp43, {0, 0, 1280, 800}, 0, 0, 1, 1, false, false,
     {106, 0, 1067, 800}, false, {}, {}, path_fixed_nearest},
    {"an empty rectangle gives an empty picture", 320, 224, smooth43, {0, 0, 0, 800}, 0, 0, 1, 1, true, true,
     {0, 0, 0, 0}, false, {}, {}, path_smooth},
};

void expect_rect(const gl_rect& got, const gl_rect& want, const char* what)
{
    // Tells apart the picture and the two strips in a failure message, since they share these four
    // checks.
    SCOPED_TRACE(what);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
}

}  // namespace

TEST(present_layout, game_picture_boxes)
{
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.name);
        frame_layout L = present_frame_layout(c.look, c.tex_w, c.tex_h, c.r, c.s0, c.t0, c.s1, c.t1, c.shaders, c.blur);
        expect_rect(L.picture, c.want, "picture");
        EXPECT_EQ(L.strips, c.strips);
        // Rows without strips leave left and right empty as placeholders, so the rectangles are
        // compared only where strips are expected.
        if (c.strips) {
            expect_rect(L.left, c.left, "left strip");
            expect_rect(L.right, c.right, "right strip");
        }
        EXPECT_EQ(L.path, c.path);
    }
}

TEST(present_layout, aspects)
{
    present_look look = smooth_true;
    // 1280 x 896 is four times 320 x 224, so w0 must come back as 1280 / 4 = 320 and choose the
    // pixel aspect of a 320-column picture.
    frame_layout L = present_frame_layout(look, 1280, 896, {0, 0, 1280, 800}, 0, 0, 1, 1, true, true);
    EXPECT_EQ(L.w0, 320);
    EXPECT_DOUBLE_EQ(L.pixel_aspect, 14.0 / 15.0);
    L = present_frame_layout(look, 428, 224, {0, 0, 1280, 800}, 0, 0, 1, 1, true, true);
    // A tolerance, because the two aspects may be reached through different floating-point steps.
    EXPECT_NEAR(L.image, L.box, 1e-12) << "428 columns are exactly the True16:9 box";
    L = present_frame_layout(look, 340, 224, {0, 0, 1280, 800}, 0, 0, 1, 1, true, true);
    EXPECT_DOUBLE_EQ(L.pixel_aspect, 7.0 / 6.0);
    // A picture 448 lines high that is not a whole multiple wide still counts per 224 lines.
    L = present_frame_layout(look, 1024, 448, {0, 0, 1280, 800}, 0, 0, 1, 1, true, true);
    // 448 lines are 2 x 224, so the width is halved: 1024 / 2 = 512.
    EXPECT_EQ(L.w0, 512);
}

TEST(present_layout, movie_letterbox_and_overlay_filter)
{
    yuv_frame uhd = {};
    uhd.width = 3840;
    uhd.height = 2160;
    // Only width and height are set, so the result has to follow from the frame size: 1280 x 9/16
    // = 720 lines, leaving 40 above and below.
    gl_rect m = present_movie_rect(uhd, {0, 0, 1280, 800});
    expect_rect(m, {0, 40, 1280, 720}, "3840x2160 in 1280x800");
    // Here height is the limit: 400 x 16/9 = 711 columns, and the margin of 144.5 drops to 144
    // before the offset of 10 is added.
    m = present_movie_rect(uhd, {10, 20, 1000, 400});
    expect_rect(m, {154, 20, 711, 400}, "wider rectangle: pillarbox");
    yuv_frame none = {};
    m = present_movie_rect(none, {0, 0, 1280, 800});
    // A frame with no size must give an empty rectangle rather than divide by zero.
    EXPECT_EQ(m.width, 0);

    EXPECT_FALSE(present_overlay_linear(640, {0, 0, 1280, 800})) << "enlarged overlays keep crisp pixels";
    // Drawing at exactly the source width already counts as linear; only the enlarged case above
    // is not.
    EXPECT_TRUE(present_overlay_linear(640, {0, 0, 640, 400}));
    EXPECT_TRUE(present_overlay_linear(640, {0, 0, 320, 200}));
}
