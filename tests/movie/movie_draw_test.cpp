// tests/movie/movie_draw_test.cpp — decoded movie pictures through the
// presenter's YUV program on a real context under Xvfb, read back: depth,
// range and matrix, the letterbox, the end fade, and the hooks asking the real
// presenter. The pictures go to build/movie/ for a person to look at.
#include "../present/gl_rig.h"
#include "movie/movie_hooks.h"
#include "screens/overlays.h"
#include "movie_test_util.h"
#include "movie_videos.h"
#include <filesystem>

namespace {

constexpr int32_t W = 400, H = 240;   // wider than 4:3: the picture is pillarboxed

class movie_draw_test : public testing::Test {
protected:
    void SetUp() override
    {
        char err[256];
        ASSERT_TRUE(rig_window(err, sizeof err)) << err;
        ASSERT_TRUE(rig_start(false, W, H));
        ASSERT_TRUE(gl_movie_supported()) << "Mesa's software renderer builds the YUV program";
        ASSERT_TRUE(movie_load_ffmpeg()) << movie_error_text();
        // The badge as the program draws it.
        movie_set_caption_drawer({[](void*, const char* text, float alpha, gl_rect r) { toast_draw(text, alpha, r); },
                                  nullptr});
    }
    void TearDown() override { movie_close(); }

    // Opens a test video and shows the picture due at `clock`.
    static void open_at(const char* name, double clock)
    {
        std::string path = movie_video(name);
        ASSERT_FALSE(path.empty());
        ASSERT_TRUE(movie_open(path.c_str())) << movie_error_text();
        static stereo_frame buffer[4096];
        ASSERT_TRUE(movie_settle());
        movie_read_audio(clock, buffer, 4096);
        ASSERT_TRUE(movie_settle());
    }
    static std::vector<uint32_t> draw()
    {
        gl_begin_frame(0, 0, 0, 0);
        movie_draw({0, 0, W, H});
        return rig_read();
    }
    static void save(const char* name, const std::vector<uint32_t>& pixels)
    {
        std::filesystem::create_directories(CK_PICTURE_DIR);
        rig_picture((std::string(CK_PICTURE_DIR) + "/" + name).c_str(), pixels, W, H);
    }
};

TEST_F(movie_draw_test, pictures_keep_their_colour_through_the_presenter)
{
    struct colour_case {
        const char* file;
        double clock;
        int r, g, b;   // what the picture holds
        const char* picture;
    };
    // Luma 16 + 4n (8-bit) and 64 + 16n (10-bit) in limited range are grey
    // (4n) x 255 / 219; the red ones must come out red in their own matrix.
    // Past its end a movie holds its last picture (frame 49); no caption
    // shows at these times.
    const colour_case cases[] = {
        {"tone.mkv", 2.6, 228, 228, 228, "movie_8bit.png"},          // luma 212
        {"ten_bit.mkv", 2.6, 228, 228, 228, "movie_10bit.png"},      // 848 of 1023
        {"tone.mkv", 0.48, 56, 56, 56, "movie_8bit_early.png"},      // frame 12: luma 64
        {"red.mkv", 0.0, 255, 0, 0, "movie_red_bt601.png"},
        {"red_hd.mkv", 0.0, 255, 0, 0, "movie_red_bt709.png"},
    };
    for (const colour_case& c : cases) {
        SCOPED_TRACE(c.file);
        open_at(c.file, c.clock);
        std::vector<uint32_t> px = draw();
        save(c.picture, px);
        // Inside the letterbox (4:3 pillarboxed, 16:9 letterboxed) the colour,
        // outside it black.
        gl_rect pic = present_movie_rect(*movie_current_frame(), {0, 0, W, H});
        for (int32_t y = 0; y < H; y += 7)
            for (int32_t x = 0; x < W; x += 7) {
                uint32_t p = px[size_t(y) * W + size_t(x)];
                bool inside = x >= pic.x + 1 && x < pic.x + pic.width - 1 && y >= pic.y + 1 && y < pic.y + pic.height - 1;
                bool outside = x < pic.x - 1 || x > pic.x + pic.width || y < pic.y - 1 || y > pic.y + pic.height;
                if (inside) {
                    ASSERT_NEAR(red(p), c.r, 4) << x << "," << y;
                    ASSERT_NEAR(green(p), c.g, 4) << x << "," << y;
                    ASSERT_NEAR(blue(p), c.b, 4) << x << "," << y;
                } else if (outside) {
                    ASSERT_EQ(p & 0xFFFFFF, 0u) << x << "," << y;
                }
            }
        movie_close();
    }
}

TEST_F(movie_draw_test, a_pattern_looks_the_same_drawn_and_as_a_thumbnail)
{
    // The presenter's program and the thumbnail's conversion are two readings
    // of the same planes; they agree wherever the picture is not an edge.
    ASSERT_TRUE(rig_start(false, 320, 240));
    open_at("pattern.mkv", 0.48);
    gl_begin_frame(0, 0, 0, 0);
    movie_draw({0, 0, 320, 240});
    std::vector<uint32_t> drawn = rig_read();
    std::vector<uint32_t> thumb(320 * 240);
    ASSERT_TRUE(movie_thumbnail(movie_video("pattern.mkv").c_str(), 0.48, thumb.data(), 320, 240));
    std::filesystem::create_directories(CK_PICTURE_DIR);
    rig_picture(CK_PICTURE_DIR "/movie_pattern_drawn.png", drawn, 320, 240);
    rig_picture(CK_PICTURE_DIR "/movie_pattern_thumbnail.png", thumb, 320, 240);
    // Compared where the picture is flat around a pixel: at edges the
    // presenter blends chroma between samples while the thumbnail takes the
    // nearest one.
    auto close = [](uint32_t a, uint32_t b, int tolerance) {
        for (int shift : {16, 8, 0})
            if (std::abs(chan(a, shift) - chan(b, shift)) > tolerance) return false;
        return true;
    };
    int flat = 0, differ = 0;
    for (int32_t y = 3; y < 237; y++)
        for (int32_t x = 3; x < 317; x++) {
            uint32_t centre = thumb[size_t(y) * 320 + size_t(x)];
            bool is_flat = true;
            for (int32_t dy = -3; dy <= 3 && is_flat; dy++)
                for (int32_t dx = -3; dx <= 3 && is_flat; dx++)
                    is_flat = close(thumb[size_t(y + dy) * 320 + size_t(x + dx)], centre, 1);
            if (!is_flat) continue;
            flat++;
            differ += !close(drawn[size_t(y) * 320 + size_t(x)], centre, 4);
        }
    EXPECT_GT(flat, 320 * 240 / 2);
    EXPECT_EQ(differ, 0) << "of " << flat << " pixels in flat areas";
}

TEST_F(movie_draw_test, the_picture_fades_out_at_the_end_of_the_intro)
{
    // The end of a long intro, with this short movie's last picture held
    // (frame 49: luma 212, grey 228).
    open_at("tone.mkv", 1.0);
    movie.clock = 90.0;
    for (;;) {
        movie_current_frame();
        ASSERT_TRUE(movie_settle());
        std::lock_guard<std::mutex> hold(*movie_lock);
        if (movie.at_eof && movie.queue_count == 0) break;
    }
    struct fade_case {
        double clock;
        int grey;
    };
    const fade_case cases[] = {{90.4, 228}, {90.55, 114}, {90.59, 23}, {90.6, 0}, {91.0, 0}};
    for (const fade_case& c : cases) {
        SCOPED_TRACE(c.clock);
        movie.clock = c.clock;
        std::vector<uint32_t> px = draw();
        EXPECT_NEAR(green(px[size_t(H / 2) * W + W / 2]), c.grey, 4);
        if (c.clock == 90.55) save("movie_fade_half.png", px);
    }
}

TEST_F(movie_draw_test, the_caption_badge_shows_over_the_first_seconds)
{
    const int32_t w = 800, h = 450;
    ASSERT_TRUE(rig_start(false, w, h));
    struct caption_case {
        double clock;
        int badge;   // the darkest green in the picture's lower right corner
        int grey;    // the picture there
    };
    // The badge is black with white text: at full opacity it reaches black,
    // at half it halves the picture (the movie holds its last picture at 2.25 s).
    const caption_case cases[] = {{0.3, 32, 32}, {1.0, 0, 117}, {2.25, 114, 228}, {2.5, 228, 228}};
    for (const caption_case& c : cases) {
        SCOPED_TRACE(c.clock);
        open_at("tone.mkv", c.clock);
        gl_begin_frame(0, 0, 0, 0);
        movie_draw({0, 0, w, h});
        std::vector<uint32_t> px = rig_read();
        gl_rect pic = present_movie_rect(*movie_current_frame(), {0, 0, w, h});
        int darkest = 255;
        for (int32_t y = pic.y + pic.height - 40; y < pic.y + pic.height; y++)
            for (int32_t x = pic.x + pic.width - 260; x < pic.x + pic.width; x++)
                darkest = std::min(darkest, green(px[size_t(y) * w + size_t(x)]));
        EXPECT_NEAR(darkest, c.badge, 6);
        EXPECT_NEAR(green(px[size_t(pic.y + 10) * w + size_t(pic.x + 10)]), c.grey, 4) << "the picture elsewhere";
        if (c.clock == 1.0) {
            std::filesystem::create_directories(CK_PICTURE_DIR);
            rig_picture(CK_PICTURE_DIR "/movie_caption.png", px, w, h);
        }
        movie_close();
    }
}

TEST_F(movie_draw_test, nothing_is_drawn_before_the_first_picture_is_due)
{
    open_at("tone.mkv", 0.0);
    movie_seek(-0.4);
    std::vector<uint32_t> px = draw();
    EXPECT_EQ(px[size_t(H / 2) * W + W / 2] & 0xFFFFFF, 0u);
}

TEST_F(movie_draw_test, the_hooks_ask_the_presenter)
{
    ASSERT_FALSE(enter_folder_with_intro().empty());
    EXPECT_STREQ(movie_menu_caption(), "Berrin's 4K remaster (@Berrin on YT), full screen.");
    EXPECT_TRUE(movie_start()) << "the presenter has its YUV program";
}

}  // namespace
