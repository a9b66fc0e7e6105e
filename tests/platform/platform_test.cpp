// The platform seam without a window: the per-user folder, the error box's
// fallback, lock files, threads, the clock and the audio device's queue on
// SDL's dummy driver (which plays in real time and so drains the queue).
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/test_time.h"

namespace {

std::string make_temp_dir()
{
    std::string pattern = testing::TempDir() + "ck_platform_XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) return "";
    return buf.data();
}

bool is_dir(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string cwd()
{
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? buf : "";
}

// Sets or clears an environment variable for one test and puts it back after.
struct env_override {
    std::string name;
    bool had;
    std::string old;
    env_override(const char* n, const char* value) : name(n)
    {
        const char* v = getenv(n);
        had = v != nullptr;
        if (v) old = v;
        if (value) setenv(n, value, 1);
        else unsetenv(n);
    }
    ~env_override()
    {
        if (had) setenv(name.c_str(), old.c_str(), 1);
        else unsetenv(name.c_str());
    }
};

TEST(platform_folders, the_data_folder_follows_xdg_and_becomes_the_working_folder)
{
    std::string root = make_temp_dir();
    ASSERT_FALSE(root.empty());
    std::string start = cwd();
    struct dir_case {
        const char* name;
        std::string xdg;      // empty: unset
        std::string home;
        std::string want;     // empty: the working folder stays
    };
    const dir_case cases[] = {
        {"XDG_DATA_HOME names the parent", root + "/xdg", root + "/h1", root + "/xdg/copperkettle"},
        {"without it, HOME/.local/share (made with its parents)", "", root + "/h2",
         root + "/h2/.local/share/copperkettle"},
        {"a relative XDG_DATA_HOME is ignored", "relative/data", root + "/h3", root + "/h3/.local/share/copperkettle"},
        {"no folder named at all: refused, nothing changes", "", "", ""},
    };
    for (const dir_case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(chdir(start.c_str()), 0);
        env_override xdg("XDG_DATA_HOME", c.xdg.empty() ? nullptr : c.xdg.c_str());
        env_override home("HOME", c.home.empty() ? nullptr : c.home.c_str());
        char err[4400] = "";
        EXPECT_EQ(win_enter_app_data_dir(err, sizeof err), !c.want.empty()) << err;
        if (c.want.empty()) {
            EXPECT_STREQ(err, "Copper Kettle has no data folder: neither XDG_DATA_HOME nor HOME names a folder.");
            EXPECT_EQ(cwd(), start);
            char path[64];
            EXPECT_FALSE(win_app_data_dir(path, sizeof path));
        } else {
            EXPECT_TRUE(is_dir(c.want));
            EXPECT_EQ(cwd(), c.want);
            EXPECT_TRUE(win_enter_app_data_dir()) << "an existing folder is fine";
            EXPECT_EQ(cwd(), c.want);
        }
    }
    ASSERT_EQ(chdir(start.c_str()), 0);
    char small[8];
    env_override xdg("XDG_DATA_HOME", (root + "/xdg").c_str());
    EXPECT_FALSE(win_app_data_dir(small, sizeof small)) << "a path that does not fit is no path";
    EXPECT_STREQ(small, "");
}

// A data folder that cannot be made or used is refused with the sentence that
// names it and says why, and the working folder stays where it was.
TEST(platform_folders, an_unusable_data_folder_is_refused_with_its_reason)
{
    std::string root = make_temp_dir();
    ASSERT_FALSE(root.empty());
    std::string start = cwd();
    FILE* f = fopen((root + "/a_file").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    ASSERT_EQ(mkdir((root + "/xdg").c_str(), 0755), 0);
    f = fopen((root + "/xdg/copperkettle").c_str(), "w");   // a file where the folder belongs
    ASSERT_NE(f, nullptr);
    fclose(f);
    const struct {
        const char* name;
        std::string xdg, folder;
        const char* why;
    } cases[] = {
        {"XDG_DATA_HOME names a file", root + "/a_file", root + "/a_file/copperkettle", "Not a directory"},
        {"a file holds the folder's name", root + "/xdg", root + "/xdg/copperkettle", "Not a directory"},
        {"a parent that is a file", root + "/a_file/deeper", root + "/a_file/deeper/copperkettle", "Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env_override xdg("XDG_DATA_HOME", c.xdg.c_str());
        char err[4400] = "";
        EXPECT_FALSE(win_enter_app_data_dir(err, sizeof err));
        EXPECT_EQ(std::string(err), "Copper Kettle can't use its data folder " + c.folder + ": " + c.why + ".");
        EXPECT_EQ(cwd(), start);
    }
    // A folder this user may not write in (permission bits bind everyone but root).
    if (geteuid() != 0) {
        const std::string locked = root + "/locked";
        ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((locked + "/copperkettle").c_str(), 0555), 0);
        env_override xdg("XDG_DATA_HOME", locked.c_str());
        char err[4400] = "";
        EXPECT_FALSE(win_enter_app_data_dir(err, sizeof err));
        EXPECT_EQ(std::string(err), "Copper Kettle can't use its data folder " + locked + "/copperkettle: Permission denied.");
        EXPECT_EQ(cwd(), start);
        chmod((locked + "/copperkettle").c_str(), 0755);
    }
    ASSERT_EQ(chdir(start.c_str()), 0);
}

TEST(platform_folders, make_dir_says_whether_the_folder_is_there_and_why_not)
{
    std::string root = make_temp_dir();
    FILE* f = fopen((root + "/taken").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    struct row { std::string path; bool there; const char* why; };
    const row rows[] = {
        {root + "/saves", true, ""},
        {root + "/saves", true, ""},   // made before
        {root + "/missing/parent", false, "No such file or directory"},
        {root + "/taken", false, "Not a directory"},
        {"", false, "No such file or directory"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.path);
        char why[128] = "";
        EXPECT_EQ(win_make_dir(r.path.c_str(), why, sizeof why), r.there);
        EXPECT_STREQ(why, r.why);
        EXPECT_EQ(is_dir(r.path), r.there);
    }
    EXPECT_FALSE(win_make_dir(nullptr));
    EXPECT_TRUE(win_make_dir((root + "/saves").c_str())) << "the reason is optional";
}

TEST(platform_messages, the_error_box_writes_to_standard_error_without_a_display)
{
    env_override display("DISPLAY", nullptr);
    env_override wayland("WAYLAND_DISPLAY", nullptr);
    testing::internal::CaptureStderr();
    win_error_box("OpenGL initialisation failed.");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Vasko CD: OpenGL initialisation failed.\n");
}

TEST(platform_messages, a_web_page_opens_through_the_desktop_opener)
{
    // A stand-in opener on PATH records what it was asked to open.
    std::string dir = make_temp_dir();
    std::string log = dir + "/opened.txt";
    std::string opener = dir + "/xdg-open";
    FILE* f = fopen(opener.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "#!/bin/sh\nprintf '%%s' \"$1\" > '%s'\n", log.c_str());
    fclose(f);
    chmod(opener.c_str(), 0755);
    std::string path = dir + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
    env_override path_env("PATH", path.c_str());
    const char* url = "https://example.invalid/releases/tag/v1.2";
    ASSERT_TRUE(win_open_url(url));
    std::string got;
    // The opener may still be running.
    for (double end = win_time_seconds() + test_seconds(2); got.empty() && win_time_seconds() < end;) {
        FILE* in = fopen(log.c_str(), "r");
        if (in) {
            char buf[256] = "";
            if (fgets(buf, sizeof buf, in)) got = buf;
            fclose(in);
        }
        if (got.empty()) usleep(10000);
    }
    EXPECT_EQ(got, url);
    EXPECT_FALSE(win_open_url(nullptr));
}

// Locks on one file through descriptors of their own, as separate processes
// take them (flock locks of two descriptors meet even in one process).
struct lock_case {
    const char* name;
    int holder;               // 0 none, 1 shared, 2 exclusive
    bool exclusive;           // the lock asked for
    int release_after_ms;     // the holder lets go then; -1 never
    int want;
};

TEST(platform_locks, a_lock_is_refused_only_by_one_that_excludes_it_and_is_waited_for)
{
    const lock_case cases[] = {
        {"nobody holds it", 0, true, -1, WIN_LOCK_TAKEN},
        {"shared beside shared", 1, false, -1, WIN_LOCK_TAKEN},
        {"exclusive beside shared", 1, true, -1, WIN_LOCK_BUSY},
        {"shared beside exclusive", 2, false, -1, WIN_LOCK_BUSY},
        {"the holder lets go within the wait", 2, true, 100, WIN_LOCK_TAKEN},
    };
    const std::string path = make_temp_dir() + "/a.lock";
    for (const lock_case& c : cases) {
        SCOPED_TRACE(c.name);
        int holder = -1;
        if (c.holder) {
            ASSERT_EQ(win_lock_file(path.c_str(), c.holder == 2, true, 0, &holder), WIN_LOCK_TAKEN);
        }
        std::thread lets_go([&] {
            if (c.release_after_ms < 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(c.release_after_ms));
            close(holder);
            holder = -1;
        });
        int fd = -1;
        EXPECT_EQ(win_lock_file(path.c_str(), c.exclusive, true, c.release_after_ms < 0 ? 50 : test_milliseconds(5000), &fd),
                  c.want);
        EXPECT_EQ(fd >= 0, c.want == WIN_LOCK_TAKEN);
        lets_go.join();
        if (fd >= 0) close(fd);
        if (holder >= 0) close(holder);
    }
}

TEST(platform_locks, the_lock_is_on_the_file_the_name_leads_to)
{
    const std::string dir = make_temp_dir(), path = dir + "/a.lock";
    int fd = -1;
    // No file, and none to be made: nothing to lock (a folder that is no install).
    EXPECT_EQ(win_lock_file(path.c_str(), false, false, 0, &fd), WIN_LOCK_NO_FILE);
    EXPECT_EQ(win_lock_file((dir + "/missing/a.lock").c_str(), true, true, 0, &fd), WIN_LOCK_NO_FILE);
    EXPECT_EQ(fd, -1);

    // The holder removes the file while a second one waits for it (as an
    // uninstall does): the second locks the file made anew, not the old one.
    int holder = -1;
    ASSERT_EQ(win_lock_file(path.c_str(), true, true, 0, &holder), WIN_LOCK_TAKEN);
    std::thread uninstall([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        unlink(path.c_str());
        close(holder);
    });
    EXPECT_EQ(win_lock_file(path.c_str(), true, true, test_milliseconds(5000), &fd), WIN_LOCK_TAKEN);
    uninstall.join();
    struct stat held, named;
    ASSERT_EQ(fstat(fd, &held), 0);
    ASSERT_EQ(stat(path.c_str(), &named), 0);
    EXPECT_EQ(held.st_ino, named.st_ino);
    // Locked, as anyone opening the name finds.
    int other = -1;
    EXPECT_EQ(win_lock_file(path.c_str(), false, false, 0, &other), WIN_LOCK_BUSY);
    close(fd);

    // A lock file in a folder that cannot be written is still honoured.
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    EXPECT_EQ(win_lock_file(path.c_str(), true, true, 0, &fd), WIN_LOCK_TAKEN);
    EXPECT_EQ(win_lock_file(path.c_str(), false, true, 0, &other), WIN_LOCK_BUSY);
    close(fd);
    chmod(dir.c_str(), 0755);
}

TEST(platform_threads, a_thread_runs_its_function_with_its_argument_and_joins)
{
    int value = 0;
    win_thread* t = win_thread_start([](void* user) { *static_cast<int*>(user) = 42; return 0; }, &value);
    ASSERT_NE(t, nullptr);
    win_thread_join(t);
    EXPECT_EQ(value, 42);
    win_thread_join(nullptr);
    EXPECT_EQ(win_thread_start(nullptr, nullptr), nullptr);
}

TEST(platform_clock, the_clock_is_monotonic_seconds)
{
    double a = win_time_seconds();
    usleep(20000);
    double b = win_time_seconds();
    EXPECT_GE(b - a, 0.019);
    EXPECT_LT(b - a, 5.0);
}

// Waits (bounded) until the dummy device has played some frames.
bool wait_for_queue_below(int frames)
{
    double end = win_time_seconds() + test_seconds(3.0);
    while (audio_device_queued() >= frames) {
        if (win_time_seconds() > end) return false;
        usleep(2000);
    }
    return true;
}

TEST(platform_audio, the_queue_holds_eight_chunks_and_drains_as_the_device_plays)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<int16_t> chunk(2 * AUDIO_DEVICE_CHUNK, 1000);

    ASSERT_FALSE(audio_device_is_open());
    EXPECT_EQ(audio_device_queued(), 8192) << "without a device every buffer counts as busy";
    EXPECT_FALSE(audio_device_write(chunk.data(), 1024));

    ASSERT_TRUE(audio_device_open());
    EXPECT_TRUE(audio_device_open()) << "a second open keeps the device";
    EXPECT_EQ(audio_device_queued(), 0);
    EXPECT_FALSE(audio_device_write(chunk.data(), 1025)) << "more than one chunk at once";

    // Fill until the device refuses: at that moment all eight chunks wait, so
    // the queue holds exactly 8 x 1,024 frames however many were played meanwhile.
    int accepted = 0;
    while (audio_device_write(chunk.data(), 1024)) {
        accepted++;
        ASSERT_LT(accepted, 64) << "the device never refused";
    }
    EXPECT_GE(accepted, 8);
    EXPECT_EQ(audio_device_queued(), 8192);

    ASSERT_TRUE(wait_for_queue_below(8192)) << "the device played nothing";
    EXPECT_TRUE(audio_device_write(chunk.data(), 1024)) << "a played chunk frees a buffer";
    EXPECT_LE(audio_device_queued(), 8192);

    // Short chunks still take a whole buffer each: eight of 100 frames fill the device.
    ASSERT_TRUE(wait_for_queue_below(1));
    for (int i = 0; i < 8; i++) ASSERT_TRUE(audio_device_write(chunk.data(), 100)) << i;
    int queued = audio_device_queued();
    if (queued == 800) {
        EXPECT_FALSE(audio_device_write(chunk.data(), 100)) << "eight buffers wait";
    }
    EXPECT_LE(queued, 800);

    audio_device_close();
    EXPECT_FALSE(audio_device_is_open());
    EXPECT_EQ(audio_device_queued(), 8192);
}

}  // namespace

// A program started by the installer's Play takes the usual signal actions,
// not the ones the installer set for itself (it ignores a file-size limit).
TEST(programs, a_launched_program_starts_with_the_usual_action_for_a_file_size_limit)
{
    std::string dir = make_temp_dir();
    ASSERT_FALSE(dir.empty());
    const std::string script = dir + "/probe.sh";
    if (FILE* f = fopen(script.c_str(), "w")) {
        fputs("#!/bin/sh\ngrep SigIgn /proc/self/status > sig.tmp && mv sig.tmp sig.txt\n", f);
        fclose(f);
    }
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    void (*before)(int) = signal(SIGXFSZ, SIG_IGN);
    const bool started = win_launch_detached(script.c_str(), dir.c_str());
    signal(SIGXFSZ, before);
    ASSERT_TRUE(started);
    const std::string out = dir + "/sig.txt";
    ASSERT_TRUE(test_wait_for(10, [&] { return access(out.c_str(), F_OK) == 0; }));
    unsigned long long ignored = ~0ull;
    if (FILE* f = fopen(out.c_str(), "r")) {
        if (fscanf(f, "SigIgn: %llx", &ignored) != 1) ignored = ~0ull;
        fclose(f);
    }
    EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0ull) << "SigIgn mask " << std::hex << ignored;
}
