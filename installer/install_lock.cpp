// installer/install_lock.cpp — the install folder's lock held by this program.
#include "installer/install_lock.h"
#include "installer/installer.h"
#include "platform/platform.h"

#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

int held_fd = -1;

}  // namespace

int install_lock_take()
{
    if (held_fd >= 0) return WIN_LOCK_TAKEN;
    std::string path = std::string(installer.install_folder) + "/" + WIN_INSTALL_LOCK_FILE;
    return win_lock_file(path.c_str(), true, true, 0, &held_fd);
}

void install_lock_release()
{
    if (held_fd >= 0) close(held_fd);
    held_fd = -1;
}

int install_lock_share()
{
    if (held_fd < 0) return -1;
    // Changed in place. Other installers and games only ever try without
    // waiting, so none is queued to take the lock while it changes.
    flock(held_fd, LOCK_SH);
    return held_fd;
}

bool install_lock_held_by_installer()
{
    std::string path = std::string(installer.install_folder) + "/" + WIN_INSTALL_LOCK_FILE;
    int fd = -1;
    int r = win_lock_file(path.c_str(), false, false, 0, &fd);
    if (fd >= 0) close(fd);
    return r == WIN_LOCK_BUSY;
}
