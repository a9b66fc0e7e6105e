// installer/install_places.cpp — the per-user places of an install and the
// text of its record and desktop entries.
#include "installer/install_places.h"
#include "installer/file_pack.h"
#include "installer/install_write.h"
#include "installer/installer.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A path without the slashes at its end ("/" stays "/").
std::string trimmed(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// An XDG variable counts only when it holds an absolute path.
std::string xdg_folder(const char* variable, const char* fallback_in_home)
{
    const char* v = getenv(variable);
    if (v && v[0] == '/') return v;
    return places_home() + "/" + fallback_in_home;
}

// A desktop entry's string value: backslashes doubled (the folder holds no
// control characters, so no other escape is needed).
std::string entry_string(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// One value of user-dirs.dirs: "$HOME/..." or an absolute path in double
// quotes, backslash escapes taken as the character after them.
bool user_dirs_value(const char* text, const std::string& home, std::string* out)
{
    while (*text == ' ' || *text == '\t') text++;
    if (*text != '"') return false;
    text++;
    std::string v;
    if (strncmp(text, "$HOME", 5) == 0 && (text[5] == '/' || text[5] == '"')) {
        v = home;
        text += 5;
    }
    for (; *text && *text != '"'; text++) {
        if (*text == '\\' && text[1]) text++;
        v += *text;
    }
    if (*text != '"' || v.empty() || v[0] != '/') return false;
    *out = trimmed(v);
    return true;
}

// The desktop's setting: the user-dirs file first (the desktop tools read it
// over the environment), then the environment.
bool desktop_setting(const std::string& home, std::string* out)
{
    std::string path = xdg_folder("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs";
    std::vector<std::string> lines;
    if (list_lines_read(AT_FDCWD, path.c_str(), PATH_MAX + 64, &lines)) {
        bool found = false;
        static const char key[] = "XDG_DESKTOP_DIR=";
        for (const std::string& line : lines) {
            size_t at = line.find_first_not_of(" \t");
            if (at == std::string::npos || line.compare(at, strlen(key), key) != 0) continue;
            // The last line that names it counts, as when the file is sourced.
            std::string v;
            if (user_dirs_value(line.c_str() + at + strlen(key), home, &v)) {
                *out = v;
                found = true;
            }
        }
        if (found) return true;
    }
    const char* v = getenv("XDG_DESKTOP_DIR");
    if (v && v[0] == '/') {
        *out = trimmed(v);
        return true;
    }
    return false;
}

}  // namespace

std::string places_home()
{
    // "/home/u/" and "/home/u" are one home: the paths built on it, and the
    // lists and entries that keep them, take one spelling.
    const char* home = getenv("HOME");
    if (home && home[0] == '/') return trimmed(home);
    const passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir && pw->pw_dir[0] == '/' ? trimmed(pw->pw_dir) : "/";
}

std::string places_default_install_folder() { return places_home() + "/.local/opt/copperkettle"; }
std::string places_applications() { return xdg_folder("XDG_DATA_HOME", ".local/share") + "/applications"; }
std::string places_config_folder() { return xdg_folder("XDG_CONFIG_HOME", ".config") + "/copperkettle"; }
std::string places_bin_link() { return places_home() + "/.local/bin/copperkettle"; }
std::string places_data_folder() { return xdg_folder("XDG_DATA_HOME", ".local/share") + "/copperkettle"; }

std::string places_desktop(bool* named)
{
    if (named) *named = false;
    std::string home = places_home(), setting;
    bool set = desktop_setting(home, &setting);
    if (!set) {
        // No setting: the desktop is ~/Desktop when there is one; none is made.
        struct stat st;
        std::string plain = home + "/Desktop";
        return stat(plain.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? plain : std::string();
    }
    // The desktop tools point the setting at the home folder once its desktop
    // folder is gone: there is no desktop then, and nothing goes into home.
    if (same_folder(setting, home)) return std::string();
    if (named) *named = true;
    return setting;
}

const char* install_folder_problem(const char* folder)
{
    if (!folder || folder[0] != '/') return msg_folder_not_full;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(folder);
    const char* problem = nullptr;
    while (*p) {
        uint32_t c = *p++;
        if (c < 0x20 || c == 0x7F) return msg_folder_control;
        if (c == '%' && !problem) problem = msg_folder_percent;
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0) return msg_folder_not_utf8;
        static const uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
        c &= 0x7Fu >> extra;
        for (int i = 0; i < extra; i++, p++) {
            if ((*p & 0xC0) != 0x80) return msg_folder_not_utf8;
            c = c << 6 | (*p & 0x3Fu);
        }
        // Overlong forms, surrogates and values past Unicode are not UTF-8.
        if (c < least[extra] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return msg_folder_not_utf8;
    }
    return problem;
}

bool install_folder_usable(const char* folder) { return install_folder_problem(folder) == nullptr; }

namespace {

// The record's lines, read whole; none when it is missing or no record of ours.
std::vector<std::string> record_lines()
{
    std::vector<std::string> lines;
    list_lines_read(AT_FDCWD, (places_config_folder() + "/" + record_file).c_str(), PATH_MAX + 64, &lines);
    return lines;
}

}  // namespace

bool install_record_location(char* out, size_t out_size)
{
    if (!out || out_size == 0) return false;
    out[0] = 0;
    static const char key[] = "InstallLocation=";
    for (const std::string& line : record_lines()) {
        if (line.compare(0, strlen(key), key) != 0) continue;
        std::string value = line.substr(strlen(key));
        if (install_folder_usable(value.c_str()) && value.size() < out_size) {
            memcpy(out, value.c_str(), value.size() + 1);
            return true;
        }
    }
    return false;
}

std::vector<std::string> install_record_made_folders()
{
    std::vector<std::string> made;
    static const char key[] = "MadeFolder=";
    for (const std::string& line : record_lines())
        if (line.compare(0, strlen(key), key) == 0 && line.size() > strlen(key) && line[strlen(key)] == '/')
            made.push_back(line.substr(strlen(key)));
    return made;
}

std::string install_record_value(const char* key)
{
    std::string k = std::string(key) + "=";
    for (const std::string& line : record_lines())
        if (line.compare(0, k.size(), k) == 0) return line.substr(k.size());
    return std::string();
}

bool install_record_names(const std::string& folder)
{
    char registered[1024];
    return install_record_location(registered, sizeof registered) &&
           (same_folder(registered, folder) || places_resolved(registered) == places_resolved(folder));
}

std::vector<std::string> places_missing_folders(const std::string& path)
{
    std::vector<std::string> missing;
    std::string at = trimmed(path);
    struct stat st;
    while (at.size() > 1 && at[0] == '/' && lstat(at.c_str(), &st) != 0) {
        missing.insert(missing.begin(), places_resolved(at));
        at = at.substr(0, at.rfind('/'));
        if (at.empty()) break;
    }
    return missing;
}

std::string install_record_text(const std::string& folder, uint32_t estimated_kib,
                                const std::vector<std::string>& made_folders, const std::string& desktop_shortcut)
{
    std::string s = "; Copper Kettle's installation, written by its installer and read by it to update or remove it\n"
                    "[Uninstall]\n";
    s += "DisplayName=Copper Kettle\n";
    s += "DisplayIcon=" + folder + "/" + icon_file + "\n";
    s += std::string("DisplayVersion=") + display_version + "\n";
    s += "Publisher=The Copper Kettle developers\n";
    s += "InstallLocation=" + folder + "\n";
    s += "UninstallString=\"" + folder + "/" + uninstall_file + "\" --uninstall\n";
    s += "NoModify=1\nNoRepair=1\n";
    s += "EstimatedSize=" + std::to_string(estimated_kib) + "\n";
    if (!desktop_shortcut.empty()) s += "DesktopShortcut=" + desktop_shortcut + "\n";
    for (const std::string& m : made_folders) s += "MadeFolder=" + m + "\n";
    return s;
}

std::string desktop_exec_argument(const std::string& arg)
{
    // Quoted, with the four characters that quoting reserves escaped; "%"
    // doubled so it is no field code; then the string value's own escape
    // doubles every backslash again.
    std::string quoted = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return entry_string(quoted);
}

std::string desktop_entry_text(const std::string& folder)
{
    std::string game = folder + "/" + game_file, uninstall = folder + "/" + uninstall_file;
    std::string s = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Vasko CD\n";
    s += "Exec=" + desktop_exec_argument(game) + "\n";
    s += "Path=" + entry_string(folder) + "\n";
    s += "Icon=" + entry_string(folder + "/" + icon_file) + "\n";
    s += "Terminal=false\nCategories=Game;\nActions=uninstall;\n\n";
    s += "[Desktop Action uninstall]\nName=Uninstall Copper Kettle\n";
    s += "Exec=" + desktop_exec_argument(uninstall) + " --uninstall " + desktop_exec_argument(folder) + "\n";
    return s;
}

bool same_folder(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty()) return false;
    if (trimmed(a) == trimmed(b)) return true;
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && S_ISDIR(sa.st_mode) && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool folder_holds_install(const std::string& folder)
{
    struct stat st;
    // The lock file is made empty and never written: one with anything in
    // it is the user's own file of that name.
    if (lstat((folder + "/" + WIN_INSTALL_LOCK_FILE).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0)
        return false;
    if (lstat((folder + "/" + list_file).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // A list far larger than any install writes is not one of ours.
    return uint64_t(st.st_size) <= list_size_max;
}

bool folder_holds_others_files(const std::string& folder)
{
    if (folder_holds_install(folder)) return false;
    // The lock file a cut-short install made is empty; one with anything in
    // it is the user's own file of that name.
    struct stat st;
    bool lock = lstat((folder + "/" + WIN_INSTALL_LOCK_FILE).c_str(), &st) == 0;
    if (lock && (!S_ISREG(st.st_mode) || st.st_size != 0)) return true;
    DIR* d = opendir(folder.c_str());
    if (!d) return false;
    bool others = false;
    while (const dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || name == WIN_INSTALL_LOCK_FILE ||
            name.compare(0, strlen(install_temp_prefix), install_temp_prefix) == 0)
            continue;
        // Beside that lock file, what the install renames in before its list.
        if (lock && (name == game_file || name == uninstall_file || name == folders_file)) continue;
        others = true;
        break;
    }
    closedir(d);
    return others;
}

// The folder a desktop entry file names in its Path=, unescaped; empty when
// the file is no plain file or names none.
static std::string desktop_entry_path(const std::string& entry_path)
{
    // Only a plain file is one this installer wrote: it writes no links, so a
    // link (into a folder of dotfiles, say) is the user's.
    struct stat st;
    if (lstat(entry_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::string();
    // Whole lines only: the end of a long line of the user's is no Path=.
    std::vector<std::string> lines;
    if (!list_lines_read(AT_FDCWD, entry_path.c_str(), PATH_MAX * 2 + 16, &lines)) return std::string();
    std::string path;
    for (const std::string& line : lines) {
        if (line.compare(0, 5, "Path=") != 0) continue;
        // A string value's escapes: \\, \s, \t, \n, \r.
        for (const char* p = line.c_str() + 5; *p; p++) {
            if (*p != '\\' || !p[1]) {
                path += *p;
                continue;
            }
            p++;
            path += *p == 's' ? ' ' : *p == 't' ? '\t' : *p == 'n' ? '\n' : *p == 'r' ? '\r' : *p;
        }
        if (!path.empty()) break;
    }
    return path;
}

bool desktop_entry_names(const std::string& entry_path, const std::string& folder)
{
    std::string path = desktop_entry_path(entry_path);
    return !path.empty() && (same_folder(path, folder) || places_resolved(path) == places_resolved(folder));
}

bool desktop_entry_is_installers(const std::string& entry_path)
{
    std::string path = desktop_entry_path(entry_path);
    if (path.empty()) return false;
    std::string want = desktop_entry_text(path), text;
    FILE* f = fopen(entry_path.c_str(), "rb");
    if (!f) return false;
    char buf[4096];
    size_t n;
    while (text.size() <= want.size() && (n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
    return text == want;
}

bool command_link_leads_to(const std::string& link, const std::string& folder)
{
    struct stat st;
    if (lstat(link.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    std::string game = trimmed(folder) + "/" + game_file;
    char to[4096];
    ssize_t n = readlink(link.c_str(), to, sizeof to - 1);
    if (n > 0 && std::string(to, size_t(n)) == game) return true;
    // The game's name in the folder on disk, however either is spelled (a
    // HOME through a link): also once the game itself is gone, so that an
    // uninstall cut short still knows the link for this install's.
    if (n > 0 && to[0] == '/') {
        std::string text(to, size_t(n));
        size_t slash = text.rfind('/');
        if (text.substr(slash + 1) == game_file && slash > 0 &&
            (same_folder(text.substr(0, slash), folder) ||
             places_resolved(text.substr(0, slash)) == places_resolved(folder)))
            return true;
    }
    struct stat a, b;
    return stat(link.c_str(), &a) == 0 && stat(game.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string places_resolved(const std::string& path)
{
    // The longest leading part that exists, resolved, and the rest as it is.
    std::string head = trimmed(path), tail;
    while (!head.empty()) {
        char real[PATH_MAX];
        if (realpath(head.c_str(), real)) return trimmed(std::string(real) + tail);
        size_t slash = head.rfind('/');
        if (slash == std::string::npos) break;
        tail = head.substr(slash) + tail;
        head.resize(slash);
    }
    return path;
}
