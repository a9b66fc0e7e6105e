// installer/install_places.cpp — the per-user places of an install and the
// text of its record and desktop entries.
#include "installer/install_places.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

namespace {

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

}  // namespace

std::string places_home()
{
    const char* home = getenv("HOME");
    if (home && home[0] == '/') return home;
    const passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "/";
}

std::string places_default_install_folder() { return places_home() + "/.local/opt/copperkettle"; }
std::string places_applications() { return xdg_folder("XDG_DATA_HOME", ".local/share") + "/applications"; }
std::string places_config_folder() { return xdg_folder("XDG_CONFIG_HOME", ".config") + "/copperkettle"; }
std::string places_bin_link() { return places_home() + "/.local/bin/copperkettle"; }
std::string places_data_folder() { return xdg_folder("XDG_DATA_HOME", ".local/share") + "/copperkettle"; }

std::string places_desktop(bool* named)
{
    if (named) *named = true;
    char tool[4096], answer[4096];
    if (win_find_program("xdg-user-dir", tool, sizeof tool)) {
        const char* argv[] = {tool, "DESKTOP", nullptr};
        if (win_run_program(argv, answer, sizeof answer, 5000) && answer[0] == '/') return answer;
    }
    if (named) *named = false;
    return places_home() + "/Desktop";
}

bool install_folder_usable(const char* folder)
{
    if (!folder || folder[0] != '/') return false;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(folder);
    while (*p) {
        uint32_t c = *p++;
        if (c < 0x20 || c == 0x7F || c == '%') return false;
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0) return false;
        static const uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
        c &= 0x7Fu >> extra;
        for (int i = 0; i < extra; i++, p++) {
            if ((*p & 0xC0) != 0x80) return false;
            c = c << 6 | (*p & 0x3Fu);
        }
        // Overlong forms, surrogates and values past Unicode are not UTF-8.
        if (c < least[extra] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return false;
    }
    return true;
}

bool install_record_location(char* out, size_t out_size)
{
    if (!out || out_size == 0) return false;
    out[0] = 0;
    std::string path = places_config_folder() + "/" + record_file;
    FILE* f = fopen(path.c_str(), "r");
    if (!f) return false;
    static const char key[] = "InstallLocation=";
    char line[4200];
    bool found = false;
    while (!found && fgets(line, sizeof line, f)) {
        if (strncmp(line, key, strlen(key)) != 0) continue;
        char* value = line + strlen(key);
        value[strcspn(value, "\r\n")] = 0;
        found = install_folder_usable(value) && strlen(value) < out_size;
        if (found) memcpy(out, value, strlen(value) + 1);
    }
    fclose(f);
    return found;
}

std::string install_record_text(const std::string& folder, uint32_t estimated_kib)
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
