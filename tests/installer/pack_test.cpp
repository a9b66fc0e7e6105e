// The file pack and the payload: which records an install writes and lists,
// how hostile names end the unpacking, and how an installer finds what it
// carries.
#include <gtest/gtest.h>

#include <fcntl.h>

#include "installer/install_write.h"
#include "tests/installer/installer_rig.h"

namespace {

using rig::record;

struct pack_case {
    const char* name;
    std::string pack;
    std::vector<std::string> written;   // files in the folder afterwards, files.txt included
    std::string list;                   // files.txt, or "(none)"
    uint64_t total;
};

std::vector<pack_case> pack_cases()
{
    std::string n127(127, 'n'), n128(128, 'm');
    return {
        {"only the magic writes an empty list", "CKL1", {"files.txt"}, "", 0},
        {"a short or foreign buffer is no pack", "CKL", {}, "(none)", 0},
        {"a foreign magic is no pack", "CKL2" + record("a.txt", "x"), {}, "(none)", 0},
        {"records in order", "CKL1" + record("a.txt", "alpha") + record("b.bin", std::string("\0\1\2", 3)),
         {"a.txt", "b.bin", "files.txt"}, "a.txt\nb.bin\n", 8},
        {"an empty file is a file", "CKL1" + record("empty", ""), {"empty", "files.txt"}, "empty\n", 0},
        {"a record claiming more than remains stops there",
         "CKL1" + record("a.txt", "alpha") + rig::le(5, 2) + "b.txt" + rig::le(100, 4) + "short",
         {"a.txt", "files.txt"}, "a.txt\n", 5},
        {"a header cut short stops there", "CKL1" + record("a.txt", "alpha") + rig::le(9, 2) + "abc",
         {"a.txt", "files.txt"}, "a.txt\n", 5},
        {"one stray byte after the last record is ignored", "CKL1" + record("a.txt", "alpha") + "z",
         {"a.txt", "files.txt"}, "a.txt\n", 5},
        {"a name of 127 bytes is taken", "CKL1" + record(n127, "x"), {"files.txt", n127}, n127 + "\n", 1},
        {"a name of 128 bytes ends the pack", "CKL1" + record("a.txt", "a") + record(n128, "x") + record("c", "c"),
         {"a.txt", "files.txt"}, "a.txt\n", 1},
    };
}

TEST(file_pack, records_written_and_listed)
{
    for (const pack_case& c : pack_cases()) {
        SCOPED_TRACE(c.name);
        rig::user u;
        std::string dir = u.file("folder");
        std::filesystem::create_directories(dir);
        uint64_t total = 99;
        EXPECT_TRUE(unpack_file_pack(reinterpret_cast<const uint8_t*>(c.pack.data()), c.pack.size(), dir.c_str(), true,
                                     &total));
        EXPECT_EQ(rig::names_in(dir), c.written);
        EXPECT_EQ(rig::exists(dir + "/files.txt") ? rig::read_file(dir + "/files.txt") : "(none)", c.list);
        EXPECT_EQ(total, c.total);
    }
}

TEST(file_pack, records_are_written_with_their_bytes)
{
    rig::user u;
    std::string dir = u.file("folder");
    std::filesystem::create_directories(dir);
    std::string big = rig::pattern(300000, 3);
    std::string pack = rig::make_pack({{"big.dat", big}, {"Ünïcødé name.txt", "text"}});
    ASSERT_TRUE(unpack_file_pack(reinterpret_cast<const uint8_t*>(pack.data()), pack.size(), dir.c_str(), true, nullptr));
    EXPECT_EQ(rig::read_file(dir + "/big.dat"), big);
    EXPECT_EQ(rig::read_file(dir + "/Ünïcødé name.txt"), "text");
    EXPECT_EQ(std::filesystem::status(dir + "/big.dat").permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0644));
}

// A name that could reach outside the folder, or break the list, ends the
// unpacking like a record that does not fit: the records before it are
// written and listed, nothing of it or after it.
TEST(file_pack, hostile_names_end_the_unpacking)
{
    const std::string hostile[] = {"../escape.txt", "sub/file.txt", "/abs.txt", "back\\slash.txt", "..", ".",
                                   ".hidden", "", "two..dots", "line\nbreak", std::string("nul\0byte", 8), "cr\r"};
    for (const std::string& name : hostile) {
        SCOPED_TRACE("name \"" + name + "\"");
        rig::user u;
        std::string dir = u.file("a/b/folder");
        std::filesystem::create_directories(dir + "/sub");
        std::string pack = "CKL1" + record("first.txt", "1") + record(name, "evil") + record("last.txt", "3");
        EXPECT_FALSE(pack_name_ok(name.data(), name.size()));
        uint64_t total = 0;
        EXPECT_TRUE(unpack_file_pack(reinterpret_cast<const uint8_t*>(pack.data()), pack.size(), dir.c_str(), true,
                                     &total));
        EXPECT_EQ(rig::read_file(dir + "/files.txt"), "first.txt\n");
        EXPECT_EQ(rig::names_in(dir), (std::vector<std::string>{"files.txt", "first.txt", "sub"}));
        EXPECT_TRUE(rig::names_in(dir + "/sub").empty());
        EXPECT_EQ(rig::names_in(u.file("a/b")), std::vector<std::string>{"folder"});
        EXPECT_EQ(total, 1u);
    }
    for (const char* fine : {"readme.txt", "a.b.c", "name with spaces", "x.", "ÄÖÜ.txt", "-dash"})
        EXPECT_TRUE(pack_name_ok(fine, strlen(fine))) << fine;
}

// A file that cannot be written fails the unpacking, but every other file is
// written and every name listed (so an uninstall removes an older copy).
TEST(file_pack, a_file_that_cannot_be_written_fails_but_the_rest_goes_on)
{
    rig::user u;
    std::string dir = u.file("folder");
    std::filesystem::create_directories(dir + "/b.txt");   // a folder stands where the file goes
    std::string pack = rig::make_pack({{"a.txt", "A"}, {"b.txt", "B"}, {"c.txt", "C"}});
    uint64_t total = 0;
    EXPECT_FALSE(unpack_file_pack(reinterpret_cast<const uint8_t*>(pack.data()), pack.size(), dir.c_str(), true, &total));
    EXPECT_EQ(rig::read_file(dir + "/a.txt"), "A");
    EXPECT_EQ(rig::read_file(dir + "/c.txt"), "C");
    EXPECT_EQ(rig::read_file(dir + "/files.txt"), "a.txt\nb.txt\nc.txt\n");
    EXPECT_EQ(total, 3u);
    // No temporary file stays behind.
    EXPECT_EQ(rig::names_in(dir), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "files.txt"}));
}

TEST(file_pack, measuring_writes_nothing)
{
    rig::user u;
    std::string dir = u.file("folder");
    std::filesystem::create_directories(dir);
    std::string pack = rig::make_pack({{"a.txt", "12345"}, {"b.txt", "678"}});
    uint64_t total = 0;
    EXPECT_TRUE(unpack_file_pack(reinterpret_cast<const uint8_t*>(pack.data()), pack.size(), dir.c_str(), false, &total));
    EXPECT_EQ(total, 8u);
    EXPECT_TRUE(rig::names_in(dir).empty());
}

struct payload_case {
    const char* name;
    std::string file;
    bool present;
    int64_t program, game, pack;
};

TEST(payload, found_at_the_end_of_the_program)
{
    auto trailer = [](uint64_t game, uint64_t pack, const char* magic = payload_magic) {
        uint8_t t[payload_trailer_size];
        payload_trailer(t, game, pack);
        memcpy(t + 16, magic, 8);
        return std::string(reinterpret_cast<const char*>(t), sizeof t);
    };
    const payload_case cases[] = {
        {"an installer", rig::make_installer("PROG", "GAMEGAME", "CKL1"), true, 4, 8, 4},
        {"no pack", rig::make_installer("PROG", "GAME", ""), true, 4, 4, 0},
        {"a program alone", "just a program", false, 14, 0, 0},
        {"shorter than a trailer", "tiny", false, 4, 0, 0},
        {"another magic", "PROG" + std::string(8, 'g') + trailer(8, 0, "CKPAYLD2"), false, 36, 0, 0},
        {"sizes past the file", "PROG" + trailer(5, 0), false, 28, 0, 0},
        {"sizes that wrap around", "PROG" + trailer(~uint64_t(0), 6), false, 28, 0, 0},
        {"no game program", "PROG" + std::string("CKL1") + trailer(0, 4), false, 32, 0, 0},
    };
    rig::user u;
    for (const payload_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = u.file("program");
        rig::write_file(path, c.file);
        int fd = open(path.c_str(), O_RDONLY);
        payload_info info;
        ASSERT_TRUE(payload_read(fd, &info));
        close(fd);
        EXPECT_EQ(info.present, c.present);
        EXPECT_EQ(info.program_size, c.program);
        if (!c.present) continue;
        EXPECT_EQ(c.file.substr(size_t(info.game_offset), size_t(info.game_size)).size(), size_t(c.game));
        EXPECT_EQ(info.game_size, c.game);
        EXPECT_EQ(info.pack_size, c.pack);
        EXPECT_EQ(info.pack_offset, c.program + c.game);
    }
}

}  // namespace
