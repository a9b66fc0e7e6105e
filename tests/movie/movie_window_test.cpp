// tests/movie/movie_window_test.cpp — the intro movie in the windowed program
// on a private display, played by a script as a user would: "intro.mkv"
// (still colour bars and a 1 kHz tone) in the working folder, the menu's
// preview of it on the Intro item, then the movie test disc started from the
// menu: the movie over the window in step with the opening stream, its sound
// in place of the game's, its caption; after the title module the movie again
// with the emulation paused; a state loaded then puts the game back into the
// opening stream; the movie ended by a held key that the game never sees;
// after another state load, Start ends the movie without opening the menu
// (the level is already running behind it); Start in the level then opens
// the menu. The pictures go to build/pictures/movie/.
#include "app/app_run.h"
#include "host/audio_out.h"
#include "movie/movie_hooks.h"
#include "movie/movie_player.h"
#include "app/previews.h"
#include "host/settings.h"
#include "console/io_pads.h"
#include "console/machine.h"
#include "game/game_attach.h"
#include "movie_videos.h"
#include "screens/menu.h"
#include "screens/menu_draw.h"
#include "screens/overlays.h"
#include "tools/png_file.h"
#include "ui/present_layout.h"
#include "ui/presenter.h"
#include "../app/window_keys.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int32_t BARS_WIDTH = 640, BARS_HEIGHT = 360;

struct step {
    const char* name;
    std::function<void()> act;    // once, when the step begins
    std::function<bool()> done;   // at the start of every later iteration
};

struct script {
    std::vector<step> steps;
    size_t at = 0;
    bool started = false;
    int iterations = 0;
    double start = 0;
};

void run_script(void* user)
{
    script& s = *static_cast<script*>(user);
    if (s.at >= s.steps.size()) return;
    step& st = s.steps[s.at];
    if (!s.started) {
        s.started = true;
        s.iterations = 0;
        s.start = app.now();
        if (st.act) st.act();
        return;
    }
    s.iterations++;
    if (st.done()) {
        s.at++;
        s.started = false;
    } else if (app.now() - s.start > 60) {
        ADD_FAILURE() << "step did not complete: " << st.name;
        s.at = s.steps.size();
        app.quit = true;
    }
}

// What the loop draws in this state, read back before it is shown.
std::vector<uint32_t> window_pixels()
{
    std::vector<uint32_t> pixels(size_t(gl_output_width()) * size_t(gl_output_height()));
    gl_read_back(pixels.data());
    return pixels;
}
std::vector<uint32_t> draw_game()
{
    app_draw_game();
    return window_pixels();
}
std::vector<uint32_t> draw_menu()
{
    menu_compose(app.booted);
    menu_present(app.booted);
    return window_pixels();
}

void save(const char* name, const std::vector<uint32_t>& pixels)
{
    fs::create_directories(CK_PICTURE_DIR);
    char err[256];
    std::string path = std::string(CK_PICTURE_DIR) + "/" + name;
    EXPECT_TRUE(png_write(path.c_str(), pixels.data(), gl_output_width(), gl_output_height(), err, sizeof err)) << err;
}

// How the window shows a reference picture drawn into r: over the reference's
// flat areas (a 5 x 5 block of one colour, so filtering cannot blur them),
// the samples that match within 12 per channel, of all taken.
struct match_count {
    int matching = 0, total = 0;
    double share() const { return total ? double(matching) / total : 0; }
};
match_count compare(const std::vector<uint32_t>& window, gl_rect r, const uint32_t* ref)
{
    match_count m;
    int32_t width = gl_output_width();
    for (int32_t y = 2; y < BARS_HEIGHT - 2; y += 6)
        for (int32_t x = 2; x < BARS_WIDTH - 2; x += 6) {
            uint32_t c = ref[y * BARS_WIDTH + x] & 0xFFFFFF;
            bool flat = true;
            for (int32_t dy = -2; dy <= 2 && flat; dy++)
                for (int32_t dx = -2; dx <= 2 && flat; dx++)
                    flat = (ref[(y + dy) * BARS_WIDTH + x + dx] & 0xFFFFFF) == c;
            if (!flat) continue;
            int32_t wx = r.x + int32_t((x + 0.5) * r.width / BARS_WIDTH);
            int32_t wy = r.y + int32_t((y + 0.5) * r.height / BARS_HEIGHT);
            uint32_t w = window[size_t(wy) * size_t(width) + size_t(wx)];
            bool same = true;
            for (int shift = 0; shift < 24; shift += 8)
                same = same && std::abs(int(w >> shift & 0xFF) - int(c >> shift & 0xFF)) <= 12;
            m.matching += same;
            m.total++;
        }
    return m;
}

// The movie's rectangle over the whole window.
gl_rect movie_rect()
{
    yuv_frame f = {};
    f.width = BARS_WIDTH;
    f.height = BARS_HEIGHT;
    return present_movie_rect(f, {0, 0, gl_output_width(), gl_output_height()});
}

bool black_outside(const std::vector<uint32_t>& window, gl_rect r)
{
    int32_t width = gl_output_width();
    for (int32_t y : {0, r.y - 1, r.y + r.height, gl_output_height() - 1})
        for (int32_t x = 0; x < width; x += 16)
            if (y >= 0 && y < gl_output_height() && (window[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF))
                return false;
    return true;
}

// Previews the menu can show at once, so the run on the movie disc does not
// wait for a capture.
void write_preview_cache()
{
    ASSERT_TRUE(previews_allocate());
    ASSERT_TRUE(preview_disc_identify(CK_MOVIE_DISC));
    for (int s = 0; s < 2; s++) {
        previews.buf.scene_width[s] = 320;
        for (int i = 0; i < PREVIEW_PIXELS; i++) previews.buf.scene[s][i] = 0xFF204060;
    }
    previews.buf.title_width = 320;
    char err[256];
    ASSERT_TRUE(preview_cache_save(PREVIEW_CACHE_FILE, err, sizeof err)) << err;
}

// Moves into a fresh folder named NAME whose intro is the bars movie, with a
// preview cache so that the menu shows at once.
void enter_movie_folder(const char* name)
{
    std::string bars = movie_video("bars.mkv");
    ASSERT_FALSE(bars.empty());
    std::string dir = movie_temp_dir() + "/" + name;
    fs::create_directories(dir);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    fs::create_symlink(bars, dir + "/intro.mkv");
    write_preview_cache();
}

int32_t intro_item()
{
    for (int32_t i = 0; i < menu.item_count; i++)
        if (menu.items[i].value == &settings.intro) return i;
    return -1;
}

// Runs the program on the movie disc through the script to its last step,
// then closes the movie and the sound capture the script opened.
void play_script(script& s)
{
    game_attach();
    app.iteration_hook = run_script;
    app.hook_user = &s;
    EXPECT_EQ(app_run(CK_MOVIE_DISC), 0);
    EXPECT_EQ(s.at, s.steps.size() - 1) << "the run ended at: " << s.steps[std::min(s.at, s.steps.size() - 1)].name;
    movie_close();
    if (audio_out.wav) fclose(audio_out.wav);
    audio_out.wav = nullptr;
}

}  // namespace

TEST(movie_window, the_intro_movie_in_the_windowed_program)
{
    char home[4096];
    ASSERT_TRUE(getcwd(home, sizeof home));
    enter_movie_folder("window");
    if (HasFatalFailure()) return;

    // Everything the program sends to the sound output goes to the capture
    // (the program closes it at its exit); heard keeps what was sent between
    // the two pictures of the opening stream.
    char* captured = nullptr;
    size_t captured_size = 0, sound_from = 0;
    std::vector<stereo_frame> heard;
    uint64_t paused_at = 0, last_frames = 0;
    script s;
    s.steps = {
        {"the menu has the movie's preview", nullptr, [&] {
             return app.movie_image_shown && app.previews_shown && s.iterations >= 3 && app.now() - s.start > 0.3;
         }},
        {"the Intro item shows it", [] { menu_set_page(intro_item(), PAGE_LIST); }, [&] {
             if (s.iterations < 2) return false;
             EXPECT_EQ(menu.images[1], previews.buf.movie);
             std::vector<uint32_t> w = draw_menu();
             save("window_menu_preview.png", w);
             // The preview keeps the movie's shape across the preview box's width.
             gl_rect area = menu_draw.picture;
             int32_t h = BARS_HEIGHT * area.width / BARS_WIDTH;
             match_count m = compare(w, {area.x, area.y + (area.height - h) / 2, area.width, h}, previews.buf.movie);
             EXPECT_GT(m.total, 500);
             EXPECT_GT(m.share(), 0.9) << m.matching << " of " << m.total;
             return true;
         }},
        {"Enter starts the movie disc",
         [&] {
             menu_set_page(0, PAGE_LIST);   // "Start game"
             audio_out.wav = open_memstream(&captured, &captured_size);
             tap(SDL_SCANCODE_RETURN);
         },
         [] { return app.in_game && app.booted; }},
        {"the opening stream: the movie over the window", nullptr, [&] {
             if (!movie_active() || movie_clock() < 0.1) return false;
             // A picture before the caption appears at 0.5 s.
             EXPECT_LT(movie_clock(), 0.5) << "no picture shown in the opening stream's first half second";
             std::vector<uint32_t> w = draw_game();
             match_count m = compare(w, movie_rect(), previews.buf.movie);
             if (m.matching == 0 && movie_clock() < 0.5) return false;   // the first picture is on its way
             save("window_sync.png", w);
             EXPECT_GT(m.total, 500);
             EXPECT_GT(m.share(), 0.97) << m.matching << " of " << m.total;
             EXPECT_TRUE(black_outside(w, movie_rect())) << "letterbox";
             fflush(audio_out.wav);
             sound_from = captured_size;
             return true;
         }},
        {"the caption over the movie", nullptr, [&] {
             if (movie_clock() < 1.0) return false;
             EXPECT_TRUE(movie_active());
             EXPECT_FALSE(movie_playing());
             std::vector<uint32_t> w = draw_game();
             save("window_sync_caption.png", w);
             match_count m = compare(w, movie_rect(), previews.buf.movie);
             EXPECT_GT(m.total - m.matching, 10) << "the caption covers part of the picture";
             EXPECT_GT(m.share(), 0.8) << m.matching << " of " << m.total;
             fflush(audio_out.wav);
             const stereo_frame* from = reinterpret_cast<const stereo_frame*>(captured + sound_from);
             heard.assign(from, from + (captured_size - sound_from) / sizeof(stereo_frame));
             return true;
         }},
        {"F2 saves a state in the opening stream", [] { tap(SDL_SCANCODE_F2); },
         [] { return std::string(overlays.toast) == "Saved state 0"; }},
        {"the title module: the game's own picture again", nullptr,
         [] { return !movie_active() && movie_in_level_stream() == 0; }},
        {"the first level: the movie plays with the emulation paused", nullptr, [&] {
             paused_at = machine.frame_count;
             return movie_playing();
         }},
        {"the movie plays, the game stands still", nullptr, [&] {
             EXPECT_EQ(machine.frame_count, paused_at);
             if (movie_clock() < 1.0) return false;
             std::vector<uint32_t> w = draw_game();
             save("window_play.png", w);
             match_count m = compare(w, movie_rect(), previews.buf.movie);
             EXPECT_GT(m.share(), 0.8) << m.matching << " of " << m.total;
             return true;
         }},
        {"F4 in play mode loads the state: the game runs again", [] { tap(SDL_SCANCODE_F4); }, [] {
             if (std::string(overlays.toast) != "Loaded state 0") return false;
             EXPECT_FALSE(movie_playing());
             return true;
         }},
        {"the movie follows the drive in the opening stream again", nullptr,
         [] { return movie_active() && !movie_playing(); }},
        {"the first level starts the movie again", nullptr, [&] {
             paused_at = machine.frame_count;
             return movie_playing() && movie_clock() > 0.5;
         }},
        {"X (B) held ends the movie", [] { push_key(SDL_SCANCODE_X, true); },
         [] { return !movie_playing() && !movie_active(); }},
        {"the game runs on in the level without the B", [&] { last_frames = machine.frame_count; }, [&] {
             // The game step puts B on the port before its frames; each frame
             // takes it off again before it runs. What the port holds after an
             // iteration that ran frames is what the game saw.
             if (machine.frame_count != last_frames) {
                 EXPECT_EQ(io_pads.pad_bits[0], 0) << "the button that ended the movie does not reach the game";
             }
             last_frames = machine.frame_count;
             return machine.frame_count > paused_at + 10;
         }},
        {"X let go", [] { push_key(SDL_SCANCODE_X, false); }, [&] { return s.iterations >= 3; }},
        // The level is already the current module while the movie plays, so
        // Start must skip the movie before the level's menu check sees it.
        {"F4 loads the state once more",
         [] {
             overlays.toast[0] = 0;
             tap(SDL_SCANCODE_F4);
         },
         [] { return std::string(overlays.toast) == "Loaded state 0"; }},
        {"the first level starts the movie once more", nullptr, [&] {
             paused_at = machine.frame_count;
             return movie_playing() && movie_clock() > 0.5;
         }},
        {"Enter (Start) held skips the movie", [] { push_key(SDL_SCANCODE_RETURN, true); }, [&] {
             if (!app.in_game) {
                 ADD_FAILURE() << "Start opened the menu instead of skipping the movie";
                 app.quit = true;
                 s.at = s.steps.size();
                 return false;
             }
             return !movie_playing() && !movie_active();
         }},
        {"the game runs on in the level: no menu, no Start", [&] { last_frames = machine.frame_count; }, [&] {
             EXPECT_TRUE(app.in_game) << "the Start that skipped the movie opened the menu";
             if (machine.frame_count != last_frames) {
                 EXPECT_EQ(io_pads.pad_bits[0], 0) << "the Start that ended the movie does not reach the game";
             }
             last_frames = machine.frame_count;
             return s.iterations >= 5 && machine.frame_count > paused_at + 10;
         }},
        {"Enter let go", [] { push_key(SDL_SCANCODE_RETURN, false); }, [&] {
             EXPECT_TRUE(app.in_game);
             return s.iterations >= 3;
         }},
        {"Enter in the level opens the menu", [] { push_key(SDL_SCANCODE_RETURN, true); }, [] {
             EXPECT_EQ(movie_in_level_stream(), 1);
             return !app.in_game;
         }},
        {"closing the window quits",
         [] {
             push_key(SDL_SCANCODE_RETURN, false);
             SDL_Event e = {};
             e.type = SDL_QUIT;
             SDL_PushEvent(&e);
         },
         [] { return false; }},
    };

    play_script(s);

    // The sound between the two pictures of the opening stream is the movie's
    // 1 kHz tone at its volume, not the game's.
    size_t n = heard.size();
    EXPECT_GT(n, 20000u) << "half a second of the opening stream";
    int crossings = 0;
    double sum = 0;
    for (size_t i = 1; i < n; i++) {
        crossings += heard[i - 1].left < 0 && heard[i].left >= 0;
        sum += double(heard[i].right) * heard[i].right;
    }
    if (n > 0) {
        EXPECT_NEAR(crossings * 48000.0 / double(n), 1000, 20);
        EXPECT_NEAR(std::sqrt(sum / double(n)), 0.355 * 0.25 * 32767 / std::sqrt(2.0), 150);
    }
    free(captured);
    EXPECT_EQ(chdir(home), 0);
}

// The movie in play mode paused by the menu and resumed by Enter on "Resume"
// (held 80 ms, as a quick tap is) and by Esc: each time it goes on from where
// it stood, its picture on the window and its tone in the sound. The pictures
// are window_resumed_*.png.
TEST(movie_window, the_menu_pauses_the_movie_and_resuming_goes_on_with_it)
{
    struct resume_case {
        const char* name;
        SDL_Scancode key;
        const char* picture;
    };
    const resume_case cases[] = {
        {"Enter on Resume", SDL_SCANCODE_RETURN, "window_resumed_enter.png"},
        {"Esc", SDL_SCANCODE_ESCAPE, "window_resumed_esc.png"},
    };
    char home[4096];
    ASSERT_TRUE(getcwd(home, sizeof home));
    enter_movie_folder("resume");
    if (HasFatalFailure()) return;

    char* captured = nullptr;
    size_t captured_size = 0, sound_from = 0;
    double paused_clock = 0, sound_clock = 0;
    script s;
    s.steps = {
        {"the menu has the movie's preview", nullptr, [&] {
             return app.movie_image_shown && app.previews_shown && s.iterations >= 3;
         }},
        {"Enter starts the movie disc",
         [&] {
             menu_set_page(0, PAGE_LIST);   // "Start game"
             audio_out.wav = open_memstream(&captured, &captured_size);
             tap(SDL_SCANCODE_RETURN);
         },
         [] { return app.in_game && app.booted; }},
        {"the first level: the movie plays", nullptr, [] { return movie_playing() && movie_clock() > 0.6; }},
    };
    for (const resume_case& c : cases) {
        s.steps.push_back({"Esc opens the menu", [] { tap(SDL_SCANCODE_ESCAPE); }, [&] {
                               paused_clock = movie_clock();
                               return !app.in_game;
                           }});
        s.steps.push_back({"the movie stands still behind the menu", nullptr, [&] {
                               EXPECT_EQ(movie_clock(), paused_clock) << c.name;
                               EXPECT_TRUE(movie_playing()) << c.name;
                               return s.iterations >= 5 && app.now() - s.start > 0.3;
                           }});
        s.steps.push_back({c.name,
                           [&] {
                               EXPECT_EQ(menu.selected, 0) << "Resume is the first item";
                               push_key(c.key, true);
                           },
                           [&] {
                               if (app.now() - s.start < 0.08) return false;
                               push_key(c.key, false);
                               return true;
                           }});
        s.steps.push_back({"the movie goes on from where it stood",
                           [&] {
                               fflush(audio_out.wav);
                               sound_from = captured_size;
                               sound_clock = movie_clock();
                               // Neither sought again nor started over.
                               EXPECT_GE(sound_clock, paused_clock) << c.name;
                               EXPECT_LT(sound_clock, paused_clock + 1.0) << c.name;
                           },
                           [&] {
                               if (!movie_playing() || !app.in_game) {
                                   ADD_FAILURE() << c.name << ": the movie ended or the menu came back";
                                   app.quit = true;
                                   s.at = s.steps.size();
                                   return false;
                               }
                               if (movie_clock() < sound_clock + 0.5) return false;
                               std::vector<uint32_t> w = draw_game();
                               save(c.picture, w);
                               match_count m = compare(w, movie_rect(), previews.buf.movie);
                               EXPECT_GT(m.share(), 0.8) << c.name << ": " << m.matching << " of " << m.total;
                               fflush(audio_out.wav);
                               const stereo_frame* from = reinterpret_cast<const stereo_frame*>(captured + sound_from);
                               size_t n = (captured_size - sound_from) / sizeof(stereo_frame);
                               // The sound of every frame the clock went on by.
                               EXPECT_NEAR(double(n), (movie_clock() - sound_clock) * 48000, 2) << c.name;
                               int crossings = 0;
                               double sum = 0;
                               for (size_t i = 1; i < n; i++) {
                                   crossings += from[i - 1].left < 0 && from[i].left >= 0;
                                   sum += double(from[i].right) * from[i].right;
                               }
                               if (n > 1) {
                                   EXPECT_NEAR(crossings * 48000.0 / double(n), 1000, 20) << c.name;
                                   EXPECT_NEAR(std::sqrt(sum / double(n)), 0.355 * 0.25 * 32767 / std::sqrt(2.0), 150)
                                       << c.name;
                               }
                               return true;
                           }});
    }
    s.steps.push_back({"closing the window quits",
                       [] {
                           SDL_Event e = {};
                           e.type = SDL_QUIT;
                           SDL_PushEvent(&e);
                       },
                       [] { return false; }});

    play_script(s);
    free(captured);
    EXPECT_EQ(chdir(home), 0);
}
