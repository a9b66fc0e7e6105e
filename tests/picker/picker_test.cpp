// The disc picker end to end on the headless page window: discs made by the
// disc builder with and without the game's header texts, a fake file chooser
// on PATH, the copy into "disc/" with its cue rewriting, its failures and its
// refusals, and "disc/disc.txt".
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "disc/cd_sector.h"
#include "disc/disc.h"
#include "disc/sha1.h"
#include "platform/page_headless.h"
#include "tests/picker/picker_rig.h"
#include "ui/gfx_kit.h"
#include "screens/picker.h"
#include "tools/png_file.h"
#include "tests/test_time.h"

namespace {

using rig::read_file;
using rig::write_file;

// Where the buttons are, in window pixels at factor 3 (the 1080-high desktop).
constexpr int first_button_x = 60 * 3, second_button_x = 150 * 3, button_y = 137 * 3;

class picker_case : public ::testing::Test {
protected:
    rig::scratch root;
    std::string data, images, bin, old_cwd, old_path, old_home;

    void SetUp() override
    {
        data = root.file("data");
        images = root.file("images");
        bin = root.file("bin");
        for (const std::string& d : {data, images, bin, root.file("home")}) std::filesystem::create_directories(d);
        old_cwd = std::filesystem::current_path().string();
        old_path = getenv("PATH") ? getenv("PATH") : "";
        old_home = getenv("HOME") ? getenv("HOME") : "";
        ASSERT_EQ(chdir(data.c_str()), 0);
        setenv("PATH", bin.c_str(), 1);
        setenv("HOME", root.file("home").c_str(), 1);
        unsetenv("XDG_CURRENT_DESKTOP");
        page_headless_begin(1920, 1080);
        picker = picker_state{};
    }

    void TearDown() override
    {
        picker_copy_abort();
        picker_use_releases(nullptr);
        page_headless_on_frame(nullptr, nullptr);
        page_headless_end();
        EXPECT_EQ(chdir(old_cwd.c_str()), 0);
        setenv("PATH", old_path.c_str(), 1);
        setenv("HOME", old_home.c_str(), 1);
    }

    std::string game_disc(const std::string& name = "game.iso", const char* title = rig::game_title)
    {
        std::string path = images + "/" + name;
        EXPECT_TRUE(rig::make_disc(path, title));
        return path;
    }

    // A cue sheet beside the ISO with an audio track of the given size.
    std::string game_cue(const std::string& sheet, size_t audio_bytes, uint32_t seed = 1)
    {
        game_disc();
        write_file(images + "/music.bin", rig::pattern(audio_bytes, seed));
        write_file(images + "/" + sheet,
                   "FILE \"game.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                   "FILE \"music.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
        return images + "/" + sheet;
    }

    std::string digest_of(const std::string& image)
    {
        char err[256], digest[41] = "";
        EXPECT_TRUE(disc_open(image.c_str(), err, sizeof err)) << err;
        disc_sha1_hex(digest);
        disc_close();
        return digest;
    }

    void chooser_picks(const std::string& path)
    {
        rig::install_chooser(bin, "zenity");
        rig::chooser_answer(bin, "zenity", path);
    }

    // The whole road of a first start: disc_path_get with the window, its state after every frame.
    struct road {
        int got;
        std::string path;
        std::vector<int32_t> states;
    };
    road run_picker()
    {
        road r;
        page_headless_on_frame([](void* u, int) { static_cast<road*>(u)->states.push_back(picker.state); }, &r);
        char out[600] = "";
        r.got = disc_path_get(out, sizeof out);
        r.path = out;
        page_headless_on_frame(nullptr, nullptr);
        return r;
    }

    // Copies picker.image_path with the step calls alone; the last result.
    int32_t copy_all(const std::string& image, int* steps = nullptr)
    {
        snprintf(picker.image_path, sizeof picker.image_path, "%s", image.c_str());
        if (!picker_begin_copy()) return -100;
        int32_t r = 0;
        int n = 0;
        while (r == 0 && n < 1000) {
            r = picker_copy_one();
            n++;
        }
        if (steps) *steps = n;
        if (r < 0) picker_copy_abort();
        return r;
    }
};

page_event key(int vk) { return {PAGE_KEY_DOWN, 0, 0, vk, nullptr}; }
page_event press(int x, int y) { return {PAGE_BUTTON_DOWN, x, y, 0, nullptr}; }
void at(int frame, const page_event& e) { page_headless_push(frame - 1, e); }

TEST_F(picker_case, an_unknown_release_is_offered_and_use_it_copies_it)
{
    std::string image = game_disc();
    chooser_picks(image);
    write_file(data + "/preview_cache.bin", "old previews");
    at(2, key(13));   // Browse... (focused first)
    at(3, key(13));   // Use it
    road r = run_picker();
    EXPECT_EQ(r.got, 1);
    EXPECT_EQ(r.path, "disc/game.iso");
    ASSERT_GE(r.states.size(), 3u);
    EXPECT_EQ(r.states[0], picker_pick);
    EXPECT_EQ(r.states[1], picker_unknown_release);
    EXPECT_EQ(r.states[2], picker_copying);
    EXPECT_EQ(read_file(data + "/disc/game.iso"), read_file(image));
    EXPECT_EQ(read_file(data + "/disc/disc.txt"), "game.iso\n");
    EXPECT_FALSE(std::filesystem::exists(data + "/preview_cache.bin"));
    EXPECT_EQ(rig::names_in(data + "/disc"), (std::vector<std::string>{"disc.txt", "game.iso"}));
    EXPECT_FALSE(page_headless_state().open);
}

TEST_F(picker_case, a_known_release_is_copied_at_once)
{
    std::string image = game_cue("Vasko CD.cue", 5 * 2352);
    const std::string digest = digest_of(image);
    const known_release table[] = {{"The test disc", digest.c_str()}, {nullptr, nullptr}};
    picker_use_releases(table);
    chooser_picks(image);
    at(2, key(13));
    road r = run_picker();
    EXPECT_EQ(r.got, 1);
    EXPECT_EQ(r.path, "disc/Vasko CD.cue");
    EXPECT_EQ(r.states[1], picker_copying);
    for (int32_t s : r.states) EXPECT_NE(s, picker_unknown_release);
    EXPECT_EQ(read_file(data + "/disc/music.bin"), read_file(images + "/music.bin"));
    EXPECT_EQ(read_file(data + "/disc/disc.txt"), "Vasko CD.cue\n");
    // The shipped table knows no disc of ours.
    EXPECT_EQ(known_release_find(digest.c_str()), nullptr);
}

TEST_F(picker_case, images_that_are_not_the_game_are_turned_away)
{
    write_file(images + "/notes.txt", "not a disc image at all");
    write_file(images + "/zeros.iso", std::string(40 * 2048, '\0'));
    struct not_game {
        const char* name;
        std::string path;
    } cases[] = {
        {"a disc without a title", game_disc("untitled.iso", nullptr)},
        {"a disc of another game", game_disc("other.iso", "ANOTHER GAME")},
        {"the title without its last letter", game_disc("short.iso", "VASKO THE THIMBLOR-C")},
        {"an image of zeros", images + "/zeros.iso"},
        {"a file of another kind", images + "/notes.txt"},
        {"a file that is not there", images + "/gone.cue"},
    };
    for (const not_game& c : cases) {
        SCOPED_TRACE(c.name);
        picker.state = picker_pick;
        EXPECT_EQ(picker_check(c.path.c_str()), picker_not_the_game);
    }
    // Through the window: the chooser's pick shows state 1, and a second pick goes on from there.
    chooser_picks(images + "/other.iso");
    at(2, key(13));
    at(3, key(27));
    road r = run_picker();
    EXPECT_EQ(r.got, 0);
    EXPECT_EQ(r.states, (std::vector<int32_t>{picker_pick, picker_not_the_game, picker_not_the_game}));
    EXPECT_FALSE(std::filesystem::exists(data + "/disc/disc.txt"));
}

// A pick whose name the program cannot use says so on the page (the copy
// failed, with the reason) instead of leaving the page as it was.
TEST_F(picker_case, a_name_that_cannot_be_used_is_said)
{
    const std::string latin1 = game_disc("caf\xe9.iso");
    std::string deep = images;
    while (deep.size() < 1000) deep += "/" + std::string(200, 'd');
    std::filesystem::create_directories(deep);
    ASSERT_TRUE(rig::make_disc(deep + "/game.iso", rig::game_title));
    struct row { const char* name; std::string path, said; };
    const row rows[] = {
        {"a name that is no UTF-8", latin1, "Its file name is not UTF-8 text. Rename it and pick it again."},
        {"a path too long", deep + "/game.iso",
         "Its path is longer than 1023 bytes. Move it to a shorter path and pick it again."},
    };
    for (const row& k : rows) {
        SCOPED_TRACE(k.name);
        picker = picker_state{};
        testing::internal::CaptureStderr();
        EXPECT_EQ(picker_check(k.path.c_str()), picker_copy_failed);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(picker.failure, picker_failed_said);
        EXPECT_EQ(std::string(picker.reason), k.said);
        EXPECT_EQ(said, "copperkettle: the chosen file can't be used: " + k.said + "\n");
    }
    // Through the window: the chooser's pick shows the page with the reason.
    chooser_picks(latin1);
    at(2, key(13));
    at(3, key(27));
    testing::internal::CaptureStderr();
    road r = run_picker();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.got, 0);
    EXPECT_EQ(r.states, (std::vector<int32_t>{picker_pick, picker_copy_failed, picker_copy_failed}));
    EXPECT_FALSE(std::filesystem::exists(data + "/disc"));
}

TEST_F(picker_case, the_chooser_is_started_without_a_shell_and_cancel_keeps_the_state)
{
    // A name a shell would take apart: spaces, quotes, $(...), a semicolon.
    std::string odd = game_disc("Vasko \"CD\" $(touch hacked); 'x'.iso");
    const std::string home = root.file("home") + "/";
    const std::string zenity_filters[] = {
        "--file-filter=Disc image (*.cue, *.chd, *.iso, *.ccd, *.bin, *.img) | "
        "*.cue *.CUE *.chd *.CHD *.iso *.ISO *.ccd *.CCD *.bin *.BIN *.img *.IMG",
        "--file-filter=All files | *",
    };
    rig::install_chooser(bin, "zenity");
    for (int32_t from : {picker_pick, picker_not_the_game, picker_copy_failed}) {
        picker.state = from;
        EXPECT_EQ(picker_browse(), from) << "cancelled from state " << from;
    }
    EXPECT_EQ(rig::chooser_args(bin, "zenity"),
              (std::vector<std::string>{"--file-selection", "--title=Copper Kettle", "--filename=" + home,
                                        zenity_filters[0], zenity_filters[1]}));
    // An answer that is no path, or a chooser that failed, is a cancel too.
    write_file(bin + "/zenity.answer", "\n");
    EXPECT_EQ(picker_browse(), picker_copy_failed);
    rig::chooser_answer(bin, "zenity", odd);
    write_file(bin + "/zenity.code", "5\n");
    EXPECT_EQ(picker_browse(), picker_copy_failed);
    std::filesystem::remove(bin + "/zenity.code");

    picker.state = picker_pick;
    EXPECT_EQ(picker_browse(), picker_unknown_release);
    EXPECT_EQ(std::string(picker.image_path), odd);
    EXPECT_FALSE(std::filesystem::exists(data + "/hacked"));
    EXPECT_FALSE(std::filesystem::exists(images + "/hacked"));

    // kdialog when zenity is missing, and first on a KDE desktop.
    std::filesystem::remove(bin + "/zenity");
    rig::install_chooser(bin, "kdialog");
    picker.state = picker_pick;
    EXPECT_EQ(picker_browse(), picker_pick);
    EXPECT_EQ(rig::chooser_args(bin, "kdialog"),
              (std::vector<std::string>{"--title", "Copper Kettle", "--getopenfilename", home,
                                        "*.cue *.CUE *.chd *.CHD *.iso *.ISO *.ccd *.CCD *.bin *.BIN *.img *.IMG|"
                                        "Disc image (*.cue, *.chd, *.iso, *.ccd, *.bin, *.img)",
                                        "*|All files"}));
    rig::install_chooser(bin, "zenity");
    std::filesystem::remove(bin + "/kdialog.args");
    setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
    picker_browse();
    EXPECT_TRUE(std::filesystem::exists(bin + "/kdialog.args"));
}

TEST_F(picker_case, without_a_chooser_the_image_is_dropped_on_the_window)
{
    std::string image = game_disc();
    EXPECT_FALSE(win_file_chooser_available());
    page_event drop = {PAGE_DROP, 0, 0, 0, image.c_str()};
    at(3, drop);
    at(4, key(13));   // Use it
    road r = run_picker();
    EXPECT_EQ(r.got, 1);
    EXPECT_EQ(r.path, "disc/game.iso");
    EXPECT_EQ(r.states[0], picker_no_chooser);
    EXPECT_EQ(r.states[1], picker_no_chooser);
    EXPECT_EQ(r.states[2], picker_unknown_release);
    EXPECT_EQ(read_file(data + "/disc/game.iso"), read_file(image));

    // A chooser that went away: Browse leads to the same state.
    picker.state = picker_pick;
    EXPECT_EQ(picker_browse(), picker_no_chooser);
    // A drop works where a chooser exists too, but not while a copy runs.
    rig::install_chooser(bin, "zenity");
    picker.state = picker_copying;
    page_headless_begin(1920, 1080);
    at(1, drop);
    picker.file_count = 0;
    picker.file_index = 0;
    snprintf(picker.image_name, sizeof picker.image_name, "game.iso");
    std::filesystem::remove(data + "/disc/disc.txt");
    EXPECT_EQ(gfx_run("Copper Kettle", 320, 160, picker_frame), 1);
    EXPECT_EQ(std::string(picker.image_path), image);   // unchanged by the drop
}

TEST_F(picker_case, quit_esc_and_the_close_box_leave_without_a_disc)
{
    rig::install_chooser(bin, "zenity");
    struct leave {
        const char* name;
        page_event e;
    } cases[] = {
        {"Quit", press(second_button_x, button_y)},
        {"Esc", key(27)},
        {"the close box", {PAGE_CLOSE, 0, 0, 0, nullptr}},
    };
    for (const leave& c : cases) {
        SCOPED_TRACE(c.name);
        page_headless_begin(1920, 1080);
        at(2, c.e);
        road r = run_picker();
        EXPECT_EQ(r.got, 0);
        EXPECT_EQ(r.states.size(), c.e.kind == PAGE_CLOSE ? 1u : 2u);
        EXPECT_FALSE(page_headless_state().open);
    }
    // No window at all is a failure, not a choice.
    page_headless_begin(1920, 1080);
    page_headless_fail_next_open("no display");
    EXPECT_EQ(run_picker().got, -1);
}

TEST_F(picker_case, esc_does_nothing_while_copying)
{
    std::string image = game_cue("game.cue", 12 << 20);   // two frames of copying
    chooser_picks(image);
    at(2, press(first_button_x, button_y));   // Browse...
    at(3, press(first_button_x, button_y));   // Use it
    at(4, key(27));
    at(5, key(27));
    road r = run_picker();
    EXPECT_EQ(r.got, 1);
    EXPECT_GE(r.states.size(), 5u);
    EXPECT_EQ(r.states[3], picker_copying);
    EXPECT_EQ(read_file(data + "/disc/music.bin"), read_file(images + "/music.bin"));
}

TEST_F(picker_case, a_copy_that_fails_midway_shows_state_3_and_leaves_no_disc)
{
    std::string image = game_cue("game.cue", 3 * 2352);
    write_file(data + "/preview_cache.bin", "old previews");
    // The track's destination is taken by a folder the copy cannot replace.
    write_file(data + "/disc/music.bin/keep", "a file of the user's");
    chooser_picks(image);
    at(2, key(13));
    at(3, key(13));
    at(5, key(27));
    road r = run_picker();
    EXPECT_EQ(r.got, 0);
    EXPECT_EQ(r.states.back(), picker_copy_failed);
    EXPECT_FALSE(std::filesystem::exists(data + "/disc/disc.txt"));
    EXPECT_TRUE(std::filesystem::exists(data + "/preview_cache.bin"));
    EXPECT_EQ(read_file(data + "/disc/music.bin/keep"), "a file of the user's");
    // What was copied before stays; nothing half-written does.
    EXPECT_EQ(rig::names_in(data + "/disc"), (std::vector<std::string>{"game.cue", "game.iso", "music.bin"}));

    // The user can go on: with the way clear, the next try succeeds.
    std::filesystem::remove_all(data + "/disc/music.bin");
    page_headless_begin(1920, 1080);
    at(2, key(13));
    at(3, key(13));
    r = run_picker();
    EXPECT_EQ(r.got, 1);
    EXPECT_EQ(read_file(data + "/disc/music.bin"), read_file(images + "/music.bin"));
}

TEST_F(picker_case, a_track_that_goes_away_during_the_copy_fails_it)
{
    std::string image = game_cue("game.cue", 3 << 20);
    snprintf(picker.image_path, sizeof picker.image_path, "%s", image.c_str());
    ASSERT_TRUE(picker_begin_copy());
    EXPECT_EQ(picker_copy_one(), 0);   // the sheet
    EXPECT_EQ(picker_copy_one(), 0);   // the ISO
    std::filesystem::remove(images + "/music.bin");
    EXPECT_LT(picker_copy_one(), 0);
    picker_copy_abort();
    EXPECT_EQ(rig::names_in(data + "/disc"), (std::vector<std::string>{"game.cue", "game.iso"}));
}

// Names as long as a name may be, in bytes of UTF-8, are copied whole: the
// image, its track and the list that names it.
TEST_F(picker_case, names_up_to_255_bytes_are_copied)
{
    for (size_t length : {245u, 250u, 255u}) {
        SCOPED_TRACE(length);
        std::string stem;
        while (stem.size() + 3 + 4 <= length) stem += "\xe3\x83\xb4";   // Japanese letters
        stem += std::string(length - 4 - stem.size(), 'x');
        const std::string iso = stem + ".iso", track = stem + ".bin";
        ASSERT_EQ(iso.size(), length);
        std::filesystem::remove_all(images);
        std::filesystem::remove_all(data + "/disc");
        game_disc(iso);
        write_file(images + "/" + track, rig::pattern(3 * 2352, 4));
        const std::string sheet = stem + ".cue";
        write_file(images + "/" + sheet, "FILE \"" + iso + "\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                                        "FILE \"" + track + "\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
        for (const std::string& image : {images + "/" + iso, images + "/" + sheet}) {
            std::filesystem::remove_all(data + "/disc");
            ASSERT_EQ(copy_all(image), 1) << picker.reason;
            const std::string name = image.substr(images.size() + 1);
            EXPECT_EQ(read_file(data + "/disc/disc.txt"), name + "\n");
            EXPECT_EQ(read_file(data + "/disc/" + iso), read_file(images + "/" + iso));
            char out[600];
            EXPECT_TRUE(disc_txt_read(out, sizeof out));
            EXPECT_EQ(std::string(out), "disc/" + name);
        }
        EXPECT_EQ(read_file(data + "/disc/" + track), read_file(images + "/" + track));
        std::vector<std::string> want = {track, sheet, iso, "disc.txt"};
        std::sort(want.begin(), want.end());
        EXPECT_EQ(rig::names_in(data + "/disc"), want) << "no temporary file left";
    }
}

// A copy that fails says the real reason on the page and on standard error:
// the file it could not write and why, not a guess at the disk space.
TEST_F(picker_case, a_copy_that_fails_says_why)
{
    const std::string image = game_cue("game.cue", 3 << 20);
    // "disc" taken by a file of the user's.
    write_file(data + "/disc", "the user's");
    snprintf(picker.image_path, sizeof picker.image_path, "%s", image.c_str());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(picker_begin_copy());
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(picker.failure, picker_failed_said);
    EXPECT_STREQ(picker.reason, "Can't make the folder disc: Not a directory.");
    EXPECT_EQ(said, "copperkettle: can't make the folder disc: Not a directory\n");
    EXPECT_EQ(read_file(data + "/disc"), "the user's");
    std::filesystem::remove(data + "/disc");

    // A file that may grow no larger than 1 MiB (the limit a full disk sets too).
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 1 << 20;
    void (*old_signal)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStderr();
    const int32_t r = copy_all(image);
    said = testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, old_signal);
    EXPECT_LT(r, 0);
    EXPECT_EQ(picker.failure, picker_failed_said);
    EXPECT_STREQ(picker.reason, "Can't write disc/music.bin: File too large.");
    EXPECT_NE(said.find("copperkettle: can't write disc/music.bin: File too large\n"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(data + "/disc/disc.txt"));
    EXPECT_EQ(rig::names_in(data + "/disc"), (std::vector<std::string>{"game.cue", "game.iso"})) << "nothing half written";

    // A track that cannot be read is named as such.
    std::filesystem::remove_all(data + "/disc");
    snprintf(picker.image_path, sizeof picker.image_path, "%s", image.c_str());
    ASSERT_TRUE(picker_begin_copy());
    EXPECT_EQ(picker_copy_one(), 0);   // the sheet
    EXPECT_EQ(picker_copy_one(), 0);   // the ISO
    std::filesystem::remove(images + "/music.bin");
    testing::internal::CaptureStderr();
    EXPECT_LT(picker_copy_one(), 0);
    testing::internal::GetCapturedStderr();
    picker_copy_abort();
    EXPECT_STREQ(picker.reason, "Can't read music.bin: No such file or directory.");
}

TEST_F(picker_case, a_3_mib_track_takes_four_steps)
{
    std::string image = game_cue("game.cue", 3 << 20);
    snprintf(picker.image_path, sizeof picker.image_path, "%s", image.c_str());
    ASSERT_TRUE(picker_begin_copy());
    ASSERT_EQ(picker.file_count, 3);
    const int64_t iso = int64_t(std::filesystem::file_size(images + "/game.iso"));
    EXPECT_EQ(picker.total, iso + (3 << 20) + int64_t(std::filesystem::file_size(image)));
    std::vector<int64_t> copied_in_track;
    int32_t r = 0;
    while (r == 0) {
        int index = picker.file_index;
        r = picker_copy_one();
        if (index == 2) copied_in_track.push_back(picker.copied - iso);
    }
    EXPECT_EQ(r, 1);
    EXPECT_EQ(copied_in_track, (std::vector<int64_t>{1 << 20, 2 << 20, 3 << 20, 3 << 20}));
    // The sheet does not count toward the bytes copied.
    EXPECT_EQ(picker.copied, picker.total - int64_t(std::filesystem::file_size(image)));

    // A frame's call takes at most eight steps.
    picker = picker_state{};
    game_cue("big.cue", 20 << 20);
    snprintf(picker.image_path, sizeof picker.image_path, "%s", (images + "/big.cue").c_str());
    ASSERT_TRUE(picker_begin_copy());
    EXPECT_EQ(picker_copy_step(), 0);
    EXPECT_EQ(picker.copied, iso + (6 << 20));   // sheet, ISO, six megabytes
}

struct sheet_case {
    const char* name;
    const char* sheet;      // file name of the sheet
    std::string text;       // as written; IMAGES stands for the images folder
    std::string want;       // the copy
};

TEST_F(picker_case, cue_sheets_are_rewritten_to_name_the_copies)
{
    game_disc();
    write_file(images + "/music.bin", rig::pattern(4 * 2352, 7));
    write_file(images + "/tracks/music2.bin", rig::pattern(3 * 2352, 8));
    write_file(images + "/tracks\\music3.bin", rig::pattern(2 * 2352, 9));
    const std::string tracks = "  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n";
    const std::string audio = "  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n";
    const sheet_case cases[] = {
        {"full paths keep only the base name and the rest of the line", "full.cue",
         "FILE \"IMAGES/game.iso\" BINARY\n" + tracks + "FILE \"IMAGES/music.bin\" BINARY\n" + audio,
         "FILE \"game.iso\" BINARY\n" + tracks + "FILE \"music.bin\" BINARY\n" + audio},
        {"a subfolder", "sub.cue", "FILE \"game.iso\" BINARY\n" + tracks + "FILE \"tracks/music2.bin\" BINARY\n" + audio,
         "FILE \"game.iso\" BINARY\n" + tracks + "FILE \"music2.bin\" BINARY\n" + audio},
        {"a backslash counts as a folder too", "back.cue",
         "FILE \"game.iso\" BINARY\n" + tracks + "FILE \"tracks\\music3.bin\" BINARY\n" + audio,
         "FILE \"game.iso\" BINARY\n" + tracks + "FILE \"music3.bin\" BINARY\n" + audio},
        {"backslashes name a subfolder where no file has the literal name", "win.cue",
         "FILE \"game.iso\" BINARY\n" + tracks + "FILE \"tracks\\music2.bin\" BINARY\n" + audio,
         "FILE \"game.iso\" BINARY\n" + tracks + "FILE \"music2.bin\" BINARY\n" + audio},
        {"a byte-order mark, leading blanks and CR LF", "crlf.cue",
         "\xEF\xBB\xBF" "FILE \"IMAGES/game.iso\" BINARY\r\n  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\n"
         "  \tFILE \"IMAGES/music.bin\" BINARY\r\n  TRACK 02 AUDIO\r\n    INDEX 01 00:00:00\r\n",
         "FILE \"game.iso\" BINARY\r\n  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\n"
         "FILE \"music.bin\" BINARY\r\n  TRACK 02 AUDIO\r\n    INDEX 01 00:00:00\r\n"},
        {"a bare name gets quotes", "bare.cue", "FILE IMAGES/game.iso BINARY\n" + tracks,
         "FILE \"game.iso\" BINARY\n" + tracks},
        {"other lines stay as they are", "rem.cue",
         "REM FILE \"IMAGES/old.iso\"\nTITLE \"Vasko\"\nFILE \"game.iso\" BINARY\n" + tracks,
         "REM FILE \"IMAGES/old.iso\"\nTITLE \"Vasko\"\nFILE \"game.iso\" BINARY\n" + tracks},
        {"an extension in mixed case is a sheet too", "Mixed.Cue",
         "FILE \"IMAGES/game.iso\" BINARY\n" + tracks + "FILE \"IMAGES/music.bin\" BINARY\n" + audio,
         "FILE \"game.iso\" BINARY\n" + tracks + "FILE \"music.bin\" BINARY\n" + audio},
    };
    for (const sheet_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text, want = c.want;
        for (std::string* t : {&text, &want})
            for (size_t p; (p = t->find("IMAGES")) != std::string::npos;) t->replace(p, 6, images);
        write_file(images + "/" + c.sheet, text);
        std::filesystem::remove_all(data + "/disc");
        EXPECT_EQ(copy_all(images + "/" + c.sheet), 1);
        EXPECT_EQ(read_file(data + "/disc/" + c.sheet), want);
        EXPECT_EQ(read_file(data + "/disc/disc.txt"), std::string(c.sheet) + "\n");
        // The copy is a disc of its own: it opens from "disc/" and holds the same volume.
        EXPECT_EQ(digest_of("disc/" + std::string(c.sheet)), digest_of(images + "/" + c.sheet));
    }
}

TEST_F(picker_case, images_whose_files_cannot_all_land_in_the_disc_folder_are_refused)
{
    game_disc();
    write_file(images + "/a/track.bin", rig::pattern(2352, 1));
    write_file(images + "/b/track.bin", rig::pattern(2352, 2));
    write_file(images + "/disc.txt", rig::pattern(2352, 3));
    const std::string head = "FILE \"game.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n";
    const std::string track2 = "  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n";
    const std::string track3 = "  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n";
    struct refused {
        const char* name;
        std::string sheet;
        int32_t failure;   // the reason the page gives
    } cases[] = {
        {"two files of one base name", head + "FILE \"a/track.bin\" BINARY\n" + track2 + "FILE \"b/track.bin\" BINARY\n" + track3,
         picker_failed_same_name},
        {"two files of one base name, named with backslashes",
         head + "FILE \"a\\track.bin\" BINARY\n" + track2 + "FILE \"b\\track.bin\" BINARY\n" + track3, picker_failed_same_name},
        {"a name that is the folder's parent", head + "FILE \"a/..\" BINARY\n" + track2, picker_failed_said},
        {"a name that is the folder's parent, with a backslash", head + "FILE \"a\\..\" BINARY\n" + track2, picker_failed_said},
        {"a name that ends in a slash", head + "FILE \"a/\" BINARY\n" + track2, picker_failed_said},
        {"a name that ends in a backslash", head + "FILE \"a\\\" BINARY\n" + track2, picker_failed_said},
        {"a file named like the disc list", head + "FILE \"disc.txt\" BINARY\n" + track2, picker_failed_said},
        {"a folder instead of a file", head + "FILE \"a\" BINARY\n" + track2, picker_failed_said},
    };
    const std::vector<std::string> root_before = rig::names_in(root.path);
    for (const refused& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(images + "/bad.cue", c.sheet);
        snprintf(picker.image_path, sizeof picker.image_path, "%s", (images + "/bad.cue").c_str());
        picker.failure = -1;
        EXPECT_FALSE(picker_begin_copy());
        EXPECT_EQ(picker.failure, c.failure);
    }
    // Said as what it is: no disk space would help.
    write_file(images + "/bad.cue", head + "FILE \"disc.txt\" BINARY\n" + track2);
    snprintf(picker.image_path, sizeof picker.image_path, "%s", (images + "/bad.cue").c_str());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(picker_begin_copy());
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(picker.reason, "The disc names a file disc.txt, the name its copy keeps for the list of the disc.");
    write_file(images + "/bad.cue", head + "FILE \"a/..\" BINARY\n" + track2);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(picker_begin_copy());
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(picker.reason, "The disc names \"..\", which is no name of a file.");
    EXPECT_TRUE(rig::names_in(data + "/disc").empty());
    EXPECT_EQ(rig::names_in(root.path), root_before);

    // Through the window: "Use it" on such an image shows state 3, nothing copied.
    write_file(images + "/two.cue", cases[0].sheet);
    chooser_picks(images + "/two.cue");
    at(2, key(13));
    at(3, key(13));
    at(4, key(27));
    road r = run_picker();
    EXPECT_EQ(r.got, 0);
    EXPECT_EQ(r.states, (std::vector<int32_t>{picker_pick, picker_unknown_release, picker_copy_failed, picker_copy_failed}));
    EXPECT_EQ(picker.failure, picker_failed_same_name);
    EXPECT_TRUE(rig::names_in(data + "/disc").empty());
}

// What the program sees of a disc: its tracks, its lead-out and its volume's digest.
std::string disc_summary(const std::string& image)
{
    char err[256], digest[41] = "";
    if (!disc_open(image.c_str(), err, sizeof err)) return std::string("no disc: ") + err;
    const disc_toc& toc = disc_get_toc();
    std::string s;
    for (int i = 0; i < toc.track_count; i++)
        s += std::to_string(toc.tracks[i].mode) + "@" + std::to_string(toc.tracks[i].lba) + " ";
    disc_sha1_hex(digest);
    s += "end " + std::to_string(toc.lead_out) + " " + digest;
    disc_close();
    return s;
}

// The ISO as 2352-byte Mode 1 sectors with a few audio sectors after them: the data
// and the music of a disc in one BIN.
std::string raw_bin_of(const std::string& iso, int audio_sectors)
{
    const std::string user = read_file(iso);
    std::string bin;
    uint8_t sector[2352];
    for (size_t lba = 0; lba * 2048 < user.size(); lba++) {
        cd_build_mode1_sector(int32_t(lba), reinterpret_cast<const uint8_t*>(user.data()) + lba * 2048, sector);
        bin.append(reinterpret_cast<const char*>(sector), sizeof sector);
    }
    return bin + rig::pattern(size_t(audio_sectors) * 2352, 5);
}

TEST_F(picker_case, a_file_the_sheet_names_twice_is_copied_once)
{
    const std::string iso = game_disc();
    const std::string bin = raw_bin_of(iso, 4);
    write_file(images + "/both.bin", bin);
    char msf[16];
    const int data_sectors = int((bin.size() - 4 * 2352) / 2352);
    snprintf(msf, sizeof msf, "%02d:%02d:%02d", data_sectors / 4500, data_sectors / 75 % 60, data_sectors % 75);
    const std::string track1 = "  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
    const std::string track2 = std::string("  TRACK 02 AUDIO\n    INDEX 01 ") + msf + "\n";
    struct spelling {
        const char* name;
        std::string second;   // how the second FILE line names the BIN
    } cases[] = {
        {"the same name twice", "both.bin"},
        {"by its path from the sheet's folder", "./both.bin"},
        {"by its full path", images + "/both.bin"},
    };
    for (const spelling& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sheet = "FILE \"both.bin\" BINARY\n" + track1 + "FILE \"" + c.second + "\" BINARY\n" + track2;
        write_file(images + "/two.cue", sheet);
        std::filesystem::remove_all(data + "/disc");
        EXPECT_EQ(copy_all(images + "/two.cue"), 1);
        EXPECT_EQ(rig::names_in(data + "/disc"), (std::vector<std::string>{"both.bin", "disc.txt", "two.cue"}));
        EXPECT_EQ(read_file(data + "/disc/both.bin"), bin);
        EXPECT_EQ(picker.copied, int64_t(bin.size()));
        const std::string want = disc_summary(images + "/two.cue");
        EXPECT_EQ(want.find("no disc"), std::string::npos) << want;
        EXPECT_EQ(disc_summary("disc/two.cue"), want);
    }

    // The whole road: picked in the chooser, a known release, copied, the program's disc.
    const std::string digest = digest_of(images + "/two.cue");
    const known_release table[] = {{"The test disc", digest.c_str()}, {nullptr, nullptr}};
    picker_use_releases(table);
    std::filesystem::remove_all(data + "/disc");
    chooser_picks(images + "/two.cue");
    at(2, key(13));
    at(8, key(27));   // leaves a window that did not close by itself
    road r = run_picker();
    EXPECT_EQ(r.got, 1);
    EXPECT_EQ(r.path, "disc/two.cue");
    for (int32_t state : r.states) EXPECT_NE(state, picker_copy_failed);
    EXPECT_EQ(disc_summary("disc/two.cue"), disc_summary(images + "/two.cue"));
}

// A WAV file of 16-bit stereo samples at 44.1 kHz holding the given bytes.
std::string wav_of(const std::string& pcm)
{
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    return "RIFF" + le32(uint32_t(36 + pcm.size())) + "WAVEfmt " + le32(16) + std::string("\1\0\2\0", 4) + le32(44100) +
           le32(44100 * 4) + std::string("\4\0\20\0", 4) + "data" + le32(uint32_t(pcm.size())) + pcm;
}

// What the copied disc plays at the start of its second track, or why not.
std::string first_music_sector(const std::string& image)
{
    char err[512];
    if (!disc_open(image.c_str(), err, sizeof err)) return std::string("no disc: ") + err;
    const disc_toc& toc = disc_get_toc();
    std::string got = "no second track";
    if (toc.track_count >= 2 && toc.tracks[1].mode == 0) {
        uint8_t sector[2352];
        got = disc_read_audio(toc.tracks[1].lba, sector) ? std::string(reinterpret_cast<char*>(sector), sizeof sector)
                                                          : "unreadable";
    }
    disc_close();
    return got;
}

struct track_pick_case {
    const char* name;
    const char* chosen;              // the file the user picks
    bool dropped;                    // dropped on the window instead of chosen in the chooser
    std::vector<std::pair<std::string, std::string>> sheets;   // name, text; IMAGES for the folder
    const char* want_disc;           // what "disc/disc.txt" names
    std::vector<std::string> want_files;   // "disc/" afterwards
    const char* link_to = nullptr;   // chosen is a link in another folder to this file of the images
};

// A track file picked alone stands for the disc its sheet describes: the copy
// goes through the sheet and takes every track, so the music comes along.
TEST_F(picker_case, a_track_file_is_copied_through_the_sheet_that_names_it)
{
    const std::string data_bin = raw_bin_of(game_disc(), 0);
    const std::string pcm = rig::pattern(4 * 2352, 11);
    const std::string music = wav_of(pcm);
    const std::string data_track = "  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
    const std::string music_track = "  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n";
    const track_pick_case cases[] = {
        {"the data track, beside a sheet of its name", "game.bin", false,
         {{"game.cue", "FILE \"game.bin\" BINARY\n" + data_track + "FILE \"music.wav\" WAVE\n" + music_track}},
         "game.cue", {"disc.txt", "game.bin", "game.cue", "music.wav"}},
        {"the music, named by a sheet of another name", "music.wav", false,
         {{"Vasko CD.cue", "FILE \"game.bin\" BINARY\n" + data_track + "FILE \"music.wav\" WAVE\n" + music_track}},
         "Vasko CD.cue", {"Vasko CD.cue", "disc.txt", "game.bin", "music.wav"}},
        {"an IMG the sheet names by its full path", "game.img", false,
         {{"disc.CUE", "FILE \"IMAGES/game.img\" BINARY\n" + data_track + "FILE \"music.wav\" WAVE\n" + music_track}},
         "disc.CUE", {"disc.CUE", "disc.txt", "game.img", "music.wav"}},
        {"dropped on the window", "game.bin", true,
         {{"game.cue", "FILE \"game.bin\" BINARY\n" + data_track + "FILE \"music.wav\" WAVE\n" + music_track}},
         "game.cue", {"disc.txt", "game.bin", "game.cue", "music.wav"}},
        {"of two sheets naming it, the one of its own name", "game.bin", false,
         {{"a.cue", "FILE \"game.bin\" BINARY\n" + data_track},
          {"game.cue", "FILE \"game.bin\" BINARY\n" + data_track + "FILE \"music.wav\" WAVE\n" + music_track}},
         "game.cue", {"disc.txt", "game.bin", "game.cue", "music.wav"}},
        {"a lone BIN beside a sheet of other files is copied alone", "game.bin", false,
         {{"other.cue", "FILE \"other.bin\" BINARY\n" + data_track + "FILE \"music.wav\" WAVE\n" + music_track}},
         "game.bin", {"disc.txt", "game.bin"}},
        {"a single-bin rip beside the multi-bin sheet of its name is copied alone", "game.bin", false,
         {{"game.cue", "FILE \"game (Track 1).bin\" BINARY\n" + data_track + "FILE \"game (Track 2).bin\" BINARY\n" +
                           music_track}},
         "game.bin", {"disc.txt", "game.bin"}},
        {"a link to the data track, its sheet beside the file it leads to", "link.bin", false,
         {{"game.cue", "FILE \"game.bin\" BINARY\n" + data_track + "FILE \"music.wav\" WAVE\n" + music_track}},
         "game.cue", {"disc.txt", "game.bin", "game.cue", "music.wav"}, "game.bin"},
        {"the IMG of a CloneCD sheet", "game.img", false,
         {{"game.ccd", "[CloneCD]\n[TRACK 1]\nMODE=1\nINDEX 1=0\n[TRACK 2]\nMODE=0\nINDEX 1=" +
                           std::to_string(data_bin.size() / 2352) + "\n"}},
         "game.ccd", {"disc.txt", "game.ccd", "game.img"}},
    };
    int n = 0;
    for (const track_pick_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = images + "/pick" + std::to_string(n++);
        write_file(folder + "/" + c.chosen, std::string(c.chosen) == "music.wav" ? music : data_bin);
        write_file(folder + "/game.bin", data_bin);
        // The IMG holds the music after the data, for a CloneCD sheet to lay out.
        write_file(folder + "/game.img", data_bin + pcm);
        write_file(folder + "/music.wav", music);
        for (const auto& [name, text] : c.sheets) {
            std::string t = text;
            for (size_t p; (p = t.find("IMAGES")) != std::string::npos;) t.replace(p, 6, folder);
            write_file(folder + "/" + name, t);
        }
        std::filesystem::remove_all(data + "/disc");
        page_headless_begin(1920, 1080);
        std::string chosen = folder + "/" + c.chosen;
        if (c.link_to) {
            std::filesystem::remove(chosen);
            chosen = images + "/links" + std::to_string(n) + "/" + c.chosen;
            std::filesystem::create_directories(images + "/links" + std::to_string(n));
            std::filesystem::create_symlink(folder + "/" + c.link_to, chosen);
        }
        page_event drop = {PAGE_DROP, 0, 0, 0, chosen.c_str()};
        if (c.dropped) {
            rig::install_chooser(bin, "zenity");
            std::filesystem::remove(bin + "/zenity.answer");
            at(2, drop);
        } else {
            chooser_picks(chosen);
            at(2, key(13));   // Browse...
        }
        at(3, key(13));       // Use it
        at(12, key(27));      // leaves a window that did not close by itself
        road r = run_picker();
        EXPECT_EQ(r.got, 1);
        EXPECT_EQ(r.path, "disc/" + std::string(c.want_disc));
        EXPECT_EQ(read_file(data + "/disc/disc.txt"), std::string(c.want_disc) + "\n");
        EXPECT_EQ(rig::names_in(data + "/disc"), c.want_files);
        if (c.want_files.size() > 2) {
            // The copy plays its music, and the sheet's folder is left as it was.
            EXPECT_EQ(first_music_sector(r.path), pcm.substr(0, 2352));
            EXPECT_EQ(disc_summary(r.path), disc_summary(folder + "/" + c.want_disc));
        } else {
            EXPECT_EQ(read_file(data + "/disc/game.bin"), data_bin);
        }
    }
}

struct stored_damage_case {
    const char* name;
    void (*damage)(const std::string& disc_folder);
    const char* want_reason;
};

// A copy that stopped opening (a track deleted, the sheet spoiled) leads back
// to the picker, whose page says why; "disc/disc.txt" keeps naming it until a
// copy that opens takes its place, so a failed or abandoned pick loses nothing.
TEST_F(picker_case, a_stored_disc_that_no_longer_opens_leads_back_to_the_picker)
{
    ASSERT_EQ(copy_all(game_cue("game.cue", 3 * 2352)), 1);
    const std::string good = root.file("good");
    std::filesystem::copy(data + "/disc", good);
    const stored_damage_case cases[] = {
        {"a track deleted", [](const std::string& d) { std::filesystem::remove(d + "/music.bin"); },
         "music.bin: missing. Pick the disc image again."},
        {"a track moved into a folder of its own",
         [](const std::string& d) {
             std::filesystem::create_directories(d + "/moved");
             std::filesystem::rename(d + "/music.bin", d + "/moved/music.bin");
         },
         "music.bin: missing. Pick the disc image again."},
        {"a track emptied", [](const std::string& d) { write_file(d + "/music.bin", ""); },
         "bad cue sheet disc/game.cue: track 2 has no sectors. Pick the disc image again."},
        {"the sheet spoiled", [](const std::string& d) { write_file(d + "/game.cue", "FILE \"game.iso\" BINARY\n"); },
         "no tracks in disc/game.cue. Pick the disc image again."},
        {"the sheet disc.txt names deleted", [](const std::string& d) { std::filesystem::remove(d + "/game.cue"); },
         "game.cue: missing. Pick the disc image again."},
        {"the sheet moved into a folder of its own",
         [](const std::string& d) {
             std::filesystem::create_directories(d + "/moved");
             std::filesystem::rename(d + "/game.cue", d + "/moved/game.cue");
         },
         "game.cue: missing. Pick the disc image again."},
        {"a folder where the sheet was",
         [](const std::string& d) {
             std::filesystem::remove(d + "/game.cue");
             std::filesystem::create_directories(d + "/game.cue");
         },
         "game.cue: Is a directory. Pick the disc image again."},
    };
    rig::install_chooser(bin, "zenity");
    for (const stored_damage_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(data + "/disc");
        std::filesystem::copy(good, data + "/disc", std::filesystem::copy_options::recursive);
        c.damage(data + "/disc");
        const std::vector<std::string> before = rig::names_in(data + "/disc");
        page_headless_begin(1920, 1080);
        at(2, key(27));
        testing::internal::CaptureStderr();
        road r = run_picker();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.got, 0);
        EXPECT_EQ(r.path, "");
        EXPECT_EQ(page_headless_state().opens, 1);
        ASSERT_FALSE(r.states.empty());
        EXPECT_EQ(r.states[0], picker_stored_unopened);
        EXPECT_EQ(std::string(picker.reason), c.want_reason);
        EXPECT_NE(said.find("copperkettle: "), std::string::npos) << said;
        EXPECT_EQ(read_file(data + "/disc/disc.txt"), "game.cue\n");
        EXPECT_EQ(rig::names_in(data + "/disc"), before);
    }

    // A pick that is not the game leaves the stored disc named as it was.
    const std::string other = game_disc("other.iso", "ANOTHER GAME");
    chooser_picks(other);
    page_headless_begin(1920, 1080);
    at(2, key(13));
    at(3, key(27));
    road r = run_picker();
    EXPECT_EQ(r.got, 0);
    EXPECT_EQ(r.states, (std::vector<int32_t>{picker_stored_unopened, picker_not_the_game, picker_not_the_game}));
    EXPECT_EQ(read_file(data + "/disc/disc.txt"), "game.cue\n");

    // A good copy replaces it, and the next start needs no window.
    const std::string fresh = game_cue("Vasko CD.cue", 3 * 2352, 2);
    chooser_picks(fresh);
    page_headless_begin(1920, 1080);
    at(2, key(13));   // Browse...
    at(3, key(13));   // Use it
    r = run_picker();
    EXPECT_EQ(r.got, 1);
    EXPECT_EQ(r.path, "disc/Vasko CD.cue");
    EXPECT_EQ(read_file(data + "/disc/disc.txt"), "Vasko CD.cue\n");
    page_headless_begin(1920, 1080);
    r = run_picker();
    EXPECT_EQ(r.got, 1);
    EXPECT_EQ(page_headless_state().opens, 0);
}

// The first Ogg Vorbis encoder on the PATH the tests started with, or "".
std::string find_oggenc(const std::string& path_list)
{
    for (size_t at = 0; at <= path_list.size();) {
        size_t end = path_list.find(':', at);
        if (end == std::string::npos) end = path_list.size();
        const std::string tool = path_list.substr(at, end - at) + "/oggenc";
        if (end > at && access(tool.c_str(), X_OK) == 0) return tool;
        at = end + 1;
    }
    return "";
}

struct bad_track_case {
    const char* name;
    const char* track;       // the sheet's second file
    std::string bytes;       // its bytes; empty for a missing file
    const char* want_reason;
    const char* want_said;   // what standard error says of it ("" for nothing checked)
};

// A disc whose track file cannot be used: the page names the file and the reason
// instead of calling the disc another game's.
TEST_F(picker_case, a_track_that_cannot_be_read_is_named_with_the_reason)
{
    const std::string oggenc = find_oggenc(old_path);
    ASSERT_NE(oggenc, "") << "oggenc (vorbis-tools) is needed to make the Ogg track";
    write_file(images + "/tone.wav", wav_of(rig::pattern(20 * 2352, 3)));
    ASSERT_EQ(rig::run({oggenc, "-Q", images + "/tone.wav", "-o", images + "/tone.ogg"}), 0);
    const std::string ogg = read_file(images + "/tone.ogg");
    // The sound starts on the third page: behind the headers, nothing is left to decode.
    const size_t third = ogg.find("OggS", ogg.find("OggS", 4) + 4);
    ASSERT_NE(third, std::string::npos);

    game_disc();
    const bad_track_case cases[] = {
        {"an Ogg cut off after its headers", "music.ogg", ogg.substr(0, third),
         "music.ogg: no sound in it can be decoded. Try another copy of the disc.",
         "can't read track file IMAGES/music.ogg: no sound in it can be decoded"},
        {"an Ogg whose headers are gone", "music.ogg", ogg.substr(third),
         "music.ogg: the Ogg page at byte 0 belongs to no stream that has begun. Try another copy of the disc.",
         "can't read track file IMAGES/music.ogg: the Ogg page at byte 0 belongs to no stream that has begun"},
        {"a WAV without its data", "music.wav", wav_of("").substr(0, 36),
         "music.wav: not a readable WAV file. Try another copy of the disc.", ""},
        {"a track that is not there", "music.bin", "", "music.bin: missing. Try another copy of the disc.",
         "can't open IMAGES/music.bin"},
    };
    for (const bad_track_case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"music.ogg", "music.wav", "music.bin"}) std::filesystem::remove(images + "/" + name);
        if (!c.bytes.empty()) write_file(images + "/" + c.track, c.bytes);
        write_file(images + "/game.cue", "FILE \"game.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                                         "FILE \"" + std::string(c.track) + "\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
        picker.state = picker_pick;
        testing::internal::CaptureStderr();
        EXPECT_EQ(picker_check((images + "/game.cue").c_str()), picker_track_unreadable);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::string(picker.reason), c.want_reason);
        std::string want_said = c.want_said;
        for (size_t p; (p = want_said.find("IMAGES")) != std::string::npos;) want_said.replace(p, 6, images);
        EXPECT_NE(said.find(want_said), std::string::npos) << said;
        EXPECT_EQ(disc_get_toc().track_count, 0) << "nothing left open";
    }

    // Through the window: the chooser's pick shows the page, and nothing is copied.
    chooser_picks(images + "/game.cue");
    at(2, key(13));
    at(3, key(27));
    road r = run_picker();
    EXPECT_EQ(r.got, 0);
    EXPECT_EQ(r.states, (std::vector<int32_t>{picker_pick, picker_track_unreadable, picker_track_unreadable}));
    EXPECT_FALSE(std::filesystem::exists(data + "/disc"));
}

// A NUL byte inside a FILE line: the disc layer reads the line whole, and so must
// the copy, or the next line joins it and the copied sheet loses a track.
TEST_F(picker_case, a_sheet_line_holding_a_nul_byte_is_copied_whole)
{
    game_disc();
    write_file(images + "/music.bin", rig::pattern(3 * 2352, 7));
    const std::string nul(1, '\0');
    const std::string tail = "  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                             "FILE \"music.bin\" BINARY" + nul + "\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n";
    write_file(images + "/nul.cue", "REM a" + nul + "b\nFILE \"" + images + "/game.iso\" BINARY" + nul + " x\n" + tail);
    const std::string want = disc_summary(images + "/nul.cue");
    ASSERT_EQ(want.find("no disc"), std::string::npos) << want;

    chooser_picks(images + "/nul.cue");
    at(2, key(13));   // Browse...
    at(3, key(13));   // Use it
    at(8, key(27));   // leaves a window that did not close by itself
    road r = run_picker();
    EXPECT_EQ(r.got, 1);
    EXPECT_EQ(r.path, "disc/nul.cue");
    EXPECT_EQ(read_file(data + "/disc/nul.cue"), "REM a" + nul + "b\nFILE \"game.iso\" BINARY" + nul + " x\n" + tail);
    EXPECT_EQ(disc_summary("disc/nul.cue"), want);
}

// The copy is opened before "disc/disc.txt" names it: a copy that does not open is
// a failed copy, said so on the page, and no disc.
TEST_F(picker_case, a_copy_that_does_not_open_is_a_failed_copy)
{
    std::string image = game_cue("game.cue", 3 * 2352);
    write_file(data + "/preview_cache.bin", "old previews");
    snprintf(picker.image_path, sizeof picker.image_path, "%s", image.c_str());
    ASSERT_TRUE(picker_begin_copy());
    while (picker.file_index < picker.file_count) ASSERT_EQ(picker_copy_one(), 0);
    // Spoiled between its writing and the end of the copy.
    write_file(data + "/disc/game.cue", "FILE \"game.iso\" BINARY\n");
    testing::internal::CaptureStderr();
    EXPECT_LT(picker_copy_one(), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("the copied disc doesn't open: no tracks in disc/game.cue"),
              std::string::npos);
    EXPECT_EQ(picker.failure, picker_failed_copy_unopened);
    EXPECT_FALSE(std::filesystem::exists(data + "/disc/disc.txt"));
    EXPECT_TRUE(std::filesystem::exists(data + "/preview_cache.bin"));
    EXPECT_EQ(disc_get_toc().track_count, 0) << "nothing left open";
}

struct txt_case {
    const char* name;
    const char* content;   // null: no disc.txt
    const char* want;      // null: no disc
};

TEST_F(picker_case, disc_txt_names_the_stored_disc_only_when_it_is_there)
{
    write_file(data + "/disc/game.iso", "an image");
    write_file(data + "/disc/sub/game.iso", "an image");
    write_file(data + "/outside.iso", "an image");
    std::filesystem::create_directories(data + "/disc/folder");
    const txt_case cases[] = {
        {"a name and a line feed", "game.iso\n", "disc/game.iso"},
        {"CR LF", "game.iso\r\n", "disc/game.iso"},
        {"no line end", "game.iso", "disc/game.iso"},
        {"only the first line counts", "game.iso\nother.iso\n", "disc/game.iso"},
        {"a missing file", "missing.iso\n", nullptr},
        {"an empty file", "", nullptr},
        {"an empty line", "\n", nullptr},
        {"a path out of the folder", "../outside.iso\n", nullptr},
        {"a path into a subfolder", "sub/game.iso\n", nullptr},
        {"the folder itself", ".\n", nullptr},
        {"its parent", "..\n", nullptr},
        {"a folder", "folder\n", nullptr},
        {"no disc.txt", nullptr, nullptr},
        {"an image that is a FIFO", "pipe.iso\n", nullptr},
    };
    // Neither a FIFO as the image nor as disc.txt itself may hold up the start.
    mkfifo((data + "/disc/pipe.iso").c_str(), 0644);
    alarm(unsigned(test_seconds(60)));
    for (const txt_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(data + "/disc/disc.txt");
        if (c.content) write_file(data + "/disc/disc.txt", c.content);
        char out[600] = "x";
        bool got = disc_txt_read(out, sizeof out);
        EXPECT_EQ(got, c.want != nullptr);
        EXPECT_EQ(std::string(out), c.want ? c.want : "");
    }
    std::filesystem::remove(data + "/disc/disc.txt");
    mkfifo((data + "/disc/disc.txt").c_str(), 0644);
    char out[600] = "x";
    EXPECT_FALSE(disc_txt_read(out, sizeof out));
    alarm(0);
    std::filesystem::remove(data + "/disc/disc.txt");
    // A stored disc needs no window; a missing one opens the picker again.
    write_file(data + "/disc/disc.txt", "game.iso\n");
    EXPECT_EQ(run_picker().got, 1);
    EXPECT_EQ(page_headless_state().opens, 0);
    write_file(data + "/disc/disc.txt", "missing.iso\n");
    at(2, key(27));
    EXPECT_EQ(run_picker().got, 0);
    EXPECT_EQ(page_headless_state().opens, 1);
}

// One frame of the page, then the window ends; the picture is kept as
// build/pictures/NAME.png for a person to look at.
const page_headless_record& draw_page(const std::string& name)
{
    gfx_run("Copper Kettle", 320, 160, [] {
        picker_frame();
        return 1;
    });
    const page_headless_record& r = page_headless_state();
    std::string path = std::string(CK_PICTURE_DIR) + "/" + name + ".png";
    char err[256];
    EXPECT_TRUE(png_write(path.c_str(), r.pixels.data(), r.pixel_width, r.pixel_height, err, sizeof err)) << err;
    return r;
}

// Every state of the page as a person sees it (build/pictures/picker_state_N.png).
// The copy's bar is checked against the bytes copied.
TEST_F(picker_case, pictures_of_every_state)
{
    std::string image = game_cue("game.cue", 20 << 20);
    std::filesystem::create_directories(CK_PICTURE_DIR);
    for (int32_t state = picker_pick; state <= picker_copying; state++) {
        SCOPED_TRACE(state);
        page_headless_begin(1920, 1080);
        picker.state = state;
        if (state == picker_copying) {
            snprintf(picker.image_path, sizeof picker.image_path, "%s", image.c_str());
            ASSERT_TRUE(picker_begin_copy());
        }
        const page_headless_record& r = draw_page("picker_state_" + std::to_string(state));
        if (state != picker_copying) continue;
        // The bar: (page width - 40) x copied / total units of blue from x = 20 at y = 68..76.
        ASSERT_GT(picker.copied, 0);
        ASSERT_LT(picker.copied, picker.total);
        const int want = int(int64_t(280) * picker.copied / picker.total) * 3;
        int blue = 0;
        for (int x = 0; x < 300 * 3; x++)   // left of the panel's shadow
            blue += r.pixels[size_t(72 * 3) * size_t(r.pixel_width) + size_t(x)] == 0xFF0B4FCF;
        EXPECT_EQ(blue, want);
        picker_copy_abort();
    }

    // The pages that say why a disc does not open (build/pictures/picker_state_6.png and
    // _7.png): a reason too long for a line is broken over lines that stay inside the panel.
    const struct {
        int32_t state;
        const char* reason;
    } reasons[] = {
        {picker_stored_unopened, "bad cue sheet disc/Vasko the Thimblor CD (Japan) (Track 1 of 2) (the copy from the "
                                 "shelf).cue: track 2 lies past the end of its file. Pick the disc image again."},
        // A name with nowhere to break it is broken where the line ends.
        {picker_track_unreadable, "Vasko_the_Thimblor_CD_(Japan)_(Track_02_of_02)_remastered_by_the_fans_of_the_game.ogg: "
                                  "no sound in it can be decoded. Try another copy of the disc."},
    };
    for (const auto& c : reasons) {
        SCOPED_TRACE(c.state);
        page_headless_begin(1920, 1080);
        picker.state = c.state;
        snprintf(picker.reason, sizeof picker.reason, "%s", c.reason);
        const page_headless_record& r = draw_page("picker_state_" + std::to_string(c.state));
        auto ink_in = [&](int x0, int x1, int y0, int y1) {
            int ink = 0;
            for (int y = y0 * 3; y < y1 * 3; y++)
                for (int x = x0 * 3; x < x1 * 3; x++) ink += r.pixels[size_t(y) * size_t(r.pixel_width) + size_t(x)] != 0xFFFFFFFF;
            return ink;
        };
        EXPECT_EQ(ink_in(303, 310, 62, 118), 0) << "text runs into the panel's edge";
        for (int line = 0; line < 3; line++) EXPECT_GT(ink_in(18, 300, 64 + 12 * line, 74 + 12 * line), 0) << "line " << line;
        EXPECT_EQ(ink_in(10, 310, 112, 124), 0) << "text runs down into the buttons";
    }

    // The failed copy's page says why (build/pictures/picker_state_3_why_N.png): each
    // reason its own body line below the same heading.
    std::vector<std::vector<uint32_t>> bodies;
    for (int32_t why : {picker_failed_writing, picker_failed_same_name, picker_failed_copy_unopened, picker_failed_said}) {
        SCOPED_TRACE(why);
        page_headless_begin(1920, 1080);
        picker.state = picker_copy_failed;
        picker.failure = why;
        snprintf(picker.reason, sizeof picker.reason, "Can't write disc/Vasko the Thimblor CD (Japan) (Track 2).bin: No space left on device.");
        const page_headless_record& r = draw_page("picker_state_3_why_" + std::to_string(why));
        // The body line: y = 64 to 76 units, left of the panel's edge.
        std::vector<uint32_t> body;
        for (int y = 58 * 3; y < 76 * 3; y++)
            for (int x = 18 * 3; x < 300 * 3; x++) body.push_back(r.pixels[size_t(y) * size_t(r.pixel_width) + size_t(x)]);
        for (const std::vector<uint32_t>& other : bodies) EXPECT_NE(body, other);
        bodies.push_back(body);
    }
}

}  // namespace
