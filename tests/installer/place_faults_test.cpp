// The installer's pages against faults of the places it writes, run as an
// ordinary user (a root test drops to one; root writes through permissions):
// a read-only menu or record folder, ~/.local/bin a file, a full disk at each
// part of the install (the fault library), a file size limit. Each case checks
// the page, its lines, stderr and what is left on disk: a failed install
// leaves everything as it was, a good one names every part it could not make.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "installer/install_write.h"
#include "tests/installer/installer_rig.h"
#include "tests/test_time.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t ordinary = 65534;

// Everything under root: each path with its kind, mode and contents (or
// where a link leads).
std::map<std::string, std::string> snapshot(const std::string& root)
{
    std::map<std::string, std::string> all;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::string path = it->path().string();
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        std::string what = std::to_string(st.st_mode) + " ";
        if (S_ISLNK(st.st_mode)) what += fs::read_symlink(path, ec).string();
        else if (S_ISREG(st.st_mode)) what += rig::read_file(path);
        all[path.substr(root.size())] = what;
    }
    return all;
}

// The names in a snapshot that differ between two of them.
std::string differences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b)
{
    std::string out;
    for (const auto& [path, what] : a)
        if (!b.count(path)) out += "gone: " + path + "\n";
        else if (b.at(path) != what) out += "changed: " + path + "\n";
    for (const auto& [path, what] : b)
        if (!a.count(path)) out += "new: " + path + "\n";
    return out;
}

// The helper and the fault library, copied where the ordinary user can run
// them: the build folder may lie where only root can reach.
struct place_faults : ::testing::Test {
    static std::string tools;
    static void SetUpTestSuite()
    {
        char t[] = "/tmp/ck_fault_tools.XXXXXX";
        tools = mkdtemp(t) ? t : "/tmp";
        fs::permissions(tools, fs::perms(0755));
        for (const char* from : {CK_FAULT_CHILD, CK_FAULT_LIBRARY}) {
            std::string to = tools + "/" + fs::path(from).filename().string();
            fs::copy_file(from, to, fs::copy_options::overwrite_existing);
            fs::permissions(to, fs::perms(0755));
        }
    }
    static void TearDownTestSuite() { fs::remove_all(tools); }
    static std::string tool(const char* built) { return tools + "/" + fs::path(built).filename().string(); }
};
std::string place_faults::tools;

struct child_run {
    int status = -1;
    std::string out, err;
};

// The page helper, started as the ordinary user, with the fault rules and the
// file size limit given (the signal's own default action: it must not kill).
child_run run_child(const rig::user& u, const std::vector<std::string>& args, const std::string& faults, rlim_t limit,
                    bool no_desktop_box = false)
{
    char t[] = "/tmp/ck_fault_out.XXXXXX";
    std::string out_dir = mkdtemp(t) ? t : "/tmp";
    std::string out = out_dir + "/out", err = out_dir + "/err";
    if (geteuid() == 0) {
        std::error_code ec;
        lchown(u.root.c_str(), ordinary, ordinary);
        for (auto it = fs::recursive_directory_iterator(u.root, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            lchown(it->path().c_str(), ordinary, ordinary);
    }
    std::vector<std::string> all = {place_faults::tool(CK_FAULT_CHILD)};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        signal(SIGXFSZ, SIG_DFL);
        if (limit) {
            rlimit r = {limit, limit};
            setrlimit(RLIMIT_FSIZE, &r);
        }
        if (!faults.empty()) {
            setenv("CK_FAULT", faults.c_str(), 1);
            setenv("LD_PRELOAD", place_faults::tool(CK_FAULT_LIBRARY).c_str(), 1);
            const char* asan = getenv("ASAN_OPTIONS");
            setenv("ASAN_OPTIONS", (std::string("verify_asan_link_order=0") + (asan ? ":" + std::string(asan) : "")).c_str(), 1);
        }
        setenv("CK_SELF", u.file("copperkettle-installer").c_str(), 1);
        if (no_desktop_box) setenv("CK_NO_DESKTOP_BOX", "1", 1);
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(ordinary) != 0 || setuid(ordinary) != 0)) _exit(97);
        execv(argv[0], argv.data());
        _exit(98);
    }
    child_run r;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(test_seconds(30));
    while (waitpid(pid, &r.status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &r.status, 0);
            break;
        }
        usleep(10000);
    }
    r.out = rig::read_file(out);
    r.err = rig::read_file(err);
    fs::remove_all(out_dir);
    return r;
}

const std::string program_part = "#!/bin/sh\necho the uninstaller\n";

// A user about to install in this process, with an installer the page
// helper (run as the ordinary user) can read and run afterwards.
void ready_to_install(rig::user& u)
{
    u.desktop_at(u.home + "/Desktop");
    std::string installer_file = u.use_installer(program_part, rig::fake_game(u.file("launched")),
                                                 rig::make_pack({{"OFL.txt", "OFL\n"}}), "copperkettle-installer");
    fs::permissions(installer_file, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    snprintf(installer.install_folder, sizeof installer.install_folder, "%s", u.folder.c_str());
}

struct fault_case {
    const char* name;
    bool earlier_install;                            // an install from before is in the folder
    std::function<void(rig::user&)> prepare;         // the fault in place (as the test's user)
    std::string faults;                              // rules for the fault library
    rlim_t limit;                                    // a file size limit, or 0
    int32_t page;                                    // the page after "Install"
    const char* message;                             // an OOPS page's text
    std::vector<std::string> parts;                  // the DONE page's lines of parts not made
    std::vector<std::string> notices;                // ... and its other notes
    std::string err;                                 // the start of the stderr line ("" none)
    std::function<void(rig::user&)> check;           // what is on disk after a good install
    bool no_desktop_box = false;                     // the "Desktop shortcut" box clear
};

TEST_F(place_faults, each_part_that_fails_is_said_and_a_failed_install_leaves_nothing)
{
    const std::string me = "copperkettle-installer: ";
    auto read_only = [](const std::string& dir) {
        return [dir](rig::user& u) {
            fs::create_directories(u.home + dir);
            fs::permissions(u.home + dir, fs::perms(0555));
        };
    };
    auto full_at = [](const std::string& name) { return "fsync:ENOSPC:/" + std::string(install_temp_prefix) + name + "-"; };
    auto nothing = [](rig::user&) {};
    auto installed = [](rig::user& u) {
        EXPECT_TRUE(rig::exists(u.folder + "/uninstall"));
        EXPECT_TRUE(rig::exists(u.folder + "/copperkettle"));
    };
    const fault_case cases[] = {
        {"a read-only menu folder", false, read_only("/.local/share/applications"), "", 0, page_done, "",
         {"No menu entry: no permission."}, {}, me + "no menu entry: ",
         [&](rig::user& u) {
             installed(u);
             EXPECT_FALSE(rig::exists(u.desktop_entry()));
             EXPECT_TRUE(rig::exists(u.home + "/Desktop/copperkettle.desktop"));
             EXPECT_TRUE(rig::exists(u.record()));
         }},
        {"a read-only menu folder and no desktop", false,
         [&](rig::user& u) {
             read_only("/.local/share/applications")(u);
             fs::remove(u.home + "/Desktop");
             fs::remove(u.config + "/user-dirs.dirs");
         },
         "", 0, page_done, "", {"No menu entry: no permission."}, {msg_no_desktop_either}, me + "no menu entry: ",
         [&](rig::user& u) { installed(u); }},
        {"a read-only record folder", false, read_only("/.config/copperkettle"), "", 0, page_done, "",
         {"No install record: no permission."}, {}, me + "no install record: ",
         [&](rig::user& u) {
             installed(u);
             EXPECT_FALSE(rig::exists(u.record()));
             EXPECT_TRUE(rig::exists(u.desktop_entry()));
         }},
        {"~/.local/bin is a file", false,
         [](rig::user& u) { rig::write_file(u.home + "/.local/bin", "not a folder"); }, "", 0, page_done, "",
         {"No command: a file is in the way."}, {}, me + "no command: ",
         [&](rig::user& u) {
             installed(u);
             EXPECT_EQ(rig::read_file(u.home + "/.local/bin"), "not a folder");
         }},
        {"a full disk at the menu entry", false, nothing, "fsync:ENOSPC:applications/.ck-new-", 0, page_done, "",
         {"No menu entry: out of space."}, {}, me + "no menu entry: ",
         [&](rig::user& u) {
             installed(u);
             EXPECT_FALSE(rig::exists(u.desktop_entry()));
         }},
        {"a full disk at the desktop shortcut", false, nothing, "fsync:ENOSPC:Desktop/.ck-new-", 0, page_done, "",
         {"No desktop shortcut: out of space."}, {}, me + "no desktop shortcut: ",
         [&](rig::user& u) {
             EXPECT_TRUE(rig::exists(u.desktop_entry()));
             EXPECT_FALSE(rig::exists(u.home + "/Desktop/copperkettle.desktop"));
         }},
        {"a full disk at the record", false, nothing, full_at("install.ini"), 0, page_done, "",
         {"No install record: out of space."}, {}, me + "no install record: ",
         [&](rig::user& u) { EXPECT_FALSE(rig::exists(u.record())); }},
        {"a full disk at the command", false, nothing, "rename:ENOSPC:/.local/bin/copperkettle", 0, page_done, "",
         {"No command: out of space."}, {}, me + "no command: ",
         [&](rig::user& u) {
             installed(u);
             EXPECT_TRUE(rig::names_in(u.home + "/.local/bin").empty());
         }},
        {"a full disk at the lock file", false, nothing, "create:ENOSPC:/install.lock", 0, page_install_oops,
         msg_no_space, {}, {}, me + "could not install: ", nullptr},
        {"a full disk at the game", false, nothing, full_at("copperkettle"), 0, page_install_oops, msg_no_space, {}, {},
         me + "could not install: ", nullptr},
        {"a full disk at the list", false, nothing, full_at("files.txt"), 0, page_install_oops, msg_no_space, {}, {},
         me + "could not install: ", nullptr},
        {"a full disk at a pack file", false, nothing, full_at("OFL.txt"), 0, page_install_oops, msg_no_space, {}, {},
         me + "could not install: ", nullptr},
        {"a full disk at the uninstaller", false, nothing, full_at("uninstall"), 0, page_install_oops, msg_no_space, {},
         {}, me + "could not install: ", nullptr},
        {"a file size limit", false, nothing, "", 100 * 1024, page_install_oops, msg_no_space, {}, {},
         me + "could not install: ", nullptr},
        {"an update with a full disk at the uninstaller", true, nothing, full_at("uninstall"), 0, page_install_oops,
         msg_no_space, {}, {}, me + "could not install: ", nullptr},
        {"an update under a file size limit", true, nothing, "", 100 * 1024, page_install_oops, msg_no_space, {}, {},
         me + "could not install: ", nullptr},
        {"an update renaming into a full disk", true, nothing, "rename:ENOSPC:/OFL.txt", 0, page_install_oops,
         msg_no_space, {}, {}, me + "could not install: ", nullptr},
        {"the desktop box clear and a read-only desktop", true, read_only("/Desktop"), "", 0, page_done, "",
         {"The desktop shortcut stays: no permission."}, {}, me + "could not remove the desktop shortcut: ",
         [&](rig::user& u) {
             installed(u);
             EXPECT_TRUE(rig::exists(u.home + "/Desktop/copperkettle.desktop"));
         },
         true},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.name);
        rig::user u;
        u.desktop_at(u.home + "/Desktop");
        // The uninstaller is the largest file: past the limit of the limit cases.
        std::string big_program = program_part + "#" + rig::pattern(200 * 1024, 3) + "\n";
        std::string game = rig::fake_game(u.file("launched"));
        std::string pack = rig::make_pack({{"copperkettle.png", rig::pattern(3000, 7)}, {"OFL.txt", "OFL\n"}});
        if (c.earlier_install) {
            u.use_installer(program_part, game + "# earlier\n", pack);
            snprintf(installer.install_folder, sizeof installer.install_folder, "%s", u.folder.c_str());
            ASSERT_EQ(install_files(), nullptr);
        }
        // Written by the test as the user would have it; then the fault.
        rig::write_file(u.file("copperkettle-installer"), rig::make_installer(big_program, game, pack),
                        fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        c.prepare(u);
        auto before = snapshot(u.home);
        child_run r = run_child(u, {}, c.faults, c.limit, c.no_desktop_box);
        ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << (WIFSIGNALED(r.status) ? WTERMSIG(r.status) : 0)
                                          << "\n" << r.err;
        ASSERT_LT(WEXITSTATUS(r.status), 97) << "the helper did not start as an ordinary user (97: no user change, 98: no exec)";
        EXPECT_EQ(rig::value_of("\n" + r.out, "page"), std::to_string(c.page)) << r.out << r.err;
        EXPECT_EQ(rig::value_of("\n" + r.out, "message"), c.message);
        std::vector<std::string> parts, notices;
        for (size_t at = 0; (at = r.out.find("part=", at)) != std::string::npos; at += 5)
            parts.push_back(r.out.substr(at + 5, r.out.find('\n', at) - at - 5));
        for (size_t at = 0; (at = r.out.find("notice=", at)) != std::string::npos; at += 7)
            notices.push_back(r.out.substr(at + 7, r.out.find('\n', at) - at - 7));
        EXPECT_EQ(parts, c.parts);
        EXPECT_EQ(notices, c.notices);
        if (!c.err.empty()) {
            EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        if (c.page != page_done) {
            // As it was before: nothing new, an update's files back as they were.
            EXPECT_EQ(differences(before, snapshot(u.home)), "");
        } else if (c.check) {
            c.check(u);
        }
        for (const std::string& dir : {u.folder, u.data + "/applications", u.config + "/copperkettle"}) {
            if (!fs::is_directory(dir)) continue;
            for (const std::string& name : rig::names_in(dir))
                EXPECT_NE(name.rfind(install_temp_prefix, 0), 0u) << dir << "/" << name;
        }
    }
}


// An install folder the user cannot write: the uninstall says so (no game
// runs) and removes nothing, neither there nor elsewhere.
TEST_F(place_faults, the_uninstall_of_a_folder_that_cannot_be_written_says_so)
{
    rig::user u;
    ready_to_install(u);
    ASSERT_EQ(install_files(), nullptr);
    fs::permissions(u.folder, fs::perms(0555));
    auto before = snapshot(u.home);
    child_run r = run_child(u, {"--uninstall", u.folder}, "", 0);
    ASSERT_TRUE(WIFEXITED(r.status)) << r.err;
    ASSERT_LT(WEXITSTATUS(r.status), 97) << "the helper did not start as an ordinary user";
    EXPECT_EQ(rig::value_of("\n" + r.out, "page"), std::to_string(page_uninstall_oops)) << r.out << r.err;
    EXPECT_EQ(rig::value_of("\n" + r.out, "message"), msg_cant_remove);
    EXPECT_EQ(r.err, "copperkettle-installer: can't remove " + u.folder + ": Permission denied; nothing removed\n");
    EXPECT_EQ(differences(before, snapshot(u.home)), "");
}

}  // namespace

// An uninstall killed part way (a crash, kill -9, the machine off) leaves a
// folder the next uninstall still knows as an install: it removes the rest,
// and the home holds what it held before the install.
TEST_F(place_faults, an_uninstall_cut_short_is_finished_by_the_next)
{
    struct cut_case {
        const char* name;
        std::string faults;   // where the first uninstall is killed
    };
    const cut_case cases[] = {
        {"after the listed files", "unlink:KILL:/applications/copperkettle.desktop"},
        {"after the entries", "unlink:KILL:/copperkettle/install.ini"},
        {"after the record", "unlink:KILL:/.local/bin/copperkettle"},
        {"at the uninstaller", "unlink:KILL:uninstall"},
    };
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.name);
        rig::user u;
        ready_to_install(u);
        auto before = snapshot(u.home);
        ASSERT_EQ(install_files(), nullptr);
        child_run cut = run_child(u, {"--uninstall", u.folder}, c.faults, 0);
        ASSERT_TRUE(WIFSIGNALED(cut.status) && WTERMSIG(cut.status) == SIGKILL) << cut.out << cut.err;
        child_run r = run_child(u, {"--uninstall", u.folder}, "", 0);
        ASSERT_TRUE(WIFEXITED(r.status)) << r.err;
        ASSERT_LT(WEXITSTATUS(r.status), 97) << "the helper did not start as an ordinary user";
        EXPECT_EQ(rig::value_of("\n" + r.out, "page"), std::to_string(page_bye)) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(differences(before, snapshot(u.home)), "");
    }
}

// An entry, the record or the command the uninstall cannot remove (its folder
// cannot be written) is named on the BYE page and in one line on stderr; the
// rest goes as ever.
TEST_F(place_faults, each_part_the_uninstall_cannot_remove_is_said)
{
    struct stays_case {
        const char* name;
        std::string dir;        // made read-only after the install, from home
        std::string stays;      // the file that stays, from home
        std::string part;       // the BYE page's line
        std::string err;        // the start of the stderr line
    };
    const std::string me = "copperkettle-installer: could not remove the ";
    const stays_case cases[] = {
        {"a read-only menu folder", "/.local/share/applications", "/.local/share/applications/copperkettle.desktop",
         "The menu entry stays: no permission.", me + "menu entry: "},
        {"a read-only desktop", "/Desktop", "/Desktop/copperkettle.desktop", "The desktop shortcut stays: no permission.",
         me + "desktop shortcut: "},
        {"a read-only record folder", "/.config/copperkettle", "/.config/copperkettle/install.ini",
         "The install record stays: no permission.", me + "install record: "},
        {"a read-only ~/.local/bin", "/.local/bin", "/.local/bin/copperkettle", "The command stays: no permission.",
         me + "command: "},
    };
    for (const stays_case& c : cases) {
        SCOPED_TRACE(c.name);
        rig::user u;
        ready_to_install(u);
        ASSERT_EQ(install_files(), nullptr);
        fs::permissions(u.home + c.dir, fs::perms(0555));
        child_run r = run_child(u, {"--uninstall", u.folder}, "", 0);
        ASSERT_TRUE(WIFEXITED(r.status)) << r.err;
        ASSERT_LT(WEXITSTATUS(r.status), 97) << "the helper did not start as an ordinary user";
        EXPECT_EQ(rig::value_of("\n" + r.out, "page"), std::to_string(page_bye)) << r.out << r.err;
        EXPECT_EQ(rig::value_of("\n" + r.out, "part"), c.part);
        EXPECT_EQ(r.err.rfind(c.err + u.home + c.stays + ": Permission denied\n", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(rig::exists(u.home + c.stays));
        EXPECT_FALSE(rig::exists(u.folder));
        fs::permissions(u.home + c.dir, fs::perms(0755));
    }
}

namespace {

// A fresh user about to install, reached as the case asks: HOME itself or a
// link to it; the desktop's real menu tool on PATH when there is one.
void ready_fresh_user(rig::user& u, bool linked_home)
{
    ready_to_install(u);
    if (linked_home) {
        std::string link = u.root + "/linked-home";
        fs::create_directory_symlink(u.home, link);
        setenv("HOME", link.c_str(), 1);
        setenv("XDG_DATA_HOME", (link + "/.local/share").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (link + "/.config").c_str(), 1);
        u.desktop_at(link + "/Desktop");
    }
    // The fault library stays with the installer: the tool is the desktop's.
    std::string tool = rig::real_menu_tool();
    if (!tool.empty()) u.tool("update-desktop-database", "unset LD_PRELOAD CK_FAULT\nexec " + tool + " \"$@\"\n");
    fs::permissions(u.bin, fs::perms(0755));
    if (!tool.empty()) fs::permissions(u.bin + "/update-desktop-database", fs::perms(0755));
}

}  // namespace

// Cut at each step in turn (a kill, as of a crash or the machine going off):
// every removal of a file or folder by an uninstall, then the uninstall run
// again; every file or folder an install makes, renames or removes, then the
// install and its uninstall run again. Each time the home ends exactly as it
// was before the install: nothing made is left, nothing of the user's goes.
struct cut_case {
    bool cut_uninstall;   // else the install is cut
    bool linked_home;     // HOME is a link to the home folder (the command link names the game through it)
};
struct place_cuts : place_faults, ::testing::WithParamInterface<cut_case> {};

TEST_P(place_cuts, a_cut_at_any_step_is_finished_by_the_next_run)
{
    const cut_case c = GetParam();
    if (rig::real_menu_tool().empty())
        printf("no update-desktop-database on this machine: the cuts run without the menu's cache\n");
    const std::string every_removal = "unlink:KILL@N:;rmdir:KILL@N:";
    const std::string every_write = "create:KILL@N:;rename:KILL@N:;mkdir:KILL@N:;symlink:KILL@N:;" + every_removal;
    int steps = 0;
    for (int n = 1; n < 200; n++) {
        SCOPED_TRACE("cut at step " + std::to_string(n));
        rig::user u;
        ready_fresh_user(u, c.linked_home);
        auto before = snapshot(u.home);
        if (c.cut_uninstall) ASSERT_EQ(install_files(), nullptr);
        std::string rules = c.cut_uninstall ? every_removal : every_write;
        for (size_t at; (at = rules.find("@N")) != std::string::npos;) rules.replace(at, 2, "@" + std::to_string(n));
        std::vector<std::string> uninstall = {"--uninstall", u.folder};
        child_run cut = run_child(u, c.cut_uninstall ? uninstall : std::vector<std::string>{}, rules, 0);
        ASSERT_LT(WIFEXITED(cut.status) ? WEXITSTATUS(cut.status) : 0, 97) << "the helper did not start";
        bool whole = !(WIFSIGNALED(cut.status) && WTERMSIG(cut.status) == SIGKILL);
        if (!whole || !c.cut_uninstall) {
            if (!c.cut_uninstall) {
                child_run again = run_child(u, {}, "", 0);
                ASSERT_EQ(rig::value_of("\n" + again.out, "page"), std::to_string(page_done)) << again.out << again.err;
            }
            child_run r = run_child(u, uninstall, "", 0);
            ASSERT_TRUE(WIFEXITED(r.status)) << r.err;
            EXPECT_EQ(rig::value_of("\n" + r.out, "page"), std::to_string(page_bye)) << r.out << r.err;
            EXPECT_EQ(r.err, "");
        }
        EXPECT_EQ(differences(before, snapshot(u.home)), "");
        if (whole) break;
        steps = n;
    }
    // Every step was cut once: a run has a dozen of them at least.
    EXPECT_GT(steps, 12);
}

INSTANTIATE_TEST_SUITE_P(each_step, place_cuts,
                         ::testing::Values(cut_case{true, false}, cut_case{true, true}, cut_case{false, false}),
                         [](const ::testing::TestParamInfo<cut_case>& i) {
                             return std::string(i.param.cut_uninstall ? "uninstall" : "install") +
                                    (i.param.linked_home ? "_home_through_a_link" : "");
                         });

// A disk that fills up to its last block once the program is in: the
// entries and the record cannot be written, but folders.txt went in with
// the program, so the uninstall removes every folder the install made.
TEST_F(place_faults, a_disk_full_after_the_program_is_in_leaves_nothing_after_the_uninstall)
{
    rig::user u;
    ready_fresh_user(u, false);
    auto before = snapshot(u.home);
    const std::string full = "fsync:ENOSPC:/.ck-new-install.ini-;fsync:ENOSPC:applications/.ck-new-;"
                             "fsync:ENOSPC:Desktop/.ck-new-;symlink:ENOSPC:/.local/bin/";
    child_run r = run_child(u, {}, full, 0);
    ASSERT_TRUE(WIFEXITED(r.status)) << r.err;
    ASSERT_LT(WEXITSTATUS(r.status), 97) << "the helper did not start as an ordinary user";
    EXPECT_EQ(rig::value_of("\n" + r.out, "page"), std::to_string(page_done)) << r.out << r.err;
    EXPECT_NE(r.out.find("part=No install record: out of space."), std::string::npos) << r.out;
    child_run gone = run_child(u, {"--uninstall", u.folder}, "", 0);
    EXPECT_EQ(rig::value_of("\n" + gone.out, "page"), std::to_string(page_bye)) << gone.out << gone.err;
    EXPECT_EQ(differences(before, snapshot(u.home)), "");
}
