// installer/uninstall_files.cpp — removing an install: refused while the game
// runs (it holds the install's lock), then every listed file, the desktop
// entries, the record, the command link, the uninstaller itself, the lock file
// and the folder. The game's data folder (saves, settings, the disc) is not
// touched.
#include "installer/install_lock.h"
#include "installer/install_places.h"
#include "installer/install_write.h"
#include "installer/installer.h"
#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The files named in files.txt: one name a line, cut at CR or LF. Lines that
// name a path rather than a file of the folder, and lines too long for any
// name the pack can hold, are skipped.
void remove_listed(const std::string& folder)
{
    std::string list = folder + "/" + list_file;
    FILE* f = fopen(list.c_str(), "rb");
    if (!f) return;
    char line[256];
    bool continued = false;     // the rest of a line longer than the buffer
    while (fgets(line, sizeof line, f)) {
        size_t len = strlen(line);
        bool whole = len > 0 && line[len - 1] == '\n';
        bool skip = continued || (!whole && !feof(f));
        continued = !whole && !feof(f);
        if (skip) continue;
        line[strcspn(line, "\r\n")] = 0;
        if (!line[0] || strchr(line, '/') || strchr(line, '\\') || strstr(line, "..")) continue;
        unlink((folder + "/" + line).c_str());
    }
    fclose(f);
    unlink(list.c_str());
}

bool is_link_to(const std::string& link, const std::string& target, bool target_is_it)
{
    struct stat st;
    if (lstat(link.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    if (target_is_it) return true;
    char to[4096];
    ssize_t n = readlink(link.c_str(), to, sizeof to - 1);
    if (n <= 0) return false;
    to[n] = 0;
    return target == to;
}

}  // namespace

const char* uninstall_files()
{
    std::string folder = installer.install_folder;
    std::string game = folder + "/" + game_file;

    // A running game holds the install's lock shared; while any copy runs the
    // exclusive lock is refused and nothing is removed. A game from before the
    // lock file locks only its own file. A folder that is not there (or where
    // no lock file can be made) has nothing to guard.
    if (install_lock_take() == WIN_LOCK_BUSY) return msg_close_game;
    int fd;
    if (!install_lock_program(game.c_str(), &fd)) {
        install_lock_release();
        return msg_close_game;
    }
    // The command link is ours when it leads to this game program.
    std::string link = places_bin_link();
    struct stat link_st, game_st;
    bool link_to_game = fd >= 0 && stat(link.c_str(), &link_st) == 0 && fstat(fd, &game_st) == 0 &&
                        link_st.st_dev == game_st.st_dev && link_st.st_ino == game_st.st_ino;
    if (unlink(game.c_str()) != 0 && errno != ENOENT) {
        install_unlock_program(&fd);
        install_lock_release();
        return msg_close_game;
    }

    remove_listed(folder);
    std::string apps = places_applications(), desktop = places_desktop();
    unlink((apps + "/" + desktop_file).c_str());
    unlink((desktop + "/" + desktop_file).c_str());
    std::string config = places_config_folder();
    unlink((config + "/" + record_file).c_str());
    rmdir(config.c_str());
    if (is_link_to(link, game, link_to_game)) unlink(link.c_str());
    refresh_desktop_menu();

    // This program may be the uninstaller in that folder: a running program's
    // file can go, so the folder is removed completely. Any file the list does
    // not name keeps it, temporary names too: one may be an install's that is
    // writing there right now, or no install's at all.
    unlink((folder + "/" + uninstall_file).c_str());
    // The lock file goes while it is still held: whoever waits for it finds,
    // once it gets the lock, that the name leads to that file no more, and
    // starts again from the name.
    unlink((folder + "/" + WIN_INSTALL_LOCK_FILE).c_str());
    rmdir(folder.c_str());
    install_unlock_program(&fd);
    install_lock_release();
    return nullptr;
}
