// installer/install_files.cpp — installing: the game program, the pack's
// files, the uninstaller, the desktop entries, the record and the command
// link; and starting the installed game.
#include "installer/file_pack.h"
#include "installer/install_journal.h"
#include "installer/install_lock.h"
#include "installer/install_places.h"
#include "installer/install_write.h"
#include "installer/installer.h"
#include "installer/payload.h"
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

// The running program's file, open, and what it carries.
struct self_file {
    int fd = -1;
    payload_info info = {};
    ~self_file()
    {
        if (fd >= 0) close(fd);
    }
};

// The lock of a game from before the install's lock file, which locks only
// its own file; held while the files are replaced.
struct game_lock {
    int fd = -1;
    ~game_lock() { install_unlock_program(&fd); }
};

// A folder opened, closed on return.
struct folder_fd {
    int fd = -1;
    ~folder_fd()
    {
        if (fd >= 0) close(fd);
    }
};

// The install's lock, let go on return unless the caller keeps it.
struct install_lock_scope {
    bool keep = false;
    ~install_lock_scope()
    {
        if (!keep) install_lock_release();
    }
};

bool open_self(self_file& self)
{
    char path[1024];
    if (!installer_self(path, sizeof path)) return false;
    self.fd = open(path, O_RDONLY | O_CLOEXEC);
    return self.fd >= 0 && payload_read(self.fd, &self.info);
}

bool same_file(int fd, const std::string& path)
{
    struct stat a, b;
    return fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

enum link_result { link_made, link_users_own, link_failed };

// The command link: made, or moved to this install from the one it replaces.
// Anything else under that name is the user's own (a link to a build of
// theirs, a script) and stays. link_failed with errno set.
int link_command(const std::string& folder, const std::string& replaced, std::vector<std::string>* made)
{
    std::string link = places_bin_link();
    std::string bin = link.substr(0, link.rfind('/'));
    struct stat st;
    if (lstat(link.c_str(), &st) == 0 && !command_link_leads_to(link, folder) &&
        (replaced.empty() || !command_link_leads_to(link, replaced)))
        return link_users_own;
    if (!install_make_folders(bin.c_str(), 0755, made)) return link_failed;
    // A link is made only under a name that was free, so no file of anyone
    // else's is ever removed here.
    install_remove_stale(bin.c_str(), "link");
    std::string temp, target = folder + "/" + game_file;
    for (int n = 0;; n++) {
        temp = bin + "/" + install_temp_prefix + "link-" + std::to_string(getpid()) + "-" + std::to_string(n);
        if (symlink(target.c_str(), temp.c_str()) == 0) break;
        if (errno != EEXIST || n == 99) return link_failed;
    }
    if (rename(temp.c_str(), link.c_str()) != 0) {
        int e = errno;
        unlink(temp.c_str());
        errno = e;
        return link_failed;
    }
    return link_made;
}

void add_folders(std::vector<std::string>* to, const std::vector<std::string>& more)
{
    for (const std::string& m : more)
        if (std::find(to->begin(), to->end(), m) == to->end()) to->push_back(m);
}

}  // namespace

const char* installer_reason_shown(int e)
{
    switch (e) {
    case ENOTDIR:
    case EEXIST: return "a file is in the way";
    case EISDIR:
    case ENOTEMPTY: return "a folder is in the way";
    case EACCES:
    case EPERM: return "no permission";
    case EROFS: return "read-only file system";
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return "out of space";
    default: return "it can't be written";
    }
}

namespace {

}  // namespace

void installer_part_stays(const char* part, const std::string& path, int e)
{
    if (installer.failed_part_count < int32_t(sizeof installer.failed_parts / sizeof installer.failed_parts[0])) {
        char* line = installer.failed_parts[installer.failed_part_count++];
        snprintf(line, sizeof installer.failed_parts[0], "The %s stays: %s.", part, installer_reason_shown(e));
    }
    fprintf(stderr, "%s: could not remove the %s: %s: %s\n", installer_name().c_str(), part, path.c_str(), strerror(e));
}

namespace {

// One part of a good install that could not be made: a line on the DONE
// page and one on stderr, each with the reason.
void part_failed(const char* part, const std::string& path, int e)
{
    if (installer.failed_part_count < int32_t(sizeof installer.failed_parts / sizeof installer.failed_parts[0])) {
        char* line = installer.failed_parts[installer.failed_part_count++];
        snprintf(line, sizeof installer.failed_parts[0], "No %s: %s.", part, installer_reason_shown(e));
    }
    fprintf(stderr, "%s: no %s: %s: %s\n", installer_name().c_str(), part, path.c_str(), strerror(e));
}

// What a new install made before it failed goes again: the lock file (while
// it is held, so that whoever waits for it starts again from the name) and
// the folders, deepest first. An install folder that held an install keeps
// everything, its earlier files being back in place.
struct undo_new_install {
    bool armed = true;
    std::string folder;
    bool lock_made = false;      // this install made the lock file and holds it
    std::vector<std::string> made;
    ~undo_new_install()
    {
        if (!armed) return;
        if (lock_made) unlink((folder + "/" + WIN_INSTALL_LOCK_FILE).c_str());
        for (size_t i = made.size(); i-- > 0;) rmdir(made[i].c_str());
    }
};

// The note in the home folder (install_journal.h), put back as it was when
// the install fails.
struct journal_scope {
    bool armed = false;
    install_journal before;
    ~journal_scope()
    {
        if (armed) journal_restore(before);
    }
};

// The line on stderr for a failed install, with the reason.
const char* install_failed(const char* message, const std::string& path, int e)
{
    fprintf(stderr, "%s: could not install: %s: %s\n", installer_name().c_str(), path.c_str(), strerror(e));
    return message;
}

}  // namespace

// The desktop's menu learns of new and removed entries (when the tool for it is there).
void refresh_desktop_menu()
{
    char tool[4096];
    if (!win_find_program("update-desktop-database", tool, sizeof tool)) return;
    std::string apps = places_applications();
    // No menu folder (an uninstall removed it already): nothing to learn.
    struct stat st;
    if (stat(apps.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    const char* argv[] = {tool, apps.c_str(), nullptr};
    win_run_program(argv, nullptr, 0, 10000);
}

bool installer_self(char* out, size_t out_size)
{
    if (!out || out_size == 0) return false;
    if (installer.self_path[0]) {
        snprintf(out, out_size, "%s", installer.self_path);
        return strlen(installer.self_path) < out_size;
    }
    ssize_t n = readlink("/proc/self/exe", out, out_size - 1);
    if (n <= 0 || size_t(n) >= out_size - 1) return false;
    out[n] = 0;
    return true;
}

const char* install_files(bool keep_lock)
{
    const char* folder = installer.install_folder;
    installer.notice = nullptr;
    installer.link_notice = nullptr;
    installer.menu_notice = nullptr;
    installer.failed_part_count = 0;
    installer.game_running = false;
    if (const char* problem = install_folder_problem(folder)) {
        fprintf(stderr, "%s: can't install into %s: %s\n", installer_name().c_str(), folder, problem);
        return problem;
    }
    // Every byte to be installed is read and checked before anything is
    // written, so a damaged installer leaves the folder as it was; what is
    // written is what was checked.
    self_file self;
    payload_bytes bytes;
    char why[256];
    std::string me = installer_name();
    if (!open_self(self) || !self.info.present) {
        fprintf(stderr, "%s: this program carries no game to install\n", me.c_str());
        return msg_broken;
    }
    if (!payload_load(self.fd, self.info, &bytes)) {
        fprintf(stderr, "%s: what this installer carries is damaged (a CRC does not match)\n", me.c_str());
        return msg_broken;
    }
    if (!bytes.pack.empty() && !pack_check(bytes.pack.data(), bytes.pack.size(), why, sizeof why)) {
        fprintf(stderr, "%s: this installer's file pack is refused: %s\n", me.c_str(), why);
        return msg_broken;
    }
    std::string dir = folder;
    // A folder of the user's own keeps every file: nothing is written there.
    auto users_folder = [&] {
        fprintf(stderr, "%s: can't install into %s: it holds files of its own and no Copper Kettle install\n",
                me.c_str(), folder);
        return msg_folder_in_use;
    };
    if (folder_holds_others_files(dir)) return users_folder();
    // Every folder this install may make, noted before the first is made.
    std::string apps = places_applications(), config = places_config_folder(), link = places_bin_link();
    bool named;
    std::string desktop = places_desktop(&named);
    std::vector<std::string> planned;
    for (const std::string& p : {dir, apps, config, link.substr(0, link.rfind('/'))})
        add_folders(&planned, places_missing_folders(p));
    if (installer.desktop_shortcut && named) add_folders(&planned, places_missing_folders(desktop));
    // The cache the desktop's tool may write beside the entry, when there is none.
    std::string cache = apps + "/" + menu_cache_file;
    struct stat st;
    char tool[4096];
    if (lstat(cache.c_str(), &st) != 0 && win_find_program("update-desktop-database", tool, sizeof tool))
        add_folders(&planned, {places_resolved(cache)});
    // What a run cut short made is this install's to list from now on.
    journal_scope note;
    journal_read(&note.before);
    add_folders(&planned, note.before.made);
    // An install that makes nothing (an update, most often) needs no note.
    install_journal j;
    j.installing = dir;
    j.made = planned;
    if (!planned.empty()) note.armed = journal_write(j);
    install_lock_scope scope;     // let go after the undo below
    // A failed install leaves the folder as it was: a new one takes away what
    // it made, an update puts its earlier files back.
    undo_new_install undo;
    undo.folder = dir;
    bool had_lock = lstat((dir + "/" + WIN_INSTALL_LOCK_FILE).c_str(), &st) == 0;
    if (!install_make_folders(folder, 0755, &undo.made)) return install_failed(msg_cant_create, dir, errno);

    // A running game's file could be renamed over, but the copy that Play or
    // the update then starts would run beside the old one on the same saves
    // and settings. So the install waits until the game has ended: it says so
    // here, and the update waits for it. The lock is taken before anything is
    // written, and a game started meanwhile waits for it.
    errno = 0;
    int taken = install_lock_take();
    installer.game_running = taken == WIN_LOCK_BUSY;
    if (taken != WIN_LOCK_TAKEN) {
        if (installer.game_running && install_lock_held_by_installer()) {
            // Not the game: another installer, whose work is not waited for.
            installer.game_running = false;
            fprintf(stderr, "%s: another installer is at work in %s\n", me.c_str(), folder);
            return msg_other_installer;
        }
        if (installer.game_running) return msg_cant_write;
        int e = errno ? errno : ENOLCK;
        bool full = e == ENOSPC || e == EDQUOT;
        return install_failed(full ? msg_no_space : msg_cant_write, dir + "/" + WIN_INSTALL_LOCK_FILE, e);
    }
    // Known only now, under the lock: whether an install is there already.
    undo.lock_made = !had_lock;
    if (folder_holds_others_files(dir)) return users_folder();
    undo.armed = !folder_holds_install(dir);
    game_lock lock;
    if (!install_lock_program((dir + "/" + game_file).c_str(), &lock.fd)) {
        installer.game_running = true;
        return msg_cant_write;
    }
    // Under the lock nobody else writes here: temporary files are a crash's.
    install_remove_leftovers(folder);

    // What the earlier pack listed and this one no longer ships (an update)
    // stays listed until the new files are in, and goes only then: a failed
    // update puts the earlier list back with its files. A files.txt in a
    // folder that held no install before (no lock file) is no list of ours.
    folder_fd listed_in;
    listed_in.fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<std::string> dropped;
    if (listed_in.fd >= 0 && had_lock && !undo.armed)
        dropped = pack_dropped(bytes.pack.data(), bytes.pack.size(), listed_in.fd);

    // The game, the pack's files and the uninstaller go in together or not at
    // all: an install without its uninstaller could not be removed. The
    // uninstaller is this program without its payload; when this program is
    // the installed uninstaller already, it stays as it is.
    install_batch batch;
    batch.folder = dir;
    install_batch_stage(&batch, game_file, bytes.game.data(), bytes.game.size(), 0755);
    uint64_t pack_total = 0;
    pack_stage(bytes.pack.data(), bytes.pack.size(), &batch, &pack_total, dropped);
    if (!same_file(self.fd, dir + "/" + uninstall_file))
        install_batch_stage(&batch, uninstall_file, bytes.program.data(), bytes.program.size(), 0755);
    // folders.txt goes in with them, naming every folder this install made or
    // may make for its entries: a disk that fills up later leaves it whole.
    std::vector<std::string> listed;
    if (listed_in.fd >= 0) listed = made_folders_read(listed_in.fd);
    std::vector<std::string> listed_before = listed;
    for (const std::string& m : undo.made) add_folders(&listed, {places_resolved(m)});
    add_folders(&listed, planned);
    std::string listed_text;
    for (const std::string& a : listed) listed_text += a + "\n";
    if (listed != listed_before)
        install_batch_stage(&batch, folders_file, listed_text.data(), listed_text.size(), 0644);
    if (!install_batch_commit(&batch))
        return install_failed(batch.result == write_no_space ? msg_no_space : msg_cant_write, dir + "/" + batch.failed,
                              batch.error);
    undo.armed = false;
    // The install is in; a list that could not be written afterwards still
    // names every file of ours, the dropped ones too.
    if (listed_in.fd >= 0 &&
        pack_drop(bytes.pack.data(), bytes.pack.size(), folder, listed_in.fd, dropped) != write_done)
        fprintf(stderr, "%s: could not rewrite %s/%s: %s\n", me.c_str(), folder, list_file, strerror(errno));

    // The install this one replaces (another folder picked with "Change", or
    // this one deleted since): its entries, record and command link become
    // this install's, and so do the folders it made for them.
    char registered[1024];
    std::string replaced = install_record_location(registered, sizeof registered) ? registered : "";
    std::vector<std::string> made = undo.made;

    // From here the install has gone well; each part that cannot be made is
    // named on the DONE page with its reason. A file or link under an entry's
    // name that is not this install's entry, nor the replaced one's, nor one
    // the installer wrote for a folder since deleted, is the user's own: it
    // stays, and the DONE page says so instead.
    auto ours_or_free = [&](const std::string& entry) {
        struct stat st;
        return lstat(entry.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) ||
               desktop_entry_names(entry, dir) || (!replaced.empty() && desktop_entry_names(entry, replaced)) ||
               desktop_entry_is_installers(entry);
    };
    std::string entry = desktop_entry_text(dir);
    bool menu = false;          // the menu has this install's entry
    if (!ours_or_free(apps + "/" + desktop_file)) {
        installer.menu_notice = msg_own_menu_entry;
    } else {
        install_remove_stale(apps.c_str(), desktop_file);
        menu = install_make_folders(apps.c_str(), 0755, &made) &&
               install_write_bytes(apps.c_str(), desktop_file, entry.data(), entry.size(), 0644) == write_done;
        if (!menu) part_failed("menu entry", apps + "/" + desktop_file, errno);
    }
    // The one on the desktop when asked for, else none.
    std::string on_desktop = desktop + "/" + desktop_file, shortcut_written;
    // The shortcut an earlier install wrote where the desktop's setting
    // pointed then: it goes when the desktop has moved since.
    std::string earlier_shortcut = install_record_value("DesktopShortcut");
    if (!earlier_shortcut.empty() && !same_folder(earlier_shortcut.substr(0, earlier_shortcut.rfind('/')), desktop) &&
        (desktop_entry_names(earlier_shortcut, dir) ||
         (!replaced.empty() && desktop_entry_names(earlier_shortcut, replaced))) &&
        unlink(earlier_shortcut.c_str()) != 0 && errno != ENOENT)
        installer_part_stays("desktop shortcut", earlier_shortcut, errno);
    if (installer.desktop_shortcut) {
        // The folder the desktop's setting names is made when missing; with no
        // desktop there is nowhere to put it.
        bool there = !desktop.empty() && ((stat(desktop.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ||
                                          (named && install_make_folders(desktop.c_str(), 0755, &made)));
        // Desktops start only entries marked as programs there.
        if (there) install_remove_stale(desktop.c_str(), desktop_file);
        if (!there) installer.notice = menu ? msg_no_desktop : msg_no_desktop_either;
        else if (!ours_or_free(on_desktop)) installer.notice = msg_own_desktop_entry;
        else if (install_write_bytes(desktop.c_str(), desktop_file, entry.data(), entry.size(), 0755) != write_done)
            part_failed("desktop shortcut", desktop + "/" + desktop_file, errno);
        else shortcut_written = on_desktop;
    } else if (!desktop.empty()) {
        if ((desktop_entry_names(on_desktop, dir) || (!replaced.empty() && desktop_entry_names(on_desktop, replaced))) &&
            unlink(on_desktop.c_str()) != 0 && errno != ENOENT)
            installer_part_stays("desktop shortcut", on_desktop, errno);
    }
    int linked = link_command(dir, replaced, &made);
    if (linked == link_users_own) installer.link_notice = menu ? msg_own_command : msg_own_command_stays;
    else if (linked == link_failed) part_failed("command", places_bin_link(), errno);

    bool config_there = install_make_folders(config.c_str(), 0755, &made);
    int config_error = errno;

    // The desktop's menu learns of the entry. The cache its tool writes
    // beside the entries, when there was none, is this install's to remove.
    bool had_cache = lstat(cache.c_str(), &st) == 0;
    refresh_desktop_menu();
    if (!had_cache && lstat(cache.c_str(), &st) == 0 && S_ISREG(st.st_mode)) made.push_back(cache);

    // folders.txt lists what the installs into this folder made, for its
    // uninstall; the record carries the same for whichever install takes it
    // over next.
    // Each as it lies on disk: the uninstall removes no folder spelled with
    // a ".." (a HOME of "/a/../b" would make every one of them so).
    for (std::string& m : made) m = places_resolved(m);
    listed_before = listed;
    add_folders(&listed, made);
    std::vector<std::string> recorded = install_record_made_folders();
    add_folders(&recorded, listed);
    if (listed != listed_before) {
        std::string text;
        for (const std::string& a : listed) text += a + "\n";
        install_write_bytes(folder, folders_file, text.data(), text.size(), 0644);
    }

    // The record counts the pack files this install wrote, in whole KiB.
    uint32_t kib = uint32_t((uint64_t(self.info.game_size) + pack_total) >> 10);
    std::string record = install_record_text(dir, kib, recorded, shortcut_written);
    install_remove_stale(config.c_str(), record_file);
    if (!config_there) part_failed("install record", config + "/" + record_file, config_error);
    else if (install_write_bytes(config.c_str(), record_file, record.data(), record.size(), 0644) != write_done)
        part_failed("install record", config + "/" + record_file, errno);

    // Every folder made is listed now: the note goes (one of an uninstall
    // cut short in another folder stays, for that folder's uninstall).
    note.armed = false;
    if (!note.before.removing.empty() && !journal_names(note.before, dir)) journal_restore(note.before);
    else journal_remove();

    // The renames above are made durable with the folder.
    int dfd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    scope.keep = keep_lock;
    return nullptr;
}

bool installer_carries_game()
{
    self_file self;
    return open_self(self) && self.info.present;
}

std::string installer_name()
{
    char self[1024];
    if (!installer_self(self, sizeof self)) return "copperkettle-installer";
    const char* slash = strrchr(self, '/');
    return slash ? slash + 1 : self;
}

void launch_game()
{
    std::string game = std::string(installer.install_folder) + "/" + game_file;
    // A lock still held (by the update) goes to the game with it.
    if (!win_launch_detached(game.c_str(), installer.install_folder, install_lock_share()))
        fprintf(stderr, "%s: could not start %s\n", installer_name().c_str(), game.c_str());
}
