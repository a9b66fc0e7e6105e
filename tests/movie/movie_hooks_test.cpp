// tests/movie/movie_hooks_test.cpp — when the intro movie replaces the game's
// opening, driven by tables of drive states over the movie test disc's root
// (no emulation runs here; movie_scene_test.cpp runs the disc end to end).
#include "movie/movie_hooks.h"
#include "console/cd_drive.h"
#include "disc/disc.h"
#include "fake_movie_links.h"
#include "movie_test_util.h"
#include "movie_videos.h"
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Drives the hooks by hand: a test writes a drive state into `cd_drive`, calls `sync()` to run one
// frame, then reads back the mode, clock and sound the hooks chose. A disc scan stands for a boot
// and clears what an earlier scan or case left behind, so table tests scan again for every case.
// The scan also opens intro.mkv from the working folder, so the file has to be in place before it.
// `drive()` alone changes nothing in the movie; the hooks look at the drive at the next `sync()`
// or `movie_reset()`.
class movie_hooks_test : public testing::Test {
protected:
    std::string work;   // the working folder, holding intro.mkv

    void SetUp() override
    {
        ASSERT_TRUE(movie_load_ffmpeg()) << movie_error_text();
        fake_intro_setting = 0;
        fake_presenter_ready = true;
        movie_close();
        char err[256];
        ASSERT_TRUE(disc_open(CK_MOVIE_DISC, err, sizeof err)) << err;
        work = enter_folder_with_intro();
        ASSERT_FALSE(work.empty());
        // The drive is cleared before the scan so that a position left by an earlier test cannot
        // start a mode.
        cd_drive = {};
        // Comes last in the set-up: the scan needs the disc open and starts opening intro.mkv,
        // which is looked for in the folder just entered.
        movie_scan_disc(true);
    }
    void TearDown() override
    {
        movie_close();
        // A failed ASSERT returns from a test at once, so the test that sets this flag may never
        // clear it; left set, it would hold up the open in the next test.
        movie.hold_open = false;
        chdir("/");
    }

    static void drive(int32_t state, uint32_t lba)
    {
        cd_drive.state = state;
        cd_drive.lba = lba;
    }
    // Runs one frame of the hooks and tells whether the movie's sound took the place of the
    // game's. The samples are thrown away; pass `count` to learn how many were given. `movie_sync`
    // has to set its count even when it returns false, since `n` starts without a value.
    static bool sync(int32_t* count = nullptr)
    {
        static stereo_frame buffer[4096];
        int32_t n;
        bool replaced = movie_sync(FRAME_PERIOD, buffer, &n, 4096);
        if (count) *count = n;
        return replaced;
    }
    // Turns a sector offset within the opening stream into a disc address. A negative offset works
    // too: -1 wraps in unsigned arithmetic and the sum comes out one sector before the start.
    static uint32_t opening(int32_t sectors) { return movie_hooks.opening_start + uint32_t(sectors); }
    static uint32_t module_lba(const char* name)
    {
        for (int32_t i = 0; i < movie_hooks.mmd_count; i++)
            if (strcmp(movie_hooks.mmd_list[i].name, name) == 0) return uint32_t(movie_hooks.mmd_list[i].lba);
        // ADD_FAILURE is used because ASSERT macros need a function returning void. The test is
        // marked failed but runs on with address 0.
        ADD_FAILURE() << name << " is not among the modules";
        return 0;
    }
};

TEST_F(movie_hooks_test, the_scan_finds_the_opening_stream_and_the_modules_in_directory_order)
{
    iso_entry opn;
    ASSERT_TRUE(iso_find_file("OPN.STM", &opn));
    EXPECT_TRUE(movie_hooks.opening_found);
    EXPECT_EQ(movie_hooks.opening_start, uint32_t(opn.lba));
    // The end is exclusive: with 240 sectors the last one of the stream is number 239, and
    // `opening_end` is the first sector after it.
    EXPECT_EQ(movie_hooks.opening_end, uint32_t(opn.lba) + 240);
    ASSERT_EQ(movie_hooks.mmd_count, 2);
    EXPECT_STREQ(movie_hooks.mmd_list[0].name, "TITLEM.MMD");
    EXPECT_STREQ(movie_hooks.mmd_list[1].name, "R11A__.MMD");
    EXPECT_EQ(movie_hooks.title_mmd, 0);
    EXPECT_EQ(movie_hooks.first_level_mmd, 1);
    // -1 means that no module has been read since the scan, which is also why the level question
    // below answers -1 rather than 0.
    EXPECT_EQ(movie_hooks.current_mmd, -1);
    EXPECT_EQ(movie_in_level_stream(), -1);
    // The test disc's own volume has no opening stream and no modules.
    char err[256];
    ASSERT_TRUE(disc_open(CK_TEST_DISC, err, sizeof err)) << err;
    // The second scan must drop what the first one found, or the old stream's addresses would
    // still match on the new disc.
    movie_scan_disc(true);
    EXPECT_FALSE(movie_hooks.opening_found);
    EXPECT_EQ(movie_hooks.mmd_count, 0);
    drive(cdd_reading, 30);
    EXPECT_FALSE(sync());
}

// The clock follows from the sector: 75 sectors make a second and sector 78 is time 0, so the
// clock is (sector - 78) / 75, plus one frame period for the frame just played. Sector 0 gives -78
// / 75 = -1.04 s before that period is added.
TEST_F(movie_hooks_test, sync_mode_follows_the_drive_inside_the_opening_stream)
{
    const double P = FRAME_PERIOD;
    struct sync_step {
        int32_t state;
        int32_t sector;      // the drive's LBA, from the opening stream's first sector
        bool replaced;       // the movie's audio replaces the game's
        double clock;        // the movie clock afterwards; NAN: not checked
    };
    struct sync_case {
        const char* name;
        std::vector<sync_step> steps;
    };
    const double no = NAN;
    // The drift cases stand on both sides of the limit. After one frame the clock is at P; 31
    // sectors are 0.413 s, about 0.4 s ahead, and the clock just runs on to 2P. 46 sectors are
    // 0.613 s, about 0.6 s ahead, and the clock jumps to 46/75. While paused even 60 sectors, 0.8
    // s, cause no jump. A paused drive may also rest on sector 240, one past the last, because
    // that is where reading the whole stream leaves it.
    const sync_case cases[] = {
        {"78 sectors in is the movie's start", {{cdd_reading, 78, true, P}, {cdd_reading, 79, true, 2 * P}}},
        {"the first sector is 1.04 s before it", {{cdd_reading, 0, true, -1.04 + P}}},
        {"the drive seeking or paused inside does not start it", {{cdd_seek_read, 78, false, no}, {cdd_paused, 78, false, no}}},
        {"outside the stream nothing happens", {{cdd_reading, -1, false, no}, {cdd_reading, 241, false, no}}},
        {"stopped after the last sector it stays",
         {{cdd_reading, 239, true, 161.0 / 75 + P}, {cdd_paused, 240, true, 161.0 / 75 + 2 * P}, {cdd_paused, 241, false, no}}},
        {"reading on past the last sector it ends (the next file begins there)",
         {{cdd_reading, 239, true, 161.0 / 75 + P}, {cdd_reading, 240, false, no}}},
        {"a read that begins right after the stream does not start it", {{cdd_reading, 240, false, no}}},
        {"a drift of 0.4 s is kept", {{cdd_reading, 78, true, P}, {cdd_reading, 78 + 31, true, 2 * P}}},
        {"a drift of 0.6 s seeks", {{cdd_reading, 78, true, P}, {cdd_reading, 78 + 46, true, 46.0 / 75 + P}}},
        {"paused inside, the movie runs on without a seek",
         {{cdd_reading, 78, true, P}, {cdd_paused, 78 + 60, true, 2 * P}, {cdd_paused, 78 + 60, true, 3 * P}}},
        {"leaving and coming back seeks again",
         {{cdd_reading, 78, true, P}, {cdd_reading, 300, false, no}, {cdd_reading, 78 + 10, true, 10.0 / 75 + P}}},
    };
    for (const sync_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ends the sync mode the previous case may have left running, so the first step of each
        // case shows whether the mode starts from nothing.
        movie_scan_disc(true);
        for (size_t i = 0; i < c.steps.size(); i++) {
            const sync_step& s = c.steps[i];
            SCOPED_TRACE(i);
            drive(s.state, opening(s.sector));
            int32_t count;
            // A wrong answer here stops the whole test, since the count and clock checks below
            // depend on it.
            ASSERT_EQ(sync(&count), s.replaced);
            EXPECT_EQ(movie_active(), s.replaced);
            // `movie_playing()` speaks of play mode alone; sync mode makes the movie active
            // without it.
            EXPECT_FALSE(movie_playing());
            if (s.replaced) {
                // One frame of sound at 48,000 Hz and about 60 frames a second is at least 800
                // samples.
                EXPECT_GE(count, 800);
            } else {
                EXPECT_EQ(count, 0);
            }
            if (!std::isnan(s.clock)) {
                EXPECT_NEAR(movie_clock(), s.clock, 1e-9);
            }
        }
    }
}

// The first case meets every condition; each of the others takes away exactly one, so a failure
// names the condition that was ignored.
TEST_F(movie_hooks_test, sync_mode_needs_the_setting_the_file_and_the_presenter)
{
    struct need_case {
        const char* name;
        int setting;
        bool file, presenter;
        bool replaced;
    };
    const need_case cases[] = {
        {"all there", 0, true, true, true},
        {"the Original setting", 1, true, true, false},
        {"no movie file", 0, false, true, false},
        {"no YUV program in the presenter", 0, true, false, false},
    };
    for (const need_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the close, a movie opened in the case before could still be in use and hide the
        // missing file.
        movie_close();
        fake_intro_setting = c.setting;
        fake_presenter_ready = c.presenter;
        if (!c.file) fs::remove(work + "/intro.mkv");
        movie_scan_disc(true);
        // Sector 100 is 22 sectors past the movie's start, well inside the stream, so the drive
        // itself gives no reason to refuse.
        drive(cdd_reading, opening(100));
        EXPECT_EQ(sync(), c.replaced);
        EXPECT_EQ(movie_active(), c.replaced);
        // Puts the link back for the cases that follow, which expect the file to exist.
        if (!c.file) fs::create_symlink(movie_video("tone.mkv"), work + "/intro.mkv");
    }
}

TEST_F(movie_hooks_test, a_failed_start_is_tried_once_per_disc_boot)
{
    // The set-up's scan has already opened the movie; it has to be closed for the missing file to
    // matter.
    movie_close();
    fs::remove(work + "/intro.mkv");
    movie_scan_disc(true);
    drive(cdd_reading, opening(100));
    EXPECT_FALSE(sync());
    fs::create_symlink(movie_video("tone.mkv"), work + "/intro.mkv");
    EXPECT_FALSE(sync()) << "not looked for again until the next boot";
    // A new scan forgets the failed start, and with the file back in place the same drive position
    // now starts the movie.
    movie_scan_disc(true);
    EXPECT_TRUE(sync());
}

// The boot opens the movie, before the drive reaches the opening stream: a
// big file's open and probe must not eat into the start of sync mode. A seek
// to its start or before it then keeps what was decoded ahead.
TEST_F(movie_hooks_test, the_boot_opens_the_movie_ahead_of_the_opening_stream)
{
    ASSERT_TRUE(movie_is_open()) << "opened by the disc scan";
    ASSERT_TRUE(movie_settle(false));
    int64_t decoded = 0;
    {
        // The decoder thread writes the ring, so its counter is read under the lock. The inner
        // block gives the lock up before `sync()` runs, as a `std::mutex` cannot be taken twice by
        // the same thread.
        std::lock_guard<std::mutex> hold(*movie_lock);
        decoded = movie.ring_write;
    }
    EXPECT_GT(decoded, 48000) << "its sound is decoded ahead";
    drive(cdd_reading, opening(0));
    EXPECT_TRUE(sync());
    EXPECT_LT(movie_clock(), 0) << "the drive is before the movie's first picture";
    std::lock_guard<std::mutex> hold(*movie_lock);
    EXPECT_FALSE(movie.seeking) << "no seek: the decoder stands at the start already";
    // An unchanged counter shows that the sound decoded ahead was kept: a restart would have
    // thrown it away and decoded again.
    EXPECT_EQ(movie.ring_write, decoded);
}

TEST_F(movie_hooks_test, changing_the_setting_or_loading_a_state_leaves_sync_mode)
{
    drive(cdd_reading, opening(100));
    ASSERT_TRUE(sync());
    // The setting is read while the movie runs, not just at boot, so switching it takes effect at
    // the next frame and switching back resumes.
    fake_intro_setting = 1;
    EXPECT_FALSE(sync());
    EXPECT_FALSE(movie_active());
    fake_intro_setting = 0;
    ASSERT_TRUE(sync());
    // A state load can put the drive anywhere, so the mode is dropped and has to be earned again.
    // A paused drive inside the stream would have kept a running sync mode alive, but it cannot
    // start one.
    movie_reset();
    EXPECT_FALSE(movie_active());
    EXPECT_TRUE(movie_is_open()) << "the movie stays open, only sought again";
    drive(cdd_paused, opening(120));
    EXPECT_FALSE(sync()) << "after a state load sync mode comes back only while the drive reads inside";
    drive(cdd_reading, opening(120));
    EXPECT_TRUE(sync());
}

// Play mode starts when the drive begins to read the first level's module and the module read just
// before it was the title's. Anything read in between breaks the chain.
TEST_F(movie_hooks_test, play_mode_starts_only_from_the_title_to_the_first_level)
{
    struct play_case {
        const char* name;
        std::vector<const char*> modules;   // read in this order
        // Given to the disc scan; false stands for a run in a test mode, where play mode must not
        // start.
        bool allowed;
        int setting;
        bool no_title;                      // as on a disc without "TITLEM.MMD"
        bool plays;
    };
    // The last case guards a trap: with no title module its index is -1, and before any read the
    // current module is -1 too. A bare comparison of the two would take a fresh boot for the title
    // screen and start the movie.
    const play_case cases[] = {
        {"title, then the first level", {"TITLEM.MMD", "R11A__.MMD"}, true, 0, false, true},
        {"in a test mode", {"TITLEM.MMD", "R11A__.MMD"}, false, 0, false, false},
        {"with the Original setting", {"TITLEM.MMD", "R11A__.MMD"}, true, 1, false, false},
        {"the first level without the title before it", {"R11A__.MMD"}, true, 0, false, false},
        {"title, another module, then the first level", {"TITLEM.MMD", "SOSEL_.MMD", "R11A__.MMD"}, true, 0, false, false},
        {"a disc without a title module", {"R11A__.MMD"}, true, 0, true, false},
    };
    for (const play_case& c : cases) {
        SCOPED_TRACE(c.name);
        movie_close();
        fake_intro_setting = c.setting;
        movie_scan_disc(c.allowed);
        // One more module beyond the disc's own two, after them on the disc.
        movie_hooks.mmd_list[movie_hooks.mmd_count++] = {"SOSEL_.MMD", 400, 4 * 2048};
        if (c.no_title) movie_hooks.title_mmd = -1;
        bool started = false;
        for (const char* m : c.modules) {
            drive(cdd_reading, module_lba(m));
            // Holds even for the read that starts play mode: there the sound comes from
            // `movie_audio`, not from `sync()`.
            EXPECT_FALSE(sync()) << "modules never replace the game's audio";
            // Overwritten on every read, so what counts is whether play mode runs after the last
            // module.
            started = movie_playing();
        }
        EXPECT_EQ(started, c.plays);
        EXPECT_EQ(movie_active(), c.plays);
        if (c.plays) {
            // The frame that starts play mode does not move the clock, hence the exact -0.4
            // instead of -0.4 plus a frame period.
            EXPECT_NEAR(movie_clock(), -0.4, 1e-12) << "a lead-in of silence and black";
            EXPECT_EQ(movie_in_level_stream(), 1);
        }
    }
}

TEST_F(movie_hooks_test, play_mode_ends_on_a_press_once_the_movie_began_or_at_its_end)
{
    struct skip_case {
        const char* name;
        double press_at;   // the clock at which the skip flag is given; NAN: never
        double ends_at;    // the clock after the frame that ended play mode
    };
    const skip_case cases[] = {
        {"a press during the lead-in does nothing", -0.2, 90.85},
        {"a press at 0.3 s ends it", 0.3, 0.3},
        {"without a press it ends at 90.85 s", NAN, 90.85},
    };
    static stereo_frame buffer[4096];
    for (const skip_case& c : cases) {
        SCOPED_TRACE(c.name);
        movie_close();
        movie_scan_disc(true);
        drive(cdd_reading, module_lba("TITLEM.MMD"));
        sync();
        drive(cdd_reading, module_lba("R11A__.MMD"));
        sync();
        ASSERT_TRUE(movie_playing());
        bool pressed = false;
        // The bound of 100 s keeps a play mode that does not end from hanging the test; the clock
        // checks below then fail instead.
        while (movie_playing() && movie_clock() < 100) {
            // The press falls on the frame whose end reaches `press_at`. For 0.3 s that frame
            // starts before 0.3 and ends at or after it, so the clock stops less than one frame
            // period beyond.
            bool skip = !pressed && !std::isnan(c.press_at) && movie_clock() + FRAME_PERIOD >= c.press_at;
            pressed = pressed || skip;
            // The frame that ends play mode must still deliver its full share of sound.
            EXPECT_GE(movie_audio(FRAME_PERIOD, skip, buffer, 4096), 800);
        }
        EXPECT_FALSE(movie_active());
        EXPECT_GE(movie_clock(), c.ends_at);
        EXPECT_LT(movie_clock(), c.ends_at + FRAME_PERIOD);
    }
}

TEST_F(movie_hooks_test, play_mode_waits_for_the_movie_to_open_and_keeps_its_lead_in)
{
    // The decoder thread opens the file: the game goes on at once, and the
    // movie's clock waits for it, so the lead-in is never cut short.
    movie_close();
    // Set before the scan, because the scan is what starts the open; set later, the file might
    // already be open.
    movie.hold_open = true;
    movie_scan_disc(true);
    drive(cdd_reading, module_lba("TITLEM.MMD"));
    sync();
    drive(cdd_reading, module_lba("R11A__.MMD"));
    sync();
    ASSERT_TRUE(movie_playing());
    EXPECT_TRUE(movie_opening());
    static stereo_frame buffer[4096];
    for (int i = 0; i < 10; i++) {
        // The skip flag is given on all ten frames. None may end play mode or move the clock while
        // the file is still being opened, and the sound must be pure silence.
        int32_t n = movie_audio(FRAME_PERIOD, true, buffer, 4096);
        EXPECT_GE(n, 800);
        for (int32_t k = 0; k < n; k++) ASSERT_TRUE(buffer[k].left == 0 && buffer[k].right == 0);
        EXPECT_NEAR(movie_clock(), -0.4, 1e-12);
        EXPECT_TRUE(movie_playing()) << "a press before the movie began does not skip it";
    }
    {
        // The flag changes under the lock and the notify follows. Changed without the lock, it
        // could slip in between the decoder thread's check and its wait, and the wake-up would be
        // lost.
        std::lock_guard<std::mutex> hold(*movie_lock);
        movie.hold_open = false;
    }
    movie_cond->notify_all();
    ASSERT_TRUE(movie_wait_open());
    movie_audio(FRAME_PERIOD, false, buffer, 4096);
    // The first frame after the open moves the clock by one period from -0.4: the ten waiting
    // frames cost nothing of the lead-in.
    EXPECT_NEAR(movie_clock(), -0.4 + FRAME_PERIOD, 1e-9);
    EXPECT_TRUE(movie_playing());
}

TEST_F(movie_hooks_test, the_module_being_read_says_whether_a_level_runs)
{
    struct level_case {
        const char* name;
        int want;
    };
    // The refused names are near misses: R01A__ has a zero after the R, RA1___ has a letter there,
    // and SOSEL_ and TITLEM do not begin with R at all.
    const level_case cases[] = {
        {"R11A__.MMD", 1}, {"R92B__.MMD", 1}, {"TITLEM.MMD", 0}, {"R01A__.MMD", 0}, {"RA1___.MMD", 0}, {"SOSEL_.MMD", 0},
    };
    EXPECT_EQ(movie_in_level_stream(), -1) << "before the drive read any module";
    for (const level_case& c : cases) {
        SCOPED_TRACE(c.name);
        movie_scan_disc(true);
        // Replaces the first module the scan found with one made for the case, so names that are
        // not on the test disc can be tried. At 2048 bytes it covers the single sector 500.
        movie_hooks.mmd_list[0] = {};
        strcpy(movie_hooks.mmd_list[0].name, c.name);
        movie_hooks.mmd_list[0].lba = 500;
        movie_hooks.mmd_list[0].size = 2048;
        drive(cdd_reading, 500);
        sync();
        EXPECT_EQ(movie_in_level_stream(), c.want);
        // The drive now stands outside the module and does not read, so the answer has to come
        // from memory.
        drive(cdd_paused, 600);
        sync();
        EXPECT_EQ(movie_in_level_stream(), c.want) << "the last module seen counts until another is read";
    }
}

TEST_F(movie_hooks_test, a_state_load_finds_the_module_again)
{
    // Three sectors into the module, so the lookup must test the module's whole range and not just
    // its first sector. No `sync()` runs here: the reset itself reads the drive.
    drive(cdd_reading, module_lba("TITLEM.MMD") + 3);
    movie_reset();
    EXPECT_EQ(movie_hooks.current_mmd, movie_hooks.title_mmd);
    drive(cdd_paused, module_lba("TITLEM.MMD") + 3);
    // The second reset must clear the module found by the first, or a loaded state would inherit
    // the module of the game before it.
    movie_reset();
    EXPECT_EQ(movie_hooks.current_mmd, -1) << "a drive that does not read shows no module";
    EXPECT_EQ(movie_in_level_stream(), -1);
}

// The fades depend on the clock alone, so no disc or movie file is set up. Sound and picture fall
// in a straight line from full at 90.5 s to nothing at 90.6 s: at 90.55 s half is left, at 90.59 s
// a tenth, which turns 10000 into 1000.
TEST(movie_fades, audio_picture_and_caption_fade_by_the_movie_clock)
{
    struct audio_case {
        double time;      // of the one frame faded
        int16_t in, out;
    };
    const audio_case audio[] = {
        {90.4, 10000, 10000}, {90.5, 10000, 10000}, {90.55, 10000, 5000}, {90.55, -10000, -5000},
        {90.59, 10000, 1000}, {90.6, 10000, 0}, {95.0, -32768, 0},
    };
    for (const audio_case& c : audio) {
        SCOPED_TRACE(c.time);
        stereo_frame f = {c.in, c.in};
        // The clock handed over is that of the buffer's end. With a single frame, that frame lies
        // 1/48,000 s earlier, which is why this much is added to get the wanted time.
        movie_end_fade(&f, 1, c.time + 1.0 / 48000);
        EXPECT_EQ(f.left, c.out);
        EXPECT_EQ(f.right, c.out);
    }
    // Frame i of n is at the clock minus (n - i) / 48,000 s.
    stereo_frame two[2] = {{10000, 10000}, {10000, 10000}};
    movie_end_fade(two, 2, 90.55 + 1.0 / 48000);
    EXPECT_EQ(two[1].left, 5000);
    // One sample earlier the gain is higher by (1/48,000) / 0.1, about 0.00021, so 10000 becomes
    // 5002 instead of 5000. This shows the fade is worked out per sample and not once for the
    // buffer.
    EXPECT_EQ(two[0].left, 5002);

    struct caption_case {
        double clock;
        float opacity;
    };
    // The caption appears at once at 0.5 s, stays full until 2.0 s and then fades over half a
    // second, so 2.25 s gives one half.
    const caption_case captions[] = {{0.0, 0}, {0.49, 0}, {0.5, 1}, {1.0, 1}, {2.0, 1}, {2.25, 0.5f}, {2.5, 0}, {9, 0}};
    for (const caption_case& c : captions) EXPECT_FLOAT_EQ(movie_caption_opacity(c.clock), c.opacity) << c.clock;
    EXPECT_FLOAT_EQ(movie_picture_fade(10.0), 1.0f);
    EXPECT_FLOAT_EQ(movie_picture_fade(90.5), 1.0f);
    EXPECT_NEAR(movie_picture_fade(90.55), 0.5f, 1e-6);
}

// The cases share one run of the movie code, so each verdict must belong to the file now in place.
// The last case puts a good file where a bad one was, to show that an old error does not stick.
TEST_F(movie_hooks_test, the_menu_text_says_what_the_option_needs_or_why_the_file_cannot_play)
{
    struct caption_case {
        const char* name;
        const char* file;   // what stands as intro.mkv: a test video, "fifo", or null for nothing
        bool presenter;
        const char* text;
    };
    const char* const plays = "Berrin's 4K remaster (@Berrin on YT), full screen.";
    const char* const needs = "Berrin's 4K remaster. Needs intro.mkv, see the README.";
    const caption_case cases[] = {
        {"no file, even with FFmpeg", nullptr, true, needs},
        {"a FIFO is no movie file", "fifo", true, needs},
        {"a file the presenter cannot show", "tone.mkv", false, "Berrin's 4K remaster. Can't play it here (no FFmpeg)."},
        {"a file it can play", "tone.mkv", true, plays},
        {"a cut file it can play", "cut_h264.mkv", true, plays},
        {"text", "text.mkv", true, "intro.mkv can't be played: FFmpeg can't read it as a movie."},
        {"random bytes", "random.mkv", true, "intro.mkv can't be played: FFmpeg can't read it as a movie."},
        {"an MP4 without its index", "no_index.mp4", true, "intro.mkv can't be played: FFmpeg can't read it as a movie."},
        {"an empty file", "empty.mkv", true, "intro.mkv can't be played: the file is empty."},
        {"sound alone", "audio.mka", true, "intro.mkv can't be played: it has no video FFmpeg can decode."},
        {"pictures the presenter cannot draw", "rgb.mkv", true,
         "intro.mkv can't be played: its pictures are in a format that can't be shown."},
        {"a good file in the bad one's place", "tone.mkv", true, plays},
    };
    std::vector<uint32_t> pixels(640 * 360);
    for (const caption_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the link itself and not the video it points to; when nothing is there, it does
        // nothing.
        fs::remove(work + "/intro.mkv");
        // Lives until the end of the loop body, so the FIFO exists while the preview and the
        // caption look at it.
        std::unique_ptr<lone_fifo> fifo;
        if (c.file && strcmp(c.file, "fifo") == 0) fifo = std::make_unique<lone_fifo>(work + "/intro.mkv");
        else if (c.file) fs::create_symlink(movie_video(c.file), work + "/intro.mkv");
        fake_presenter_ready = c.presenter;
        // The movie-preview thread looks at the file at start-up.
        movie_preview_frame(pixels.data(), 640, 360);
        EXPECT_STREQ(movie_menu_caption(), c.text);
    }
}

TEST_F(movie_hooks_test, a_file_found_unplayable_leaves_the_games_own_opening)
{
    // rgb.mkv opens, but its pictures would be black: once the preview's
    // check has found that, neither mode starts.
    for (const char* file : {"text.mkv", "rgb.mkv"}) {
        SCOPED_TRACE(file);
        movie_close();
        fs::remove(work + "/intro.mkv");
        fs::create_symlink(movie_video(file), work + "/intro.mkv");
        std::vector<uint32_t> pixels(640 * 360);
        // Has to come before the scan: the refusal below rests on what this check found out about
        // the file.
        EXPECT_FALSE(movie_preview_frame(pixels.data(), 640, 360));
        movie_scan_disc(true);
        drive(cdd_reading, opening(100));
        EXPECT_FALSE(sync());
        drive(cdd_reading, module_lba("TITLEM.MMD"));
        sync();
        drive(cdd_reading, module_lba("R11A__.MMD"));
        sync();
        EXPECT_FALSE(movie_playing());
        EXPECT_FALSE(movie_is_open());
    }
    // Found out by the game itself (no preview ran): the start is refused and the menu says why.
    fs::remove(work + "/intro.mkv");
    fs::create_symlink(movie_video("random.mkv"), work + "/intro.mkv");
    movie_scan_disc(true);
    drive(cdd_reading, opening(100));
    // The decoder thread opens it while the frames go on, and gives it up; at
    // the next frame the game's own opening is back, and stays.
    sync();
    ASSERT_TRUE(test_wait_for(10, [] { return movie_given_up(); }, 1));
    EXPECT_FALSE(sync());
    EXPECT_FALSE(movie_active());
    EXPECT_FALSE(movie_is_open());
    EXPECT_FALSE(sync()) << "not tried again until the next boot";
    EXPECT_STREQ(movie_menu_caption(), "intro.mkv can't be played: FFmpeg can't read it as a movie.");
}

// Sync mode has moved the reading position on, and play mode must go back to the start of a file
// in which that seek fails. Opening the file again is the way out, and the two cases show it
// succeeding and failing.
TEST_F(movie_hooks_test, play_mode_after_the_opening_stream_plays_a_cut_file_from_its_start)
{
    static stereo_frame buffer[4096];
    struct cut_case {
        const char* name;
        const char* swapped_in;   // stands as intro.mkv from the title module on; null: the cut file stays
        bool plays;
    };
    const cut_case cases[] = {
        {"the file opened again plays", nullptr, true},
        {"a file that cannot be opened again ends play mode", "text.mkv", false},
    };
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.name);
        movie_close();
        fs::remove(work + "/intro.mkv");
        fs::create_symlink(movie_video("cut_h264.mkv"), work + "/intro.mkv");
        movie_scan_disc(true);
        // A second of the opening stream reads the file's first packets.
        for (int i = 0; i < 60; i++) {
            // Moves the drive 75 sectors in 60 frames, keeping step with the clock so that no
            // drift forces a seek. The product is taken first: frame 59 gives 4425 / 60 = 73,
            // whereas 75 / 60 first would give 1 and only 59 sectors.
            drive(cdd_reading, opening(78 + i * 75 / 60));
            ASSERT_TRUE(sync());
            // The loop runs faster than real time, so each frame waits for the decoder to settle
            // before the next is asked for.
            movie_settle();
        }
        if (c.swapped_in) {
            // The movie already open goes on reading the old file; the new one is met only when
            // the path is opened again.
            fs::remove(work + "/intro.mkv");
            fs::create_symlink(movie_video(c.swapped_in), work + "/intro.mkv");
        }
        drive(cdd_reading, module_lba("TITLEM.MMD"));
        sync();
        drive(cdd_reading, module_lba("R11A__.MMD"));
        sync();
        // True for both cases: play mode starts first, and the failure to open the file again
        // shows only in the frames that follow.
        ASSERT_TRUE(movie_playing());
        // The seek to the lead-in fails on the read input: the file is opened again.
        int pictures = 0, loud = 0;
        // When the file cannot be opened again, play mode ends by itself and leaves this loop
        // before 1.0 s.
        while (movie_playing() && movie_clock() < 1.0) {
            movie_settle();
            int32_t n = movie_audio(FRAME_PERIOD, false, buffer, 4096);
            for (int32_t i = 0; i < n; i++) loud += std::abs(buffer[i].left) > 1000;
            pictures += movie_current_frame() != nullptr;
        }
        EXPECT_EQ(movie_playing(), c.plays);
        if (c.plays) {
            // From 0 to 1.0 s there are about 60 frames and 48,000 samples, so both limits leave
            // room for a late first picture and for quiet parts of the tone.
            EXPECT_GT(pictures, 30);
            EXPECT_GT(loud, 10000);
            EXPECT_STREQ(movie_menu_caption(), "Berrin's 4K remaster (@Berrin on YT), full screen.");
        } else {
            EXPECT_FALSE(movie_active());
            EXPECT_FALSE(movie_is_open());
            EXPECT_STREQ(movie_menu_caption(), "intro.mkv can't be played: seeking in it fails.");
        }
    }
}

TEST_F(movie_hooks_test, the_preview_is_the_picture_at_one_second)
{
    std::vector<uint32_t> pixels(640 * 360, 0);
    ASSERT_TRUE(movie_preview_frame(pixels.data(), 640, 360));
    // tone.mkv's frame 25 (1.0 s) has luma 116: grey 116 in limited range.
    EXPECT_NEAR(int(pixels[0] >> 8 & 0xFF), int((116 - 16) * 1.1643835 + 0.5), 1);
    // The first and last pixels agree, so the picture reaches the end of the buffer and leaves no
    // border there.
    EXPECT_EQ(pixels[0], pixels[640 * 360 - 1]);
    fs::remove(work + "/intro.mkv");
    EXPECT_FALSE(movie_preview_frame(pixels.data(), 640, 360));
}

TEST(movie_find, the_movie_is_looked_for_in_the_working_folder_then_beside_the_program)
{
    struct find_case {
        const char* name;
        std::vector<const char*> files;   // relative to the base folder; "work/" is the working folder
        const char* program;              // relative to the base folder
        const char* want;                 // relative to the base folder; null: none found
    };
    // The expected paths are written the way the search builds them, from the program's folder
    // through "..". They are compared as text, so a different but equivalent path would fail.
    const find_case cases[] = {
        {"nothing anywhere", {}, "bin/copperkettle", nullptr},
        {"the working folder first", {"work/intro.webm", "bin/intro.mkv"}, "bin/copperkettle", "work/intro.webm"},
        {"mkv before webm before mp4", {"work/intro.mp4", "work/intro.webm", "work/intro.mkv"}, "bin/copperkettle", "work/intro.mkv"},
        {"beside the program", {"bin/intro.mp4", "share/copperkettle/intro.mkv"}, "bin/copperkettle", "bin/../bin/intro.mp4"},
        {"Resources before share", {"share/copperkettle/intro.mkv", "Resources/intro.webm"}, "bin/copperkettle", "bin/../Resources/intro.webm"},
        {"the installed layout", {"share/copperkettle/intro.webm"}, "bin/copperkettle", "bin/../share/copperkettle/intro.webm"},
        {"a program name without a folder looks only here", {"share/copperkettle/intro.webm"}, "", nullptr},
        // Neither waits for a writer nor counts as a movie.
        {"a FIFO is passed over", {"fifo:work/intro.mkv", "work/intro.webm"}, "bin/copperkettle", "work/intro.webm"},
        {"a folder is passed over", {"dir:bin/intro.mkv", "bin/intro.mp4"}, "bin/copperkettle", "bin/../bin/intro.mp4"},
    };
    std::string base = movie_temp_dir() + "/find";
    for (const find_case& c : cases) {
        SCOPED_TRACE(c.name);
        // From the second case on, this deletes the folder the process stands in, so `base` has to
        // be a full path for the folders to be made again and entered below.
        fs::remove_all(base);
        for (const char* d : {"work", "bin", "Resources", "share/copperkettle"}) fs::create_directories(base + "/" + d);
        // Keeps the FIFOs alive until the search has run, and releases them before the next case
        // begins.
        std::vector<std::unique_ptr<lone_fifo>> fifos;
        for (std::string f : c.files) {
            if (f.rfind("fifo:", 0) == 0) fifos.push_back(std::make_unique<lone_fifo>(base + "/" + f.substr(5)));
            else if (f.rfind("dir:", 0) == 0) fs::create_directories(base + "/" + f.substr(4));
            else std::ofstream(base + "/" + f) << "movie";
        }
        ASSERT_EQ(chdir((base + "/work").c_str()), 0);
        // An empty entry stands for a program started by its bare name; with no folder in it,
        // there is nothing to search beside.
        std::string program = c.program[0] ? base + "/" + c.program : "copperkettle";
        char path[MOVIE_PATH_MAX];
        bool found = movie_find_file_from(program.c_str(), path, sizeof path);
        ASSERT_EQ(found, c.want != nullptr);
        if (!found) continue;
        std::string want = c.want;
        // Brings the expected path into the form the search returns: relative for the working
        // folder, and without the detour through ".." for the program's own folder. The 11 is the
        // length of "bin/../bin/". Other paths keep their "..".
        if (want.rfind("work/", 0) == 0) want = want.substr(5);   // found by its relative name
        else if (want.rfind("bin/../bin/", 0) == 0) want = base + "/bin/" + want.substr(11);
        else want = base + "/" + want;
        EXPECT_EQ(std::string(path), want);
    }
    // There is no fixture to do this here; the process must not stay in the temporary folder for
    // the tests that follow.
    chdir("/");
}

}  // namespace
