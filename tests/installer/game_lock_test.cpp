// The real game program, installed: it holds a shared lock on its own file
// while it runs, so the uninstaller and the installer refuse; once it has
// ended the uninstall goes through.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

#include "tests/installer/installer_rig.h"
#include "tests/platform/program_run_rig.h"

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

TEST(game_lock, uninstall_and_install_wait_for_the_running_game)
{
    rig::user u;
    u.use_installer("#!/bin/sh\n", rig::read_file(CK_PROGRAM), rig::make_pack({}));
    snprintf(installer.install_folder, sizeof installer.install_folder, "%s", u.folder.c_str());
    ASSERT_EQ(install_files(), nullptr);
    std::string game = u.folder + "/copperkettle";
    EXPECT_FALSE(locked(game));

    // Started by its command link, as a user would; it runs headless for long enough.
    std::vector<std::string> env = rig::environment_with({});
    rig::program running;
    ASSERT_TRUE(running.start({u.link(), "--frames", "100000000", CK_TESTDISC_DIR "/ckt.iso"}, env, "/dev/null"));
    // A loaded machine (or a sanitizer build) may take a while to start it.
    bool seen = false;
    for (int i = 0; i < 3000 && !(seen = locked(game)); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(seen);
    // A second copy starts beside it (the lock is shared) and ends normally.
    rig::program second;
    ASSERT_TRUE(second.start({game, "--version"}, env, "/dev/null"));
    EXPECT_EQ(second.wait(20), 0);

    EXPECT_STREQ(uninstall_files(), msg_close_game);
    EXPECT_STREQ(install_files(), msg_cant_write);
    EXPECT_TRUE(rig::exists(game));
    EXPECT_TRUE(rig::exists(u.record()));

    kill(running.pid, SIGTERM);
    running.wait(20);
    EXPECT_FALSE(locked(game));
    EXPECT_EQ(uninstall_files(), nullptr);
    EXPECT_FALSE(rig::exists(u.folder));
}

}  // namespace
