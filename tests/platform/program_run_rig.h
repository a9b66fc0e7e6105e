// tests/platform/program_run_rig.h — runs a program as a user starts it: its
// own environment, standard error kept in a file, a time limit.
#pragma once
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/test_time.h"

extern char** environ;

namespace rig {

// The environment of this process with some names set (a null value removes the name).
inline std::vector<std::string> environment_with(const std::map<std::string, const char*>& changes)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; e++) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        if (!changes.count(name)) env.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        if (value) env.push_back(name + "=" + value);
    return env;
}

struct program {
    pid_t pid = -1;
    int exit_code = -1;

    // Starts args[0] with standard error into err_path, in the folder cwd
    // (empty: this process's own).
    bool start(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& err_path,
               const std::string& cwd = "")
    {
        std::vector<char*> argv, envp;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        int r = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (r != 0) pid = -1;
        return r == 0;
    }

    bool running()
    {
        if (pid < 0) return false;
        int status;
        if (waitpid(pid, &status, WNOHANG) != pid) return true;
        exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid = -1;
        return false;
    }

    // Waits for the end; past the limit (stretched for this build and load)
    // the program is ended and -1 returned.
    int wait(double seconds)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(test_seconds(seconds));
        while (running()) {
            if (std::chrono::steady_clock::now() > end) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                pid = -1;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return exit_code;
    }

    ~program()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

}  // namespace rig
