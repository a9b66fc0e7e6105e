// The file pack and the payload: which records an install writes and lists,
// how hostile names end the unpacking, and how an installer finds what it
// carries.
#include <gtest/gtest.h>

#include <fcntl.h>

#include "installer/install_write.h"
#include "tests/installer/installer_rig.h"

namespace {

using rig::record;

// One pack and what unpacking it must leave behind. The names in written stand in sorted order
// because they are compared whole with the folder's listing, so an extra file fails the case as
// surely as a missing one.
struct pack_case {
    const char* name;
    std::string pack;
    std::vector<std::string> written;   // files in the folder afterwards, files.txt included
    // An empty string means the list exists with nothing in it; "(none)" means no list was written
    // at all.
    std::string list;                   // files.txt, or "(none)"
    // Data bytes of the accepted records only; headers and names are not counted.
    uint64_t total;
};

std::vector<pack_case> pack_cases()
{
    // Both sides of the name limit: 127 bytes is the longest name taken, and at 128 the record is
    // refused together with the good record "c" after it.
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
    // Unpacking returns true for each of these packs, even one without the magic: a pack that ends
    // early is not a failure here. In the oversized record, for example, the header claims 100
    // bytes where 5 remain, so a.txt stays written and the total is its 5 bytes.
    for (const pack_case& c : pack_cases()) {
        SCOPED_TRACE(c.name);
        // A new user for each case gives an empty folder, so files of an earlier case cannot
        // satisfy a later one.
        rig::user u;
        std::string dir = u.file("folder");
        std::filesystem::create_directories(dir);
        // Starts at a value no case expects, so the cases that want 0 prove that the total is set
        // even when nothing is unpacked.
        uint64_t total = 99;
        EXPECT_TRUE(unpack_file_pack(reinterpret_cast<const uint8_t*>(c.pack.data()), c.pack.size(), dir.c_str(), true,
                                     &total));
        EXPECT_EQ(rig::names_in(dir), c.written);
        // Checking for the file first keeps an empty list apart from a missing one.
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
    // The second name has letters of more than one byte in UTF-8; its length in the record counts
    // bytes, not letters.
    std::string pack = rig::make_pack({{"big.dat", big}, {"Ünïcødé name.txt", "text"}});
    // The total is optional: null is passed where the caller does not need it.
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
    // The NUL case passes its length of 8 (3 + 1 + 4), since a string built from the literal alone
    // would end at "nul" and be a harmless name. "two..dots" is refused although it names no
    // parent folder: two dots in a row are enough.
    const std::string hostile[] = {"../escape.txt", "sub/file.txt", "/abs.txt", "back\\slash.txt", "..", ".",
                                   ".hidden", "", "two..dots", "line\nbreak", std::string("nul\0byte", 8), "cr\r"};
    for (const std::string& name : hostile) {
        SCOPED_TRACE("name \"" + name + "\"");
        rig::user u;
        // The folder lies two levels down so that "../escape.txt" would land in a/b, which belongs
        // to this test and is listed below.
        std::string dir = u.file("a/b/folder");
        // With sub already there, "sub/file.txt" could really be written if the name were let
        // through; a missing folder cannot be what stops it.
        std::filesystem::create_directories(dir + "/sub");
        std::string pack = "CKL1" + record("first.txt", "1") + record(name, "evil") + record("last.txt", "3");
        EXPECT_FALSE(pack_name_ok(name.data(), name.size()));
        uint64_t total = 0;
        // Still true: a refused name ends the pack quietly, unlike a file that cannot be written,
        // which makes the result false.
        EXPECT_TRUE(unpack_file_pack(reinterpret_cast<const uint8_t*>(pack.data()), pack.size(), dir.c_str(), true,
                                     &total));
        EXPECT_EQ(rig::read_file(dir + "/files.txt"), "first.txt\n");
        EXPECT_EQ(rig::names_in(dir), (std::vector<std::string>{"files.txt", "first.txt", "sub"}));
        EXPECT_TRUE(rig::names_in(dir + "/sub").empty());
        EXPECT_EQ(rig::names_in(u.file("a/b")), std::vector<std::string>{"folder"});
        // Only the one byte of first.txt counts; the 4 bytes of "evil" and the good record after
        // it do not.
        EXPECT_EQ(total, 1u);
    }
    // Near misses that must stay allowed: single dots inside or at the end, spaces, a leading dash
    // and bytes outside ASCII.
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
    // The byte of b.txt is counted although it was not written: the total follows the records
    // taken, not the writes that worked.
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
    // With false for the write argument the records are only added up, 5 + 3 = 8, and not even
    // files.txt is made.
    EXPECT_TRUE(unpack_file_pack(reinterpret_cast<const uint8_t*>(pack.data()), pack.size(), dir.c_str(), false, &total));
    EXPECT_EQ(total, 8u);
    EXPECT_TRUE(rig::names_in(dir).empty());
}

// A program file and what must be found in it. Without a payload the whole file counts as program,
// so program is then the file's full length, and game and pack are not compared.
struct payload_case {
    const char* name;
    std::string file;
    bool present;
    int64_t program, game, pack;
};

TEST(payload, found_at_the_end_of_the_program)
{
    // Builds a trailer by hand, for sizes and a magic that make_installer would not give. Each
    // 64-bit size goes out as two little-endian halves, low half first, because rig::le takes 32
    // bits. With 16 bytes of sizes, 12 zero bytes and 8 of magic it is 36 long, so "PROG" plus a
    // trailer makes the 40 expected below.
    auto trailer = [](uint64_t game, uint64_t pack, const char* magic = payload_magic) {
        return rig::le(uint32_t(game), 4) + rig::le(uint32_t(game >> 32), 4) + rig::le(uint32_t(pack), 4) +
               rig::le(uint32_t(pack >> 32), 4) + std::string(12, '\0') + magic;
    };
    // "Sizes past the file" claims a game of 5 bytes where only the 4 of "PROG" lie ahead of the
    // trailer. An empty pack is accepted, but a game of size 0 means no payload.
    const payload_case cases[] = {
        {"an installer", rig::make_installer("PROG", "GAMEGAME", "CKL1"), true, 4, 8, 4},
        {"no pack", rig::make_installer("PROG", "GAME", ""), true, 4, 4, 0},
        {"a program alone", "just a program", false, 14, 0, 0},
        {"shorter than a trailer", "tiny", false, 4, 0, 0},
        {"the first trailer's magic", "PROG" + std::string(8, 'g') + trailer(8, 0, "CKPAYLD1"), false, 48, 0, 0},
        {"sizes past the file", "PROG" + trailer(5, 0), false, 40, 0, 0},
        {"sizes that wrap around", "PROG" + trailer(~uint64_t(0), 6), false, 40, 0, 0},
        {"no game program", "PROG" + std::string("CKL1") + trailer(0, 4), false, 44, 0, 0},
    };
    rig::user u;
    for (const payload_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = u.file("program");
        rig::write_file(path, c.file);
        int fd = open(path.c_str(), O_RDONLY);
        payload_info info;
        // Finding no payload is not a read error: the call succeeds for each case and the answer
        // is in info.present.
        ASSERT_TRUE(payload_read(fd, &info));
        close(fd);
        EXPECT_EQ(info.present, c.present);
        EXPECT_EQ(info.program_size, c.program);
        if (!c.present) continue;
        // substr stops at the end of the file, so a game range that ran past it would come out
        // shorter than expected.
        EXPECT_EQ(c.file.substr(size_t(info.game_offset), size_t(info.game_size)).size(), size_t(c.game));
        EXPECT_EQ(info.game_size, c.game);
        EXPECT_EQ(info.pack_size, c.pack);
        // The parts lie back to back, program first: in the first case the pack starts at 4 + 8 =
        // 12.
        EXPECT_EQ(info.pack_offset, c.program + c.game);
    }
}

// An installer damaged after the build made it: every part is read whole and
// a changed byte anywhere, or bytes cut out with the trailer intact, fails the
// load; the intact one gives back exactly what was appended.
TEST(payload, damage_anywhere_fails_the_load)
{
    const std::string program = rig::pattern(4000, 1), game = rig::pattern(9000, 2);
    const std::string pack = rig::make_pack({{"copperkettle.png", rig::pattern(5000, 3)}, {"OFL.txt", "licence"}});
    const std::string good = rig::make_installer(program, game, pack);
    // The game starts at 4,000 and the pack at 13,000; the damage below is placed relative to
    // these.
    const size_t game_at = program.size(), pack_at = game_at + game.size();
    // Works on a copy, so each case has one changed byte. Inverting flips all eight bits, so the
    // byte differs whatever it was.
    auto inverted = [&](size_t at) {
        std::string s = good;
        s[at] = char(~s[at]);
        return s;
    };
    struct damage_case {
        const char* name;
        std::string file;
        bool loads;
    };
    // A cut leaves the trailer's sizes plausible. The pack is 5,046 bytes, so after losing 1,000
    // the file still has 17,046 ahead of the trailer, enough for 9,000 + 5,046 with 3,000 left as
    // program. The parts have merely slid, and only checking their contents shows it.
    const damage_case cases[] = {
        {"intact", good, true},
        {"a byte of the program inverted", inverted(100), false},
        {"a byte of the game inverted", inverted(game_at + 4500), false},
        {"the game's last byte inverted", inverted(pack_at - 1), false},
        {"a byte of the pack inverted", inverted(pack_at + 2000), false},
        {"a byte of the pack's magic inverted", inverted(pack_at), false},
        {"1,000 bytes cut out of the pack", good.substr(0, pack_at + 1000) + good.substr(pack_at + 2000), false},
        {"1,000 bytes cut out of the game", good.substr(0, game_at + 10) + good.substr(game_at + 1010), false},
        {"a CRC in the trailer inverted", inverted(good.size() - 12), false},
    };
    rig::user u;
    for (const damage_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = u.file("installer");
        rig::write_file(path, c.file);
        int fd = open(path.c_str(), O_RDONLY);
        payload_info info;
        // Reading the trailer must succeed for the damaged files too; it is the load that has to
        // refuse them.
        ASSERT_TRUE(payload_read(fd, &info));
        payload_bytes bytes;
        EXPECT_EQ(payload_load(fd, info, &bytes), c.loads);
        close(fd);
        if (!c.loads) continue;
        EXPECT_EQ(std::string(bytes.program.begin(), bytes.program.end()), program);
        EXPECT_EQ(std::string(bytes.game.begin(), bytes.game.end()), game);
        EXPECT_EQ(std::string(bytes.pack.begin(), bytes.pack.end()), pack);
    }
}

// A pack and the exact message pack_check must give for it.
struct check_case {
    const char* name;
    std::string pack;
    const char* error;      // null: the pack is fine
};

// The install writes a pack only when all of it is well-formed: the records
// fill it exactly, and no record names a file the installer writes itself or
// a file another record names.
TEST(file_pack, a_pack_is_checked_whole_before_the_install)
{
    // Each is a whole record, so the cases can join them freely. The licence is 2 + 7 + 4 + 3 = 16
    // bytes: without its last byte the header is whole but the data runs past the end, while its
    // first 5 bytes stop inside the name, which is a header cut short.
    const std::string icon = record("copperkettle.png", "png"), licence = record("OFL.txt", "ofl");
    // Records are counted from 1, so after the icon the next is record 2. Names are compared
    // without regard to case, and the message spells the name as the refused record does. This
    // check is stricter than unpacking, which ignores a stray byte that is an error here.
    const check_case cases[] = {
        {"the build's kind of pack", "CKL1" + icon + licence, nullptr},
        {"only the magic", "CKL1", nullptr},
        {"a name that merely begins like the game's", "CKL1" + record("copperkettle.txt", "x"), nullptr},
        {"no magic", "CKL0" + icon, "the pack does not begin with \"CKL1\""},
        {"shorter than the magic", "CKL", "the pack does not begin with \"CKL1\""},
        {"the game program's name", "CKL1" + icon + record("copperkettle", "#!/bin/sh\n"),
         "the record \"copperkettle\" names a file the installer writes itself"},
        {"the uninstaller's name", "CKL1" + record("uninstall", "x"),
         "the record \"uninstall\" names a file the installer writes itself"},
        {"the file list's name", "CKL1" + icon + record("files.txt", ""),
         "the record \"files.txt\" names a file the installer writes itself"},
        {"the install lock's name", "CKL1" + record("install.lock", ""),
         "the record \"install.lock\" names a file the installer writes itself"},
        {"the game's name in capitals", "CKL1" + record("CopperKettle", "x"),
         "the record \"CopperKettle\" names a file the installer writes itself"},
        {"the icon twice", "CKL1" + icon + licence + icon, "the name \"copperkettle.png\" is in the pack twice"},
        {"a licence twice in another case", "CKL1" + licence + record("ofl.TXT", "x"),
         "the name \"ofl.TXT\" is in the pack twice"},
        {"a record cut short", "CKL1" + icon + licence.substr(0, licence.size() - 1), "record 2 runs past the end of the pack"},
        {"a header cut short", "CKL1" + icon + licence.substr(0, 5), "record 2 is cut short"},
        {"a stray byte after the records", "CKL1" + icon + "z", "1 stray byte follows the last record"},
        {"a name too long", "CKL1" + record(std::string(128, 'n'), "x"), "record 1 has a name longer than 127 bytes"},
        {"a name with a path", "CKL1" + icon + record("../x", "x"), "record 2's name is not a plain file name"},
    };
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.name);
        char err[256] = "";
        bool ok = pack_check(reinterpret_cast<const uint8_t*>(c.pack.data()), c.pack.size(), err, sizeof err);
        EXPECT_EQ(ok, c.error == nullptr);
        // The text is compared only for a refused pack; for a good one the result alone counts.
        if (c.error) {
            EXPECT_STREQ(err, c.error);
        }
    }
}

}  // namespace
