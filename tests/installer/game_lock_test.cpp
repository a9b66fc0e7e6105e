// The real game program, installed: it holds a shared lock on its own file
// while it runs, so the uninstaller refuses; once it has ended the uninstall
// goes through.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>

#include "tests/installer/installer_rig.h"

extern char** environ;

namespace {

pid_t start(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int finish(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether some process holds a lock on the file (an exclusive one is refused).
bool locked(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    return held;
}

TEST(game_lock, uninstall_waits_for_the_running_game)
{
    rig::user u;
    u.use_installer("#!/bin/sh\n", rig::read_file(CK_PROGRAM), rig::make_pack({}));
    snprintf(installer.install_folder, sizeof installer.install_folder, "%s", u.folder.c_str());
    ASSERT_EQ(install_files(), nullptr);
    std::string game = u.folder + "/copperkettle";
    EXPECT_FALSE(locked(game));

    // Started by its command link, as a user would; it runs headless for long enough.
    pid_t pid = start({u.link(), "--frames", "100000000", CK_TESTDISC_DIR "/ckt.iso"});
    ASSERT_GT(pid, 0);
    bool seen = false;
    for (int i = 0; i < 500 && !(seen = locked(game)); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(seen);
    // A second copy starts beside it (the lock is shared) and ends normally.
    EXPECT_EQ(finish(start({game, "--version"})), 0);

    EXPECT_STREQ(uninstall_files(), msg_close_game);
    EXPECT_TRUE(rig::exists(game));
    EXPECT_TRUE(rig::exists(u.record()));

    kill(pid, SIGTERM);
    finish(pid);
    EXPECT_FALSE(locked(game));
    EXPECT_EQ(uninstall_files(), nullptr);
    EXPECT_FALSE(rig::exists(u.folder));
}

}  // namespace
