// installer/install_write.cpp — whole-file writes through a temporary name.
#include "installer/install_write.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool write_all(int fd, const uint8_t* p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

bool out_of_space(int e) { return e == ENOSPC || e == EDQUOT || e == EFBIG; }

// Writes data whole into a new temporary file beside name in folder, made
// durable: write_done with its path in *temp, else the failure (no file left,
// errno set).
int write_temp(const char* folder, const char* name, const uint8_t* data, size_t size, unsigned mode, std::string* temp)
{
    if (!folder || !name) {
        errno = EINVAL;
        return write_cant_create;
    }
    // The name it stands for is part of the temporary one, whole (a name too
    // long for that is refused), then the writer's process id, so that a file
    // whose writer is gone is known to be a crash's (install_remove_stale).
    std::string pid = std::to_string(getpid());
    *temp = std::string(folder) + "/" + install_temp_prefix + name + "-" + pid + "-XXXXXX";
    if (strlen(install_temp_prefix) + strlen(name) + pid.size() + 8 > NAME_MAX) {
        errno = ENAMETOOLONG;
        return write_cant_create;
    }
    int fd = mkstemp(temp->data());
    if (fd < 0) return out_of_space(errno) ? write_no_space : write_cant_create;
    // A write that stops short without an error is the disk filling up too.
    errno = ENOSPC;
    bool ok = fchmod(fd, mode) == 0 && write_all(fd, data, size) && fsync(fd) == 0;
    int e = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        unlink(temp->c_str());
        errno = e;
        return out_of_space(e) ? write_no_space : write_short;
    }
    return write_done;
}

int write_through_temp(const char* folder, const char* name, const uint8_t* data, size_t size, unsigned mode)
{
    std::string temp;
    int r = write_temp(folder, name, data, size, mode, &temp);
    if (r != write_done) return r;
    std::string target = std::string(folder) + "/" + name;
    if (rename(temp.c_str(), target.c_str()) != 0) {
        int e = errno;
        unlink(temp.c_str());
        errno = e;
        return out_of_space(e) ? write_no_space : write_cant_create;
    }
    return write_done;
}

// The file at target, if any, gets a second name beside it (a hard link, so
// the name itself stays in place); "" when there is none. False when it could
// not be kept.
bool keep_earlier(const std::string& folder, const std::string& name, std::string* kept)
{
    std::string target = folder + "/" + name;
    kept->clear();
    struct stat st;
    if (lstat(target.c_str(), &st) != 0) return errno == ENOENT;
    for (int n = 0; n < 100; n++) {
        std::string k = folder + "/" + install_temp_prefix + name + "-" + std::to_string(getpid()) + "-kept" +
                        std::to_string(n);
        // A file system without hard links: the earlier file moves aside
        // instead, for the moment until the new one is renamed in.
        if (link(target.c_str(), k.c_str()) == 0 ||
            ((errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK) && !S_ISDIR(st.st_mode) &&
             rename(target.c_str(), k.c_str()) == 0)) {
            *kept = k;
            return true;
        }
        if (errno != EEXIST) break;
    }
    return false;
}

}  // namespace

int install_write_bytes(const char* folder, const char* name, const void* data, size_t size, unsigned mode)
{
    static const uint8_t nothing = 0;
    return write_through_temp(folder, name, data ? static_cast<const uint8_t*>(data) : &nothing, size, mode);
}

void install_batch_stage(install_batch* b, const char* name, const void* data, size_t size, unsigned mode)
{
    if (b->result != write_done) return;
    static const uint8_t nothing = 0;
    install_batch::staged f;
    f.name = name;
    int r = write_temp(b->folder.c_str(), name, data ? static_cast<const uint8_t*>(data) : &nothing, size, mode, &f.temp);
    if (r != write_done) {
        b->result = r;
        b->error = errno;
        b->failed = name;
        return;
    }
    b->files.push_back(f);
}

void install_batch_discard(install_batch* b)
{
    for (const install_batch::staged& f : b->files) unlink(f.temp.c_str());
    b->files.clear();
}

bool install_batch_commit(install_batch* b)
{
    if (b->result != write_done) {
        install_batch_discard(b);
        return false;
    }
    size_t in = 0;
    for (; in < b->files.size(); in++) {
        install_batch::staged& f = b->files[in];
        std::string target = b->folder + "/" + f.name;
        if (!keep_earlier(b->folder, f.name, &f.kept) || rename(f.temp.c_str(), target.c_str()) != 0) {
            b->error = errno;
            b->result = out_of_space(errno) ? write_no_space : write_cant_create;
            b->failed = f.name;
            if (!f.kept.empty()) unlink(f.kept.c_str());
            break;
        }
    }
    if (in == b->files.size()) {
        for (const install_batch::staged& f : b->files)
            if (!f.kept.empty()) unlink(f.kept.c_str());
        b->files.clear();
        return true;
    }
    // Back as it was: the files renamed in give way to what they replaced.
    for (size_t i = in; i-- > 0;) {
        const install_batch::staged& f = b->files[i];
        std::string target = b->folder + "/" + f.name;
        if (f.kept.empty()) unlink(target.c_str());
        else rename(f.kept.c_str(), target.c_str());
    }
    for (size_t i = in; i < b->files.size(); i++) unlink(b->files[i].temp.c_str());
    b->files.clear();
    return false;
}

void install_remove_stale(const char* folder, const char* name)
{
    DIR* d = opendir(folder);
    if (!d) return;
    int dir = dirfd(d);
    std::string start = std::string(install_temp_prefix) + name + "-";
    while (dirent* e = readdir(d)) {
        if (strncmp(e->d_name, start.c_str(), start.size()) != 0) continue;
        // The writer's process id, then "-": a file of ours only when both are there.
        const char* p = e->d_name + start.size();
        char* end = nullptr;
        long pid = strtol(p, &end, 10);
        if (end == p || *end != '-' || pid <= 0 || p[0] < '0' || p[0] > '9') continue;
        if (kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        struct stat st;
        if (fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
            unlinkat(dir, e->d_name, 0);
    }
    closedir(d);
}

void install_remove_leftovers(const char* folder)
{
    DIR* d = opendir(folder);
    if (!d) return;
    int dir = dirfd(d);
    size_t n = strlen(install_temp_prefix);
    while (dirent* e = readdir(d)) {
        if (strncmp(e->d_name, install_temp_prefix, n) != 0) continue;
        struct stat st;
        if (fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
            unlinkat(dir, e->d_name, 0);
    }
    closedir(d);
}

bool install_make_folders(const char* folder, unsigned mode, std::vector<std::string>* made)
{
    if (!folder || !folder[0]) return false;
    std::string path = folder;
    // Each parent in turn; one that exists already is fine.
    int failed = 0;
    for (size_t i = 1; i <= path.size(); i++) {
        if (i < path.size() && path[i] != '/') continue;
        std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), mode) == 0) {
            if (made) made->push_back(part);
        } else if (errno != EEXIST) {
            failed = errno;
            break;
        }
    }
    struct stat st;
    if (stat(folder, &st) == 0 && S_ISDIR(st.st_mode)) return true;
    // Why: the mkdir that failed, else something that is no folder in the way.
    errno = failed ? failed : ENOTDIR;
    return false;
}

bool install_lock_program(const char* path, int* fd)
{
    *fd = open(path, O_RDONLY | O_CLOEXEC);
    if (*fd < 0) return true;
    if (flock(*fd, LOCK_EX | LOCK_NB) == 0) return true;
    close(*fd);
    *fd = -1;
    return false;
}

void install_unlock_program(int* fd)
{
    // Closing the file lets the lock go.
    if (*fd >= 0) close(*fd);
    *fd = -1;
}
