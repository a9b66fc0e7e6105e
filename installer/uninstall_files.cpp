// installer/uninstall_files.cpp — removing an install: only from a folder that
// holds one of ours, refused while the game runs (it holds the install's
// lock), then every listed file, the desktop entries, record and command link
// that belong to this install, the uninstaller itself, the lock file, the
// folder and the folders the install made. The game's data folder (saves,
// settings, the disc) is not touched.
#include "installer/file_pack.h"
#include "installer/install_lock.h"
#include "installer/install_places.h"
#include "installer/install_write.h"
#include "installer/installer.h"
#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The files named in files.txt, relative to the folder opened once, so no
// line reaches anywhere else. The list itself stays until the entries are
// gone: an uninstall cut short (killed, the machine off) leaves the folder
// still an install of ours, so that the next one finishes the work.
void remove_listed(int dir)
{
    for (const std::string& name : pack_list_read(dir)) unlinkat(dir, name.c_str(), 0);
}

// A made folder goes only when it is one an install makes: the install
// folder or a parent of it, or the folder (or a parent) of the menu entry,
// the desktop entry, the record or the command. Never the home folder or "/".
// Places and folders are compared as folders on disk, whichever spelling of
// the home or the install folder (a link, a slash at the end, another mount
// of it) the install wrote.
bool removable(const std::string& f, const std::vector<std::string>& places)
{
    if (f.size() < 2 || f[0] != '/' || f.back() == '/' || f.find("/./") != std::string::npos ||
        f.find("/../") != std::string::npos || f.compare(f.size() - 2, 2, "/.") == 0 ||
        (f.size() >= 3 && f.compare(f.size() - 3, 3, "/..") == 0))
        return false;
    if (same_folder(f, places_home())) return false;
    // Made by this user, and a folder rather than a link to one.
    struct stat st;
    if (lstat(f.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
    if (places_resolved(f) == "/") return false;
    // The place itself, then each parent up to "/".
    for (const std::string& p : places)
        for (std::string at = p; !at.empty();) {
            struct stat a;
            if (stat(at.c_str(), &a) == 0 && a.st_dev == st.st_dev && a.st_ino == st.st_ino) return true;
            size_t slash = at.rfind('/');
            if (at == "/" || slash == std::string::npos) break;
            at = slash == 0 ? "/" : at.substr(0, slash);
        }
    return false;
}

// An entry, the record or the command of this install removed; one that
// stays (a folder that cannot be written) is named on the BYE page and in a
// line on stderr, each with the reason.
void remove_part(const char* part, const std::string& path)
{
    if (unlink(path.c_str()) == 0 || errno == ENOENT) return;
    installer_part_stays(part, path, errno);
}

}  // namespace

const char* uninstall_files()
{
    installer.failed_part_count = 0;
    // The folder as it lies on disk: "." from a terminal, a path through a
    // link or with a slash at its end are all this one folder, and it is
    // removed by this name.
    std::string folder = places_resolved(installer.install_folder);
    std::string game = folder + "/" + game_file;

    // Only a folder our installer wrote an install into is emptied: a build
    // folder or any other the uninstaller happens to lie in is not.
    if (!folder_holds_install(folder)) {
        fprintf(stderr, "%s: no Copper Kettle install in %s; nothing removed\n", installer_name().c_str(), folder.c_str());
        return msg_no_install;
    }
    // A running game holds the install's lock shared; while any copy runs the
    // exclusive lock is refused and nothing is removed. A game from before the
    // lock file locks only its own file.
    if (install_lock_take() == WIN_LOCK_BUSY) return msg_close_game;
    int fd;
    if (!install_lock_program(game.c_str(), &fd)) {
        install_lock_release();
        return msg_close_game;
    }
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        install_unlock_program(&fd);
        install_lock_release();
        return msg_no_install;
    }
    // A folder that cannot be written keeps every file: nothing is removed,
    // and the reason is no game.
    int e = faccessat(dir, ".", W_OK, AT_EACCESS) == 0 ? 0 : errno;
    // The command link is this install's when it leads to this game program
    // (asked while that file is still there).
    std::string link = places_bin_link();
    bool link_ours = command_link_leads_to(link, folder);
    if (e == 0 && unlinkat(dir, game_file, 0) != 0 && errno != ENOENT) e = errno;
    if (e != 0) {
        close(dir);
        install_unlock_program(&fd);
        install_lock_release();
        bool cant_write = e == EACCES || e == EPERM || e == EROFS;
        fprintf(stderr, "%s: can't remove %s: %s; nothing removed\n", installer_name().c_str(),
                cant_write ? folder.c_str() : game.c_str(), strerror(e));
        return cant_write ? msg_cant_remove : msg_close_game;
    }
    // Under the lock nobody else writes here: temporary files are a crash's.
    install_remove_leftovers(folder.c_str());

    std::vector<std::string> made = made_folders_read(dir);
    // The places the made folders may lead to, resolved while the folder is there.
    std::string apps = places_applications(), desktop = places_desktop(), config = places_config_folder();
    std::vector<std::string> places = {folder, places_resolved(apps), places_resolved(config),
                                       places_resolved(link.substr(0, link.rfind('/')))};
    if (!desktop.empty()) places.push_back(places_resolved(desktop));
    remove_listed(dir);
    // Entries, record and link go only when they are this install's: another
    // install (picked with "Change" since) has taken them over otherwise.
    std::string menu_entry = apps + "/" + desktop_file;
    if (desktop_entry_names(menu_entry, folder)) remove_part("menu entry", menu_entry);
    if (!desktop.empty() && desktop_entry_names(desktop + "/" + desktop_file, folder))
        remove_part("desktop shortcut", desktop + "/" + desktop_file);
    // What crashed installs left beside the entries, record and command.
    install_remove_stale(apps.c_str(), desktop_file);
    if (!desktop.empty()) install_remove_stale(desktop.c_str(), desktop_file);
    install_remove_stale(config.c_str(), record_file);
    install_remove_stale(link.substr(0, link.rfind('/')).c_str(), "link");
    char registered[1024];
    if (install_record_location(registered, sizeof registered) && same_folder(registered, folder)) {
        // The folders the installs made that this one took over with the record.
        for (const std::string& m : install_record_made_folders())
            if (std::find(made.begin(), made.end(), m) == made.end()) made.push_back(m);
        remove_part("install record", config + "/" + record_file);
        rmdir(config.c_str());
    }
    if (link_ours) remove_part("command", link);
    refresh_desktop_menu();

    // This program may be the uninstaller in that folder: a running program's
    // file can go, so the folder is removed completely. Any file the list does
    // not name keeps it.
    unlinkat(dir, uninstall_file, 0);
    unlinkat(dir, folders_file, 0);
    unlinkat(dir, list_file, 0);
    // The lock file goes while it is still held: whoever waits for it finds,
    // once it gets the lock, that the name leads to that file no more, and
    // starts again from the name.
    unlinkat(dir, WIN_INSTALL_LOCK_FILE, 0);
    close(dir);
    rmdir(folder.c_str());

    // The folders the install made, deepest first (as they lie on disk), each
    // when it is empty.
    std::vector<std::pair<size_t, std::string>> order;
    for (const std::string& m : made) order.push_back({places_resolved(m).size(), m});
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [depth, m] : order)
        if (removable(m, places)) rmdir(m.c_str());
    install_unlock_program(&fd);
    install_lock_release();
    return nullptr;
}
