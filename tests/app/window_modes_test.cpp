// The windowed test modes run as a user runs them: the game program on the
// test disc, each run on a private display in a working folder of its own.
// --apptest: the window's pictures at the listed frame counts (0, repeats, a
// list out of order, a count beyond the run), its sound against the headless
// runner's of the same frames (equal with the Clean sound, not with the
// Accurate one), --state, and a damaged preview cache replaced by a new
// capture; a run without --frames that is closed from outside still leaves a
// complete WAV. --uitest: twelve pictures and one speed line; neither mode
// writes the player's settings file. A disc that cannot be opened is said at
// start; the preview capture's runs of the game leave the player's backup RAM
// alone. A disc that holds no game fails the run of either mode.
#include "app/media_files.h"
#include "app/previews.h"
#include "tests/scenes/bram_host_image.h"
#include "tools/png_file.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/test_time.h"

namespace {

std::string sh_quote(const std::string& s) { return "'" + s + "'"; }

std::vector<uint8_t> read_file(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    for (int c; (c = fgetc(f)) != EOF;) bytes.push_back(uint8_t(c));
    fclose(f);
    return bytes;
}

void write_text(const std::string& path, const std::string& text)
{
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    fputs(text.c_str(), f);
    fclose(f);
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

struct picture {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

bool read_bmp(const std::string& path, picture& p)
{
    std::vector<uint8_t> b = read_file(path);
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
    p.width = int32_t(le32(b, 18));
    p.height = -int32_t(le32(b, 22));
    if (p.width <= 0 || p.height <= 0 || b.size() != 54 + size_t(p.width) * size_t(p.height) * 4) return false;
    p.pixels.resize(size_t(p.width) * size_t(p.height));
    for (size_t i = 0; i < p.pixels.size(); i++) p.pixels[i] = le32(b, 54 + 4 * i);
    return true;
}

// The output of one run of the program.
struct run_result {
    int exit_code = -1;
    std::string out, err;
};

class window_modes : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string t = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/ck_modes.XXXXXX";
        ASSERT_TRUE(mkdtemp(t.data()));
        dir = t;
    }
    void TearDown() override { std::system(("rm -rf " + sh_quote(dir)).c_str()); }

    // The program in the working folder dir; on the display when asked.
    run_result run(const std::string& args, bool display = true)
    {
        std::string cmd = "cd " + sh_quote(dir) + " && " + (display ? "sh " + sh_quote(CK_RUN_ON_DISPLAY) + " " : "") +
                          sh_quote(CK_PROGRAM) + " " + args + " >out.txt 2>err.txt";
        run_result r;
        int status = std::system(cmd.c_str());
        r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::vector<uint8_t> o = read_file(dir + "/out.txt"), e = read_file(dir + "/err.txt");
        r.out.assign(o.begin(), o.end());
        r.err.assign(e.begin(), e.end());
        return r;
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }

    std::string dir;
};

const std::string disc = sh_quote(CK_TEST_DISC);

// Sharp pixels in a 4:3 box, three times the console's height: console pixel
// (x, y) lies at window pixel (192 + 2.8 x + 1.4, 64 + 3 y + 1).
const char* const sharp_settings = "filter = 0\nscreen = 0\ninteger_scale = 1\n";

bool window_shows(const picture& window, const picture& console)
{
    for (int32_t y = 0; y < console.height; y += 7)
        for (int32_t x = 0; x < console.width; x += 5) {
            int32_t wx = 192 + int32_t(2.8 * x + 1.4), wy = 64 + 3 * y + 1;
            if ((window.at(wx, wy) & 0xFFFFFF) != (console.at(x, y) & 0xFFFFFF)) return false;
        }
    return true;
}

}  // namespace

TEST_F(window_modes, apptest_pictures_sound_and_a_new_preview_capture)
{
    write_text(path("copperkettle.ini"), sharp_settings);
    // A cache no capture can give: refused, so the capture runs again.
    std::vector<uint8_t> bad(PREVIEW_CACHE_BYTES, 0);
    FILE* f = fopen(path(PREVIEW_CACHE_FILE).c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite("CKP2", 1, 4, f);
    fwrite(bad.data(), 1, bad.size() - 4, f);
    fclose(f);

    run_result r = run("--apptest at --frames 120 --shot 0,60,60,2 --shot 119 " + disc);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The run did not stop early for the missing previews, and left a good cache.
    ASSERT_TRUE(previews_allocate());
    ASSERT_TRUE(preview_disc_identify(CK_TEST_DISC));
    EXPECT_TRUE(preview_cache_load(path(PREVIEW_CACHE_FILE).c_str())) << "the capture ran again and stored a cache for the disc";

    // The runner's pictures and sound of the same frames.
    run_result h = run("--frames 124 --shot 0,1,2,3,4,5,60,61,62,63,119,120,121,122 --shotprefix hl " + disc, false);
    ASSERT_EQ(h.exit_code, 0) << h.err;
    run_result h2 = run("--frames 120 --wav run.wav " + disc, false);
    ASSERT_EQ(h2.exit_code, 0) << h2.err;

    // Window pictures: 0 after the first frame, 2 although listed after 60
    // (the test disc's picture changes up to frame 6, so one taken at 60 differs),
    // 60 written twice (one file), 119 after the last frame. Each shows one of
    // the frames its iteration ran.
    struct shot { int32_t value; bool written; };
    for (const shot& s : {shot{0, true}, shot{2, true}, shot{60, true}, shot{119, true}}) {
        SCOPED_TRACE(s.value);
        char name[32];
        snprintf(name, sizeof name, "at_%05d.bmp", s.value);
        picture w;
        ASSERT_EQ(read_bmp(path(name), w), s.written);
        if (!s.written) continue;
        EXPECT_EQ(w.width, 1280);
        EXPECT_EQ(w.height, 800);
        EXPECT_EQ(w.at(10, 400) & 0xFFFFFF, 0u) << "black bars beside the 4:3 picture";
        bool found = false;
        for (int32_t k = 0; k < 4 && !found; k++) {
            snprintf(name, sizeof name, "hl_%05d.bmp", s.value + k);
            picture c;
            ASSERT_TRUE(read_bmp(path(name), c));
            found = window_shows(w, c);
        }
        EXPECT_TRUE(found) << "the window does not show frames " << s.value << " to " << s.value + 3;
    }
    // The sound: the game's mixer output before any resampling, byte for byte
    // the runner's with the same (Clean) sound setting.
    std::vector<uint8_t> wav = read_file(path("at.wav")), ref = read_file(path("run.wav"));
    ASSERT_GT(wav.size(), 44u);
    uint8_t header[44];
    wav_header(header, uint32_t(wav.size() - 44));
    EXPECT_TRUE(std::equal(header, header + 44, wav.begin())) << "header for the length written";
    EXPECT_GT(wav.size(), 44 + 119 * 800 * 4) << "about 800 frames of sound per console frame";
    EXPECT_EQ(wav, ref) << "the app-test sound differs from the runner's of the same 120 frames";
}

TEST_F(window_modes, apptest_from_a_state)
{
    // A state in the test disc's scene 4, which sounds all three chips (the
    // scene the game starts in is silent).
    write_text(path("scene4.txt"), "0 W FFF0FF 4\n");
    run_result h = run("--frames 50 --script scene4.txt --savestate s.state " + disc, false);
    ASSERT_EQ(h.exit_code, 0) << h.err;
    ASSERT_EQ(run("--frames 40 --state s.state --wav run.wav " + disc, false).exit_code, 0);
    std::vector<uint8_t> ref = read_file(path("run.wav"));
    ASSERT_GT(ref.size(), 44u + 39 * 800 * 4);
    EXPECT_GT(std::count_if(ref.begin() + 44, ref.end(), [](uint8_t b) { return b != 0; }), long(ref.size()) / 4)
        << "sound to compare";

    // The Clean sound (the default) is the runner's, byte for byte; the
    // Accurate one low-passes FM and PSG, which the runner never does.
    struct row { const char* sound; bool same; };
    for (const row& k : {row{"1", true}, row{"0", false}}) {
        SCOPED_TRACE(k.sound);
        write_text(path("copperkettle.ini"), std::string("sound = ") + k.sound + "\n");
        run_result r = run("--apptest at --state s.state --frames 40 " + disc);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::vector<uint8_t> wav = read_file(path("at.wav"));
        EXPECT_EQ(wav.size(), ref.size()) << "40 frames on from the same state";
        EXPECT_EQ(wav == ref, k.same);
    }

    // A state that does not load ends the run with a message and no sound file.
    remove(path("at.wav").c_str());
    run_result r = run("--apptest at --state missing.state --frames 40 " + disc);
    EXPECT_NE(r.err.find("can't load state missing.state: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << "with the reason: " << r.err;
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_FALSE(exists(path("at.wav")));
}

TEST_F(window_modes, a_disc_that_cannot_be_opened_is_said_at_start)
{
    // Said on standard error and in the error box (which, without a display,
    // is that line on standard error), before any window, settings file or
    // capture; the test modes say it without a box.
    ASSERT_EQ(mkdir(path("folder.iso").c_str(), 0755), 0);
    struct row { const char* name; std::string args; bool display; std::string err; };
    const row rows[] = {
        {"a missing disc", "missing.iso", false, "Vasko CD: can't open missing.iso\n"},
        {"a folder", "folder.iso", false,
         "Vasko CD: can't open folder.iso: Is a directory\n"},
        {"no disc image type", "image", false,
         "Vasko CD: unsupported disc image type . (use cue, chd, iso, ccd, bin or img)\n"},
        {"--apptest with a missing disc", "--apptest at --frames 40 missing.iso", true, "can't open missing.iso\n"},
    };
    for (const row& k : rows) {
        SCOPED_TRACE(k.name);
        run_result r = run(k.args, k.display);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, k.err);
        EXPECT_FALSE(exists(path("copperkettle.ini"))) << "nothing started";
        EXPECT_FALSE(exists(path(PREVIEW_CACHE_FILE)));
    }
}

TEST_F(window_modes, a_disc_that_holds_no_game_fails_the_run)
{
    // The image opens, so the window comes up; the start says on standard
    // error (no box in a test mode) which file holds no game, and the run
    // ends with 1, the UI test too rather than waiting for previews that
    // never come.
    std::string noise(300 * 2048, 0);
    uint32_t x = 5;
    for (char& c : noise) c = char((x = x * 1664525u + 1013904223u) >> 24);
    FILE* f = fopen(path("noise.iso").c_str(), "wb");
    ASSERT_TRUE(f);
    ASSERT_EQ(fwrite(noise.data(), 1, noise.size(), f), noise.size());
    fclose(f);
    const std::string said = "Can't start noise.iso: this file is not a game disc for the Tarn-CD.\n";
    struct row { const char* name; const char* args; const char* picture; };
    const row rows[] = {
        {"--apptest", "--apptest at --frames 40 --shot 5 noise.iso", "at_00005.bmp"},
        {"--uitest", "--uitest ui noise.iso", "ui_01_filter_smooth.bmp"},
    };
    for (const row& k : rows) {
        SCOPED_TRACE(k.name);
        run_result r = run(k.args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find("\n" + said), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("previews: " + said), std::string::npos) << "the capture found out first: " << r.err;
        EXPECT_FALSE(exists(path(k.picture)));
        EXPECT_FALSE(exists(path(PREVIEW_CACHE_FILE)));
    }
}

TEST_F(window_modes, the_first_game_saves_only_what_the_player_did)
{
    // The backup-RAM disc counts its runs in a save file. A start without a
    // preview cache first boots it twice for the capture; those runs are not
    // the player's: a first game counts 1 (as the headless runner does on a
    // fresh file), a later one counts on from the file, another game's file
    // kept as it is.
    const host_file other{"OTHER_GAME_", 1, 2, std::vector<uint8_t>(128, 0xA5)};
    struct row { const char* name; std::vector<host_file> before, after; };
    const row rows[] = {
        {"no backup RAM file yet", {}, {saved_by_run(1)}},
        {"the file of earlier games", {other, saved_by_run(41)}, {other, saved_by_run(42)}},
    };
    const std::string bram_file = path("backup_ram.bin");
    for (const row& k : rows) {
        SCOPED_TRACE(k.name);
        remove(bram_file.c_str());
        remove(path(PREVIEW_CACHE_FILE).c_str());
        if (!k.before.empty()) {
            std::vector<uint8_t> bytes = store_bytes(k.before);
            FILE* f = fopen(bram_file.c_str(), "wb");
            ASSERT_TRUE(f);
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
        run_result r = run("--apptest at --frames 120 " + sh_quote(CK_BRAM_DISC));
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(exists(path(PREVIEW_CACHE_FILE))) << "the capture ran";
        EXPECT_EQ(read_file(bram_file), store_bytes(k.after));
    }
}

TEST_F(window_modes, apptest_outputs_that_cannot_be_written_fail_the_run)
{
    // The sound file's name is taken by a folder: the run goes on, writes its
    // picture, leaves the folder alone, says why and exits 1.
    ASSERT_EQ(mkdir(path("at.wav").c_str(), 0755), 0);
    run_result r = run("--apptest at --frames 10 --shot 5 " + disc);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("--apptest: can't write at.wav"), std::string::npos) << r.err;
    struct stat st{};
    EXPECT_TRUE(stat(path("at.wav").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    picture p;
    EXPECT_TRUE(read_bmp(path("at_00005.bmp"), p));

    // A picture that cannot be placed fails the run the same way.
    ASSERT_EQ(rmdir(path("at.wav").c_str()), 0);
    ASSERT_EQ(mkdir(path("at_00006.bmp").c_str(), 0755), 0);
    r = run("--apptest at --frames 10 --shot 6 " + disc);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("--apptest: can't write at_00006.bmp"), std::string::npos) << r.err;
    EXPECT_TRUE(exists(path("at.wav"))) << "the sound is still written";
}

TEST_F(window_modes, apptest_of_no_frames_ends_at_once_with_its_sound_named_whole)
{
    // --frames 0: the game boots, runs no frame, and the run ends with a
    // sound file of the header alone. The prefix is longer than a cut at 511
    // characters keeps: ".", 502 slashes and "game.isoXX" cut there would
    // name the disc beside it.
    FILE* f = fopen(path("game.iso").c_str(), "wb");
    ASSERT_TRUE(f);
    const std::vector<uint8_t> image = read_file(CK_TEST_DISC);
    fwrite(image.data(), 1, image.size(), f);
    fclose(f);
    run_result r = run("--apptest ." + std::string(502, '/') + "game.isoXX --frames 0 game.iso");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file(path("game.iso")), image) << "the disc is as it was";
    std::vector<uint8_t> wav = read_file(path("game.isoXX.wav"));
    uint8_t header[44];
    wav_header(header, 0);
    EXPECT_EQ(wav, std::vector<uint8_t>(header, header + 44)) << "the header of no sound";
}

TEST_F(window_modes, apptest_without_frames_runs_until_closed)
{
    // No --frames: the run goes on until it is closed, here by a termination
    // signal (which the window system turns into a close), and still leaves
    // a complete sound file.
    write_text(path("run.sh"),
               "\"$1\" --apptest at --shot 30 \"$2\" & p=$!\n"
               "i=0\n"
               "while [ ! -f at_00030.bmp ] && [ $i -lt " + std::to_string(int(test_seconds(60) * 10)) +
                   " ]; do sleep 0.1; i=$((i + 1)); done\n"
               "sleep 0.5\n"
               "kill -0 $p || echo ended early\n"
               "kill -TERM $p\n"
               "wait $p\n");
    std::string cmd = "cd " + sh_quote(dir) + " && sh " + sh_quote(CK_RUN_ON_DISPLAY) + " sh run.sh " +
                      sh_quote(CK_PROGRAM) + " " + disc + " >out.txt 2>err.txt";
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::vector<uint8_t> out = read_file(path("out.txt"));
    EXPECT_EQ(std::string(out.begin(), out.end()), "");
    ASSERT_TRUE(exists(path("at_00030.bmp")));

    std::vector<uint8_t> wav = read_file(path("at.wav"));
    ASSERT_GT(wav.size(), 44u + 30 * 800 * 4) << "the sound of at least the frames before the picture";
    EXPECT_EQ((wav.size() - 44) % 4, 0u);
    uint8_t header[44];
    wav_header(header, uint32_t(wav.size() - 44));
    EXPECT_TRUE(std::equal(header, header + 44, wav.begin())) << "header for the length written";
    EXPECT_FALSE(exists(path("copperkettle.ini"))) << "a test run writes no settings file";
}

// Without a disc on the line the program works in its data folder with the
// disc kept there; the pictures still go where the prefix leads from the
// folder the test was started in.
TEST_F(window_modes, uitest_without_a_disc_writes_where_it_was_started)
{
    const std::string data = path("xdg"), start = path("start");
    ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((data + "/copperkettle").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((data + "/copperkettle/disc").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(start.c_str(), 0755), 0);
    std::vector<uint8_t> image = read_file(CK_TEST_DISC);
    FILE* f = fopen((data + "/copperkettle/disc/game.iso").c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(image.data(), 1, image.size(), f);
    fclose(f);
    write_text(data + "/copperkettle/disc/disc.txt", "game.iso\n");
    // The display's script sets its own data folder; this one comes after it.
    std::string cmd = "cd " + sh_quote(start) + " && sh " + sh_quote(CK_RUN_ON_DISPLAY) + " env XDG_DATA_HOME=" +
                      sh_quote(data) + " " + sh_quote(CK_PROGRAM) + " --uitest ui >" + sh_quote(path("out.txt")) +
                      " 2>" + sh_quote(path("err.txt"));
    int status = std::system(cmd.c_str());
    std::vector<uint8_t> e = read_file(path("err.txt"));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << std::string(e.begin(), e.end());
    EXPECT_TRUE(exists(start + "/ui_01_filter_smooth.bmp"));
    EXPECT_TRUE(exists(start + "/ui_12_game_sharp.bmp"));
    EXPECT_FALSE(exists(data + "/copperkettle/ui_01_filter_smooth.bmp")) << "none in the data folder";
}

TEST_F(window_modes, uitest_twelve_pictures_and_a_speed_line)
{
    // The player's own settings, in the player's own words: the script's
    // changes of look and aspect must not reach them.
    const std::string players = "; mine\nfilter = 1\nscreen   =2\nvolume = 80\n";
    write_text(path("copperkettle.ini"), players);
    run_result r = run("--uitest ui " + disc);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::smatch m;
    EXPECT_TRUE(std::regex_match(r.out, m, std::regex(
        "uitest: [0-9]+\\.[0-9]{2} emulated frames/s with audio pacing \\(audio device (open|missing)\\)\n")))
        << r.out;

    const char* const names[] = {"01_filter_smooth", "02_crt_aperture", "03_crt_shadow", "04_pixelart",
                                 "05_sharp", "06_aspect_true169", "07_aspect_ambient", "08_controls",
                                 "09_game_crt", "10_game_smooth", "11_game_ambient", "12_game_sharp"};
    std::vector<picture> shots;
    std::string out = std::string(CK_PICTURE_DIR) + "/uitest";
    mkdir(CK_PICTURE_DIR, 0755);
    mkdir(out.c_str(), 0755);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        picture p;
        ASSERT_TRUE(read_bmp(path(std::string("ui_") + name + ".bmp"), p));
        EXPECT_EQ(p.width, 1280);
        EXPECT_EQ(p.height, 800);
        char err[256];
        EXPECT_TRUE(png_write((out + "/" + name + ".png").c_str(), p.pixels.data(), p.width, p.height, err, sizeof err))
            << err;
        shots.push_back(p);
    }
    // Each step changed what is on screen.
    for (size_t i = 1; i < shots.size(); i++) EXPECT_NE(shots[i].pixels, shots[i - 1].pixels) << names[i];
    // The menu is white around its art; the game pictures are the game's.
    EXPECT_EQ(shots[0].at(640, 790) & 0xFFFFFF, 0u) << "the menu's black footer";
    EXPECT_EQ(shots[11].at(20, 400) & 0xFFFFFF, 0u) << "Sharp 4:3 in the game: black bars";

    // The settings file is as the player left it; the UI test saves no backup RAM.
    std::vector<uint8_t> ini = read_file(path("copperkettle.ini"));
    EXPECT_EQ(std::string(ini.begin(), ini.end()), players);
    EXPECT_FALSE(exists(path("backup_ram.bin")));
}
