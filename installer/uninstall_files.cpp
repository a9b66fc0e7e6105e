// installer/uninstall_files.cpp — removing an install: only from a folder that
// holds one of ours, refused while the game runs (it holds the install's
// lock), then every listed file, the desktop entries, record and command link
// that belong to this install, the uninstaller itself, the lock file, the
// folder and the folders the install made. The game's data folder (saves,
// settings, the disc) is not touched.
#include "installer/file_pack.h"
#include "installer/install_journal.h"
#include "installer/install_lock.h"
#include "installer/install_places.h"
#include "installer/install_write.h"
#include "installer/installer.h"
#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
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

// The folder holds nothing but names an install of ours writes itself, the
// lock file among them when need_lock: what an uninstall cut short leaves.
bool folder_holds_leftovers(const std::string& folder, bool need_lock)
{
    DIR* d = opendir(folder.c_str());
    if (!d) return false;
    bool lock = false, others = false;
    while (const dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        if (n == WIN_INSTALL_LOCK_FILE) {
            // Made empty and never written: one with anything in it is the user's.
            struct stat st;
            lock = fstatat(dirfd(d), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                   st.st_size == 0;
            others = others || !lock;
        } else if (n != game_file && n != uninstall_file && n != folders_file && n.rfind(install_temp_prefix, 0) != 0)
            others = true;
    }
    closedir(d);
    return (lock || !need_lock) && !others;
}

// A made cache of the desktop's menu that lists nothing any more.
bool menu_cache_empty(const std::string& path)
{
    std::vector<std::string> lines;
    if (!list_lines_read(AT_FDCWD, path.c_str(), list_size_max, &lines)) return false;
    for (const std::string& l : lines)
        if (!l.empty() && l[0] != '[' && l[0] != '#') return false;
    return true;
}

}  // namespace

bool uninstall_has_work(const std::string& path)
{
    std::string folder = places_resolved(path);
    if (folder_holds_install(folder) || folder_holds_leftovers(folder, true)) return true;
    // An uninstall cut short after the list went: the record still names the
    // folder, which is gone or holds only what the install wrote itself.
    install_journal j;
    journal_read(&j);
    if (!install_record_names(folder) && !journal_names(j, folder)) return false;
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISDIR(st.st_mode) && folder_holds_leftovers(folder, false);
}

const char* uninstall_files()
{
    installer.failed_part_count = 0;
    // The folder as it lies on disk: "." from a terminal, a path through a
    // link or with a slash at its end are all this one folder, and it is
    // removed by this name.
    std::string folder = places_resolved(installer.install_folder);
    std::string game = folder + "/" + game_file;
    std::string me = installer_name();

    // Only a folder our installer wrote an install into is emptied: a build
    // folder or any other the uninstaller happens to lie in is not.
    if (!uninstall_has_work(folder)) {
        fprintf(stderr, "%s: no Copper Kettle install in %s; nothing removed\n", me.c_str(), folder.c_str());
        return msg_no_install;
    }
    struct stat st;
    bool there = lstat(folder.c_str(), &st) == 0;
    int fd = -1, dir = -1;
    // The command link is this install's when it leads to this game program
    // (by the folder on disk, so also once the game is gone).
    std::string link = places_bin_link();
    bool link_ours = command_link_leads_to(link, folder);
    if (there) {
        // A running game holds the install's lock shared; while any copy runs
        // the exclusive lock is refused and nothing is removed. A game from
        // before the lock file locks only its own file.
        if (install_lock_take() == WIN_LOCK_BUSY) {
            if (!install_lock_held_by_installer()) return msg_close_game;
            fprintf(stderr, "%s: another installer is at work in %s; nothing removed\n", me.c_str(), folder.c_str());
            return msg_other_installer;
        }
        if (!install_lock_program(game.c_str(), &fd)) {
            install_lock_release();
            return msg_close_game;
        }
        dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) {
            install_unlock_program(&fd);
            install_lock_release();
            return msg_no_install;
        }
        // A folder that cannot be written keeps every file: nothing is removed,
        // and the reason is no game.
        if (faccessat(dir, ".", W_OK, AT_EACCESS) != 0) {
            int e = errno;
            close(dir);
            install_unlock_program(&fd);
            install_lock_release();
            fprintf(stderr, "%s: can't remove %s: %s; nothing removed\n", me.c_str(), folder.c_str(), strerror(e));
            return msg_cant_remove;
        }
    }

    // What is to go: the folders the installs made (listed in the folder, in
    // the record when it is this install's, in the note of a run cut short),
    // and the desktop shortcut where the install wrote it.
    install_journal before, j;
    journal_read(&before);
    std::vector<std::string> made = dir >= 0 ? made_folders_read(dir) : std::vector<std::string>();
    bool resumed = journal_names(before, folder) && !before.removing.empty();
    bool record_ours = install_record_names(folder) || (resumed && before.record);
    std::string config = places_config_folder(), shortcut = resumed ? before.shortcut : std::string();
    if (install_record_names(folder)) {
        for (const std::string& m : install_record_made_folders())
            if (std::find(made.begin(), made.end(), m) == made.end()) made.push_back(m);
        shortcut = install_record_value("DesktopShortcut");
    }
    for (const std::string& m : before.made)
        if (std::find(made.begin(), made.end(), m) == made.end()) made.push_back(m);
    // Noted in the home folder before the first removal: an uninstall cut
    // short anywhere is finished by the next, down to the last made folder.
    j.removing = folder;
    j.record = record_ours;
    j.shortcut = shortcut;
    j.made = made;
    journal_write(j);
    if (dir >= 0) {
        if (unlinkat(dir, game_file, 0) != 0 && errno != ENOENT) {
            int e = errno;
            journal_restore(before);
            close(dir);
            install_unlock_program(&fd);
            install_lock_release();
            fprintf(stderr, "%s: can't remove %s: %s; nothing removed\n", me.c_str(), game.c_str(), strerror(e));
            return msg_close_game;
        }
        // Under the lock nobody else writes here: temporary files are a crash's.
        install_remove_leftovers(folder.c_str());
    }
    // The places the made folders may lead to, resolved while the folder is there.
    std::string apps = places_applications(), desktop = places_desktop();
    std::vector<std::string> places = {folder, places_resolved(apps), places_resolved(config),
                                       places_resolved(link.substr(0, link.rfind('/')))};
    if (!desktop.empty()) places.push_back(places_resolved(desktop));
    if (!shortcut.empty()) places.push_back(places_resolved(shortcut.substr(0, shortcut.rfind('/'))));
    if (dir >= 0) remove_listed(dir);
    // Entries and link go only when they are this install's: another install
    // (picked with "Change" since) has taken them over otherwise. The desktop
    // shortcut goes where the install wrote it, and where the desktop is now.
    std::string menu_entry = apps + "/" + desktop_file;
    if (desktop_entry_names(menu_entry, folder)) remove_part("menu entry", menu_entry);
    std::vector<std::string> shortcuts;
    if (!desktop.empty()) shortcuts.push_back(desktop + "/" + desktop_file);
    if (!shortcut.empty() && (shortcuts.empty() || !same_folder(shortcut.substr(0, shortcut.rfind('/')), desktop)))
        shortcuts.push_back(shortcut);
    for (const std::string& sc : shortcuts)
        if (desktop_entry_names(sc, folder)) remove_part("desktop shortcut", sc);
    // What crashed installs left beside the entries, record and command.
    install_remove_stale(apps.c_str(), desktop_file);
    if (!desktop.empty()) install_remove_stale(desktop.c_str(), desktop_file);
    install_remove_stale(config.c_str(), record_file);
    install_remove_stale(link.substr(0, link.rfind('/')).c_str(), "link");
    if (link_ours) remove_part("command", link);
    refresh_desktop_menu();

    // The folders the install made (and the menu's cache its run of the
    // desktop's tool made, once it lists nothing), deepest first as they lie
    // on disk, each when it is empty: those beside the install folder now,
    // its parents once it is gone, the record's once the record is.
    std::vector<std::pair<size_t, std::string>> order;
    for (const std::string& m : made) order.push_back({places_resolved(m).size(), m});
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    auto remove_made = [&] {
        for (const auto& [depth, m] : order) {
            struct stat c;
            size_t slash = m.rfind('/');
            if (m.compare(slash + 1, std::string::npos, menu_cache_file) == 0 && lstat(m.c_str(), &c) == 0 &&
                S_ISREG(c.st_mode) && same_folder(m.substr(0, slash), apps) && menu_cache_empty(m))
                unlink(m.c_str());
            else if (removable(m, places))
                rmdir(m.c_str());
        }
    };
    remove_made();

    // This program may be the uninstaller in that folder: a running program's
    // file can go, so the folder is removed completely. Any file the list does
    // not name keeps it. The list goes first; what is left is known by the
    // record, or as names only an install writes beside the lock file.
    if (dir >= 0) {
        unlinkat(dir, list_file, 0);
        unlinkat(dir, uninstall_file, 0);
        unlinkat(dir, folders_file, 0);
        // The lock file goes last, while it is still held: whoever waits for
        // it finds, once it gets the lock, that the name leads to that file no
        // more, and starts again from the name.
        unlinkat(dir, WIN_INSTALL_LOCK_FILE, 0);
        close(dir);
        rmdir(folder.c_str());
        remove_made();
    }
    if (record_ours) {
        remove_part("install record", config + "/" + record_file);
        remove_made();
        rmdir(config.c_str());
    }
    // The note goes last (one of an uninstall cut short in another folder
    // is put back, for that folder's).
    if (before.present && !journal_names(before, folder)) journal_restore(before);
    else journal_remove();
    install_unlock_program(&fd);
    install_lock_release();
    return nullptr;
}
