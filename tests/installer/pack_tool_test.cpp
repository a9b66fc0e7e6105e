// The packing tool and the installer the build makes with it.
#include <gtest/gtest.h>

#include <fcntl.h>

#include "tests/installer/installer_rig.h"
#include "tests/platform/program_run_rig.h"

namespace {

int run(const std::vector<std::string>& args)
{
    rig::program p;
    return p.start(args, rig::environment_with({}), "/dev/null") ? p.wait(20) : -1;
}

// The packing tool makes the pack and the installer the program reads back.
TEST(pack_tool, makes_what_the_installer_reads)
{
    rig::user u;
    std::string icon = rig::pattern(5000, 1), licence = "licence text\n";
    rig::write_file(u.file("in/icon.png"), icon);
    rig::write_file(u.file("in/licence"), licence);
    std::string pack = u.file("out/files.ckl");
    std::filesystem::create_directories(u.file("out"));
    ASSERT_EQ(run({CK_PACK, "pack", pack, "copperkettle.png=" + u.file("in/icon.png"), "OFL.txt=" + u.file("in/licence")}), 0);
    EXPECT_EQ(rig::read_file(pack), rig::make_pack({{"copperkettle.png", icon}, {"OFL.txt", licence}}));

    rig::write_file(u.file("in/program"), "PROGRAM");
    rig::write_file(u.file("in/game"), "GAME!");
    std::string out = u.file("out/installer");
    ASSERT_EQ(run({CK_PACK, "payload", u.file("in/program"), u.file("in/game"), pack, out}), 0);
    EXPECT_EQ(rig::read_file(out), rig::make_installer("PROGRAM", "GAME!", rig::read_file(pack)));
    EXPECT_EQ(access(out.c_str(), X_OK), 0);

    // Names the installer would refuse are refused here already: paths, the
    // files the installer writes itself, and one name twice.
    const std::string licence_file = u.file("in/licence");
    const std::vector<std::vector<std::string>> refused = {
        {"../x="}, {"a/b="}, {".hidden="}, {"="}, {"noequals"}, {"copperkettle="}, {"uninstall="}, {"files.txt="},
        {"OFL.txt=", "readme=", "OFL.txt="},
    };
    for (const std::vector<std::string>& entries : refused) {
        std::vector<std::string> args = {CK_PACK, "pack", u.file("out/bad.ckl")};
        for (std::string e : entries) args.push_back(e.back() == '=' ? e + licence_file : e);
        SCOPED_TRACE(args.back());
        EXPECT_NE(run(args), 0);
        EXPECT_FALSE(rig::exists(u.file("out/bad.ckl")));
    }
    // Nor is an installer made with a pack it would refuse.
    rig::write_file(u.file("in/bad.ckl"), rig::make_pack({{"copperkettle", "not the game"}}));
    EXPECT_NE(run({CK_PACK, "payload", u.file("in/program"), u.file("in/game"), u.file("in/bad.ckl"), out + "2"}), 0);
    EXPECT_FALSE(rig::exists(out + "2"));
    EXPECT_NE(run({CK_PACK, "pack", u.file("out/bad.ckl"), "a.txt=" + u.file("in/missing")}), 0);
    EXPECT_NE(run({CK_PACK, "payload", u.file("in/program"), u.file("in/missing"), pack, out + "2"}), 0);
    EXPECT_FALSE(rig::exists(out + "2"));
}

// The build's installer carries this build's game program and the icon.
TEST(pack_tool, the_built_installer_carries_the_game_and_the_icon)
{
    int fd = open(CK_INSTALLER, O_RDONLY);
    ASSERT_GE(fd, 0);
    payload_info info;
    ASSERT_TRUE(payload_read(fd, &info));
    close(fd);
    ASSERT_TRUE(info.present);
    std::string all = rig::read_file(CK_INSTALLER);
    EXPECT_EQ(all.substr(0, size_t(info.program_size)), rig::read_file(CK_UNINSTALL_ONLY));
    EXPECT_EQ(all.substr(size_t(info.game_offset), size_t(info.game_size)), rig::read_file(CK_PROGRAM));
    std::string pack = all.substr(size_t(info.pack_offset), size_t(info.pack_size));
    // Its CRCs are those of what it carries, and its pack is one the install writes.
    fd = open(CK_INSTALLER, O_RDONLY);
    payload_bytes bytes;
    EXPECT_TRUE(payload_load(fd, info, &bytes));
    close(fd);
    char err[256] = "";
    EXPECT_TRUE(pack_check(reinterpret_cast<const uint8_t*>(pack.data()), pack.size(), err, sizeof err)) << err;
    pack_reader r;
    ASSERT_TRUE(pack_begin(&r, reinterpret_cast<const uint8_t*>(pack.data()), pack.size()));
    pack_record rec;
    ASSERT_TRUE(pack_next(&r, &rec));
    EXPECT_EQ(std::string(rec.name, rec.name_size), "copperkettle.png");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.data), rec.data_size), rig::read_file(CK_ICON_PNG));
}

// Without a display the installer and the installed uninstall say so, and
// each line they write begins with the program's own name.
TEST(pack_tool, without_a_display_each_program_speaks_under_its_own_name)
{
    rig::user u;
    snprintf(installer.install_folder, sizeof installer.install_folder, "%s", u.folder.c_str());
    u.use_program(CK_INSTALLER);
    ASSERT_EQ(install_files(), nullptr);
    const std::string installer_file = CK_INSTALLER;
    struct no_display_case {
        std::vector<std::string> args;
        std::string name;
    };
    const no_display_case cases[] = {
        {{installer_file}, installer_file.substr(installer_file.rfind('/') + 1)},
        {{u.folder + "/uninstall", "--uninstall"}, "uninstall"},
        {{u.folder + "/uninstall"}, "uninstall"},
    };
    for (const no_display_case& c : cases) {
        SCOPED_TRACE(c.args.back());
        rig::program p;
        const std::string err = u.file("stderr.txt");
        ASSERT_TRUE(p.start(c.args,
                            rig::environment_with({{"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"HOME", u.home.c_str()},
                                                   {"XDG_DATA_HOME", u.data.c_str()}, {"XDG_CONFIG_HOME", u.config.c_str()},
                                                   {"XDG_RUNTIME_DIR", u.root.c_str()}, {"PATH", u.bin.c_str()}}),
                            err));
        EXPECT_EQ(p.wait(20), 1);
        std::string text = rig::read_file(err);
        EXPECT_NE(text.find("no display"), std::string::npos) << text;
        for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
            EXPECT_EQ(text.compare(at, c.name.size() + 2, c.name + ": "), 0) << text;
            if (text.find('\n', at) == std::string::npos) break;
        }
    }
    EXPECT_TRUE(rig::exists(u.folder + "/uninstall"));   // nothing was removed without a page
}

}  // namespace
