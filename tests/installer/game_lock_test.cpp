// The real game program, installed: while it runs it holds the install's lock
// (and, for installers from before that lock, one on its own file), so the
// uninstaller and the installer refuse; once it has ended the uninstall goes
// through. A game started while an installer works waits a moment for it and
// says why when it does not finish.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

#include "installer/install_lock.h"
#include "platform/platform.h"
#include "tests/installer/installer_rig.h"
#include "tests/platform/program_run_rig.h"
#include "tests/test_time.h"

namespace {

// Whether some process holds a lock on the file (an exclusive one is refused).
bool locked(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    return held;
}

void install_the_game(rig::user& u)
{
    u.use_installer("#!/bin/sh\n", rig::read_file(CK_PROGRAM), rig::make_pack({}));
    snprintf(installer.install_folder, sizeof installer.install_folder, "%s", u.folder.c_str());
    ASSERT_EQ(install_files(), nullptr);
}

TEST(game_lock, uninstall_and_install_wait_for_the_running_game)
{
    rig::user u;
    install_the_game(u);
    std::string game = u.folder + "/copperkettle", lock = u.folder + "/install.lock";
    EXPECT_FALSE(locked(lock));

    // Started by its command link, as a user would; it runs headless for long enough.
    std::vector<std::string> env = rig::environment_with({});
    rig::program running;
    ASSERT_TRUE(running.start({u.link(), "--frames", "100000000", CK_TESTDISC_DIR "/ckt.iso"}, env, "/dev/null"));
    // A loaded machine (or a sanitizer build) may take a while to start it.
    bool seen = test_wait_for(30, [&] { return locked(lock); });
    EXPECT_TRUE(seen);
    EXPECT_TRUE(locked(game));
    // A second copy starts beside it (the lock is shared) and ends normally.
    rig::program second;
    ASSERT_TRUE(second.start({game, "--frames", "1", CK_TESTDISC_DIR "/ckt.iso"}, env, "/dev/null", u.root));
    EXPECT_EQ(second.wait(20), 0);

    EXPECT_STREQ(uninstall_files(), msg_close_game);
    EXPECT_STREQ(install_files(), msg_cant_write);
    EXPECT_TRUE(rig::exists(game));
    EXPECT_TRUE(rig::exists(u.record()));

    kill(running.pid, SIGTERM);
    running.wait(20);
    EXPECT_FALSE(locked(lock));
    EXPECT_EQ(uninstall_files(), nullptr);
    EXPECT_FALSE(rig::exists(u.folder));
}

struct busy_case {
    const char* name;
    int release_after_ms;      // -1: the installer keeps the lock
    int want_exit;
    const char* want_error;
};

TEST(game_lock, a_game_started_while_an_installer_works_waits_for_it)
{
    const busy_case cases[] = {
        {"the installer finishes within the wait: the game runs", 500, 0, ""},
        {"the installer keeps on: the game says so and ends", -1, 1,
         "An update of Copper Kettle is in progress. Start it again when it has finished.\n"},
    };
    for (const busy_case& c : cases) {
        SCOPED_TRACE(c.name);
        rig::user u;
        install_the_game(u);
        // This process is the installer at work.
        ASSERT_EQ(install_lock_take(), WIN_LOCK_TAKEN);
        std::thread installer_ends([&c] {
            if (c.release_after_ms < 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(c.release_after_ms));
            install_lock_release();
        });
        rig::program game;
        std::string err = u.file("stderr.txt");
        ASSERT_TRUE(game.start({u.folder + "/copperkettle", "--frames", "1", "--shot", "0", "--shotprefix", "shot",
                                CK_TESTDISC_DIR "/ckt.iso"},
                               rig::environment_with({}), err, u.root));
        EXPECT_EQ(game.wait(30), c.want_exit);
        installer_ends.join();
        install_lock_release();
        EXPECT_EQ(rig::read_file(err), c.want_error);
        EXPECT_EQ(rig::exists(u.file("shot_00000.bmp")), c.want_exit == 0);
    }
}

}  // namespace
