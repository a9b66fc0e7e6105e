// tests/cd/bram_file_test.cpp — the backup RAM host file: round trip, damaged
// files kept aside, saves that fail leaving the old file as it was.
#include "console/bram.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, the same as an empty file.
static std::vector<uint8_t> slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

static void spill(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A host file built byte by byte, independent of the saver.
struct image_builder {
    std::vector<uint8_t> b;
    explicit image_builder(uint32_t count, const char* magic = "CKBRAM01")
    {
        b.assign(magic, magic + 8);
        // The count is little-endian and is taken as given, not from the files added, so a test
        // can make a header that disagrees with its contents. Magic and count make a 12-byte
        // header.
        for (int i = 0; i < 4; i++) b.push_back(uint8_t(count >> (8 * i)));
    }
    image_builder& file(const char* name, uint8_t mode, uint16_t blocks, uint8_t seed)
    {
        char padded[11];
        // Names are padded with spaces, as add() does, so the two can be compared byte for byte.
        memset(padded, ' ', 11);
        memcpy(padded, name, strlen(name));
        b.insert(b.end(), padded, padded + 11);
        b.push_back(mode);
        // Low byte first here, unlike the big-endian block count in the BIOS calls' name record.
        b.push_back(uint8_t(blocks));
        b.push_back(uint8_t(blocks >> 8));
        // 64 bytes a block whatever the mode, so a one-block entry is 14 + 64 = 78 bytes.
        for (uint32_t k = 0; k < blocks * 64u; k++) b.push_back(uint8_t(seed + k));
        return *this;
    }
};

class bram_file_io : public ::testing::Test {
protected:
    std::string dir, path;
    char err[512];
    void SetUp() override
    {
        // mkdtemp writes the final name into this array, so it cannot be a string literal. A fresh
        // folder for each test lets tests count the files in it.
        char tmpl[] = "/tmp/ck_bram_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/backup_ram.bin";
        memset(&bram, 0, sizeof bram);
        err[0] = 0;
    }
    void TearDown() override { fs::remove_all(dir); }
    // Puts a file straight into the store without the BIOS calls: no limit is checked and the
    // dirty flag stays as it was, so tests that need it set do so themselves.
    void add(const char* name, uint8_t mode, uint16_t blocks, uint8_t seed)
    {
        bram_file& f = bram.files[bram.count++];
        memset(f.name, ' ', 11);
        memcpy(f.name, name, strlen(name));
        f.mode = mode;
        f.blocks = blocks;
        for (uint32_t k = 0; k < blocks * 64u; k++) f.data[k] = uint8_t(seed + k);
    }
};

TEST_F(bram_file_io, round_trip)
{
    add("GAME1", 0, 3, 10);
    add("PROT", 1, 4, 20);
    bram.dirty = 1;
    ASSERT_TRUE(bram_save(path.c_str(), err, sizeof err)) << err;
    EXPECT_FALSE(bram_is_dirty());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "only the file";
    std::vector<uint8_t> want = image_builder(2).file("GAME1", 0, 3, 10).file("PROT", 1, 4, 20).b;
    EXPECT_EQ(slurp(path), want) << "a protected 4-block file is stored as 256 bytes";

    memset(&bram, 0, sizeof bram);
    // Set before loading, because a flag that was already 0 could not show whether the load clears
    // it.
    bram.dirty = 1;
    ASSERT_TRUE(bram_load(path.c_str(), err, sizeof err)) << err;
    EXPECT_TRUE(bram_is_dirty()) << "loading leaves the dirty flag alone";
    ASSERT_EQ(bram.count, 2);
    EXPECT_EQ(bram.files[1].mode, 1);
    EXPECT_EQ(bram.files[1].blocks, 4);
    // The last byte of the 4 * 64 stored, beyond the 128 that a protected file uses.
    EXPECT_EQ(bram.files[1].data[255], uint8_t(20 + 255));
    EXPECT_EQ(bram_used_blocks(), 7);
}

// The menu's preview capture plays the game on a thread of its own; what it
// loads, saves and changes stays in its own store.
TEST_F(bram_file_io, a_thread_with_a_store_of_its_own_leaves_the_programs_alone)
{
    add("PLAYER", 0, 2, 5);
    spill(path, image_builder(1).file("OTHER", 0, 1, 9).b);
    // Static, so it is still there to be checked after the thread has ended.
    static bram_store own;
    memset(&own, 0, sizeof own);
    std::string own_path = dir + "/own.bin";
    std::thread capture([&] {
        char e[512];
        // bram_use returns the store in use before the switch. The switch holds for this thread
        // alone, as the check after the join confirms.
        EXPECT_EQ(bram_use(&own), &bram) << "a new thread starts on the program's store";
        EXPECT_TRUE(bram_load(path.c_str(), e, sizeof e)) << e;
        // Marks the thread's own store. The program's flag is checked after the join and must
        // still be clear.
        bram_mark_dirty();
        EXPECT_EQ(bram_used_blocks(), 1);
        EXPECT_TRUE(bram_save(own_path.c_str(), e, sizeof e)) << e;
    });
    capture.join();
    EXPECT_EQ(own.count, 1);
    // Joining first means that the thread can no longer change what is compared here.
    EXPECT_EQ(&bram_current(), &bram);
    ASSERT_EQ(bram.count, 1) << "the program's store as it was";
    EXPECT_EQ(bram.files[0].blocks, 2);
    EXPECT_FALSE(bram_is_dirty());
    EXPECT_EQ(slurp(own_path), image_builder(1).file("OTHER", 0, 1, 9).b);
}

TEST_F(bram_file_io, empty_store_round_trip)
{
    ASSERT_TRUE(bram_save(path.c_str(), err, sizeof err));
    // Just the header: 8 bytes of magic and 4 of count.
    EXPECT_EQ(slurp(path).size(), 12u);
    // Something for the load to remove: it replaces the contents of the store and does not add to
    // them.
    add("X", 0, 1, 0);
    EXPECT_TRUE(bram_load(path.c_str(), err, sizeof err));
    EXPECT_EQ(bram.count, 0);
}

TEST_F(bram_file_io, missing_file_loads_nothing_and_sets_nothing_aside)
{
    // The store is emptied even though there is nothing to load.
    add("X", 0, 1, 0);
    EXPECT_FALSE(bram_load(path.c_str(), err, sizeof err));
    EXPECT_EQ(bram.count, 0);
    EXPECT_NE(strstr(err, "no backup RAM file"), nullptr) << err;
    EXPECT_FALSE(fs::exists(path + ".bad"));
    add("Y", 0, 1, 0);
    EXPECT_TRUE(bram_save(path.c_str(), err, sizeof err)) << "a first save is allowed";
}

struct damaged_case {
    const char* name;
    std::vector<uint8_t> bytes;
    int entries_kept;
};

static std::vector<damaged_case> damaged_cases()
{
    // 12 bytes of header, 14 + 128 for A and 14 + 192 for B: 360 bytes in all, which the cuts
    // below shorten.
    std::vector<uint8_t> two = image_builder(2).file("A", 0, 2, 1).file("B", 0, 3, 2).b;
    // Leaves B with 182 of its 192 data bytes, while A stays complete.
    std::vector<uint8_t> second_cut(two.begin(), two.end() - 10);
    std::vector<uint8_t> trailing = two;
    trailing.push_back(0);
    // Each row gives the damaged bytes and the number of leading entries that survive. The cut at
    // 12 + 14 + 128 + 5 falls five bytes into B's header, and 100 + 26 blocks go one past the
    // limit, so in both cases only A is kept.
    std::vector<damaged_case> rows = {
        {"bad magic", image_builder(1, "CKBRAM02").file("A", 0, 1, 1).b, 0},
        {"cut inside the header", std::vector<uint8_t>(two.begin(), two.begin() + 10), 0},
        {"second entry cut short", second_cut, 1},
        {"second entry's header cut short", std::vector<uint8_t>(two.begin(), two.begin() + 12 + 14 + 128 + 5), 1},
        {"a file of 126 blocks", image_builder(1).file("A", 0, 126, 1).b, 0},
        {"blocks adding up past 125", image_builder(2).file("A", 0, 100, 1).file("B", 0, 26, 1).b, 1},
        {"count above 32", image_builder(33).b, 0},
        {"more files than the count says", trailing, 2},
        {"empty file", {}, 0},
    };
    return rows;
}

TEST_F(bram_file_io, damaged_file_is_kept_aside_and_reported)
{
    for (const damaged_case& c : damaged_cases()) {
        SCOPED_TRACE(c.name);
        // Frees the name, or the second row's file would be set aside under another one.
        fs::remove(path + ".bad");
        spill(path, c.bytes);
        memset(&bram, 0, sizeof bram);
        err[0] = 0;
        EXPECT_FALSE(bram_load(path.c_str(), err, sizeof err)) << "a partial load is no success";
        EXPECT_EQ(bram.count, c.entries_kept) << "entries complete before the damage stay";
        EXPECT_NE(strstr(err, "damaged"), nullptr) << err;
        EXPECT_NE(strstr(err, ".bad"), nullptr) << err;
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(slurp(path + ".bad"), c.bytes) << "the damaged bytes survive as they were";
        // With the damaged file out of the way, the path is open to saves again.
        EXPECT_TRUE(bram_save(path.c_str(), err, sizeof err)) << err;
        EXPECT_EQ(slurp(path + ".bad"), c.bytes) << "and a new save does not touch them";
    }
}

TEST_F(bram_file_io, second_damaged_file_does_not_replace_the_first)
{
    // Three bytes are too few for the header, so this counts as damaged.
    spill(path, {1, 2, 3});
    bram_load(path.c_str(), err, sizeof err);
    spill(path, {4, 5, 6});
    EXPECT_FALSE(bram_load(path.c_str(), err, sizeof err));
    EXPECT_EQ(slurp(path + ".bad"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(slurp(path + ".bad2"), (std::vector<uint8_t>{4, 5, 6}));
}

TEST_F(bram_file_io, damaged_file_that_cannot_move_is_never_saved_over)
{
    spill(path, {9, 9, 9});
    spill(path + ".bad", {1});
    // Together with .bad this takes up .bad2 to .bad9, so no name is left to move the damaged file
    // to.
    for (int n = 2; n <= 9; n++) spill(path + ".bad" + std::to_string(n), {1});
    EXPECT_FALSE(bram_load(path.c_str(), err, sizeof err));
    EXPECT_NE(strstr(err, "could not be moved aside"), nullptr) << err;
    add("NEW", 0, 1, 0);
    bram.dirty = 1;
    // The damaged file is still at the path, so the save is refused and the store stays dirty: its
    // changes have not reached the disk.
    EXPECT_FALSE(bram_save(path.c_str(), err, sizeof err));
    EXPECT_NE(strstr(err, "not saved"), nullptr) << err;
    EXPECT_EQ(slurp(path), (std::vector<uint8_t>{9, 9, 9}));
    EXPECT_TRUE(bram_is_dirty());
    // The refusal belongs to the one path and not to saving as a whole.
    std::string other = dir + "/elsewhere.bin";
    EXPECT_TRUE(bram_save(other.c_str(), err, sizeof err)) << "other paths still save";

    // Once the file is repaired by hand, loading it lifts the block.
    bram.dirty = 0;
    // An image with no files is still a valid one.
    spill(path, image_builder(0).b);
    EXPECT_TRUE(bram_load(path.c_str(), err, sizeof err));
    EXPECT_TRUE(bram_save(path.c_str(), err, sizeof err));
}

TEST_F(bram_file_io, save_into_a_missing_folder_keeps_the_store_dirty_and_says_why)
{
    // The folder "none" does not exist, and saving does not create it.
    std::string lost = dir + "/none/backup_ram.bin";
    add("NEW", 0, 2, 7);
    bram.dirty = 1;
    EXPECT_FALSE(bram_save(lost.c_str(), err, sizeof err));
    EXPECT_NE(strstr(err, "not saved"), nullptr) << err;
    EXPECT_NE(strstr(err, "No such file or directory"), nullptr) << err;
    // Still dirty, so a later save knows there is something to write.
    EXPECT_TRUE(bram_is_dirty());
}

TEST_F(bram_file_io, save_replaces_a_good_old_file)
{
    spill(path, image_builder(1).file("OLD", 0, 1, 5).b);
    // The old file is not loaded first, so only NEW may be in the result.
    add("NEW", 0, 1, 7);
    ASSERT_TRUE(bram_save(path.c_str(), err, sizeof err));
    EXPECT_EQ(slurp(path), image_builder(1).file("NEW", 0, 1, 7).b);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary file left";
}

TEST_F(bram_file_io, files_named_like_a_temporary_are_not_ours_to_touch)
{
    // A stale "<path>.tmp" (an older save that stopped, or a link someone
    // planted) is neither written through nor removed.
    spill(path, image_builder(1).file("OLD", 0, 1, 5).b);
    spill(dir + "/victim", {1, 2, 3});
    // A save that opened this fixed name for writing would go through the link and overwrite
    // victim.
    fs::create_symlink(dir + "/victim", path + ".tmp");
    add("NEW", 0, 1, 7);
    ASSERT_TRUE(bram_save(path.c_str(), err, sizeof err)) << err;
    EXPECT_EQ(slurp(path), image_builder(1).file("NEW", 0, 1, 7).b);
    EXPECT_EQ(slurp(dir + "/victim"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(fs::is_symlink(path + ".tmp"));
}

// Paths that hold something that is not a regular file: nothing waits, nothing
// is moved aside, nothing is replaced, and saves there are refused.
TEST_F(bram_file_io, a_path_that_is_no_regular_file_is_left_alone)
{
    struct row { const char* name; void (*plant)(const std::string& path); };
    // Each kind would trap a plain read: opening a FIFO waits for a writer, and /dev/zero never
    // ends. The type therefore has to be checked before reading, or this test would hang.
    const row rows[] = {
        {"a folder with contents", [](const std::string& p) { fs::create_directory(p); spill(p + "/keep", {1}); }},
        {"a FIFO", [](const std::string& p) { mkfifo(p.c_str(), 0644); }},
        {"a link to a device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Clears what the row before planted, contents included. A link is removed itself, not the
        // device it points to.
        fs::remove_all(path);
        r.plant(path);
        memset(&bram, 0, sizeof bram);
        // Gives the refused load something to clear, so the count of 0 means the store was
        // emptied.
        add("X", 0, 1, 0);
        EXPECT_FALSE(bram_load(path.c_str(), err, sizeof err));
        EXPECT_EQ(bram.count, 0);
        EXPECT_NE(strstr(err, "is not a regular file"), nullptr) << err;
        add("NEW", 0, 1, 7);
        bram.dirty = 1;
        EXPECT_FALSE(bram_save(path.c_str(), err, sizeof err));
        EXPECT_NE(strstr(err, "not saved"), nullptr) << err;
        EXPECT_TRUE(bram_is_dirty());
        EXPECT_FALSE(fs::exists(path + ".bad"));
        // Neither a temporary file nor a copy set aside may appear next to the path.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "nothing beside it";
        if (fs::is_directory(path)) {
            EXPECT_TRUE(fs::exists(path + "/keep"));
        }
    }
}

// A save folder kept elsewhere behind a link: loads, saves and the setting
// aside of a damaged file all happen at the link's target; the link stays.
TEST_F(bram_file_io, a_link_is_followed_to_its_target)
{
    fs::create_directory(dir + "/saves");
    std::string real = dir + "/saves/real.bin";
    spill(real, image_builder(1).file("OLD", 0, 1, 5).b);
    // A relative target is resolved from the folder that holds the link, not from the working
    // directory.
    fs::create_symlink("saves/real.bin", path);
    ASSERT_TRUE(bram_load(path.c_str(), err, sizeof err)) << err;
    EXPECT_EQ(bram.count, 1);
    add("NEW", 0, 1, 7);
    ASSERT_TRUE(bram_save(path.c_str(), err, sizeof err)) << err;
    // A save that renamed its new file onto the path itself would have replaced the link.
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(slurp(real), image_builder(2).file("OLD", 0, 1, 5).file("NEW", 0, 1, 7).b);

    spill(real, {7, 7, 7});
    EXPECT_FALSE(bram_load(path.c_str(), err, sizeof err));
    EXPECT_NE(strstr(err, (real + ".bad").c_str()), nullptr) << err;
    EXPECT_EQ(slurp(real + ".bad"), (std::vector<uint8_t>{7, 7, 7})) << "the damaged target is kept in its own folder";
    EXPECT_TRUE(fs::is_symlink(path)) << "the link stays for the next save";
    ASSERT_TRUE(bram_save(path.c_str(), err, sizeof err)) << err;
    // The load that failed left the store empty, so this save writes the header alone. The link
    // pointed to nothing by then, as its target had been moved aside, and the save made the target
    // anew.
    EXPECT_EQ(slurp(real), image_builder(0).b);
}
