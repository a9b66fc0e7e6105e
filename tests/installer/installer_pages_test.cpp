// The installer's roles and pages, played on the headless page window: the
// role each command line and record choose, the install, update and
// uninstall flows by scripted clicks and keys, the folder chooser's rule and
// the way back from a failure.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>

#include "platform/page_headless.h"
#include "tests/installer/installer_rig.h"
#include "ui/gfx_kit.h"
#include "tools/png_file.h"
#include "tests/test_time.h"

namespace {

namespace fs = std::filesystem;

// Factor 2 on a 720-high desktop: logical (x, y) is pixel (2x, 2y).
page_event click_at(int x, int y) { return {PAGE_BUTTON_DOWN, 2 * x, 2 * y, 0, nullptr}; }
page_event key(int vk) { return {PAGE_KEY_DOWN, 0, 0, vk, nullptr}; }
page_event close_box() { return {PAGE_CLOSE, 0, 0, 0, nullptr}; }
// Buttons of the page's lower row, and "Change".
const int first_x = 60, second_x = 150, row_y = 137;

// A stand-in game that notes its working folder and then every file it was
// started with open.
std::string game_noting_open_files(const std::string& note)
{
    return "#!/bin/sh\n{ pwd; for f in /proc/$$/fd/*; do /bin/readlink \"$f\"; done; } > '" + note + ".tmp'\n"
           "/bin/mv '" + note + ".tmp' '" + note + "'\n";
}

// Keeps a page as drawn (the headless page's size) under the pictures folder.
void keep_page_picture(const char* name, const std::vector<uint32_t>& pixels)
{
    fs::create_directories(CK_PICTURE_DIR);
    char err[256];
    ASSERT_FALSE(pixels.empty());
    EXPECT_TRUE(png_write((std::string(CK_PICTURE_DIR) + "/" + name).c_str(), pixels.data(),
                          page_headless_state().pixel_width, page_headless_state().pixel_height, err, sizeof err))
        << err;
}

struct pages : ::testing::Test {
    rig::user u;
    std::string game = game_noting_open_files(u.file("launched"));
    std::string pack = rig::make_pack({{"copperkettle.png", "icon"}});
    std::vector<int32_t> page_seen;     // the page after each frame
    int held_fd = -1;

    void SetUp() override
    {
        u.desktop_at(u.home + "/Desktop");
        u.use_installer("#!/bin/sh\n", game, pack);
        installer.retry_pause_ms = 0;
        page_headless_begin(1280, 720);
        page_headless_on_frame([](void* self, int) { static_cast<pages*>(self)->page_seen.push_back(installer.page); }, this);
    }
    void TearDown() override { page_headless_end(); }
    // A fresh window record and script for another run, pages noted again.
    void fresh_window()
    {
        page_headless_begin(1280, 720);
        page_seen.clear();
        page_headless_on_frame([](void* self, int) { static_cast<pages*>(self)->page_seen.push_back(installer.page); }, this);
    }

    // Events for frame n (1 is the first drawn).
    void at(int n, const page_event& e) { page_headless_push(n - 1, e); }

    int run(std::vector<std::string> args)
    {
        args.insert(args.begin(), "uninstall");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Where the role points, unless a test set the running program's file.
        return installer_main(int(args.size()), argv.data());
    }

    // The stand-in game notes its working folder once it runs on its own.
    std::string launched_in()
    {
        test_wait_for(2, [&] { return rig::exists(u.file("launched")); });
        std::string s = rig::read_file(u.file("launched"));
        return s.substr(0, s.find('\n'));
    }
    // Whether it was started holding the install's lock (run launched_in first).
    bool launched_with_the_lock()
    {
        return rig::read_file(u.file("launched")).find("\n" + u.folder + "/install.lock\n") != std::string::npos;
    }
    // Installs the game, readies an installer of game2 for the update, and
    // holds the install's lock as a running game does: the lock's descriptor.
    int install_and_run_the_game(const std::string& game2)
    {
        rig::write_file(u.record(), "[Uninstall]\nInstallLocation=" + u.folder + "\n");
        snprintf(installer.install_folder, sizeof installer.install_folder, "%s", u.folder.c_str());
        EXPECT_EQ(install_files(), nullptr);
        u.use_installer("#!/bin/sh\n", game2, pack);
        int held = open((u.folder + "/install.lock").c_str(), O_RDONLY);
        if (held >= 0 && flock(held, LOCK_SH) != 0) {
            close(held);
            held = -1;
        }
        return held;
    }
};

struct role_case {
    const char* name;
    std::vector<std::string> args;
    bool registered;
    bool desktop_entry;
    int32_t page;
    const char* title;
    std::string folder;       // "" for the default
    int32_t desktop_flag;
};

TEST_F(pages, the_role_follows_the_command_line_and_the_record)
{
    std::string registered = u.file("games/copperkettle");
    std::string self_folder = u.root;   // the running program is u.file("installer")
    const role_case cases[] = {
        {"nothing registered: install to the default", {}, false, false, page_install, "Install Copper Kettle", "", 1},
        {"a registered folder is offered", {}, true, false, page_install, "Install Copper Kettle", registered, 1},
        {"--update with a registered folder", {"--update"}, true, true, page_update, "Update Copper Kettle", registered, 1},
        {"--update follows the desktop entry", {"--update"}, true, false, page_update, "Update Copper Kettle", registered, 0},
        {"--update with nothing registered installs", {"--update"}, false, true, page_install, "Install Copper Kettle", "", 1},
        {"--uninstall with a folder", {"--uninstall", "/somewhere/ck/"}, true, false, page_uninstall,
         "Uninstall Copper Kettle", "/somewhere/ck", 1},
        {"--uninstall alone: the program's own folder", {"--uninstall"}, true, false, page_uninstall,
         "Uninstall Copper Kettle", self_folder, 1},
        {"--uninstall wins over --update, anywhere", {"--update", "x", "--uninstall"}, true, false, page_uninstall,
         "Uninstall Copper Kettle", "x", 1},
        {"as part of another word", {"please--update-now"}, true, false, page_update, "Update Copper Kettle", registered, 0},
    };
    for (const role_case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(u.config);
        fs::remove(u.home + "/Desktop/copperkettle.desktop");
        if (c.registered) rig::write_file(u.record(), "[Uninstall]\nInstallLocation=" + registered + "\n");
        if (c.desktop_entry) rig::write_file(u.home + "/Desktop/copperkettle.desktop", desktop_entry_text(registered));
        installer.desktop_shortcut = 1;
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "uninstall");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        installer_select_role(int(argv.size()), argv.data());
        EXPECT_EQ(installer.page, c.page);
        EXPECT_STREQ(installer_title(), c.title);
        EXPECT_EQ(std::string(installer.install_folder), c.folder.empty() ? u.folder : c.folder);
        EXPECT_EQ(installer.desktop_shortcut, c.desktop_flag);
    }
}

TEST_F(pages, install_then_close)
{
    at(2, click_at(first_x, row_y));       // Install
    at(3, click_at(second_x, row_y));      // Close
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(page_headless_state().title, "Install Copper Kettle");
    EXPECT_EQ(page_seen[0], page_install);
    EXPECT_EQ(page_seen[1], page_done);
    EXPECT_EQ(rig::read_file(u.folder + "/copperkettle"), game);
    EXPECT_TRUE(rig::exists(u.home + "/Desktop/copperkettle.desktop"));
    EXPECT_FALSE(rig::exists(u.file("launched")));
}

TEST_F(pages, install_then_play_starts_the_game_in_its_folder)
{
    at(2, click_at(first_x, row_y));
    at(3, click_at(first_x, row_y));       // Play
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(launched_in(), u.folder);
    // The install is over: the game takes the lock itself.
    EXPECT_FALSE(launched_with_the_lock());
}

TEST_F(pages, leaving_the_install_page)
{
    struct leave_case {
        const char* name;
        page_event e;
        int exit_code;
    };
    const leave_case cases[] = {
        {"Cancel", click_at(second_x, row_y), 0},
        {"Esc", key(27), 0},
        {"the close box", close_box(), 1},
    };
    for (const leave_case& c : cases) {
        SCOPED_TRACE(c.name);
        page_headless_begin(1280, 720);
        at(3, c.e);
        EXPECT_EQ(run({}), c.exit_code);
        EXPECT_FALSE(rig::exists(u.folder));
    }
}

TEST_F(pages, the_desktop_box_is_cleared_by_a_click)
{
    at(2, click_at(30, 92));               // the box
    at(3, click_at(first_x, row_y));
    at(4, key(27));                        // Esc on DONE closes too
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(installer.desktop_shortcut, 0);
    EXPECT_TRUE(rig::exists(u.desktop_entry()));
    EXPECT_FALSE(rig::exists(u.home + "/Desktop/copperkettle.desktop"));
}

struct pick_case {
    const char* picked;
    const char* folder;
};

// "Change": the folder picked gets a "copperkettle" folder inside unless it is one.
TEST_F(pages, change_picks_the_folder_through_the_desktops_chooser)
{
    const pick_case cases[] = {
        {"/games/", "/games/copperkettle"},
        {"/games", "/games/copperkettle"},
        {"/games/CopperKettle", "/games/CopperKettle"},
        {"/games/copperkettle/", "/games/copperkettle"},
        {"/games/copper kettle", "/games/copper kettle/copperkettle"},
        {"/", "/copperkettle"},
    };
    char out[1024];
    for (const pick_case& c : cases) {
        SCOPED_TRACE(c.picked);
        ASSERT_TRUE(installer_folder_from_pick(c.picked, out, sizeof out));
        EXPECT_STREQ(out, c.folder);
    }

    // Through the page: the chooser is asked for a folder and the install goes there.
    std::string games = u.file("My Games");
    fs::create_directories(games);
    u.tool("zenity", "printf '%s\\n' \"$@\" > '" + u.file("zenity.args") + "'\nprintf '%s\\n' '" + games + "'\n");
    at(2, click_at(270, 68));              // Change
    at(3, click_at(first_x, row_y));       // Install
    at(4, click_at(second_x, row_y));      // Close
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(std::string(installer.install_folder), games + "/copperkettle");
    EXPECT_EQ(rig::read_file(games + "/copperkettle/copperkettle"), game);
    std::string args = rig::read_file(u.file("zenity.args"));
    EXPECT_NE(args.find("--directory\n"), std::string::npos) << args;
    EXPECT_NE(args.find("--title=Install Copper Kettle in...\n"), std::string::npos) << args;

    // Cancelling the chooser changes nothing.
    page_headless_begin(1280, 720);
    u.tool("zenity", "exit 1\n");
    at(2, click_at(270, 68));
    at(3, key(27));
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(std::string(installer.install_folder), games + "/copperkettle");   // the record's folder
}

// "Change" with no chooser installed: the hint line says so and how to get
// one (nothing else on the page changes), and Install uses the folder shown.
TEST_F(pages, change_without_a_chooser_says_how_to_get_one)
{
    setenv("PATH", "", 1);
    static std::vector<uint32_t> before, after;
    page_headless_on_frame([](void* self, int frame) {
        static_cast<pages*>(self)->page_seen.push_back(installer.page);
        if (frame == 1) before = page_headless_state().pixels;
        if (frame == 3) after = page_headless_state().pixels;
    }, this);
    at(2, click_at(270, 68));              // Change
    at(4, click_at(first_x, row_y));       // Install
    at(5, click_at(second_x, row_y));      // Close
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(page_seen[3], page_done);
    EXPECT_EQ(rig::read_file(u.folder + "/copperkettle"), game);
    ASSERT_EQ(after.size(), before.size());
    ASSERT_FALSE(after.empty());

    keep_page_picture("installer_page_change_no_chooser.png", after);
    const int w = page_headless_state().pixel_width, h = page_headless_state().pixel_height;
    // The hint line (y 104 to 116) changed, and only it.
    int changed_in = 0, changed_out = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            size_t i = size_t(y) * size_t(w) + size_t(x);
            if (before[i] == after[i]) continue;
            if (y >= 2 * 104 && y < 2 * 116) changed_in++;
            else changed_out++;
        }
    EXPECT_GT(changed_in, 200);
    EXPECT_EQ(changed_out, 0);
}

TEST_F(pages, a_failure_shows_oops_and_back_returns_unchanged)
{
    rig::write_file(u.file("file"), "x");
    fs::create_directories(u.config + "/copperkettle");
    rig::write_file(u.record(), "[Uninstall]\nInstallLocation=" + u.file("file") + "/ck\n");
    at(2, click_at(30, 92));               // clear the box
    at(3, click_at(first_x, row_y));       // Install fails
    at(4, click_at(first_x, row_y));       // Back
    at(5, key(27));
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(page_seen[2], page_install_oops);
    EXPECT_STREQ(installer.message, msg_cant_create);
    EXPECT_EQ(page_seen[3], page_install);
    EXPECT_EQ(std::string(installer.install_folder), u.file("file") + "/ck");
    EXPECT_EQ(installer.desktop_shortcut, 0);
}

TEST_F(pages, update_installs_and_starts_the_game_without_a_click)
{
    rig::write_file(u.record(), "[Uninstall]\nInstallLocation=" + u.folder + "\n");
    EXPECT_EQ(run({"--update"}), 0);
    EXPECT_EQ(page_headless_state().title, "Update Copper Kettle");
    EXPECT_EQ(page_headless_state().frames_shown, 2);
    EXPECT_EQ(rig::read_file(u.folder + "/copperkettle"), game);
    EXPECT_EQ(launched_in(), u.folder);
    // The update hands its lock to the game, so no second update gets in
    // before the game holds it; and keeps none itself.
    EXPECT_TRUE(launched_with_the_lock()) << rig::read_file(u.file("launched"));
    int lock = open((u.folder + "/install.lock").c_str(), O_RDONLY);
    // Once the stand-in has ended.
    bool free = test_wait_for(2, [&] { return flock(lock, LOCK_EX | LOCK_NB) == 0; });
    EXPECT_TRUE(free);
    close(lock);
    // The desktop had no entry, so the update made none.
    EXPECT_FALSE(rig::exists(u.home + "/Desktop/copperkettle.desktop"));
}

// The update started while the game still runs tries again until it has
// ended, then installs and starts the new one.
TEST_F(pages, update_waits_for_the_running_game_to_end)
{
    const std::string game2 = game + "# second\n";
    int held = install_and_run_the_game(game2);
    ASSERT_GE(held, 0);
    installer.retry_pause_ms = 20;
    std::thread game_ends([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        close(held);
    });
    EXPECT_EQ(run({"--update"}), 0);
    game_ends.join();
    EXPECT_EQ(rig::read_file(u.folder + "/copperkettle"), game2);
    EXPECT_EQ(launched_in(), u.folder);
}

// Only a running game is waited for: a folder that cannot be made or a
// damaged installer is said at once, after one try, with at most one line on
// standard error; Back leads to the install page.
TEST_F(pages, an_update_that_fails_says_so_at_once)
{
    struct fail_case {
        const char* name;
        const char* message;
        std::string err;           // what standard error gets
    };
    const fail_case cases[] = {
        {"a folder that cannot be made", msg_cant_create, "installer: could not install: " + u.file("file") + "/ck: Not a directory\n"},
        {"a damaged installer", msg_broken, "installer: what this installer carries is damaged (a CRC does not match)\n"},
    };
    for (const fail_case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_window();
        if (c.message == msg_cant_create) {
            rig::write_file(u.file("file"), "x");
            rig::write_file(u.record(), "[Uninstall]\nInstallLocation=" + u.file("file") + "/ck\n");
        } else {
            rig::write_file(u.record(), "[Uninstall]\nInstallLocation=" + u.folder + "\n");
            std::string damaged = rig::make_installer("#!/bin/sh\n", game, pack);
            damaged[damaged.size() / 2] = char(~damaged[damaged.size() / 2]);
            rig::write_file(u.file("installer"), damaged, fs::perms::owner_all);
        }
        installer.retry_pause_ms = 60000;     // a second try would hang the test
        at(4, click_at(first_x, row_y));       // Back
        at(5, key(27));
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(run({"--update"}), 0);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err);
        ASSERT_GE(page_seen.size(), 4u);
        EXPECT_EQ(page_seen[1], page_install_oops);
        EXPECT_EQ(page_seen[3], page_install);
        EXPECT_STREQ(installer.message, c.message);
        EXPECT_FALSE(rig::exists(u.file("launched")));
    }
}

// While the game runs the update waits on a live page that says so, and
// Cancel ends it without installing anything.
TEST_F(pages, the_update_waits_for_the_game_with_a_note_and_cancel)
{
    const std::string game2 = game + "# second\n";
    int held = install_and_run_the_game(game2);
    ASSERT_GE(held, 0);
    static std::vector<uint32_t> waiting;
    page_headless_on_frame([](void* self, int frame) {
        static_cast<pages*>(self)->page_seen.push_back(installer.page);
        if (frame == 6) waiting = page_headless_state().pixels;
    }, this);
    at(8, click_at(first_x, row_y));       // Cancel
    EXPECT_EQ(run({"--update"}), 0);
    close(held);
    EXPECT_TRUE(installer.waiting_for_game);
    EXPECT_EQ(page_seen.back(), page_update);
    EXPECT_EQ(rig::read_file(u.folder + "/copperkettle"), game);
    EXPECT_FALSE(rig::exists(u.file("launched")));
    keep_page_picture("installer_page_update_waiting_live.png", waiting);
}

// Install into the default folder, then into another through "Change" (a
// stand-in chooser), then remove the first: the second keeps its entries
// and record, and its update is still offered.
TEST_F(pages, removing_an_older_install_keeps_the_current_one)
{
    at(2, click_at(first_x, row_y));       // Install
    at(3, click_at(second_x, row_y));      // Close
    ASSERT_EQ(run({}), 0);
    std::string games = u.file("Games");
    fs::create_directories(games);
    u.tool("zenity", "printf '%s\\n' '" + games + "'\n");
    fresh_window();
    at(2, click_at(270, 68));              // Change
    at(3, click_at(first_x, row_y));       // Install
    at(4, click_at(second_x, row_y));      // Close
    ASSERT_EQ(run({}), 0);
    const std::string second = games + "/copperkettle";
    ASSERT_EQ(std::string(installer.install_folder), second);
    std::string menu = rig::read_file(u.desktop_entry()), on_desktop = rig::read_file(u.home + "/Desktop/copperkettle.desktop");
    std::string record = rig::read_file(u.record());
    EXPECT_EQ(rig::value_of(menu, "Path"), second);

    fresh_window();
    at(2, click_at(first_x, row_y));       // Remove
    at(3, click_at(first_x, row_y));       // Close
    EXPECT_EQ(run({"--uninstall", u.folder}), 0);
    EXPECT_FALSE(rig::exists(u.folder));
    EXPECT_EQ(rig::read_file(u.desktop_entry()), menu);
    EXPECT_EQ(rig::read_file(u.home + "/Desktop/copperkettle.desktop"), on_desktop);
    EXPECT_EQ(rig::read_file(u.record()), record);
    EXPECT_EQ(fs::read_symlink(u.link()), second + "/copperkettle");

    char arg0[] = "uninstall", arg1[] = "--update";
    char* argv[] = {arg0, arg1};
    installer_select_role(2, argv);
    EXPECT_EQ(installer.page, page_update);
    EXPECT_EQ(std::string(installer.install_folder), second);
}

// The installed uninstaller started without options (as a file manager
// starts it) asks to remove its install; a program without a payload in a
// folder with no install of ours offers no removal at all, with or without
// --uninstall.
TEST_F(pages, the_uninstaller_without_options_and_outside_an_install)
{
    snprintf(installer.install_folder, sizeof installer.install_folder, "%s", u.folder.c_str());
    ASSERT_EQ(install_files(), nullptr);
    u.use_program(u.folder + "/uninstall");
    at(2, click_at(first_x, row_y));       // Remove
    at(3, click_at(first_x, row_y));       // Close
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(page_headless_state().title, "Uninstall Copper Kettle");
    EXPECT_EQ(page_seen[1], page_bye);
    EXPECT_FALSE(rig::exists(u.folder));

    // The uninstall-only build in its build folder.
    std::string build = u.file("build");
    rig::write_file(build + "/copperkettle-uninstall", "#!/bin/sh\n", fs::perms::owner_all);
    rig::write_file(build + "/copperkettle", "game", fs::perms::owner_all);
    rig::write_file(build + "/CMakeCache.txt", "x");
    u.use_program(build + "/copperkettle-uninstall");
    static std::vector<uint32_t> refused;
    fresh_window();
    page_headless_on_frame([](void* self, int frame) {
        static_cast<pages*>(self)->page_seen.push_back(installer.page);
        if (frame == 1) refused = page_headless_state().pixels;
    }, this);
    at(2, click_at(first_x, row_y));       // Close (where Remove would be)
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run({"--uninstall"}), 0);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "copperkettle-uninstall: no Copper Kettle install in " + build + "; nothing will be removed\n");
    EXPECT_EQ(page_headless_state().title, "Uninstall Copper Kettle");
    EXPECT_TRUE(installer.not_an_install);
    EXPECT_EQ(rig::names_in(build), (std::vector<std::string>{"CMakeCache.txt", "copperkettle", "copperkettle-uninstall"}));
    keep_page_picture("installer_page_uninstall_no_install_live.png", refused);

    // Without options it is the install page, which says the build is broken.
    fresh_window();
    at(2, key(27));
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(page_headless_state().title, "Install Copper Kettle");
}

// A command of the user's own (a link to their build) stays through the
// install and the DONE page says so; the menu entry is made all the same.
TEST_F(pages, the_done_page_says_a_command_of_the_users_own_stays)
{
    rig::write_file(u.file("src/build/copperkettle"), "#!/bin/sh\n", fs::perms::owner_all);
    fs::create_directories(u.home + "/.local/bin");
    fs::create_symlink(u.file("src/build/copperkettle"), u.link());
    static std::vector<uint32_t> done;
    page_headless_on_frame([](void* self, int frame) {
        static_cast<pages*>(self)->page_seen.push_back(installer.page);
        if (frame == 3) done = page_headless_state().pixels;
    }, this);
    at(2, click_at(first_x, row_y));       // Install
    at(4, click_at(second_x, row_y));      // Close
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(page_seen[1], page_done);
    EXPECT_STREQ(installer.link_notice, msg_own_command);
    EXPECT_EQ(fs::read_symlink(u.link()), u.file("src/build/copperkettle"));
    EXPECT_TRUE(rig::exists(u.desktop_entry()));
    keep_page_picture("installer_page_done_own_command_live.png", done);
}

// --help and -h print the options and open no window.
TEST_F(pages, help_prints_the_options)
{
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        fresh_window();
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(run({option}), 0);
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.rfind("Usage: installer ", 0), 0u) << out;
        for (const char* word : {"--update", "--uninstall [FOLDER]", "--help"})
            EXPECT_NE(out.find(word), std::string::npos) << word;
        EXPECT_EQ(page_headless_state().opens, 0);
    }
}

TEST_F(pages, uninstall_remove_then_close)
{
    snprintf(installer.install_folder, sizeof installer.install_folder, "%s", u.folder.c_str());
    ASSERT_EQ(install_files(), nullptr);
    at(2, click_at(first_x, row_y));       // Remove
    at(3, click_at(first_x, row_y));       // Close
    EXPECT_EQ(run({"--uninstall", u.folder}), 0);
    EXPECT_EQ(page_headless_state().title, "Uninstall Copper Kettle");
    EXPECT_EQ(page_seen[1], page_bye);
    EXPECT_FALSE(rig::exists(u.folder));
    EXPECT_FALSE(rig::exists(u.record()));
}

TEST_F(pages, uninstall_while_the_game_runs_says_so_and_back_tries_again)
{
    snprintf(installer.install_folder, sizeof installer.install_folder, "%s", u.folder.c_str());
    ASSERT_EQ(install_files(), nullptr);
    int held = open((u.folder + "/install.lock").c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_SH), 0);
    at(2, click_at(first_x, row_y));       // Remove: refused
    at(3, key(27));                        // Back
    page_headless_on_frame([](void* self, int frame) {
        pages& t = *static_cast<pages*>(self);
        t.page_seen.push_back(installer.page);
        if (frame == 3) close(t.held_fd);   // the game ends
    }, this);
    held_fd = held;
    at(4, click_at(first_x, row_y));       // Remove again
    at(5, click_at(first_x, row_y));       // Close
    EXPECT_EQ(run({"--uninstall", u.folder}), 0);
    EXPECT_EQ(page_seen[1], page_uninstall_oops);
    EXPECT_EQ(page_seen[2], page_uninstall);
    EXPECT_EQ(page_seen[3], page_bye);
    EXPECT_FALSE(rig::exists(u.folder));
}

}  // namespace

namespace {

struct shown_page {
    const char* picture;
    int32_t page;
    const char* message;
    std::string folder;
    const char* notice = nullptr;
    bool no_chooser = false;
    const char* link_notice = nullptr;
    bool waiting = false;
    bool not_an_install = false;
    std::vector<const char*> parts = {};   // parts of the install not made (or, uninstalled, not removed)
    const char* menu_notice = nullptr;
};

// Every page once, as a picture for people to look at (build/pictures), and
// no text of any page runs out of its panel.
TEST_F(pages, every_page_keeps_its_texts_inside_the_panel)
{
    const shown_page shown[] = {
        {"installer_page_install.png", page_install, nullptr, u.folder},
        {"installer_page_install_long_folder.png", page_install, nullptr,
         "/home/someone/with/a/rather/long/path/to/where/the/games/go/copperkettle"},
        {"installer_page_done.png", page_done, nullptr, u.folder},
        {"installer_page_done_no_desktop.png", page_done, nullptr, u.folder, msg_no_desktop},
        {"installer_page_done_menu_failed.png", page_done, nullptr, u.folder, msg_no_desktop_either, false,
         msg_own_command_stays, false, false, {"No menu entry: no permission."}},
        {"installer_page_done_every_part_failed.png", page_done, nullptr, u.folder, nullptr, false, nullptr, false, false,
         {"No menu entry: no permission.", "No desktop shortcut: out of space.", "No install record: no permission.",
          "No command: a file is in the way."}},
        {"installer_page_done_own_command.png", page_done, nullptr, u.folder, nullptr, false, msg_own_command},
        {"installer_page_done_two_notes.png", page_done, nullptr, u.folder, msg_no_desktop, false, msg_own_command},
        {"installer_page_install_no_chooser.png", page_install, nullptr, u.folder, nullptr, true},
        {"installer_page_oops_cant_create.png", page_install_oops, msg_cant_create, u.folder},
        {"installer_page_oops_broken.png", page_install_oops, msg_broken, u.folder},
        {"installer_page_oops_cant_write.png", page_install_oops, msg_cant_write, u.folder},
        {"installer_page_oops_no_space.png", page_install_oops, msg_no_space, u.folder},
        {"installer_page_uninstall.png", page_uninstall, nullptr, u.folder},
        {"installer_page_uninstall_no_install.png", page_uninstall, nullptr,
         "/home/someone/src/copperkettle/build-with-a-long-name/and/deeper", nullptr, false, nullptr, false, true},
        {"installer_page_oops_no_install.png", page_uninstall_oops, msg_no_install, u.folder},
        {"installer_page_oops_close_game.png", page_uninstall_oops, msg_close_game, u.folder},
        {"installer_page_oops_cant_remove.png", page_uninstall_oops, msg_cant_remove, u.folder},
        {"installer_page_bye.png", page_bye, nullptr, u.folder},
        {"installer_page_bye_parts_stay.png", page_bye, nullptr, u.folder, nullptr, false, nullptr, false, false,
         {"The menu entry stays: no permission.", "The desktop shortcut stays: read-only file system.",
          "The install record stays: no permission.", "The command stays: no permission."}},
        {"installer_page_update.png", page_update, nullptr, u.folder},
        {"installer_page_update_waiting.png", page_update, nullptr, u.folder, nullptr, false, nullptr, true},
        {"installer_page_install_latin1.png", page_install, nullptr, "/home/ren\xE9/Spiele f\xFCr alle/copperkettle"},
        {"installer_page_oops_not_full.png", page_install_oops, msg_folder_not_full, u.folder},
        {"installer_page_oops_control.png", page_install_oops, msg_folder_control, u.folder},
        {"installer_page_oops_not_utf8.png", page_install_oops, msg_folder_not_utf8, u.folder},
        {"installer_page_oops_percent.png", page_install_oops, msg_folder_percent, u.folder},
        {"installer_page_oops_folder_in_use.png", page_install_oops, msg_folder_in_use, u.folder},
        {"installer_page_oops_other_installer.png", page_install_oops, msg_other_installer, u.folder},
        {"installer_page_oops_uninstall_other_installer.png", page_uninstall_oops, msg_other_installer, u.folder},
        {"installer_page_update_waiting_installer.png", page_update, msg_other_installer, u.folder, nullptr, false,
         nullptr, true},
        {"installer_page_done_own_entries.png", page_done, nullptr, u.folder, msg_own_desktop_entry, false,
         msg_own_command_stays, false, false, {}, msg_own_menu_entry},
        {"installer_page_done_own_entry_and_failures.png", page_done, nullptr, u.folder, nullptr, false,
         msg_own_command_stays, false, false,
         {"No desktop shortcut: out of space.", "No install record: no permission."}, msg_own_menu_entry},
        {"installer_page_done_own_menu_no_desktop.png", page_done, nullptr, u.folder, msg_no_desktop_either, false,
         nullptr, false, false, {}, msg_own_menu_entry},
    };
    static const shown_page* current;
    fs::create_directories(CK_PICTURE_DIR);
    for (const shown_page& s : shown) {
        SCOPED_TRACE(s.picture);
        current = &s;
        page_headless_begin(1280, 720);
        gfx_run("Page", 320, 160, [] {
            installer.page = current->page;
            installer.message = current->message;
            installer.notice = current->notice;
            installer.no_folder_chooser = current->no_chooser;
            installer.link_notice = current->link_notice;
            installer.menu_notice = current->menu_notice;
            installer.waiting_for_game = current->waiting;
            installer.not_an_install = current->not_an_install;
            installer.failed_part_count = int32_t(current->parts.size());
            for (size_t i = 0; i < current->parts.size(); i++)
                snprintf(installer.failed_parts[i], sizeof installer.failed_parts[i], "%s", current->parts[i]);
            installer.next_try = 1e30;
            installer.update_frames = current->waiting ? 5 : 0;   // the update's work is not run here
            snprintf(installer.install_folder, sizeof installer.install_folder, "%s", current->folder.c_str());
            installer_page();
            return 1;
        });
        const page_headless_record& r = page_headless_state();
        char err[256];
        EXPECT_TRUE(png_write((std::string(CK_PICTURE_DIR) + "/" + s.picture).c_str(), r.pixels.data(), r.pixel_width,
                              r.pixel_height, err, sizeof err))
            << err;
        // Right of the panel (x from 312.5) only the background and the
        // panel's blue shadow may show: no text.
        int dark = 0;
        for (int y = 2 * 40; y < 2 * 152; y++)
            for (int x = 2 * 313; x < r.pixel_width; x++) {
                uint32_t p = r.pixels[size_t(y) * size_t(r.pixel_width) + size_t(x)];
                if (p != 0xFFFFFFFFu && p != 0xFF0B4FCFu) dark++;
            }
        EXPECT_EQ(dark, 0);
    }
}

}  // namespace
