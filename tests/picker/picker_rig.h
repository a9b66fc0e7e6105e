// tests/picker/picker_rig.h — discs made by the disc builder, files, a fake
// file chooser on PATH, and a throw-away working folder for the picker.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/platform/file_rig.h"

extern char** environ;

namespace rig {

inline const char* game_title = "VASKO THE THIMBLOR-CD";

// Runs a program with its arguments (no shell); its exit code, -1 when it did not run.
inline int run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// An ISO of the test disc's programs with the given title in its header
// (none: no title at all), written by the disc builder.
inline bool make_disc(const std::string& path, const char* title)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::vector<std::string> args = {CK_MKDISC};
    if (title) {
        args.push_back("--title");
        args.push_back(title);
    }
    for (const char* a : {"", CK_TESTDISC_DIR "/ip.bin", CK_TESTDISC_DIR "/sp.bin", CK_TESTDISC_DIR "/data.bin"})
        args.push_back(a[0] ? a : path.c_str());
    return run(args) == 0;
}

// A stand-in for the desktop's file chooser: a script named zenity or kdialog
// in its own folder (the only one on PATH) that writes its arguments, one a
// line, to NAME.args and answers with the one line of NAME.answer (exit 0),
// or exits 1 (cancelled) when there is none. Shell built-ins only.
inline void install_chooser(const std::string& bin, const char* name)
{
    std::string script =
        "#!/bin/sh\n"
        "printf '%s\\n' \"$@\" > \"$0.args\"\n"
        "if [ -f \"$0.code\" ]; then read -r code < \"$0.code\"; exit \"$code\"; fi\n"
        "if [ -f \"$0.answer\" ]; then IFS= read -r p < \"$0.answer\"; printf '%s\\n' \"$p\"; exit 0; fi\n"
        "exit 1\n";
    std::string path = bin + "/" + name;
    write_file(path, script);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

inline void chooser_answer(const std::string& bin, const char* name, const std::string& answer)
{
    write_file(bin + "/" + name + ".answer", answer + "\n");
}

inline std::vector<std::string> chooser_args(const std::string& bin, const char* name)
{
    std::vector<std::string> lines;
    std::ifstream in(bin + "/" + name + ".args");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace rig
