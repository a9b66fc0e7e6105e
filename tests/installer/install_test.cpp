// Installing, updating and removing in a throw-away home: every file and
// entry an install makes, what a second install changes, the record's
// estimated size, folders that cannot be made, a disk that fills up, the
// uninstall with its file list, and the refusal while the game runs.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include "installer/install_write.h"
#include "tests/installer/installer_rig.h"

namespace {

namespace fs = std::filesystem;

const std::string program_part = "#!/bin/sh\necho the uninstaller\n";

struct fixture {
    rig::user u;
    std::string game = rig::fake_game(u.file("launched"));
    std::string icon = rig::pattern(3000, 7), licence = "OFL\n";
    std::string pack = rig::make_pack({{"copperkettle.png", icon}, {"OFL.txt", licence}});

    fixture(bool desktop = true)
    {
        if (desktop) u.desktop_at(u.home + "/Schreibtisch");
        u.use_installer(program_part, game, pack);
        snprintf(installer.install_folder, sizeof installer.install_folder, "%s", u.folder.c_str());
    }
    std::string desktop_entry_on_desktop() const { return u.home + "/Schreibtisch/copperkettle.desktop"; }
};

fs::perms mode_of(const std::string& path) { return fs::status(path).permissions() & fs::perms::all; }

TEST(install, a_fresh_install_writes_every_file_and_entry)
{
    fixture f;
    // A game data folder from earlier play is never touched.
    rig::write_file(f.u.data + "/copperkettle/copperkettle.ini", "volume = 5\n");
    ASSERT_EQ(install_files(), nullptr);
    const std::string& dir = f.u.folder;

    EXPECT_EQ(rig::names_in(dir), (std::vector<std::string>{"OFL.txt", "copperkettle", "copperkettle.png", "files.txt",
                                                         "folders.txt", "install.lock", "uninstall"}));
    EXPECT_EQ(rig::read_file(dir + "/copperkettle"), f.game);
    EXPECT_EQ(mode_of(dir + "/copperkettle"), fs::perms(0755));
    EXPECT_EQ(rig::read_file(dir + "/uninstall"), program_part);
    EXPECT_EQ(mode_of(dir + "/uninstall"), fs::perms(0755));
    EXPECT_EQ(rig::read_file(dir + "/copperkettle.png"), f.icon);
    EXPECT_EQ(rig::read_file(dir + "/OFL.txt"), f.licence);
    EXPECT_EQ(rig::read_file(dir + "/files.txt"), "copperkettle.png\nOFL.txt\n");

    std::string entry = rig::read_file(f.u.desktop_entry());
    EXPECT_EQ(entry.substr(0, 16), "[Desktop Entry]\n");
    EXPECT_EQ(rig::value_of(entry, "Type"), "Application");
    EXPECT_EQ(rig::value_of(entry, "Name"), "Vasko CD");
    EXPECT_EQ(rig::value_of(entry, "Exec"), "\"" + dir + "/copperkettle\"");
    EXPECT_EQ(rig::value_of(entry, "Path"), dir);
    EXPECT_EQ(rig::value_of(entry, "Icon"), dir + "/copperkettle.png");
    EXPECT_EQ(rig::value_of(entry, "Actions"), "uninstall;");
    std::string action = entry.substr(entry.find("[Desktop Action uninstall]"));
    EXPECT_EQ(rig::value_of(action, "Exec"), "\"" + dir + "/uninstall\" --uninstall \"" + dir + "\"");
    EXPECT_EQ(rig::read_file(f.desktop_entry_on_desktop()), entry);
    EXPECT_EQ(access(f.desktop_entry_on_desktop().c_str(), X_OK), 0);

    std::string record = rig::read_file(f.u.record());
    EXPECT_EQ(rig::value_of(record, "InstallLocation"), dir);
    EXPECT_EQ(rig::value_of(record, "DisplayName"), "Copper Kettle");
    EXPECT_EQ(rig::value_of(record, "DisplayVersion"), "1.1");
    EXPECT_EQ(rig::value_of(record, "DisplayIcon"), dir + "/copperkettle.png");
    EXPECT_EQ(rig::value_of(record, "UninstallString"), "\"" + dir + "/uninstall\" --uninstall");
    EXPECT_EQ(rig::value_of(record, "NoModify"), "1");
    EXPECT_EQ(rig::value_of(record, "NoRepair"), "1");
    EXPECT_EQ(rig::value_of(record, "EstimatedSize"), std::to_string((f.game.size() + f.icon.size() + f.licence.size()) >> 10));
    EXPECT_NE(rig::value_of(record, "Publisher"), "(none)");

    EXPECT_EQ(fs::read_symlink(f.u.link()), dir + "/copperkettle");
    EXPECT_EQ(rig::read_file(f.u.data + "/copperkettle/copperkettle.ini"), "volume = 5\n");
    EXPECT_EQ(rig::names_in(f.u.data + "/copperkettle"), std::vector<std::string>{"copperkettle.ini"});
}

TEST(install, installing_again_replaces_files_and_follows_the_desktop_box)
{
    fixture f;
    ASSERT_EQ(install_files(), nullptr);
    ASSERT_TRUE(rig::exists(f.desktop_entry_on_desktop()));
    // A newer installer with another game and a pack of other files.
    std::string game2 = f.game + "# second\n";
    f.u.use_installer(program_part, game2, rig::make_pack({{"copperkettle.png", f.icon}}));
    installer.desktop_shortcut = 0;
    // A file of the user's beside the command link, named like a temporary one.
    const std::string users = std::string(install_temp_prefix) + "link";
    rig::write_file(f.u.home + "/.local/bin/" + users, "mine");
    ASSERT_EQ(install_files(), nullptr);
    EXPECT_EQ(rig::read_file(f.u.folder + "/copperkettle"), game2);
    EXPECT_EQ(rig::read_file(f.u.folder + "/files.txt"), "copperkettle.png\n");
    EXPECT_FALSE(rig::exists(f.desktop_entry_on_desktop()));
    EXPECT_TRUE(rig::exists(f.u.desktop_entry()));
    // Nothing but the installed files: no temporary names, no second link,
    // and no OFL.txt, which the newer pack no longer ships.
    EXPECT_EQ(rig::names_in(f.u.folder), (std::vector<std::string>{"copperkettle", "copperkettle.png", "files.txt",
                                                                 "folders.txt", "install.lock", "uninstall"}));
    EXPECT_EQ(rig::names_in(f.u.home + "/.local/bin"), (std::vector<std::string>{users, "copperkettle"}));
    EXPECT_EQ(rig::read_file(f.u.home + "/.local/bin/" + users), "mine");
    installer.desktop_shortcut = 1;
    ASSERT_EQ(install_files(), nullptr);
    EXPECT_TRUE(rig::exists(f.desktop_entry_on_desktop()));
}

// The game program is replaced by a rename: a running copy keeps its old
// file, and the new one is whole.
TEST(install, an_update_replaces_the_program_without_writing_into_it)
{
    fixture f;
    ASSERT_EQ(install_files(), nullptr);
    int old_fd = open((f.u.folder + "/copperkettle").c_str(), O_RDONLY);
    ASSERT_GE(old_fd, 0);
    std::string game2 = f.game + "# second\n";
    f.u.use_installer(program_part, game2, f.pack);
    ASSERT_EQ(install_files(), nullptr);
    char buf[4096];
    ssize_t n = pread(old_fd, buf, sizeof buf, 0);
    close(old_fd);
    EXPECT_EQ(std::string(buf, size_t(n > 0 ? n : 0)), f.game);
    EXPECT_EQ(rig::read_file(f.u.folder + "/copperkettle"), game2);
}

// The locks a running game holds: the install's lock file (shared), or, for a
// game from before that file, its own program file.
struct game_holder_case {
    const char* name;
    const char* file;
};
const game_holder_case game_holders[] = {
    {"a game holding the install's lock", "install.lock"},
    {"a game from before the lock file, holding its own file", "copperkettle"},
};

// While a game holds its lock the installed program is not replaced (the new
// copy would run beside the old one); once it lets go the install goes
// through. The lock file stays the same file across every install, so a lock
// taken on it before an update still counts after it.
TEST(install, waits_while_the_game_holds_its_lock)
{
    for (const game_holder_case& c : game_holders) {
        SCOPED_TRACE(c.name);
        fixture f;
        ASSERT_EQ(install_files(), nullptr);
        const std::string lock = f.u.folder + "/install.lock";
        struct stat first;
        ASSERT_EQ(stat(lock.c_str(), &first), 0);
        int held = open((f.u.folder + "/" + c.file).c_str(), O_RDONLY);
        ASSERT_EQ(flock(held, LOCK_SH), 0);
        std::string game2 = f.game + "# second\n";
        f.u.use_installer(program_part, game2, f.pack);
        EXPECT_STREQ(install_files(), msg_cant_write);
        EXPECT_EQ(rig::read_file(f.u.folder + "/copperkettle"), f.game);
        close(held);
        ASSERT_EQ(install_files(), nullptr);
        EXPECT_EQ(rig::read_file(f.u.folder + "/copperkettle"), game2);

        struct stat after;
        ASSERT_EQ(stat(lock.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, first.st_ino) << "the lock file was replaced";
        EXPECT_EQ(rig::read_file(f.u.folder + "/files.txt").find("install.lock"), std::string::npos);
        // The install let its lock go.
        held = open(lock.c_str(), O_RDONLY);
        EXPECT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
        close(held);
    }
}

// Installing twice in one run, the first time failing in the pack, gives
// the estimate of one good install; the failed one leaves the folder as it was.
TEST(install, a_failed_install_does_not_count_twice)
{
    fixture f;
    f.u.use_installer(program_part, rig::pattern(5000, 2), rig::make_pack({{"a.dat", rig::pattern(3000, 3)}}));
    ASSERT_EQ(install_files(), nullptr);
    f.u.use_installer(program_part, rig::pattern(5000, 2), rig::make_pack({{"a.dat", rig::pattern(3000, 3)}, {"b.dat", rig::pattern(4000, 4)}}));
    fs::create_directories(f.u.folder + "/b.dat/x");    // b.dat cannot be written
    auto names = rig::names_in(f.u.folder);
    EXPECT_STREQ(install_files(), msg_cant_write);
    EXPECT_EQ(rig::names_in(f.u.folder), names);
    fs::remove_all(f.u.folder + "/b.dat");
    ASSERT_EQ(install_files(), nullptr);
    EXPECT_EQ(rig::value_of(rig::read_file(f.u.record()), "EstimatedSize"), std::to_string((5000 + 3000 + 4000) >> 10));
}

TEST(install, the_uninstall_only_build_says_it_is_broken)
{
    fixture f;
    rig::write_file(f.u.file("bare"), program_part, fs::perms::owner_all);
    snprintf(installer.self_path, sizeof installer.self_path, "%s", f.u.file("bare").c_str());
    EXPECT_STREQ(install_files(), msg_broken);
    EXPECT_FALSE(rig::exists(f.u.folder + "/copperkettle"));
    EXPECT_FALSE(rig::exists(f.u.record()));
}

// Every file of a folder, with its bytes, to see that nothing changed.
std::map<std::string, std::string> snapshot(const std::string& dir)
{
    std::map<std::string, std::string> all;
    if (!rig::exists(dir)) return all;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        all[e.path().string()] = e.is_regular_file() ? rig::read_file(e.path().string()) : "(folder)";
    return all;
}

// An installer damaged after the build, or carrying a pack the install must
// not write, installs nothing: not into a fresh folder (which is not even
// made) and not over an earlier install, whose files stay as they were.
TEST(install, a_damaged_or_unsafe_payload_installs_nothing)
{
    struct payload_case {
        const char* name;
        std::function<std::string(const std::string& program, const std::string& game, const std::string& pack)> make;
    };
    auto cut = [](std::string s, size_t at, size_t n) { return s.erase(at, n); };
    auto invert = [](std::string s, size_t at) {
        s[at] = char(~s[at]);
        return s;
    };
    const payload_case cases[] = {
        {"1,000 bytes cut out of the pack",
         [&](auto& p, auto& g, auto& k) { return cut(rig::make_installer(p, g, k), p.size() + g.size() + 500, 1000); }},
        {"one byte of the game inverted",
         [&](auto& p, auto& g, auto& k) { return invert(rig::make_installer(p, g, k), p.size() + g.size() / 2); }},
        {"one byte of the pack inverted",
         [&](auto& p, auto& g, auto& k) { return invert(rig::make_installer(p, g, k), p.size() + g.size() + 30); }},
        {"a pack cut short, its CRC made to match",
         [](auto& p, auto& g, auto& k) { return rig::make_installer(p, g, k.substr(0, k.size() - 1)); }},
        {"a pack with another magic",
         [](auto& p, auto& g, auto& k) { return rig::make_installer(p, g, "CKL0" + k.substr(4)); }},
        {"a pack record named like the game",
         [](auto& p, auto& g, auto& k) { return rig::make_installer(p, g, k + rig::record("copperkettle", "evil")); }},
        {"a pack record named like the file list",
         [](auto& p, auto& g, auto& k) { return rig::make_installer(p, g, k + rig::record("files.txt", "")); }},
        {"a pack naming the icon twice",
         [](auto& p, auto& g, auto& k) { return rig::make_installer(p, g, k + rig::record("copperkettle.png", "x")); }},
    };
    for (bool earlier : {false, true}) {
        for (const payload_case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (earlier ? ", over an earlier install" : ", into a fresh folder"));
            fixture f;
            // Larger than the cut, so that the trailer's sizes still fit the file.
            std::string program = program_part + "# " + std::string(2000, 'p') + "\n", game = rig::pattern(20000, 4);
            if (earlier) {
                ASSERT_EQ(install_files(), nullptr);
            }
            std::map<std::string, std::string> folder = snapshot(f.u.folder), data = snapshot(f.u.data),
                                               config = snapshot(f.u.config), desktop = snapshot(f.u.home + "/Schreibtisch");
            rig::write_file(f.u.file("damaged"), c.make(program, game, f.pack), fs::perms::owner_all);
            f.u.use_program(f.u.file("damaged"));
            EXPECT_STREQ(install_files(), msg_broken);
            EXPECT_EQ(rig::exists(f.u.folder), earlier);
            EXPECT_EQ(snapshot(f.u.folder), folder);
            EXPECT_EQ(snapshot(f.u.data), data);
            EXPECT_EQ(snapshot(f.u.config), config);
            EXPECT_EQ(snapshot(f.u.home + "/Schreibtisch"), desktop);
            EXPECT_EQ(rig::exists(f.u.link()), earlier);
        }
    }
}

// The installed uninstaller run with --update installs over itself: its own
// file stays as it is.
TEST(install, the_installed_uninstaller_is_not_written_over_itself)
{
    fixture f;
    ASSERT_EQ(install_files(), nullptr);
    std::string self = f.u.folder + "/uninstall";
    rig::write_file(self, rig::make_installer(program_part, f.game, f.pack), fs::perms::owner_all);
    struct stat before;
    stat(self.c_str(), &before);
    snprintf(installer.self_path, sizeof installer.self_path, "%s", self.c_str());
    ASSERT_EQ(install_files(), nullptr);
    struct stat after;
    stat(self.c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(rig::read_file(self), rig::make_installer(program_part, f.game, f.pack));
}

// A command of the user's own under the command's name (a link to a build of
// theirs, a link leading nowhere, a script) is neither replaced by the install
// nor removed by the uninstall, and the DONE page says so. A link left by the
// install this one replaces is taken over.
TEST(install, a_command_of_the_users_own_stays)
{
    struct own_case {
        const char* name;
        std::function<void(rig::user&)> make;
    };
    const own_case cases[] = {
        {"a script", [](rig::user& u) { rig::write_file(u.link(), "#!/bin/sh\necho my own\n", fs::perms::owner_all); }},
        {"a link to a build of the user's",
         [](rig::user& u) {
             rig::write_file(u.file("src/build/copperkettle"), "#!/bin/sh\n", fs::perms::owner_all);
             fs::create_directories(u.home + "/.local/bin");
             fs::create_symlink(u.file("src/build/copperkettle"), u.link());
         }},
        {"a link leading nowhere",
         [](rig::user& u) {
             fs::create_directories(u.home + "/.local/bin");
             fs::create_symlink(u.file("gone/copperkettle"), u.link());
         }},
    };
    for (const own_case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture f;
        c.make(f.u);
        auto what = [&] {
            return fs::is_symlink(f.u.link()) ? "-> " + fs::read_symlink(f.u.link()).string() : rig::read_file(f.u.link());
        };
        std::string before = what();
        ASSERT_EQ(install_files(), nullptr);
        EXPECT_EQ(what(), before);
        EXPECT_STREQ(installer.link_notice, msg_own_command);
        ASSERT_EQ(install_files(), nullptr);      // an update leaves it too
        EXPECT_EQ(what(), before);
        ASSERT_EQ(uninstall_files(), nullptr);
        EXPECT_EQ(what(), before);
        EXPECT_FALSE(rig::exists(f.u.folder));
    }

    // The link of the install this one replaces (another folder) is taken over.
    fixture f;
    ASSERT_EQ(install_files(), nullptr);
    std::string other = f.u.file("Games/copperkettle");
    snprintf(installer.install_folder, sizeof installer.install_folder, "%s", other.c_str());
    ASSERT_EQ(install_files(), nullptr);
    EXPECT_EQ(fs::read_symlink(f.u.link()), other + "/copperkettle");
    EXPECT_EQ(installer.link_notice, nullptr);
}

TEST(install, without_a_desktop_folder_only_the_menu_entry_is_made)
{
    fixture f(false);
    ASSERT_EQ(install_files(), nullptr);
    EXPECT_TRUE(rig::exists(f.u.desktop_entry()));
    EXPECT_FALSE(rig::exists(f.u.home + "/Desktop"));
    EXPECT_STREQ(installer.notice, msg_no_desktop);
    // With no setting an existing ~/Desktop is the desktop.
    fs::create_directories(f.u.home + "/Desktop");
    ASSERT_EQ(install_files(), nullptr);
    EXPECT_TRUE(rig::exists(f.u.home + "/Desktop/copperkettle.desktop"));
    EXPECT_EQ(installer.notice, nullptr);
}

// The desktop folder the user-dirs setting names is made when it is missing;
// a setting that names the home folder itself (what the desktop tools write
// once ~/Desktop is deleted) and no setting without a ~/Desktop mean no
// desktop: nothing is written into the home folder and no folder is made.
// An entry that cannot be written is said to have failed, with why. The install is
// good either way, and with the box clear nothing is made or said.
TEST(install, the_desktop_folder_follows_the_setting)
{
    struct desktop_case {
        const char* name;
        const char* setting;     // the user-dirs value; null: none
        const char* environment; // XDG_DESKTOP_DIR; null: unset
        const char* desktop;     // where the entry goes, in the home folder; null: nowhere
        bool there, blocked, box;
        const char* notice;
    };
    const desktop_case cases[] = {
        {"the named folder is there", "$HOME/Desk", nullptr, "Desk", true, false, true, nullptr},
        {"an absolute setting", "HOME/Desk", nullptr, "Desk", true, false, true, nullptr},
        {"the named folder is missing: made", "$HOME/Schreibtisch/sub", nullptr, "Schreibtisch/sub", false, false, true, nullptr},
        {"the named folder is missing and the box clear", "$HOME/Schreibtisch", nullptr, nullptr, false, false, false, nullptr},
        {"a folder stands at the entry's name", "$HOME/Desk", nullptr, "Desk", true, true, true, nullptr},
        {"the setting names the home folder", "$HOME/", nullptr, nullptr, false, false, true, msg_no_desktop},
        {"the setting names the home folder, no slash", "$HOME", nullptr, nullptr, false, false, true, msg_no_desktop},
        {"no setting and no ~/Desktop", nullptr, nullptr, nullptr, false, false, true, msg_no_desktop},
        {"no setting, an existing ~/Desktop", nullptr, nullptr, "Desktop", true, false, true, nullptr},
        {"a relative setting counts as none", "Desk", nullptr, nullptr, false, false, true, msg_no_desktop},
        {"only the environment names it", nullptr, "HOME/Env", "Env", false, false, true, nullptr},
        {"the file wins over the environment", "$HOME/Desk", "HOME/Env", "Desk", true, false, true, nullptr},
        {"the environment names the home folder", nullptr, "HOME", nullptr, false, false, true, msg_no_desktop},
    };
    // "HOME" at the start of a value above stands for the home folder's path.
    auto expand = [](const std::string& v, const std::string& home) { return v.rfind("HOME", 0) == 0 ? home + v.substr(4) : v; };
    for (const desktop_case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture f(false);
        if (c.setting) f.u.desktop_setting(expand(c.setting, f.u.home));
        if (c.environment) setenv("XDG_DESKTOP_DIR", expand(c.environment, f.u.home).c_str(), 1);
        std::string desktop = c.desktop ? f.u.home + "/" + c.desktop : "";
        if (c.there) fs::create_directories(desktop);
        if (c.blocked) rig::write_file(desktop + "/copperkettle.desktop/inside", "x");
        installer.desktop_shortcut = c.box ? 1 : 0;
        ASSERT_EQ(install_files(), nullptr);
        if (c.desktop) {
            EXPECT_EQ(fs::is_regular_file(desktop + "/copperkettle.desktop"), c.box && !c.blocked);
            EXPECT_TRUE(rig::exists(desktop));
        } else {
            // Nothing but the install's own folders in the home folder.
            for (const std::string& name : rig::names_in(f.u.home))
                EXPECT_TRUE(name == ".local" || name == ".config") << name;
        }
        EXPECT_FALSE(rig::exists(f.u.home + "/copperkettle.desktop"));
        EXPECT_EQ(rig::exists(f.u.home + "/Desktop"), c.desktop && std::string(c.desktop) == "Desktop");
        EXPECT_STREQ(installer.notice ? installer.notice : "(none)", c.notice ? c.notice : "(none)");
        // An entry that could not be written is one line with its reason.
        ASSERT_EQ(installer.failed_part_count, c.blocked ? 1 : 0);
        if (c.blocked) {
            EXPECT_STREQ(installer.failed_parts[0], "No desktop shortcut: a folder is in the way.");
        }
        EXPECT_TRUE(rig::exists(f.u.desktop_entry()));
        unsetenv("XDG_DESKTOP_DIR");
    }
}

TEST(install, the_desktop_menu_is_refreshed_when_its_tool_is_there)
{
    fixture f;
    f.u.tool("update-desktop-database", "printf '%s\\n' \"$@\" >> '" + f.u.file("refreshed") + "'\n");
    ASSERT_EQ(install_files(), nullptr);
    EXPECT_EQ(rig::read_file(f.u.file("refreshed")), f.u.data + "/applications\n");
    ASSERT_EQ(uninstall_files(), nullptr);
    EXPECT_EQ(rig::read_file(f.u.file("refreshed")), f.u.data + "/applications\n" + f.u.data + "/applications\n");
}

struct unusable_case {
    const char* name;
    std::string folder;
    const char* message;
};

// A folder that cannot be made says so; one whose name cannot be registered
// says why, and nothing of it is made.
TEST(install, a_folder_that_cannot_be_made_is_refused)
{
    fixture f;
    rig::write_file(f.u.file("plain-file"), "x");
    std::vector<unusable_case> cases = {
        {"a file stands in the path", f.u.file("plain-file/copperkettle"), msg_cant_create},
        {"a file stands at the folder", f.u.file("plain-file"), msg_cant_create},
        {"a relative folder", "relative/copperkettle", msg_folder_not_full},
        {"a line break in the name", f.u.file("two\nlines/copperkettle"), msg_folder_control},
        {"a tab in the name", f.u.file("two\tcolumns/copperkettle"), msg_folder_control},
        {"not UTF-8", f.u.file("bad\xff/copperkettle"), msg_folder_not_utf8},
        {"a Latin-1 name", f.u.file("Spiele f\xfcr alle/copperkettle"), msg_folder_not_utf8},
        {"an overlong form", f.u.file("slash\xc0\xaf/copperkettle"), msg_folder_not_utf8},
        // The desktop's launcher looks for the program before it reads "%%"
        // as "%", and refuses the entry.
        {"a percent sign", f.u.file("100% games/copperkettle"), msg_folder_percent},
    };
    // A folder whose parent cannot be written: permissions stop a user, and
    // only a read-only file system stops root.
    std::string ro = f.u.file("read-only");
    fs::create_directories(ro);
    bool read_only = false;
    if (geteuid() == 0) read_only = mount("tmpfs", ro.c_str(), "tmpfs", MS_RDONLY, "size=16k") == 0;
    else read_only = chmod(ro.c_str(), 0555) == 0;
    if (read_only) cases.push_back({"a parent that cannot be written", ro + "/copperkettle", msg_cant_create});
    for (const unusable_case& c : cases) {
        SCOPED_TRACE(c.name);
        snprintf(installer.install_folder, sizeof installer.install_folder, "%s", c.folder.c_str());
        EXPECT_STREQ(install_files(), c.message);
        if (c.message != msg_cant_create && c.folder[0] == '/') {
            EXPECT_FALSE(rig::exists(c.folder.substr(0, c.folder.rfind('/'))));
        }
        EXPECT_FALSE(rig::exists(f.u.record()));
        EXPECT_FALSE(rig::exists(f.u.desktop_entry()));
    }
    EXPECT_TRUE(rig::names_in(ro).empty());
    if (geteuid() == 0 && read_only) umount(ro.c_str());
}

// A disk that fills up: a small file system of its own when this test may
// mount one, and a file size limit (the same short writes) everywhere.
struct small_disk {
    std::string dir;
    bool mounted = false;
    rlimit old_limit = {};
    bool limited = false;
    small_disk(const std::string& where, bool use_mount, size_t bytes) : dir(where)
    {
        fs::create_directories(dir);
        if (use_mount) {
            std::string opts = "size=" + std::to_string(bytes);
            mounted = mount("tmpfs", dir.c_str(), "tmpfs", 0, opts.c_str()) == 0;
        } else {
            signal(SIGXFSZ, SIG_IGN);
            getrlimit(RLIMIT_FSIZE, &old_limit);
            rlimit r = old_limit;
            r.rlim_cur = bytes;
            limited = setrlimit(RLIMIT_FSIZE, &r) == 0;
        }
    }
    bool ready() const { return mounted || limited; }
    ~small_disk()
    {
        if (mounted) umount2(dir.c_str(), MNT_DETACH);
        if (limited) setrlimit(RLIMIT_FSIZE, &old_limit);
    }
};

TEST(install, a_full_disk_fails_without_half_written_files)
{
    for (bool use_mount : {true, false}) {
        SCOPED_TRACE(use_mount ? "a small file system" : "a file size limit");
        fixture f;
        // The installers are made before the disk is small.
        std::string fits = f.u.use_installer(program_part, f.game, f.pack, "fits");
        std::string big_game = f.u.use_installer(program_part, rig::pattern(200 * 1024, 9), f.pack, "big game");
        std::string big_file = f.u.use_installer(
            program_part, f.game, rig::make_pack({{"big.dat", rig::pattern(200 * 1024, 5)}, {"small.txt", "s"}}), "big file");
        std::string disk = f.u.file("disk");
        small_disk d(disk, use_mount, 64 * 1024);
        if (!d.ready()) {
            EXPECT_TRUE(use_mount) << "no file size limit could be set";
            continue;
        }
        snprintf(installer.install_folder, sizeof installer.install_folder, "%s/copperkettle", disk.c_str());
        f.u.use_program(fits);
        ASSERT_EQ(install_files(), nullptr);

        // A game program larger than the disk: the old one stays whole.
        f.u.use_program(big_game);
        EXPECT_STREQ(install_files(), msg_no_space);
        EXPECT_EQ(rig::read_file(disk + "/copperkettle/copperkettle"), f.game);

        // A game that fits and a pack file that does not: said as for the
        // game, and the earlier install stays as it was.
        f.u.use_program(big_file);
        EXPECT_STREQ(install_files(), msg_no_space);
        EXPECT_FALSE(rig::exists(disk + "/copperkettle/small.txt"));
        EXPECT_FALSE(rig::exists(disk + "/copperkettle/big.dat"));
        EXPECT_EQ(rig::read_file(disk + "/copperkettle/files.txt"), "copperkettle.png\nOFL.txt\n");
        EXPECT_EQ(rig::read_file(disk + "/copperkettle/copperkettle"), f.game);
        // The files this pack no longer ships stay with the earlier install.
        EXPECT_EQ(rig::read_file(disk + "/copperkettle/copperkettle.png"), f.icon);
        EXPECT_EQ(rig::read_file(disk + "/copperkettle/OFL.txt"), f.licence);
        for (const std::string& name : rig::names_in(disk + "/copperkettle"))
            EXPECT_NE(name.rfind(install_temp_prefix, 0), 0u) << name;
    }
}

TEST(uninstall, removes_everything_listed_and_the_folder)
{
    fixture f;
    rig::write_file(f.u.data + "/copperkettle/disc/disc.txt", "game.cue\n");
    rig::write_file(f.u.data + "/copperkettle/copperkettle.ini", "volume = 5\n");
    rig::write_file(f.u.data + "/applications/other.desktop", "[Desktop Entry]\n");
    ASSERT_EQ(install_files(), nullptr);
    // A temporary file a crashed install left: under the install's lock no
    // install writes there, so it is a leftover and goes too.
    rig::write_file(f.u.folder + "/" + install_temp_prefix + "copperkettle-Ab12Cd", rig::pattern(1024000, 1));

    ASSERT_EQ(uninstall_files(), nullptr);
    EXPECT_FALSE(rig::exists(f.u.folder));
    EXPECT_FALSE(rig::exists(f.u.desktop_entry()));
    EXPECT_FALSE(rig::exists(f.desktop_entry_on_desktop()));
    EXPECT_FALSE(rig::exists(f.u.record()));
    EXPECT_FALSE(rig::exists(f.u.config + "/copperkettle"));
    EXPECT_FALSE(rig::exists(f.u.link()));
    EXPECT_FALSE(rig::exists(f.u.home + "/.local/opt"));
    EXPECT_EQ(rig::read_file(f.u.data + "/copperkettle/disc/disc.txt"), "game.cue\n");
    EXPECT_EQ(rig::read_file(f.u.data + "/copperkettle/copperkettle.ini"), "volume = 5\n");
    EXPECT_TRUE(rig::exists(f.u.data + "/applications/other.desktop"));
}

// Run from the install folder itself, the uninstaller removes its own file
// and the folder with it.
TEST(uninstall, in_place_removes_the_folder_completely)
{
    fixture f;
    ASSERT_EQ(install_files(), nullptr);
    snprintf(installer.self_path, sizeof installer.self_path, "%s/uninstall", f.u.folder.c_str());
    ASSERT_EQ(uninstall_files(), nullptr);
    EXPECT_FALSE(rig::exists(f.u.folder));
}

TEST(uninstall, a_file_the_user_added_keeps_the_folder)
{
    fixture f;
    ASSERT_EQ(install_files(), nullptr);
    rig::write_file(f.u.folder + "/my notes.txt", "mine");
    ASSERT_EQ(uninstall_files(), nullptr);
    EXPECT_EQ(rig::names_in(f.u.folder), std::vector<std::string>{"my notes.txt"});
}

// The list names files of the folder only: a line with a path in it deletes
// nothing, and a line ending in CR LF names the file before the CR.
TEST(uninstall, hostile_list_lines_delete_nothing_outside)
{
    fixture f;
    ASSERT_EQ(install_files(), nullptr);
    const std::string& dir = f.u.folder;
    std::string outside = f.u.home + "/.local/opt/precious.txt";
    rig::write_file(outside, "keep");
    rig::write_file(f.u.home + "/.local/opt/copperkettle-data/x", "keep");
    fs::create_directories(dir + "/sub");
    rig::write_file(dir + "/sub/inner.txt", "keep");
    rig::write_file(dir + "/crlf.txt", "go");
    rig::write_file(dir + "/plain.txt", "go");
    rig::write_file(dir + "/back\\slash", "keep");
    rig::write_file(dir + "/a..b", "keep");
    std::string long_name(300, 'L');
    rig::write_file(dir + "/" + long_name.substr(255), "keep");   // what the end of the long line names
    // A listed name that is a link out of the folder: the link goes, what it leads to stays.
    fs::create_symlink(outside, dir + "/link-out.txt");
    rig::write_file(dir + "/files.txt", "../precious.txt\n"
                                        "sub/inner.txt\n"
                                        "/etc/passwd\n"
                                        "back\\slash\n"
                                        "a..b\n"
                                        "..\n"
                                        "\n"
                                        "link-out.txt\n"
                                        "crlf.txt\r\n" +
                                            long_name + "\n"
                                        "plain.txt");
    ASSERT_EQ(uninstall_files(), nullptr);
    EXPECT_EQ(rig::read_file(outside), "keep");
    EXPECT_TRUE(rig::exists(f.u.home + "/.local/opt/copperkettle-data/x"));
    EXPECT_EQ(rig::read_file(dir + "/sub/inner.txt"), "keep");
    EXPECT_TRUE(rig::exists(dir + "/back\\slash"));
    EXPECT_TRUE(rig::exists(dir + "/a..b"));
    EXPECT_TRUE(rig::exists(dir + "/" + long_name.substr(255)));
    EXPECT_FALSE(rig::exists(dir + "/crlf.txt"));
    EXPECT_FALSE(rig::exists(dir + "/plain.txt"));
    EXPECT_FALSE(rig::exists(dir + "/link-out.txt"));
    EXPECT_FALSE(rig::exists(dir + "/files.txt"));
}

// While a game holds its lock nothing is removed; once it lets go the
// uninstall goes through, the lock file with the rest.
TEST(uninstall, refused_while_the_game_holds_its_lock)
{
    for (const game_holder_case& c : game_holders) {
        SCOPED_TRACE(c.name);
        fixture f;
        ASSERT_EQ(install_files(), nullptr);
        std::vector<std::string> before = rig::names_in(f.u.folder);
        int held = open((f.u.folder + "/" + c.file).c_str(), O_RDONLY);
        ASSERT_EQ(flock(held, LOCK_SH), 0);
        EXPECT_STREQ(uninstall_files(), msg_close_game);
        EXPECT_EQ(rig::names_in(f.u.folder), before);
        EXPECT_TRUE(rig::exists(f.u.desktop_entry()));
        EXPECT_TRUE(rig::exists(f.u.record()));
        EXPECT_TRUE(rig::exists(f.u.link()));
        close(held);
        EXPECT_EQ(uninstall_files(), nullptr);
        EXPECT_FALSE(rig::exists(f.u.folder));
    }
}

// Only a folder that holds an install of ours (the installer's list and lock
// file) is emptied: a build folder, a folder of the user's, one that is gone
// or one whose list is a link are refused with a message, and nothing there
// or among the registered install's entries changes.
TEST(uninstall, refuses_a_folder_that_holds_no_install)
{
    struct foreign_case {
        const char* name;
        std::function<void(const std::string& dir)> make;
    };
    const foreign_case cases[] = {
        {"a folder that is not there", [](const std::string&) {}},
        {"an empty folder", [](const std::string& dir) { fs::create_directories(dir); }},
        {"a build folder",
         [](const std::string& dir) {
             rig::write_file(dir + "/copperkettle", "game", fs::perms::owner_all);
             rig::write_file(dir + "/uninstall", "program", fs::perms::owner_all);
             rig::write_file(dir + "/CMakeCache.txt", "x");
         }},
        {"a list but no lock file",
         [](const std::string& dir) {
             rig::write_file(dir + "/files.txt", "notes.txt\n");
             rig::write_file(dir + "/notes.txt", "mine");
         }},
        {"a lock file and a list that is a link",
         [](const std::string& dir) {
             std::string list = fs::path(dir).parent_path().string() + "/list";
             rig::write_file(dir + "/install.lock", "");
             rig::write_file(list, "notes.txt\n");
             fs::create_symlink(list, dir + "/files.txt");
             rig::write_file(dir + "/notes.txt", "mine");
         }},
    };
    for (const foreign_case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture f;
        ASSERT_EQ(install_files(), nullptr);
        std::string dir = f.u.file("elsewhere/build");
        c.make(dir);
        std::map<std::string, std::string> there = snapshot(f.u.file("elsewhere")), installed = snapshot(f.u.folder),
                                           config = snapshot(f.u.config), data = snapshot(f.u.data);
        snprintf(installer.install_folder, sizeof installer.install_folder, "%s", dir.c_str());
        EXPECT_STREQ(uninstall_files(), msg_no_install);
        EXPECT_EQ(snapshot(f.u.file("elsewhere")), there);
        EXPECT_EQ(snapshot(f.u.folder), installed);
        EXPECT_EQ(snapshot(f.u.config), config);
        EXPECT_EQ(snapshot(f.u.data), data);
        EXPECT_TRUE(rig::exists(f.desktop_entry_on_desktop()));
        EXPECT_TRUE(rig::exists(f.u.link()));
    }
}

// Two installs, the second into another folder: removing the first leaves the
// second's menu and desktop entries, record and command alone (they are the
// second's now), and the update still finds the second install.
TEST(uninstall, an_older_install_leaves_the_current_ones_entries)
{
    fixture f;
    ASSERT_EQ(install_files(), nullptr);
    std::string second = f.u.file("Games/copperkettle");
    snprintf(installer.install_folder, sizeof installer.install_folder, "%s", second.c_str());
    ASSERT_EQ(install_files(), nullptr);
    std::string menu = rig::read_file(f.u.desktop_entry()), record = rig::read_file(f.u.record());

    snprintf(installer.install_folder, sizeof installer.install_folder, "%s", f.u.folder.c_str());
    ASSERT_EQ(uninstall_files(), nullptr);
    EXPECT_FALSE(rig::exists(f.u.folder));
    EXPECT_EQ(rig::read_file(f.u.desktop_entry()), menu);
    EXPECT_EQ(rig::read_file(f.desktop_entry_on_desktop()), menu);
    EXPECT_EQ(rig::read_file(f.u.record()), record);
    EXPECT_EQ(fs::read_symlink(f.u.link()), second + "/copperkettle");
    char registered[1024];
    ASSERT_TRUE(install_record_location(registered, sizeof registered));
    EXPECT_EQ(std::string(registered), second);

    // The second's uninstall takes its own entries with it.
    snprintf(installer.install_folder, sizeof installer.install_folder, "%s", second.c_str());
    ASSERT_EQ(uninstall_files(), nullptr);
    EXPECT_FALSE(rig::exists(second));
    EXPECT_FALSE(rig::exists(f.u.desktop_entry()));
    EXPECT_FALSE(rig::exists(f.desktop_entry_on_desktop()));
    EXPECT_FALSE(rig::exists(f.u.record()));
    EXPECT_FALSE(rig::exists(f.u.link()));
}

// The folders an install made (its own and its parents, the menu's, the
// record's, the command's, the desktop the setting named) go with the
// uninstall once they are empty; folders that were there before, folders
// with a file of the user's in them and folders the list names but no
// install makes stay. The list grows with every install into the folder.
TEST(uninstall, removes_the_empty_folders_the_install_made)
{
    rig::user u;
    u.desktop_setting("$HOME/Schreibtisch");   // missing: the install makes it
    rig::write_file(u.data + "/copperkettle/copperkettle.ini", "volume = 5\n");   // the game's, from before
    u.use_installer(program_part, rig::fake_game(u.file("launched")), rig::make_pack({{"copperkettle.png", "icon"}}));
    snprintf(installer.install_folder, sizeof installer.install_folder, "%s", u.folder.c_str());
    installer.desktop_shortcut = 0;
    ASSERT_EQ(install_files(), nullptr);
    EXPECT_FALSE(rig::exists(u.home + "/Schreibtisch"));
    installer.desktop_shortcut = 1;            // an update that makes the desktop folder
    ASSERT_EQ(install_files(), nullptr);
    std::string made = rig::read_file(u.folder + "/folders.txt");
    for (const std::string& f : {u.home + "/.local/opt", u.folder, u.data + "/applications", u.config + "/copperkettle",
                                 u.home + "/.local/bin", u.home + "/Schreibtisch"})
        EXPECT_NE(made.find(f + "\n"), std::string::npos) << f << " in\n" << made;
    EXPECT_EQ(made.find(u.data + "\n"), std::string::npos) << made;   // it was there before

    // Lines that no install would write: the home folder, a folder elsewhere.
    fs::create_directories(u.file("empty elsewhere"));
    fs::create_directories(u.home + "/.local/opt/empty");
    rig::write_file(u.folder + "/folders.txt", made + u.home + "\n" + u.file("empty elsewhere") + "\n");
    rig::write_file(u.home + "/.local/bin/mine", "x");
    ASSERT_EQ(uninstall_files(), nullptr);
    for (const std::string& gone : {u.folder, u.data + "/applications", u.config + "/copperkettle", u.home + "/Schreibtisch"})
        EXPECT_FALSE(rig::exists(gone)) << gone;
    EXPECT_TRUE(rig::exists(u.home + "/.local/opt/empty"));   // not empty, so .local/opt stays
    EXPECT_TRUE(rig::exists(u.home + "/.local/bin/mine"));
    EXPECT_EQ(rig::read_file(u.data + "/copperkettle/copperkettle.ini"), "volume = 5\n");
    EXPECT_TRUE(rig::exists(u.file("empty elsewhere")));
    EXPECT_TRUE(rig::exists(u.home));
}

// The folders made for the entries, record and command go with the last
// uninstall of whichever install holds them: after a takeover by an install
// into another folder (both uninstalls, in either order), and after an
// update into a folder the user had deleted. The home folder ends as it was.
TEST(uninstall, the_folders_made_for_the_entries_go_with_the_last_install)
{
    for (int order = 0; order < 3; order++) {
        SCOPED_TRACE(order == 0 ? "takeover, the first removed first" : order == 1 ? "takeover, the second removed first"
                                                                                   : "an update into a deleted folder");
        fixture f(false);
        auto before = rig::names_in(f.u.home);
        ASSERT_EQ(install_files(), nullptr);
        std::string second = f.u.file("Games/copperkettle");
        if (order < 2) {
            snprintf(installer.install_folder, sizeof installer.install_folder, "%s", second.c_str());
            ASSERT_EQ(install_files(), nullptr);
            for (const std::string& dir : order == 0 ? std::vector<std::string>{f.u.folder, second}
                                                     : std::vector<std::string>{second, f.u.folder}) {
                snprintf(installer.install_folder, sizeof installer.install_folder, "%s", dir.c_str());
                ASSERT_EQ(uninstall_files(), nullptr);
                EXPECT_FALSE(rig::exists(dir));
            }
            EXPECT_FALSE(rig::exists(f.u.file("Games")));
        } else {
            fs::remove_all(f.u.folder);
            ASSERT_EQ(install_files(), nullptr);   // --update: the record names it
            ASSERT_EQ(uninstall_files(), nullptr);
        }
        EXPECT_EQ(rig::names_in(f.u.home), before);
    }
}

// A temporary file left by a crash (a write killed half way) goes with the
// next install into the folder, which holds the lock as any writer there.
TEST(install, a_temporary_file_left_by_a_crash_goes)
{
    fixture f;
    ASSERT_EQ(install_files(), nullptr);
    const std::string leftover = f.u.folder + "/" + install_temp_prefix + "uninstall-Q7x9Zt";
    rig::write_file(leftover, rig::pattern(1024000, 2));
    ASSERT_EQ(install_files(), nullptr);
    EXPECT_FALSE(rig::exists(leftover));
    EXPECT_EQ(rig::names_in(f.u.folder), (std::vector<std::string>{"OFL.txt", "copperkettle", "copperkettle.png",
                                                                   "files.txt", "folders.txt", "install.lock", "uninstall"}));
}

// Beside the menu entry, the desktop entry, the record and the command
// other programs may be writing, so only the temporary files of a writer that
// has ended go (with the install and with the uninstall): one of a process
// still running, and files only named like ours, stay.
TEST(install, temporary_files_beside_the_entries_go_once_their_writer_has_ended)
{
    fixture f;
    const std::string gone = "999999999", alive = std::to_string(getpid());
    const std::string bin = f.u.home + "/.local/bin", apps = f.u.data + "/applications",
                      records = f.u.config + "/copperkettle", desk = f.u.home + "/Schreibtisch";
    auto plant = [&](bool dead) {
        const std::string pid = dead ? gone : alive;
        rig::write_file(apps + "/" + install_temp_prefix + "copperkettle.desktop-" + pid + "-Ab12Cd", "half");
        rig::write_file(desk + "/" + install_temp_prefix + "copperkettle.desktop-" + pid + "-Ef34Gh", "half");
        rig::write_file(records + "/" + install_temp_prefix + "install.ini-" + pid + "-Ij56Kl", "half");
        fs::create_directories(bin);
        fs::create_symlink("/nowhere", bin + "/" + install_temp_prefix + "link-" + pid + "-0");
    };
    plant(true);
    plant(false);
    rig::write_file(apps + "/" + install_temp_prefix + "copperkettle.desktop-mine", "mine");
    ASSERT_EQ(install_files(), nullptr);
    for (const std::string& dir : {apps, desk, records, bin}) {
        SCOPED_TRACE(dir);
        int ours = 0, dead = 0;
        for (const std::string& name : rig::names_in(dir)) {
            if (name.rfind(install_temp_prefix, 0) != 0) continue;
            ours += name.find("-" + alive + "-") != std::string::npos;
            dead += name.find("-" + gone + "-") != std::string::npos;
        }
        EXPECT_EQ(ours, 1);
        EXPECT_EQ(dead, 0);
    }
    EXPECT_TRUE(rig::exists(apps + "/" + install_temp_prefix + "copperkettle.desktop-mine"));

    // The running writer's files are gone too by the uninstall (it ended).
    for (const std::string& dir : {apps, desk, records, bin})
        for (const std::string& name : rig::names_in(dir))
            if (name.find("-" + alive + "-") != std::string::npos) fs::remove(dir + "/" + name);
    plant(true);
    ASSERT_EQ(uninstall_files(), nullptr);
    EXPECT_FALSE(rig::exists(records));
    EXPECT_TRUE(rig::names_in(bin).empty());
    EXPECT_EQ(rig::names_in(apps), std::vector<std::string>{std::string(install_temp_prefix) + "copperkettle.desktop-mine"});
    EXPECT_TRUE(rig::names_in(desk).empty());
}

struct exec_case {
    const char* name;
    std::string arg, want;
};

// Exec arguments are quoted with the four reserved characters escaped, "%"
// doubled, and then every backslash doubled once more as a string value.
TEST(desktop_entry, exec_arguments_survive_any_folder_name)
{
    const exec_case cases[] = {
        {"plain", "/home/u/.local/opt/copperkettle/copperkettle", "\"/home/u/.local/opt/copperkettle/copperkettle\""},
        {"spaces", "/home/u/My Games/copperkettle", "\"/home/u/My Games/copperkettle\""},
        {"a double quote", "/a\"b", "\"/a\\\\\"b\""},
        {"a backquote and a dollar", "/a`b$c", "\"/a\\\\`b\\\\$c\""},
        {"a backslash", "/a\\b", "\"/a\\\\\\\\b\""},
        {"a field code", "/100%d", "\"/100%%d\""},
        {"UTF-8", "/home/ü/ゲーム", "\"/home/ü/ゲーム\""},
    };
    for (const exec_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(desktop_exec_argument(c.arg), c.want);
    }
    // Path and Icon are plain strings: only the backslash is escaped.
    std::string entry = desktop_entry_text("/x\\y $z");
    EXPECT_EQ(rig::value_of(entry, "Path"), "/x\\\\y $z");
    EXPECT_EQ(rig::value_of(entry, "Icon"), "/x\\\\y $z/copperkettle.png");
}

TEST(install_record, only_an_absolute_registered_folder_counts)
{
    rig::user u;
    const std::pair<std::string, std::string> cases[] = {
        {"[Uninstall]\nInstallLocation=/opt/games/copperkettle\n", "/opt/games/copperkettle"},
        {"[Uninstall]\r\nInstallLocation=/opt/ck\r\nEstimatedSize=1\r\n", "/opt/ck"},
        {"[Uninstall]\nDisplayName=Copper Kettle\n", ""},
        {"[Uninstall]\nInstallLocation=relative/ck\n", ""},
        {"[Uninstall]\nInstallLocation=\n", ""},
        {"[Uninstall]\nInstallLocation=/opt/100%/ck\n", ""},
    };
    char out[1024];
    EXPECT_FALSE(install_record_location(out, sizeof out));
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text);
        rig::write_file(u.record(), text);
        EXPECT_EQ(install_record_location(out, sizeof out), !want.empty());
        EXPECT_EQ(std::string(out), want);
    }
}

}  // namespace

namespace {

// Everything under a folder, links not followed: "path" for a file, "path/"
// for a folder, "path -> target" for a link.
std::vector<std::string> tree_of(const std::string& root)
{
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = e.path().string().substr(root.size());
        if (e.is_symlink()) out.push_back(rel + " -> " + fs::read_symlink(e.path()).string());
        else if (e.is_directory()) out.push_back(rel + "/");
        else out.push_back(rel);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The role the command line gives, as the program chooses it.
void select_role(std::vector<std::string> args)
{
    args.insert(args.begin(), "uninstall");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    installer_select_role(int(argv.size()), argv.data());
}

struct spelling_case {
    const char* name;
    const char* home;          // HOME: "home", "home/", "home-link" (a link to home) or "other disk/../home"
    const char* folder;        // the install folder, from HOME ("~/...") or "" for the default
    // How the uninstall is started: "own" (no folder: the program's own, as
    // the kernel names it), "as installed" (the menu action's folder), ".",
    // or a folder from HOME ("~/...").
    const char* uninstall;
    // HOME at the uninstall when another: "bind", the home mounted a second
    // time elsewhere (root only; the case is skipped where mounts are refused).
    const char* uninstall_home = nullptr;
};

}  // namespace

// However the home folder, the install folder or the uninstall's folder is
// spelled, the uninstall removes exactly what the install made: the home
// holds afterwards what it held before, entries, record, command and the
// folders made for them included.
TEST(uninstall, every_spelling_of_the_folder_removes_exactly_its_own)
{
    const spelling_case cases[] = {
        {"HOME ends in a slash, the menu's action", "home/", "", "as installed"},
        {"HOME ends in a slash, run from the folder", "home/", "", "own"},
        {"HOME through a link, run from the folder", "home-link", "", "own"},
        {"HOME through a link, the menu's action", "home-link", "", "as installed"},
        {"the folder picked through a link, run from it", "home", "~/Games/copperkettle", "own"},
        {"the folder picked through a link, the menu's action", "home", "~/Games/copperkettle", "as installed"},
        {"the folder picked through a link, named by its real path", "home", "~/Games/copperkettle", "~/../other disk/Games/copperkettle"},
        {"'.' from a terminal in the folder", "home", "", "."},
        {"'.' with HOME through a link", "home-link", "", "."},
        {"a slash and a '/./' in the folder given", "home", "", "~/.local/opt/./copperkettle/"},
        {"HOME through a '..', the menu's action", "other disk/../home", "", "as installed"},
        {"HOME through a '..', run from the folder", "other disk/../home", "", "own"},
        {"HOME mounted a second time, run from the folder there", "home", "", "own", "bind"},
    };
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    for (const spelling_case& c : cases) {
        SCOPED_TRACE(c.name);
        rig::user u;
        // The user's things: a note, the game's data, another disk with a
        // Games folder linked into home, a link to home.
        rig::write_file(u.home + "/notes.txt", "mine");
        rig::write_file(u.data + "/copperkettle/copperkettle.ini", "volume = 5\n");
        fs::create_directories(u.file("other disk/Games"));
        fs::create_directory_symlink(u.file("other disk/Games"), u.home + "/Games");
        fs::create_directory_symlink(u.home, u.file("home-link"));
        u.desktop_setting("$HOME/Desktop");        // missing: the install makes it
        u.use_installer(program_part, rig::fake_game(u.file("launched")), rig::make_pack({{"copperkettle.png", "icon"}}));
        const std::vector<std::string> before = tree_of(u.root);

        std::string home = u.file(c.home);
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_DATA_HOME");                  // every place follows HOME
        unsetenv("XDG_CONFIG_HOME");
        auto from_home = [&](const std::string& p) { return places_home() + p.substr(1); };
        select_role({});
        ASSERT_EQ(installer.page, page_install);
        if (c.folder[0]) snprintf(installer.install_folder, sizeof installer.install_folder, "%s", from_home(c.folder).c_str());
        const std::string installed = installer.install_folder;
        ASSERT_EQ(install_files(), nullptr);
        ASSERT_TRUE(rig::exists(installed + "/uninstall"));
        ASSERT_TRUE(rig::exists(u.home + "/Desktop/copperkettle.desktop"));
        const std::string real = fs::canonical(installed).string();

        // The same home reached at another path.
        std::string bind;
        if (c.uninstall_home) {
            char t[] = "/tmp/ck_home_bind.XXXXXX";
            bind = mkdtemp(t) ? t : "";
            if (bind.empty() || mount(u.home.c_str(), bind.c_str(), nullptr, MS_BIND, nullptr) != 0) {
                if (!bind.empty()) rmdir(bind.c_str());
                continue;   // no mounts here: nothing to compare
            }
            setenv("HOME", bind.c_str(), 1);
        }
        const std::string uninstall_from = bind.empty() ? real : bind + real.substr(u.home.size());
        std::string how = c.uninstall;
        if (how == "own") {
            u.use_program(uninstall_from + "/uninstall");
            select_role({"--uninstall"});
        } else if (how == "as installed") {
            // The folder the menu entry's action names.
            std::string action = rig::read_file(u.desktop_entry());
            action = action.substr(action.find("--uninstall \"") + 13);
            select_role({"--uninstall", action.substr(0, action.find('"'))});
        } else if (how == ".") {
            ASSERT_EQ(chdir(installed.c_str()), 0);
            select_role({"--uninstall", "."});
        } else {
            select_role({"--uninstall", from_home(how)});
        }
        EXPECT_EQ(installer.page, page_uninstall);
        EXPECT_FALSE(installer.not_an_install);
        EXPECT_EQ(uninstall_files(), nullptr);
        ASSERT_EQ(chdir(cwd), 0);
        if (!bind.empty()) {
            umount(bind.c_str());
            rmdir(bind.c_str());
        }
        EXPECT_EQ(tree_of(u.root), before);
    }
}

// A copperkettle.desktop of the user's own, in the menu folder or on the
// desktop, a plain file or a link into a folder of dotfiles (even to a copy
// of an entry of ours), is neither replaced by an install or update nor
// removed by the uninstall; the DONE page says so. The install's other entry
// is made and removed as ever.
TEST(install, the_users_own_menu_and_desktop_entries_stay)
{
    struct own_entry_case {
        const char* name;
        bool on_desktop;
        const char* kind;      // "file", "link", "link to ours"
    };
    const own_entry_case cases[] = {
        {"a plain file in the menu folder", false, "file"},
        {"a link into dotfiles in the menu folder", false, "link"},
        {"a link to a copy of our entry in the menu folder", false, "link to ours"},
        {"a plain file on the desktop", true, "file"},
        {"a link into dotfiles on the desktop", true, "link"},
        {"a link to a copy of our entry on the desktop", true, "link to ours"},
        // Its long comment ends in the text of a Path= line where an 8 KB
        // line reader cuts it.
        {"a file with a long line in the menu folder", false, "long line"},
        {"a file with a long line on the desktop", true, "long line"},
    };
    for (const own_entry_case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture f;
        const std::string own = c.on_desktop ? f.desktop_entry_on_desktop() : f.u.desktop_entry();
        const std::string other = c.on_desktop ? f.u.desktop_entry() : f.desktop_entry_on_desktop();
        const std::string kind = c.kind;
        const std::string mine = "[Desktop Entry]\nType=Application\nName=My kettle\nExec=/opt/my/copperkettle --fast\n";
        if (kind == "file") {
            rig::write_file(own, mine);
        } else if (kind == "long line") {
            rig::write_file(own, mine + "Comment=" + std::string(8191 - 8, 'x') + "Path=" + f.u.folder + "\n");
        } else {
            rig::write_file(f.u.home + "/dotfiles/copperkettle.desktop", kind == "link" ? mine : desktop_entry_text(f.u.folder));
            fs::create_directories(fs::path(own).parent_path());
            fs::create_symlink(f.u.home + "/dotfiles/copperkettle.desktop", own);
        }
        auto what = [&] {
            return fs::is_symlink(own) ? "-> " + fs::read_symlink(own).string() + ": " + rig::read_file(own) : rig::read_file(own);
        };
        const std::string before = what();
        const char* note = c.on_desktop ? msg_own_desktop_entry : msg_own_menu_entry;
        for (int round = 0; round < 2; round++) {      // the install, then an update
            ASSERT_EQ(install_files(), nullptr);
            EXPECT_EQ(what(), before);
            EXPECT_STREQ(c.on_desktop ? installer.notice : installer.menu_notice, note);
            EXPECT_EQ(c.on_desktop ? installer.menu_notice : installer.notice, nullptr);
            EXPECT_EQ(installer.failed_part_count, 0);     // the user's own entry is no failure
            EXPECT_EQ(rig::read_file(other), desktop_entry_text(f.u.folder));
        }
        if (c.on_desktop) {
            // The update role does not take the user's entry for ours.
            select_role({"--update"});
            EXPECT_EQ(installer.desktop_shortcut, 0);
            installer.desktop_shortcut = 1;
        }
        ASSERT_EQ(uninstall_files(), nullptr);
        EXPECT_EQ(what(), before);
        EXPECT_FALSE(rig::exists(other));
        EXPECT_FALSE(rig::exists(f.u.folder));
        EXPECT_EQ(rig::read_file(f.u.home + "/dotfiles/copperkettle.desktop").empty(),
                  kind == "file" || kind == "long line");
    }

    // With the menu's entry and the command the user's own, and no desktop
    // folder, the notes claim no entry of ours in the menu.
    {
        fixture f(false);
        rig::write_file(f.u.desktop_entry(), "[Desktop Entry]\nType=Application\nName=Mine\nExec=/opt/mine\n");
        rig::write_file(f.u.link(), "#!/bin/sh\n", fs::perms::owner_all);
        ASSERT_EQ(install_files(), nullptr);
        EXPECT_STREQ(installer.menu_notice, msg_own_menu_entry);
        EXPECT_STREQ(installer.notice, msg_no_desktop_either);
        EXPECT_STREQ(installer.link_notice, msg_own_command_stays);
        EXPECT_EQ(installer.failed_part_count, 0);
        ASSERT_EQ(uninstall_files(), nullptr);
        EXPECT_TRUE(rig::exists(f.u.desktop_entry()));
        EXPECT_TRUE(rig::exists(f.u.link()));
    }

    // An entry the installer wrote for a folder deleted since, record and
    // all, is an install's, not the user's: a new install replaces it.
    fixture f;
    const std::string gone = f.u.file("Games gone/copperkettle");
    rig::write_file(f.u.desktop_entry(), desktop_entry_text(gone));
    rig::write_file(f.desktop_entry_on_desktop(), desktop_entry_text(gone));
    ASSERT_EQ(install_files(), nullptr);
    EXPECT_EQ(installer.menu_notice, nullptr);
    EXPECT_EQ(installer.notice, nullptr);
    EXPECT_EQ(rig::read_file(f.u.desktop_entry()), desktop_entry_text(f.u.folder));
    EXPECT_EQ(rig::read_file(f.desktop_entry_on_desktop()), desktop_entry_text(f.u.folder));
}

// An update whose pack no longer ships a file the earlier one did removes
// it, and the list names only what this install holds, so the uninstall
// leaves nothing. A file of the user's stays.
TEST(install, an_update_removes_what_it_no_longer_ships)
{
    fixture f;
    f.u.use_installer(program_part, f.game,
                      rig::make_pack({{"copperkettle.png", f.icon}, {"OFL.txt", f.licence}, {"CHANGES-1.0.txt", "1.0"}}));
    ASSERT_EQ(install_files(), nullptr);
    rig::write_file(f.u.folder + "/CHANGES-mine.txt", "mine");
    // The next pack: no CHANGES-1.0.txt, a new CHANGES-1.1.txt, and the
    // licence under a name in other letters (another file where case counts).
    f.u.use_installer(program_part, f.game,
                      rig::make_pack({{"copperkettle.png", f.icon}, {"ofl.txt", f.licence}, {"CHANGES-1.1.txt", "1.1"}}));
    ASSERT_EQ(install_files(), nullptr);
    EXPECT_EQ(rig::names_in(f.u.folder),
              (std::vector<std::string>{"CHANGES-1.1.txt", "CHANGES-mine.txt", "copperkettle", "copperkettle.png", "files.txt",
                                        "folders.txt", "install.lock", "ofl.txt", "uninstall"}));
    EXPECT_EQ(rig::read_file(f.u.folder + "/files.txt"), "copperkettle.png\nofl.txt\nCHANGES-1.1.txt\n");
    ASSERT_EQ(uninstall_files(), nullptr);
    EXPECT_EQ(rig::names_in(f.u.folder), std::vector<std::string>{"CHANGES-mine.txt"});
    fs::remove(f.u.folder + "/CHANGES-mine.txt");

    // A dropped name that cannot be removed (a folder now stands there)
    // stays listed, so it stays the install's.
    fixture g;
    g.u.use_installer(program_part, g.game, rig::make_pack({{"copperkettle.png", g.icon}, {"old.txt", "old"}}));
    ASSERT_EQ(install_files(), nullptr);
    fs::remove(g.u.folder + "/old.txt");
    rig::write_file(g.u.folder + "/old.txt/inside", "x");
    g.u.use_installer(program_part, g.game, rig::make_pack({{"copperkettle.png", g.icon}}));
    ASSERT_EQ(install_files(), nullptr);
    EXPECT_EQ(rig::read_file(g.u.folder + "/files.txt"), "copperkettle.png\nold.txt\n");

    // A files.txt of the user's own in a folder that held no install: the
    // folder is the user's, and nothing is written or removed there.
    fixture h;
    rig::write_file(h.u.folder + "/files.txt", "notes.txt\n");
    rig::write_file(h.u.folder + "/notes.txt", "mine");
    EXPECT_STREQ(install_files(), msg_folder_in_use);
    EXPECT_EQ(rig::read_file(h.u.folder + "/notes.txt"), "mine");
    EXPECT_EQ(rig::read_file(h.u.folder + "/files.txt"), "notes.txt\n");
    EXPECT_EQ(rig::names_in(h.u.folder), (std::vector<std::string>{"files.txt", "notes.txt"}));
}

// A folder of the user's own (made by them, named like the install folder or
// not, holding files under the names an install writes) is refused with the
// reason, wherever the folder came from: "Change", the default, the record.
// Every file in the home stays byte for byte, through the uninstall too.
TEST(install, a_folder_of_the_users_own_keeps_every_file)
{
    struct own_case {
        const char* name;
        std::function<std::string(fixture&)> make;   // the folder's files; returns the folder the install goes to
    };
    auto with = [](const std::string& dir, const std::vector<std::string>& names) {
        for (const std::string& n : names) rig::write_file(dir + "/" + n, "mine: " + n + "\n");
    };
    auto picked = [](const std::string& dir) {
        char out[1024];
        EXPECT_TRUE(installer_folder_from_pick(dir.c_str(), out, sizeof out));
        return std::string(out);
    };
    const own_case cases[] = {
        {"a CopperKettle folder picked with Change",
         [&](fixture& f) {
             with(f.u.home + "/CopperKettle", {"files.txt", "copperkettle.png", "notes.txt"});
             return picked(f.u.home + "/CopperKettle");
         }},
        {"every name the installer writes",
         [&](fixture& f) {
             with(f.u.home + "/copperKETTLE", {"copperkettle", "uninstall", "files.txt", "folders.txt", "install.lock",
                                               "copperkettle.png", "OFL.txt"});
             return picked(f.u.home + "/copperKETTLE/");
         }},
        {"the default folder holding notes",
         [&](fixture& f) {
             with(f.u.folder, {"notes.txt"});
             return f.u.folder;
         }},
        {"a lock file of the user's own and the game's name",
         [&](fixture& f) {
             with(f.u.folder, {"install.lock", "copperkettle"});
             return f.u.folder;
         }},
        {"the registered folder, the user's since",
         [&](fixture& f) {
             std::string dir = f.u.home + "/Games/copperkettle";
             with(dir, {"files.txt", "OFL.txt"});
             rig::write_file(f.u.record(), install_record_text(dir, 1));
             char arg0[] = "installer", arg1[] = "--update";
             char* argv[] = {arg0, arg1, nullptr};
             installer_select_role(2, argv);
             EXPECT_EQ(installer.page, page_update);
             return std::string(installer.install_folder);
         }},
    };
    for (const own_case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture f;
        std::string dir = c.make(f);
        auto before = snapshot(f.u.home);
        snprintf(installer.install_folder, sizeof installer.install_folder, "%s", dir.c_str());
        testing::internal::CaptureStderr();
        EXPECT_STREQ(install_files(), msg_folder_in_use);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "installer: can't install into " + dir +
                           ": it holds files of its own and no Copper Kettle install\n");
        EXPECT_STREQ(uninstall_files(), msg_no_install);
        EXPECT_EQ(snapshot(f.u.home), before);
    }
}

// With the desktop's own menu tool, which writes its cache beside the
// entries: install then uninstall leaves a fresh home exactly as it was, and
// a menu folder of other programs' entries with the cache that lists them.
TEST(install, with_the_desktops_menu_tool_the_home_is_left_as_it_was)
{
    std::string tool = rig::real_menu_tool();
    if (tool.empty()) GTEST_SKIP() << "no update-desktop-database on this machine";
    for (bool other_entries : {false, true}) {
        SCOPED_TRACE(other_entries ? "a menu of other programs" : "a fresh home");
        fixture f;
        fs::create_symlink(tool, f.u.bin + "/update-desktop-database");
        std::string apps = f.u.data + "/applications";
        if (other_entries) {
            rig::write_file(apps + "/viewer.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %f\n"
                                                      "MimeType=image/x-kettle;\n");
            ASSERT_EQ(system((tool + " " + apps).c_str()), 0);
            ASSERT_TRUE(rig::exists(apps + "/mimeinfo.cache"));
        }
        auto before = snapshot(f.u.home);
        ASSERT_EQ(install_files(), nullptr);
        EXPECT_TRUE(rig::exists(apps + "/mimeinfo.cache"));
        ASSERT_EQ(uninstall_files(), nullptr);
        EXPECT_EQ(snapshot(f.u.home), before);
    }
}

// The desktop's setting moved after the install (another language, say),
// the earlier desktop folder still there: the shortcut goes from where the
// install wrote it, at the uninstall and at an update.
TEST(uninstall, the_desktop_shortcut_goes_from_where_it_was_written)
{
    for (bool update_first : {false, true}) {
        SCOPED_TRACE(update_first ? "an update, then the uninstall" : "the uninstall");
        fixture f(false);
        f.u.desktop_at(f.u.home + "/Desktop");
        ASSERT_EQ(install_files(), nullptr);
        ASSERT_TRUE(rig::exists(f.u.home + "/Desktop/copperkettle.desktop"));
        f.u.desktop_setting("$HOME/Schreibtisch");
        if (update_first) {
            // The update keeps the shortcut, on the desktop the setting names now.
            char arg0[] = "installer", arg1[] = "--update";
            char* argv[] = {arg0, arg1, nullptr};
            installer_select_role(2, argv);
            EXPECT_EQ(installer.desktop_shortcut, 1);
            ASSERT_EQ(install_files(), nullptr);
            EXPECT_FALSE(rig::exists(f.u.home + "/Desktop/copperkettle.desktop"));
            EXPECT_TRUE(rig::exists(f.u.home + "/Schreibtisch/copperkettle.desktop"));
        }
        ASSERT_EQ(uninstall_files(), nullptr);
        EXPECT_EQ(installer.failed_part_count, 0);
        EXPECT_EQ(rig::names_in(f.u.home + "/Desktop"), std::vector<std::string>{});
        EXPECT_FALSE(rig::exists(f.u.home + "/Schreibtisch/copperkettle.desktop"));
    }
}

// Another installer, update or uninstall at work on the folder holds its lock
// exclusively: that is said, not taken for the game.
TEST(install, another_installer_at_work_is_said)
{
    fixture f;
    ASSERT_EQ(install_files(), nullptr);
    int other = open((f.u.folder + "/install.lock").c_str(), O_RDONLY);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    testing::internal::CaptureStderr();
    EXPECT_STREQ(install_files(), msg_other_installer);
    EXPECT_FALSE(installer.game_running);
    EXPECT_STREQ(uninstall_files(), msg_other_installer);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "installer: another installer is at work in " + f.u.folder + "\ninstaller: another installer is at work in " +
                       f.u.folder + "; nothing removed\n");
    EXPECT_TRUE(rig::exists(f.u.folder + "/copperkettle"));
    close(other);
}

// folders.txt and the record are read as whole lines: the end of a line too
// long for any path is no line of its own, and an empty folder of the user's
// named only there stays. A list far larger than any install writes is not
// read at all (the uninstall of a folder with such a files.txt is refused).
TEST(uninstall, lists_are_read_as_whole_lines_within_a_bound)
{
    for (bool in_record : {false, true}) {
        SCOPED_TRACE(in_record ? "install.ini" : "folders.txt");
        fixture f;
        std::string games = f.u.home + "/Games/ck";
        fs::create_directories(games);
        snprintf(installer.install_folder, sizeof installer.install_folder, "%s", (games + "/copperkettle").c_str());
        ASSERT_EQ(install_files(), nullptr);
        std::string list = in_record ? f.u.record() : games + "/copperkettle/folders.txt";
        std::string key = in_record ? "MadeFolder=" : "";
        // The folder's name begins where a 4,200-byte line reader cuts.
        std::string line = key + "/" + std::string(4199 - key.size() - 1, 'a') + games;
        ASSERT_EQ(line.size(), 4199 + games.size());
        rig::write_file(list, rig::read_file(list) + line + "\n");
        ASSERT_EQ(uninstall_files(), nullptr);
        EXPECT_TRUE(fs::is_directory(games));
        EXPECT_FALSE(rig::exists(games + "/copperkettle"));
    }
    fixture f;
    ASSERT_EQ(install_files(), nullptr);
    for (const char* name : {"folders.txt", "files.txt"}) {
        SCOPED_TRACE(name);
        std::string path = f.u.folder + "/" + name;
        int fd = open(path.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, off_t(4) << 30), 0);   // 4 GB, sparse
        close(fd);
    }
    ASSERT_EQ(truncate(f.u.record().c_str(), off_t(4) << 30), 0);
    EXPECT_STREQ(uninstall_files(), msg_no_install);
    EXPECT_TRUE(rig::exists(f.u.folder + "/copperkettle"));
    fs::resize_file(f.u.folder + "/files.txt", 0);
    rig::write_file(f.u.folder + "/files.txt", "copperkettle.png\nOFL.txt\n");
    ASSERT_EQ(uninstall_files(), nullptr);
    EXPECT_FALSE(rig::exists(f.u.folder));
    EXPECT_FALSE(rig::exists(f.u.desktop_entry()));
    // A record that large is no record of ours: it stays, as the user's.
    EXPECT_EQ(fs::file_size(f.u.record()), uintmax_t(4) << 30);
}
