// The installer for real, on a private X display: the user (played through
// the X test extension) installs, the game program and its entries land in a
// throw-away home, and the installed uninstaller removes it all again. Pictures
// of the window are in build/pictures/installer_window_*.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <map>

#include "tests/installer/installer_rig.h"
#include "tests/platform/program_run_rig.h"
#include "tests/platform/x_window_rig.h"

namespace {

using namespace xwin;

void save(const char* name, const frame_grab& g) { xwin::save(CK_PICTURE_DIR, name, g); }

// The file pack the build appended to its installer.
std::string built_pack()
{
    int fd = open(CK_INSTALLER, O_RDONLY);
    payload_info info;
    bool read = fd >= 0 && payload_read(fd, &info);
    if (fd >= 0) close(fd);
    if (!read || !info.present) return "";
    return rig::read_file(CK_INSTALLER).substr(size_t(info.pack_offset), size_t(info.pack_size));
}

// The window's icon as the window manager reads it: width, height, pixels.
std::vector<unsigned long> window_icon(Display* d, const char* title)
{
    Window w = find_window(d, DefaultRootWindow(d), title);
    std::vector<unsigned long> icon;
    if (!w) return icon;
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_ICON", False), 0, 1 << 20, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success && data && format == 32) {
        const unsigned long* longs = reinterpret_cast<const unsigned long*>(data);
        icon.assign(longs, longs + count);
    }
    if (data) XFree(data);
    return icon;
}

// The window settled on a page: shown, and unchanged over a few frames.
bool settled(Display* d, const char* title, frame_grab& g, const std::vector<uint32_t>& not_this = {})
{
    return within(20, [&] {
        frame_grab a, b;
        if (!grab(d, title, a) || a.pixels == not_this || at(a, 316, 60) != 0xFFFFFFFFu) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!grab(d, title, b) || b.pixels != a.pixels) return false;
        g = b;
        return true;
    });
}

TEST(installer_window, installs_and_the_installed_uninstaller_removes_it_again)
{
    x_display x;
    ASSERT_NE(x.d, nullptr);
    rig::user u;
    std::filesystem::create_directories(u.home + "/Desktop");
    rig::write_file(u.data + "/copperkettle/copperkettle.ini", "volume = 7\n");
    std::vector<std::string> env = rig::environment_with({{"HOME", u.home.c_str()}, {"XDG_DATA_HOME", u.data.c_str()},
                                                          {"XDG_CONFIG_HOME", u.config.c_str()}, {"PATH", u.bin.c_str()}});
    std::string err = u.file("stderr.txt");

    rig::program setup;
    ASSERT_TRUE(setup.start({CK_INSTALLER}, env, err));
    const char* title = "Install Copper Kettle";
    frame_grab page;
    ASSERT_TRUE(settled(x.d, title, page)) << rig::read_file(err);
    EXPECT_EQ(page.w, 960);
    EXPECT_EQ(page.h, 480);
    save("installer_window_install.png", page);
    EXPECT_EQ(at(page, 21, 137), 0xFF000000u);     // Install has the focus
    EXPECT_EQ(at(page, 30, 92), 0xFF000000u);      // the desktop box is set
    std::vector<unsigned long> icon = window_icon(x.d, title);
    ASSERT_GE(icon.size(), 2u);
    EXPECT_EQ(icon[0], 256u);
    EXPECT_EQ(icon[1], 256u);
    EXPECT_EQ(icon.size(), 2u + 256u * 256u);

    click(x.d, page.x + 60 * 3, page.y + 137 * 3);   // Install
    frame_grab done;
    ASSERT_TRUE(settled(x.d, title, done, page.pixels));
    save("installer_window_done.png", done);
    click(x.d, done.x + 150 * 3, done.y + 137 * 3);  // Close
    EXPECT_EQ(setup.wait(20), 0) << rig::read_file(err);

    // The game program of this build, runnable from its place and its link,
    // and every file of the build's pack, byte for byte, listed in its order.
    EXPECT_EQ(rig::read_file(u.folder + "/copperkettle"), rig::read_file(CK_PROGRAM));
    EXPECT_EQ(rig::read_file(u.folder + "/copperkettle.png"), rig::read_file(CK_ICON_PNG));
    EXPECT_EQ(rig::read_file(u.folder + "/uninstall"), rig::read_file(CK_UNINSTALL_ONLY));
    std::string pack = built_pack(), listed;
    std::vector<std::string> installed = {"copperkettle", "files.txt", "folders.txt", "install.lock", "uninstall"};
    pack_reader r;
    ASSERT_TRUE(pack_begin(&r, reinterpret_cast<const uint8_t*>(pack.data()), pack.size()));
    pack_record rec;
    while (pack_next(&r, &rec)) {
        std::string name(rec.name, rec.name_size);
        EXPECT_EQ(rig::read_file(u.folder + "/" + name), std::string(reinterpret_cast<const char*>(rec.data), rec.data_size))
            << name;
        listed += name + "\n";
        installed.push_back(name);
    }
    EXPECT_EQ(rig::read_file(u.folder + "/files.txt"), listed);
    std::sort(installed.begin(), installed.end());
    EXPECT_EQ(rig::names_in(u.folder), installed);
    rig::program version;
    ASSERT_TRUE(version.start({u.link(), "--version"}, env, u.file("version.txt")));
    EXPECT_EQ(version.wait(20), 0);
    EXPECT_TRUE(rig::exists(u.desktop_entry()));
    EXPECT_TRUE(rig::exists(u.home + "/Desktop/copperkettle.desktop"));
    EXPECT_EQ(rig::value_of(rig::read_file(u.record()), "InstallLocation"), u.folder);

    // The installed uninstaller without options, as a file manager starts it:
    // it asks to remove the install it lies in.
    rig::program remove;
    ASSERT_TRUE(remove.start({u.folder + "/uninstall"}, env, err));
    title = "Uninstall Copper Kettle";
    ASSERT_TRUE(settled(x.d, title, page)) << rig::read_file(err);
    save("installer_window_uninstall.png", page);
    click(x.d, page.x + 60 * 3, page.y + 137 * 3);   // Remove
    frame_grab bye;
    ASSERT_TRUE(settled(x.d, title, bye, page.pixels));
    save("installer_window_bye.png", bye);
    click(x.d, bye.x + 60 * 3, bye.y + 137 * 3);     // Close
    EXPECT_EQ(remove.wait(20), 0) << rig::read_file(err);

    EXPECT_FALSE(rig::exists(u.folder));
    EXPECT_FALSE(rig::exists(u.home + "/.local/opt"));   // made by the install, empty now
    EXPECT_FALSE(rig::exists(u.desktop_entry()));
    EXPECT_FALSE(rig::exists(u.home + "/Desktop/copperkettle.desktop"));
    EXPECT_TRUE(rig::exists(u.home + "/Desktop"));       // the user's own
    EXPECT_FALSE(rig::exists(u.record()));
    EXPECT_FALSE(rig::exists(u.link()));
    EXPECT_EQ(rig::read_file(u.data + "/copperkettle/copperkettle.ini"), "volume = 7\n");
}

// Every file below a folder with its bytes, to see that nothing changed.
std::map<std::string, std::string> snapshot(const std::string& dir)
{
    std::map<std::string, std::string> all;
    if (!rig::exists(dir)) return all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        all[e.path().string()] = e.is_regular_file() ? rig::read_file(e.path().string()) : "(folder)";
    return all;
}

// The build's installer damaged the way a download goes wrong: Install shows
// the same OOPS page as the build without a payload, and the user's home,
// the install folder with a file already in it included, stays as it was.
TEST(installer_window, a_damaged_installer_installs_nothing_and_says_so)
{
    x_display x;
    ASSERT_NE(x.d, nullptr);
    rig::user u;
    std::filesystem::create_directories(u.home + "/Desktop");
    rig::write_file(u.folder + "/my notes.txt", "mine");
    std::vector<std::string> env = rig::environment_with({{"HOME", u.home.c_str()}, {"XDG_DATA_HOME", u.data.c_str()},
                                                          {"XDG_CONFIG_HOME", u.config.c_str()}, {"PATH", u.bin.c_str()}});
    std::string err = u.file("stderr.txt");
    const char* title = "Install Copper Kettle";
    const std::map<std::string, std::string> home_before = snapshot(u.home);

    // Pressing Install in a program; the page it ends on.
    auto oops_of = [&](const std::string& program, frame_grab& oops) {
        rig::program run;
        if (!run.start({program}, env, err)) return false;
        frame_grab page;
        bool shown = settled(x.d, title, page);
        if (shown) click(x.d, page.x + 60 * 3, page.y + 137 * 3);   // Install
        shown = shown && settled(x.d, title, oops, page.pixels);
        ask_to_close(x.d, find_window(x.d, DefaultRootWindow(x.d), title));
        return run.wait(20) == 1 && shown;
    };
    frame_grab broken;
    ASSERT_TRUE(oops_of(CK_UNINSTALL_ONLY, broken)) << rig::read_file(err);

    const std::string good = rig::read_file(CK_INSTALLER);
    int fd = open(CK_INSTALLER, O_RDONLY);
    payload_info info;
    ASSERT_TRUE(payload_read(fd, &info));
    close(fd);
    ASSERT_TRUE(info.present);
    ASSERT_GT(info.pack_size, 2000);
    std::string cut = good, inverted = good;
    cut.erase(size_t(info.pack_offset + info.pack_size / 2 - 500), 1000);
    size_t in_game = size_t(info.game_offset + info.game_size / 2);
    inverted[in_game] = char(~inverted[in_game]);
    const std::pair<const char*, std::string> damaged[] = {
        {"installer_window_damaged_cut_pack.png", cut},
        {"installer_window_damaged_inverted_byte.png", inverted},
    };
    for (const auto& [picture, bytes] : damaged) {
        SCOPED_TRACE(picture);
        std::string path = u.file("damaged-installer");
        rig::write_file(path, bytes, std::filesystem::perms::owner_all);
        frame_grab oops;
        ASSERT_TRUE(oops_of(path, oops)) << rig::read_file(err);
        save(picture, oops);
        EXPECT_EQ(oops.pixels, broken.pixels);
        EXPECT_EQ(snapshot(u.home), home_before);
    }
}

TEST(installer_window, the_uninstall_only_build_says_it_is_broken_and_closes_with_1)
{
    x_display x;
    ASSERT_NE(x.d, nullptr);
    rig::user u;
    std::vector<std::string> env = rig::environment_with({{"HOME", u.home.c_str()}, {"XDG_DATA_HOME", u.data.c_str()},
                                                          {"XDG_CONFIG_HOME", u.config.c_str()}, {"PATH", u.bin.c_str()}});
    std::string err = u.file("stderr.txt");
    rig::program bare;
    ASSERT_TRUE(bare.start({CK_UNINSTALL_ONLY}, env, err));
    const char* title = "Install Copper Kettle";
    frame_grab page;
    ASSERT_TRUE(settled(x.d, title, page)) << rig::read_file(err);
    click(x.d, page.x + 60 * 3, page.y + 137 * 3);   // Install
    frame_grab oops;
    ASSERT_TRUE(settled(x.d, title, oops, page.pixels));
    save("installer_window_broken.png", oops);
    EXPECT_FALSE(rig::exists(u.folder + "/copperkettle"));
    ask_to_close(x.d, find_window(x.d, DefaultRootWindow(x.d), title));
    EXPECT_EQ(bare.wait(20), 1);
}

}  // namespace
