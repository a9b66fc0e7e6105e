// platform/programs.cpp — helper programs found on PATH and run without a
// shell (their arguments reach them as they are), and a program started on
// its own.
#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

bool win_find_program(const char* name, char* out, int out_size)
{
    const char* path = getenv("PATH");
    if (!name || !name[0] || strchr(name, '/') || !path || !out || out_size <= 0) return false;
    std::string all = path;
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string dir = all.substr(start, end - start);
        // An empty entry is the working folder; a program is never taken from there.
        if (!dir.empty() && dir[0] == '/') {
            std::string candidate = dir + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0 && candidate.size() < size_t(out_size)) {
                memcpy(out, candidate.c_str(), candidate.size() + 1);
                return true;
            }
        }
        start = end + 1;
    }
    return false;
}

bool win_run_program(const char* const* argv, char* out, int out_size, int timeout_ms)
{
    if (out && out_size > 0) out[0] = 0;
    if (!argv || !argv[0]) return false;
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    pid_t pid;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (spawned != 0) {
        close(pipe_fds[0]);
        return false;
    }
    // Read while waiting, so a chatty program never blocks on a full pipe.
    fcntl(pipe_fds[0], F_SETFL, fcntl(pipe_fds[0], F_GETFL) | O_NONBLOCK);
    std::string answer;
    char buf[4096];
    int status = 0;
    bool ended = false, killed = false;
    for (int waited = 0;;) {
        ssize_t n;
        while ((n = read(pipe_fds[0], buf, sizeof buf)) > 0)
            if (answer.size() < 65536) answer.append(buf, size_t(n));
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            ended = true;
            break;
        }
        if (r < 0 && errno != EINTR) break;
        if (waited >= timeout_ms) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            killed = true;
            break;
        }
        usleep(5000);
        waited += 5;
    }
    ssize_t n;
    while ((n = read(pipe_fds[0], buf, sizeof buf)) > 0)
        if (answer.size() < 65536) answer.append(buf, size_t(n));
    close(pipe_fds[0]);
    if (out && out_size > 0) {
        std::string line = answer.substr(0, answer.find('\n'));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() < size_t(out_size)) memcpy(out, line.c_str(), line.size() + 1);
    }
    return ended && !killed && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool win_launch_detached(const char* program, const char* folder, int pass_fd)
{
    if (!program || !folder) return false;
    char* const argv[] = {const_cast<char*>(program), nullptr};
    // A child that starts the program as its own child and ends at once: the
    // program is then nobody's child here (nothing to wait for, no zombie),
    // and setsid gives it a session of its own, so closing this program's
    // terminal leaves it running. A pipe closed by the exec tells whether the
    // program started; only calls safe after fork run in the children.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        pid_t grandchild = fork();
        if (grandchild == 0) {
            int code = 0;
            setsid();
            int null_fd = open("/dev/null", O_RDONLY);
            if (null_fd >= 0) dup2(null_fd, 0);
            if (pass_fd >= 0) fcntl(pass_fd, F_SETFD, 0);
            // The program starts with the usual action for a file-size
            // limit, whatever this one chose for itself (the installer ignores it).
            signal(SIGXFSZ, SIG_DFL);
            if (chdir(folder) != 0) code = errno;
            else execve(program, argv, environ);
            if (!code) code = errno;
            if (write(report[1], &code, sizeof code) < 0) _exit(127);
            _exit(127);
        }
        _exit(grandchild > 0 ? 0 : 1);
    }
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    int code = 0;
    ssize_t n;
    while ((n = read(report[0], &code, sizeof code)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}
