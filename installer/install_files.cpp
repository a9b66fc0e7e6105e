// installer/install_files.cpp — installing: the game program, the pack's
// files, the uninstaller, the desktop entries, the record and the command
// link; and starting the installed game.
#include "installer/file_pack.h"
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

// The command link: made, or moved to this install from the one it replaces.
// Anything else under that name is the user's own (a link to a build of
// theirs, a script) and stays; false then.
bool link_command(const std::string& folder, const std::string& replaced, std::vector<std::string>* made)
{
    std::string link = places_bin_link();
    std::string bin = link.substr(0, link.rfind('/'));
    struct stat st;
    if (lstat(link.c_str(), &st) == 0 && !command_link_leads_to(link, folder) &&
        (replaced.empty() || !command_link_leads_to(link, replaced)))
        return false;
    if (!install_make_folders(bin.c_str(), 0755, made)) return true;
    // A link is made only under a name that was free, so no file of anyone
    // else's is ever removed here.
    std::string temp, target = folder + "/" + game_file;
    for (int n = 0;; n++) {
        temp = bin + "/" + install_temp_prefix + "link-" + std::to_string(getpid()) + "-" + std::to_string(n);
        if (symlink(target.c_str(), temp.c_str()) == 0) break;
        if (errno != EEXIST || n == 99) return true;
    }
    if (rename(temp.c_str(), link.c_str()) != 0) unlink(temp.c_str());
    return true;
}

// The folders an install made, kept in folders.txt (merged with the list of
// earlier installs into the same folder) so that its uninstall can remove them
// once they are empty, and no others.
struct made_folders {
    std::string folder;
    std::vector<std::string> made;
    ~made_folders()
    {
        if (made.empty()) return;
        std::vector<std::string> all;
        if (FILE* f = fopen((folder + "/" + folders_file).c_str(), "r")) {
            char line[4200];
            while (fgets(line, sizeof line, f)) {
                line[strcspn(line, "\r\n")] = 0;
                if (line[0] == '/') all.push_back(line);
            }
            fclose(f);
        }
        for (const std::string& m : made)
            if (std::find(all.begin(), all.end(), m) == all.end()) all.push_back(m);
        std::string text;
        for (const std::string& a : all) text += a + "\n";
        install_write_bytes(folder.c_str(), folders_file, text.data(), text.size(), 0644);
    }
};

}  // namespace

// The desktop's menu learns of new and removed entries (when the tool for it is there).
void refresh_desktop_menu()
{
    char tool[4096];
    if (!win_find_program("update-desktop-database", tool, sizeof tool)) return;
    std::string apps = places_applications();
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
    install_lock_scope scope;     // let go after the list of folders is written
    made_folders made;
    made.folder = dir;
    if (!install_make_folders(folder, 0755, &made.made)) return msg_cant_create;

    // A running game's file could be renamed over, but the copy that Play or
    // the update then starts would run beside the old one on the same saves
    // and settings. So the install waits until the game has ended: it says so
    // here, and the update waits for it. The lock is taken before anything is
    // written, and a game started meanwhile waits for it.
    int taken = install_lock_take();
    installer.game_running = taken == WIN_LOCK_BUSY;
    if (taken != WIN_LOCK_TAKEN) return msg_cant_write;
    game_lock lock;
    if (!install_lock_program((dir + "/" + game_file).c_str(), &lock.fd)) {
        installer.game_running = true;
        return msg_cant_write;
    }

    int r = install_write_bytes(folder, game_file, bytes.game.data(), bytes.game.size(), 0755);
    if (r == write_cant_create) return msg_cant_write;
    if (r != write_done) return msg_no_space;

    uint64_t pack_total = 0;
    bool no_space = false;
    if (!unpack_file_pack(bytes.pack.data(), bytes.pack.size(), folder, true, &pack_total, &no_space))
        return no_space ? msg_no_space : msg_cant_write;

    // The uninstaller is this program without its payload; when this program
    // is the installed uninstaller already, it stays as it is. A failure here
    // leaves the install usable, so it is not reported.
    if (!same_file(self.fd, dir + "/" + uninstall_file))
        install_write_bytes(folder, uninstall_file, bytes.program.data(), bytes.program.size(), 0755);

    // The install this one replaces (another folder picked with "Change"):
    // its entries, record and command link become this install's.
    char registered[1024];
    std::string replaced = install_record_location(registered, sizeof registered) ? registered : "";

    // The menu entry always; the one on the desktop when asked for, else none.
    // A file or link of that name that is not this install's entry, nor the
    // replaced one's, nor one the installer wrote for a folder since deleted,
    // is the user's own: it stays, and the DONE page says so.
    auto ours_or_free = [&](const std::string& entry) {
        struct stat st;
        return lstat(entry.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) ||
               desktop_entry_names(entry, dir) || (!replaced.empty() && desktop_entry_names(entry, replaced)) ||
               desktop_entry_is_installers(entry);
    };
    std::string entry = desktop_entry_text(dir);
    std::string apps = places_applications();
    if (!ours_or_free(apps + "/" + desktop_file)) installer.menu_notice = msg_own_menu_entry;
    else if (install_make_folders(apps.c_str(), 0755, &made.made))
        install_write_bytes(apps.c_str(), desktop_file, entry.data(), entry.size(), 0644);
    bool named;
    std::string desktop = places_desktop(&named);
    std::string on_desktop = desktop + "/" + desktop_file;
    if (installer.desktop_shortcut) {
        // The folder the desktop's setting names is made when missing; with no
        // desktop there is nowhere to put it. The install has gone well either
        // way, and the DONE page says what came of it.
        struct stat st;
        bool there = !desktop.empty() && ((stat(desktop.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ||
                                          (named && install_make_folders(desktop.c_str(), 0755, &made.made)));
        // Desktops start only entries marked as programs there.
        if (!there) installer.notice = msg_no_desktop;
        else if (!ours_or_free(on_desktop)) installer.notice = msg_own_desktop_entry;
        else if (install_write_bytes(desktop.c_str(), desktop_file, entry.data(), entry.size(), 0755) != write_done)
            installer.notice = msg_desktop_failed;
    } else if (!desktop.empty()) {
        if (desktop_entry_names(on_desktop, dir) || (!replaced.empty() && desktop_entry_names(on_desktop, replaced)))
            unlink(on_desktop.c_str());
    }

    // The record counts the pack files this install wrote, in whole KiB.
    uint32_t kib = uint32_t((uint64_t(self.info.game_size) + pack_total) >> 10);
    std::string record = install_record_text(dir, kib);
    std::string config = places_config_folder();
    if (install_make_folders(config.c_str(), 0755, &made.made))
        install_write_bytes(config.c_str(), record_file, record.data(), record.size(), 0644);
    if (!link_command(dir, replaced, &made.made)) installer.link_notice = msg_own_command;

    // The renames above are made durable with the folder.
    int dfd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    refresh_desktop_menu();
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
