// tests/installer/installer_rig.h — a throw-away user for the installer: a
// home folder with its XDG folders inside, a PATH of stand-in helper programs
// (desktop folder, menu refresh, folder chooser), an installer file made the
// way the build makes one, and file helpers.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "installer/file_pack.h"
#include "installer/install_places.h"
#include "installer/installer.h"
#include "installer/payload.h"
#include "tests/platform/file_rig.h"

namespace rig {

namespace fs = std::filesystem;

// With these permissions.
inline void write_file(const std::string& path, const std::string& bytes, fs::perms perms)
{
    write_file(path, bytes);
    fs::permissions(path, perms);
}

inline bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A pack of the files given, in order, as the packing tool writes one.
struct pack_file {
    std::string name, data;
};
inline std::string le(uint32_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; i++) s.push_back(char(v >> (8 * i)));
    return s;
}
inline std::string record(const std::string& name, const std::string& data)
{
    return le(uint32_t(name.size()), 2) + name + le(uint32_t(data.size()), 4) + data;
}
inline std::string make_pack(const std::vector<pack_file>& files)
{
    std::string s = "CKL1";
    for (const pack_file& f : files) s += record(f.name, f.data);
    return s;
}

// An installer file: a program part, the game and the pack, and the trailer.
inline std::string make_installer(const std::string& program, const std::string& game, const std::string& pack)
{
    uint8_t t[payload_trailer_size];
    payload_trailer(t, program.data(), program.size(), game.data(), game.size(), pack.data(), pack.size());
    return program + game + pack + std::string(reinterpret_cast<const char*>(t), sizeof t);
}

// A stand-in game: a script that notes where and how it was started.
inline std::string fake_game(const std::string& note)
{
    return "#!/bin/sh\npwd > '" + note + ".tmp'; echo \"$#\" >> '" + note + ".tmp'; /bin/mv '" + note + ".tmp' '" + note + "'\n";
}

// A throw-away user: HOME, XDG_DATA_HOME and XDG_CONFIG_HOME inside one
// folder, PATH only a folder of stand-ins. Everything goes back at the end.
struct user {
    std::string root, home, data, config, bin, folder;
    std::map<std::string, std::string> saved;
    bool had[6] = {};
    static constexpr const char* vars[6] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "PATH", "XDG_CURRENT_DESKTOP",
                                            "XDG_DESKTOP_DIR"};

    user()
    {
        char t[] = "/tmp/ck_installer.XXXXXX";
        root = mkdtemp(t) ? t : "/tmp/ck_installer.failed";
        home = root + "/home";
        data = home + "/.local/share";
        config = home + "/.config";
        bin = root + "/bin";
        folder = home + "/.local/opt/copperkettle";
        fs::create_directories(home);
        fs::create_directories(bin);
        for (int i = 0; i < 6; i++) {
            const char* v = getenv(vars[i]);
            had[i] = v != nullptr;
            if (v) saved[vars[i]] = v;
        }
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("PATH", bin.c_str(), 1);
        unsetenv("XDG_CURRENT_DESKTOP");
        unsetenv("XDG_DESKTOP_DIR");
        installer = installer_state{};
    }
    ~user()
    {
        for (int i = 0; i < 6; i++) {
            if (had[i]) setenv(vars[i], saved[vars[i]].c_str(), 1);
            else unsetenv(vars[i]);
        }
        std::error_code ec;
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
        installer = installer_state{};
    }
    std::string file(const std::string& name) const { return root + "/" + name; }

    // A helper program on PATH: a shell script (built-ins and printf only).
    void tool(const std::string& name, const std::string& body)
    {
        write_file(bin + "/" + name, "#!/bin/sh\n" + body, fs::perms::owner_all);
    }
    // The desktop's user-dirs setting, as the desktop tools write it
    // ("$HOME/..." or an absolute path).
    void desktop_setting(const std::string& value) { write_file(config + "/user-dirs.dirs", "# written by the desktop\nXDG_DESKTOP_DIR=\"" + value + "\"\n"); }
    // The setting naming this desktop folder (made too).
    void desktop_at(const std::string& dir)
    {
        fs::create_directories(dir);
        desktop_setting(dir);
    }
    std::string desktop_entry() const { return data + "/applications/copperkettle.desktop"; }
    std::string record() const { return config + "/copperkettle/install.ini"; }
    std::string link() const { return home + "/.local/bin/copperkettle"; }

    // An installer file in the root, used as the running program.
    std::string use_installer(const std::string& program, const std::string& game, const std::string& pack,
                              const std::string& name = "installer")
    {
        std::string path = file(name);
        write_file(path, make_installer(program, game, pack), fs::perms::owner_all);
        use_program(path);
        return path;
    }
    void use_program(const std::string& path) { snprintf(installer.self_path, sizeof installer.self_path, "%s", path.c_str()); }
};

// The desktop's own menu tool where the machine has it (setup.sh installs it):
// it writes the menu's cache beside the entries, as on a usual desktop.
inline std::string real_menu_tool()
{
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        std::string path = std::string(dir) + "/update-desktop-database";
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return "";
}

// The value of NAME= in a line-based file, or "(none)".
inline std::string value_of(const std::string& text, const std::string& name)
{
    size_t at = text.find("\n" + name + "=");
    if (at == std::string::npos) return "(none)";
    at += name.size() + 2;
    return text.substr(at, text.find('\n', at) - at);
}

}  // namespace rig
