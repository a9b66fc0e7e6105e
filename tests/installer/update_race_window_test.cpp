// Two updates started together, for real on a private X display and ten times
// over: one installs and starts the game; the other waits while that game runs
// (and, as the first round shows, installs and starts its own once the first
// has ended). Never do two games run at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <dirent.h>

#include "tests/installer/installer_rig.h"
#include "tests/platform/program_run_rig.h"
#include "tests/test_time.h"

namespace {

// The session a process belongs to (-1 when it is gone).
long session_of(long pid)
{
    char stat[1024] = {};
    FILE* f = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) return -1;
    size_t n = fread(stat, 1, sizeof stat - 1, f);
    fclose(f);
    stat[n] = 0;
    const char* after_name = strrchr(stat, ')');
    long session = -1;
    if (!after_name || sscanf(after_name + 1, " %*c %*d %*d %ld", &session) != 1) return -1;
    return session;
}

// The games running from the install (their file may have been replaced since
// they started). The installer starts each in a session of its own; a process
// a game forks (the desktop's helpers) is its copy only until it runs its own
// program, and it stays in the game's session, so it is not counted.
std::vector<pid_t> games_of(const std::string& game)
{
    std::vector<pid_t> games;
    DIR* d = opendir("/proc");
    if (!d) return games;
    while (dirent* e = readdir(d)) {
        char* end;
        long pid = strtol(e->d_name, &end, 10);
        if (*end || end == e->d_name) continue;
        char exe[4096];
        ssize_t n = readlink(("/proc/" + std::string(e->d_name) + "/exe").c_str(), exe, sizeof exe - 1);
        if (n > 0 && std::string(exe, size_t(n)).rfind(game, 0) == 0 && session_of(pid) == pid) games.push_back(pid_t(pid));
    }
    closedir(d);
    return games;
}

// Watches until the condition holds (or the limit passes), noting the most
// games seen running at any one time.
template <typename F>
bool watch(double seconds, const std::string& game, size_t& most, F condition)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        most = std::max(most, games_of(game).size());
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void end_games(const std::string& game)
{
    for (pid_t pid : games_of(game)) kill(pid, SIGKILL);
    test_wait_for(4, [&] { return games_of(game).empty(); });
}

TEST(update_race, two_updates_started_together_never_run_two_games)
{
    rig::user u;
    // Installed by this build's installer, with a disc the game starts on.
    u.use_program(CK_INSTALLER);
    snprintf(installer.install_folder, sizeof installer.install_folder, "%s", u.folder.c_str());
    ASSERT_EQ(install_files(), nullptr);
    rig::write_file(u.data + "/copperkettle/disc/ckt.iso", rig::read_file(CK_TESTDISC_DIR "/ckt.iso"));
    rig::write_file(u.data + "/copperkettle/disc/disc.txt", "ckt.iso\n");
    const std::string game = u.folder + "/copperkettle";
    std::vector<std::string> env = rig::environment_with({{"HOME", u.home.c_str()}, {"XDG_DATA_HOME", u.data.c_str()},
                                                          {"XDG_CONFIG_HOME", u.config.c_str()}, {"PATH", u.bin.c_str()}});

    for (int round = 0; round < 10; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        size_t most = 0;
        rig::program a, b;
        ASSERT_TRUE(a.start({CK_INSTALLER, "--update"}, env, u.file("a.txt")));
        ASSERT_TRUE(b.start({CK_INSTALLER, "--update"}, env, u.file("b.txt")));

        // One update ends, having started its game.
        ASSERT_TRUE(watch(test_seconds(60), game, most,
                          [&] { return (!a.running() || !b.running()) && !games_of(game).empty(); }))
            << rig::read_file(u.file("a.txt")) << rig::read_file(u.file("b.txt"));
        rig::program& first = a.running() ? b : a;
        rig::program& second = a.running() ? a : b;
        EXPECT_EQ(first.exit_code, 0);
        // The other keeps trying while that game runs (every quarter of a
        // second; a gap in the lock would let it through here).
        watch(0.6, game, most, [] { return false; });
        EXPECT_TRUE(second.running()) << "the second update went through while the game ran";

        if (round == 0) {
            // Once the game has ended, the second update installs and starts its own.
            end_games(game);
            EXPECT_TRUE(
                watch(test_seconds(30), game, most, [&] { return !second.running() && !games_of(game).empty(); }));
            EXPECT_EQ(second.exit_code, 0);
            watch(0.3, game, most, [] { return false; });
        }
        second.wait(0);   // ended, in the later rounds while it still tries
        end_games(game);
        EXPECT_LE(most, 1u) << "two games ran at once";
        if (HasFailure()) break;
    }
    end_games(game);
}

}  // namespace
