// platform/locks.cpp — advisory locks on lock files, and the locks the game
// program keeps for its whole life: on its own file, on its install's lock
// file and on its working folder's. Every descriptor is closed by the kernel
// at any exit, crash included, so no lock outlives its process.
#include "platform/platform.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The folder the running program's file lies in (the install, when it is one).
std::string program_folder()
{
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "";
    // A file replaced since it started reads as "... (deleted)": only the last part.
    std::string path(exe, size_t(n));
    return path.substr(0, path.rfind('/'));
}

// An updater hands its lock to the game it starts by leaving its descriptor
// open in it. Once this process holds a lock of its own those copies go, so
// the programs it starts (a browser may outlive it) never carry one.
void close_other_copies(int fd)
{
    struct stat own;
    if (fstat(fd, &own) != 0) return;
    std::vector<int> copies;
    DIR* d = opendir("/proc/self/fd");
    if (!d) return;
    while (dirent* e = readdir(d)) {
        char* end;
        long n = strtol(e->d_name, &end, 10);
        struct stat st;
        if (*end || end == e->d_name || n == fd || n == dirfd(d)) continue;
        if (fstat(int(n), &st) == 0 && same_file(st, own)) copies.push_back(int(n));
    }
    closedir(d);
    for (int c : copies) close(c);
}

}  // namespace

int win_lock_file(const char* path, bool exclusive, bool create, int wait_ms, int* fd)
{
    *fd = -1;
    if (!path || !path[0]) return WIN_LOCK_NO_FILE;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        // Read-only is enough to lock, so a lock file in a folder this user
        // cannot write is still honoured.
        int f = open(path, O_RDONLY | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
        if (f < 0) return WIN_LOCK_NO_FILE;
        if (flock(f, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
            // The holder before may have removed the file (an uninstall does):
            // a lock on a name nobody can open any more guards nothing, so the
            // file the name leads to now is locked instead.
            struct stat held, named;
            if (fstat(f, &held) == 0 && stat(path, &named) == 0 && same_file(held, named)) {
                *fd = f;
                return WIN_LOCK_TAKEN;
            }
            close(f);
            continue;
        }
        int e = errno;
        close(f);
        // A file system without locks: nothing can be guarded there.
        if (e != EWOULDBLOCK && e != EINTR) return WIN_LOCK_NO_FILE;
        if (std::chrono::steady_clock::now() >= end) return WIN_LOCK_BUSY;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool win_lock_own_program()
{
    // Kept open for the life of the process; not handed to programs it starts.
    static int fd = -1;
    if (fd >= 0) return true;
    int f = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (f < 0) return false;
    if (flock(f, LOCK_SH | LOCK_NB) != 0) {
        close(f);
        return false;
    }
    fd = f;
    return true;
}

int win_lock_install(int wait_ms)
{
    static int fd = -1;
    if (fd >= 0) return WIN_LOCK_TAKEN;
    std::string folder = program_folder();
    if (folder.empty()) return WIN_LOCK_NO_FILE;
    int r = win_lock_file((folder + "/" + WIN_INSTALL_LOCK_FILE).c_str(), false, false, wait_ms, &fd);
    if (r == WIN_LOCK_TAKEN) close_other_copies(fd);
    return r;
}

int win_lock_working_folder()
{
    static int fd = -1;
    if (fd >= 0) return WIN_LOCK_TAKEN;
    return win_lock_file(WIN_FOLDER_LOCK_FILE, true, true, 0, &fd);
}
