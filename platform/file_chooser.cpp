// platform/file_chooser.cpp — the desktop's file and folder choosers as a helper program
// (zenity or kdialog), started without a shell: the arguments go to it as
// they are, so no character in a title or filter can turn into a command.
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

namespace {

enum chooser_kind { chooser_zenity, chooser_kdialog };

// KDE users get kdialog first, everyone else zenity first.
bool find_chooser(std::string* program, chooser_kind* kind)
{
    const char* desktop = getenv("XDG_CURRENT_DESKTOP");
    bool kde = desktop && strstr(desktop, "KDE");
    const chooser_kind order[2] = {kde ? chooser_kdialog : chooser_zenity, kde ? chooser_zenity : chooser_kdialog};
    for (chooser_kind k : order) {
        char p[4096];
        if (win_find_program(k == chooser_zenity ? "zenity" : "kdialog", p, sizeof p)) {
            *program = p;
            *kind = k;
            return true;
        }
    }
    return false;
}

// "*.cue;*.chd" as space-separated patterns in both letter cases ("*.cue *.CUE *.chd *.CHD"):
// the choosers match case-sensitively, while disc images come named either way.
std::string pattern_list(const char* patterns)
{
    std::string out;
    const char* p = patterns ? patterns : "";
    while (*p) {
        const char* end = strchr(p, ';');
        std::string one(p, end ? size_t(end - p) : strlen(p));
        p = end ? end + 1 : p + strlen(p);
        if (one.empty()) continue;
        std::string upper = one;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        out += (out.empty() ? "" : " ") + one;
        if (upper != one) out += " " + upper;
    }
    return out;
}

std::string start_folder()
{
    const char* home = getenv("HOME");
    return home && home[0] == '/' ? std::string(home) + "/" : std::string("/");
}

std::vector<std::string> chooser_arguments(chooser_kind kind, const std::string& program, const char* title,
                                           const win_file_filter* filters, int filter_count)
{
    std::string start = start_folder();
    std::vector<std::string> args = {program};
    if (kind == chooser_zenity) {
        args.push_back("--file-selection");
        args.push_back(std::string("--title=") + (title ? title : ""));
        args.push_back("--filename=" + start);
        for (int i = 0; i < filter_count; i++)
            args.push_back(std::string("--file-filter=") + filters[i].name + " | " + pattern_list(filters[i].patterns));
    } else {
        std::string filter;
        for (int i = 0; i < filter_count; i++)
            filter += (i ? "\n" : "") + pattern_list(filters[i].patterns) + "|" + filters[i].name;
        args.push_back("--title");
        args.push_back(title ? title : "");
        args.push_back("--getopenfilename");
        args.push_back(start);
        args.push_back(filter);
    }
    return args;
}

std::vector<std::string> folder_chooser_arguments(chooser_kind kind, const std::string& program, const char* title)
{
    std::string start = start_folder();
    if (kind == chooser_zenity)
        return {program, "--file-selection", "--directory", std::string("--title=") + (title ? title : ""),
                "--filename=" + start};
    return {program, "--title", title ? title : "", "--getexistingdirectory", start};
}

// Runs the chooser and takes its one line of answer.
int run_chooser(const std::string& program, std::vector<std::string>& args, char* out, int out_size,
                bool (*idle)(void* user), void* user)
{
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return WIN_PICK_NO_CHOOSER;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    pid_t pid;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (spawned != 0) {
        close(pipe_fds[0]);
        return WIN_PICK_NO_CHOOSER;
    }

    // The answer is one line; the pipe holds far more than that, so the
    // chooser never waits on us while we wait for it to end. The read end does
    // not block, in case the chooser left a process behind that holds the pipe.
    fcntl(pipe_fds[0], F_SETFL, fcntl(pipe_fds[0], F_GETFL) | O_NONBLOCK);
    int exit_code = -1;
    bool abandoned = false;
    for (;;) {
        int status;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (WIFEXITED(status)) exit_code = WEXITSTATUS(status);
            break;
        }
        if (r < 0 && errno != EINTR) break;   // lost (reaped elsewhere): no answer to trust
        if (!abandoned && idle && idle(user)) {
            abandoned = true;
            kill(pid, SIGTERM);
        }
        usleep(16000);
    }
    std::string answer;
    char buf[4096];
    for (;;) {
        ssize_t n = read(pipe_fds[0], buf, sizeof buf);
        if (n > 0) answer.append(buf, size_t(n));
        else if (!(n < 0 && errno == EINTR)) break;
    }
    close(pipe_fds[0]);
    if (abandoned || exit_code != 0) return WIN_PICK_CANCELLED;
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
    // One path only; a longer answer than the caller can hold is no path at all.
    if (answer.empty() || answer.find('\n') != std::string::npos || answer.size() >= size_t(out_size))
        return WIN_PICK_CANCELLED;
    memcpy(out, answer.c_str(), answer.size() + 1);
    return WIN_PICK_CHOSEN;
}

}  // namespace

bool win_file_chooser_available()
{
    std::string program;
    chooser_kind kind;
    return find_chooser(&program, &kind);
}

int win_pick_file(const char* title, const win_file_filter* filters, int filter_count, char* out, int out_size,
                  bool (*idle)(void* user), void* user)
{
    if (out && out_size > 0) out[0] = 0;
    if (!out || out_size <= 0) return WIN_PICK_CANCELLED;
    std::string program;
    chooser_kind kind;
    if (!find_chooser(&program, &kind)) return WIN_PICK_NO_CHOOSER;
    std::vector<std::string> args = chooser_arguments(kind, program, title, filters, filter_count);
    return run_chooser(program, args, out, out_size, idle, user);
}

int win_pick_folder(const char* title, char* out, int out_size, bool (*idle)(void* user), void* user)
{
    if (out && out_size > 0) out[0] = 0;
    if (!out || out_size <= 0) return WIN_PICK_CANCELLED;
    std::string program;
    chooser_kind kind;
    if (!find_chooser(&program, &kind)) return WIN_PICK_NO_CHOOSER;
    std::vector<std::string> args = folder_chooser_arguments(kind, program, title);
    return run_chooser(program, args, out, out_size, idle, user);
}
