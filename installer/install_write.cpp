// installer/install_write.cpp — whole-file writes through a temporary name.
#include "installer/install_write.h"

#include <cerrno>
#include <cstring>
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

int write_through_temp(const char* folder, const char* name, const uint8_t* data, size_t size, unsigned mode)
{
    if (!folder || !name) return write_cant_create;
    std::string target = std::string(folder) + "/" + name;
    std::string temp = std::string(folder) + "/" + install_temp_prefix + "XXXXXX";
    int fd = mkstemp(temp.data());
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
        unlink(temp.c_str());
        return out_of_space(e) ? write_no_space : write_short;
    }
    if (rename(temp.c_str(), target.c_str()) != 0) {
        unlink(temp.c_str());
        return write_cant_create;
    }
    return write_done;
}

}  // namespace

int install_write_bytes(const char* folder, const char* name, const void* data, size_t size, unsigned mode)
{
    static const uint8_t nothing = 0;
    return write_through_temp(folder, name, data ? static_cast<const uint8_t*>(data) : &nothing, size, mode);
}

bool install_make_folders(const char* folder, unsigned mode, std::vector<std::string>* made)
{
    if (!folder || !folder[0]) return false;
    std::string path = folder;
    // Each parent in turn; one that exists already is fine.
    for (size_t i = 1; i <= path.size(); i++) {
        if (i < path.size() && path[i] != '/') continue;
        std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), mode) == 0) {
            if (made) made->push_back(part);
        } else if (errno != EEXIST) {
            break;
        }
    }
    struct stat st;
    return stat(folder, &st) == 0 && S_ISDIR(st.st_mode);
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
