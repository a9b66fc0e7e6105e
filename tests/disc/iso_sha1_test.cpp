// ISO 9660 root directory scans, SHA-1 and the release table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "disc/disc.h"
#include "disc/iso9660.h"
#include "disc/sha1.h"
#include "disc_fixtures.h"

namespace {

// Checks root directory listing and lookup, the disc digest, SHA-1 itself and the release lookup.
// A test builds a volume in memory, damages it if the case needs that, and opens it through
// iso_disc, which writes it to v.iso in a scratch folder of its own. The calls under test take no
// disc argument: they work on the one disc the program has open, so a test closes each disc before
// it opens the next. The destructor does that closing, and runs before the member d is destroyed.
struct iso_disc {
    scratch_dir d;
    ~iso_disc() { disc_close(); }
    void open(const std::vector<uint8_t>& volume)
    {
        write_bytes(d.file("v.iso"), volume);
        char err[256];
        // A failed ASSERT returns from open() only: the failure is recorded, but the calling test
        // goes on with no disc open.
        ASSERT_TRUE(disc_open(d.file("v.iso").c_str(), err, sizeof err)) << err;
    }
};

std::vector<fixture_file> many_files(int n)
{
    std::vector<fixture_file> files;
    for (int i = 0; i < n; i++) {
        char name[128];
        // Long records: forty of them fill three root sectors.
        snprintf(name, sizeof name, "F%02d_WITH_A_LONGER_NAME_THAT_GOES_ON_AND_ON_UNTIL_SEVENTY_CHARS.DAT", i);
        // Each size and fill byte differs, so an entry paired with the wrong record shows up in
        // the size check.
        files.push_back({name, std::vector<uint8_t>(100 + i, (uint8_t)i)});
    }
    return files;
}

TEST(iso_root, forty_entries_over_several_sectors)
{
    iso_disc disc_;
    std::vector<uint8_t> volume = build_iso_volume(many_files(40), 0);
    // The root's directory record starts at byte 156 of sector 16 and its length field 10 bytes
    // on. Two of the four bytes are enough for the 6144 expected here.
    uint32_t root_bytes = volume[16 * 2048 + 166] | volume[16 * 2048 + 167] << 8;
    ASSERT_EQ(3u * 2048, root_bytes);
    disc_.open(volume);
    iso_entry all[64];
    ASSERT_EQ(40, iso_list_root(all, 64));
    std::vector<fixture_file> files = many_files(40);
    for (int i = 0; i < 40; i++) {
        EXPECT_EQ(files[i].name.substr(0, 31), all[i].name);
        EXPECT_EQ(100 + i, all[i].size);
    }
    iso_entry few[10];
    // Cleared first, so that the name checked in few[9] can only come from the call.
    memset(few, 0, sizeof few);
    EXPECT_EQ(40, iso_list_root(few, 10)) << "counts beyond the capacity";
    EXPECT_STREQ("F09_WITH_A_LONGER_NAME_THAT_GOE", few[9].name);
    iso_entry e;
    // The lookup ignores case and takes the name as the listing cuts it, at 31 characters. The
    // size 139 is 100 + 39, which proves the last file was found.
    EXPECT_TRUE(iso_find_file("f39_with_a_longer_name_that_goe", &e)) << "entry in the last root sector";
    EXPECT_EQ(139, e.size);
}

TEST(iso_root, names)
{
    iso_disc disc_;
    disc_.open(build_iso_volume({{"OPN.STM", {1, 2, 3}}, {std::string(40, 'L'), {4}}}, 0));
    iso_entry e;
    ASSERT_TRUE(iso_find_file("opn.stm", &e));
    EXPECT_STREQ("OPN.STM", e.name);
    EXPECT_EQ(3, e.size);
    iso_entry all[4];
    ASSERT_EQ(2, iso_list_root(all, 4));
    EXPECT_EQ(std::string(31, 'L'), all[1].name) << "long names keep their first 31 characters";
    // The version suffix is not part of a listed name, so asking with it finds nothing.
    EXPECT_FALSE(iso_find_file("OPN.STM;1", &e));
    EXPECT_FALSE(iso_find_file("MISSING", &e));
}

TEST(iso_root, malformed_volumes)
{
    // Byte 158 of sector 16 is the low byte of the root's extent. Sector 20 is the root directory;
    // its first two records take 34 bytes each, so A.DAT's starts at byte 68 and its name length
    // is at 68 + 32. As A.DAT is the first file, a fault there must hide B.DAT and C.DAT too,
    // hence 0.
    struct row { const char* name; void (*damage)(std::vector<uint8_t>&); int want; };
    static const row rows[] = {
        {"no CD001 in sector 16", [](std::vector<uint8_t>& v) { v[16 * 2048 + 1] = 'X'; }, 0},
        {"root extent of 0 bytes", [](std::vector<uint8_t>& v) { memset(&v[16 * 2048 + 166], 0, 4); }, 0},
        {"record length below 34 ends the sector", [](std::vector<uint8_t>& v) { v[20 * 2048 + 68] = 20; }, 0},
        {"root extent past the image", [](std::vector<uint8_t>& v) { v[16 * 2048 + 158] = 200; }, 0},
        {"name longer than its record", [](std::vector<uint8_t>& v) { v[20 * 2048 + 68 + 32] = 200; }, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Built anew for each row, so that one row's damage doesn't carry over into the next.
        std::vector<uint8_t> v = build_iso_volume({{"A.DAT", {1}}, {"B.DAT", {2}}, {"C.DAT", {3}}}, 0);
        r.damage(v);
        iso_disc disc_;
        disc_.open(v);
        iso_entry all[8];
        int n = iso_list_root(all, 8);
        EXPECT_EQ(r.want, n);
    }
}

// A root whose length field claims 4 GB, over an image of 300 root sectors that each
// hold one module: the scan stops at the volume's end, or after the most of a directory
// the program reads, whichever comes first, and never runs on to the image's end.
TEST(iso_root, a_root_claiming_gigabytes_is_read_no_further_than_the_volume_or_the_bound)
{
    const uint32_t root_lba = 20, root_sectors = 300;
    // Unless the bound is shorter than the root in the image, the first row would stop at the
    // image's end and prove nothing about the bound.
    ASSERT_LT(iso_max_dir_bytes / 2048, root_sectors);
    std::vector<uint8_t> v = build_iso_volume({}, 0);
    v.resize((size_t)(root_lba + root_sectors) * 2048, 0);
    // Starts at 1 because the root's first sector keeps the records the builder wrote. The module
    // in sector k is named after k, so a name tells how far the scan got.
    for (uint32_t k = 1; k < root_sectors; k++) {
        uint8_t* r = &v[(size_t)(root_lba + k) * 2048];
        char name[16];
        snprintf(name, sizeof name, "M%03u.MMD;1", k);
        // 33 fixed bytes and a 10-byte name make 43, rounded up to an even 44. The zeros after it
        // end the sector's records.
        r[0] = 34 + 10;
        r[2] = 1;   // extent LBA 1
        r[10] = 8;  // 8 bytes
        r[32] = 10;
        memcpy(r + 33, name, 10);
    }
    auto set_le32 = [&v](size_t at, uint32_t x) {
        for (int i = 0; i < 4; i++) v[at + (size_t)i] = (uint8_t)(x >> (8 * i));
    };
    // 2^32 - 2048, the largest multiple of the sector size that fits the 32-bit field.
    set_le32(16 * 2048 + 166, 0xFFFFF800);  // the root's length
    struct row { const char* name; uint32_t volume_sectors; int listed; };
    // The first root sector lists no module, so each count is one less than the sectors read: a
    // volume ending at LBA 120 leaves sectors 20 to 119, which is 100 sectors and 99 modules.
    const row rows[] = {
        {"a volume of 4 G sectors: the directory bound", 0xFFFFFFFF, (int)(iso_max_dir_bytes / 2048) - 1},
        {"a volume ending 100 sectors into the root", root_lba + 100, 99},
        {"a volume ending before the root", root_lba, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Byte 80 of sector 16 holds the volume's size in sectors. Each row overwrites it in the
        // same image.
        set_le32(16 * 2048 + 80, r.volume_sectors);
        iso_disc disc_;
        disc_.open(v);
        iso_entry all[8];
        EXPECT_EQ(r.listed, iso_list_root(all, 8));
        char last[32], next[32];
        snprintf(last, sizeof last, "m%03d.mmd", r.listed);
        snprintf(next, sizeof next, "m%03d.mmd", r.listed + 1);
        iso_entry e;
        // With 99 listed, m099.mmd must be found and m100.mmd must not. With none listed the name
        // is m000.mmd, which no sector holds, so the lookup must fail.
        EXPECT_EQ(r.listed > 0, iso_find_file(last, &e)) << last;
        EXPECT_FALSE(iso_find_file(next, &e)) << next;
    }
}

TEST(sha1, published_vectors)
{
    struct row { const char* name; std::string input; const char* digest; };
    // The 56-byte input needs a second block only for its ending: 56 bytes, one marker byte and an
    // 8-byte length make 65, one more than a block holds. The empty input never reaches
    // sha1_update.
    const row rows[] = {
        {"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"million a", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        sha1_ctx c;
        sha1_init(c);
        // Odd-sized pieces cross the block boundaries.
        for (size_t at = 0; at < r.input.size(); at += 37) sha1_update(c, r.input.data() + at, std::min<size_t>(37, r.input.size() - at));
        char out[41];
        sha1_final_hex(c, out);
        EXPECT_STREQ(r.digest, out);
    }
}

TEST(sha1, volume_digest_edges)
{
    iso_disc disc_;
    std::vector<uint8_t> v = build_iso_volume({{"A.DAT", {1}}}, 40);
    char digest[41];
    // A bogus volume size is bounded by the image: the digest is that of the whole image.
    v[16 * 2048 + 80] = 0xFF; v[16 * 2048 + 81] = 0xFF; v[16 * 2048 + 82] = 0xFF; v[16 * 2048 + 83] = 0xFF;
    disc_.open(v);
    disc_sha1_hex(digest);
    sha1_ctx c;
    sha1_init(c);
    // Hashes v with the altered size field in it, since those are the bytes written to the image.
    sha1_update(c, v.data(), v.size());
    char want[41];
    sha1_final_hex(c, want);
    EXPECT_STREQ(want, digest);
    disc_close();

    scratch_dir d;
    // Ten sectors end before sector 16, where the volume's size would be read.
    d.text("short.iso", std::string(10 * 2048, 'x'));
    char err[256];
    ASSERT_TRUE(disc_open(d.file("short.iso").c_str(), err, sizeof err));
    disc_sha1_hex(digest);
    EXPECT_STREQ("da39a3ee5e6b4b0d3255bfef95601890afd80709", digest) << "no sector 16: empty input";
}

TEST(known_release, fixture_digest_is_found_exactly)
{
    const disc_fixture& f = disc_fixture_get();
    char err[256];
    ASSERT_TRUE(disc_open((f.dir + "/image_cdlz.chd").c_str(), err, sizeof err)) << err;
    char digest[41];
    disc_sha1_hex(digest);
    disc_close();
    sha1_ctx c;
    sha1_init(c);
    // The image is compressed, so equal digests also show that reading it gives back the volume's
    // bytes.
    sha1_update(c, f.volume.data(), f.volume.size());
    char want[41];
    sha1_final_hex(c, want);
    // The first row makes the lookup pass over a release that doesn't match, and the null row ends
    // the table. The second row points into want, which must outlive the table.
    const known_release table[] = {{"Other disc", "0000000000000000000000000000000000000000"}, {"Fixture disc", want}, {nullptr, nullptr}};
    const known_release* r = known_release_find_in(table, digest);
    ASSERT_NE(nullptr, r);
    EXPECT_STREQ("Fixture disc", r->name);
    std::string upper = digest;
    for (char& ch : upper) ch = (char)toupper((unsigned char)ch);
    EXPECT_EQ(nullptr, known_release_find_in(table, upper.c_str())) << "an upper-case digest is not found";
    EXPECT_EQ(nullptr, known_release_find_in(table, upper.substr(0, 39).c_str()));
}

TEST(known_release, lookup)
{
    EXPECT_STREQ("Vasko the Thimblor CD (Japan)", known_release_table[0].name);
    EXPECT_EQ(nullptr, known_release_table[1].name);
    EXPECT_EQ(nullptr, known_release_find("")) << "the unknown digest never matches";
    // This is the digest of empty input, which a disc too short for sector 16 yields, so it must
    // name no release.
    EXPECT_EQ(nullptr, known_release_find("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
    EXPECT_EQ(nullptr, known_release_find(nullptr));
}

}  // namespace
