// tests/movie/movie_program_test.cpp — the game program started for real on a
// private X display, in a folder whose "intro.mkv" cannot be played: the menu
// comes up and answers, its Intro row says what is wrong with the file, and
// the window's close box ends the program. The pictures are in
// build/pictures/movie/program_*.png.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "movie_test_util.h"
#include "movie_videos.h"
#include "tests/platform/program_run_rig.h"
#include "tests/platform/x_window_rig.h"
#include "screens/menu_draw.h"

namespace {

using namespace xwin;
namespace fs = std::filesystem;

constexpr const char* game_title = "Vasko CD";

// The menu's help box as the menu draws it with this text, in a window of
// that size (the reference the window is held against).
std::vector<uint32_t> help_box_picture(const char* text, int32_t width, int32_t height)
{
    std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0xFFFFFFFF);
    menu_layout(pixels.data(), width, height);
    help_box(text);
    return pixels;
}

// Pixels of the help box that differ by more than a little from the reference.
int help_box_differences(const frame_grab& g, const std::vector<uint32_t>& reference)
{
    menu_fit(g.w, g.h);
    gl_rect box = menu_pixel_rect(660, 640, 548, 72);   // inside the outline: text on white
    int different = 0;
    for (int32_t y = box.y; y < box.y + box.height; y++)
        for (int32_t x = box.x; x < box.x + box.width; x++) {
            uint32_t a = g.pixels[size_t(y) * size_t(g.w) + size_t(x)], b = reference[size_t(y) * size_t(g.w) + size_t(x)];
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 24) {
                    different++;
                    break;
                }
        }
    return different;
}

// The window's pixel at a point of the menu's 1280 x 800 layout.
uint32_t at_layout(const frame_grab& g, float lx, float ly)
{
    menu_fit(g.w, g.h);
    gl_rect p = menu_pixel_rect(lx, ly, 1, 1);
    return g.pixels[size_t(p.y) * size_t(g.w) + size_t(p.x)];
}

// The highlight bar (black across the row, right of its label) rests on the
// Intro row and nowhere else.
bool intro_row_selected(Display* d, frame_grab& g)
{
    const float intro_y = 643, row_height = 426.0f / 19;
    return grab(d, game_title, g) && at_layout(g, 300, intro_y) == 0xFF000000 &&
           at_layout(g, 300, intro_y - row_height) != 0xFF000000 && at_layout(g, 300, intro_y + row_height) != 0xFF000000;
}

struct program_case {
    const char* name;
    const char* intro;   // a test video standing as intro.mkv, or "fifo"
    const char* help;    // the Intro row's help text
    const char* picture;
};

TEST(movie_program, an_intro_file_that_cannot_play_is_named_in_the_menu_and_never_blocks_it)
{
    x_display x;
    ASSERT_NE(x.d, nullptr);
    const program_case cases[] = {
        // An ordinary open of a FIFO waits for a writer for ever: the menu
        // and the movie-preview thread would both stand still, and the
        // window with them.
        {"a FIFO named intro.mkv", "fifo", "Berrin's 4K remaster. Needs intro.mkv, see the README.",
         "program_fifo_menu.png"},
        {"an MP4 without its index", "no_index.mp4", "intro.mkv can't be played: FFmpeg can't read it as a movie.",
         "program_no_index_menu.png"},
        {"sound alone", "audio.mka", "intro.mkv can't be played: it has no video FFmpeg can decode.",
         "program_audio_only_menu.png"},
    };
    char home[4096];
    ASSERT_TRUE(getcwd(home, sizeof home));
    for (const program_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = movie_temp_dir() + "/program_" + std::to_string(&c - cases);
        fs::create_directories(dir);
        std::unique_ptr<lone_fifo> fifo;
        // The program looks at the file while it starts, and however slowly
        // it starts, the guard counts from the menu on.
        if (std::string(c.intro) == "fifo") fifo = std::make_unique<lone_fifo>(dir + "/intro.mkv", false);
        else fs::create_symlink(movie_video(c.intro), dir + "/intro.mkv");
        ASSERT_EQ(chdir(dir.c_str()), 0);
        rig::program program;
        std::string err = dir + "/stderr.txt";
        ASSERT_TRUE(program.start({CK_PROGRAM, CK_TEST_DISC}, rig::environment_with({}), err));

        // The menu is drawn (on white) and takes keys: Up from "Start game"
        // wraps to "Quit", then "Controls", "Controller" and "Intro" (a key
        // pressed while the window takes the focus may go unseen).
        frame_grab g;
        ASSERT_TRUE(within(30, [&] { return grab(x.d, game_title, g) && g.pixels[0] == 0xFFFFFFFF; }))
            << "no menu in the window";
        if (fifo) fifo->arm();
        Window w = find_window(x.d, DefaultRootWindow(x.d), game_title);
        XSetInputFocus(x.d, w, RevertToParent, CurrentTime);
        XFlush(x.d);
        for (int i = 0; i < 8 && !within(0.5, [&] { return intro_row_selected(x.d, g); }); i++) press_key(x.d, XK_Up);
        ASSERT_TRUE(intro_row_selected(x.d, g)) << "the Intro row is not reached";
        std::vector<uint32_t> reference = help_box_picture(c.help, g.w, g.h);
        int differences = -1;
        EXPECT_TRUE(within(20, [&] { return grab(x.d, game_title, g) && (differences = help_box_differences(g, reference)) < 20; }))
            << differences << " pixels of the help box differ from \"" << c.help << "\"";
        save(std::string(CK_PICTURE_DIR), c.picture, g);

        ask_to_close(x.d, find_window(x.d, DefaultRootWindow(x.d), game_title));
        EXPECT_EQ(program.wait(30), 0) << "the close box ends the program";
        ASSERT_EQ(chdir(home), 0);
    }
}

}  // namespace
