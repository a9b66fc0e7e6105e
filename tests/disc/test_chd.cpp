// CHD specifics: stripped sync/ECC rebuilt, the track metadata's gaps and padding.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "disc/cd_sector.h"
#include "disc/chd.h"
#include "disc/disc.h"
#include "disc_fixtures.h"

namespace {

// Checks the CHD reader against data whose right answer is known from elsewhere: the fixture's
// BIN, a sector built in memory, and the cue sheet a CHD was made from. The low-level tests open a
// FILE, hand it to the chd functions and close it themselves after chd_close. The layout test goes
// through the global disc instead, which holds one image at a time, so it gathers the sheet's
// results before opening the CHD.
TEST(chd_sectors, writer_strips_our_ecc_and_the_reader_rebuilds_it)
{
    const disc_fixture& f = disc_fixture_get();
    std::vector<uint8_t> bin = read_bytes(f.dir + "/image.bin");
    for (const char* codec : {"cdzl", "cdlz"}) {
        SCOPED_TRACE(codec);
        std::string path = f.dir + "/image_" + codec + ".chd";
        FILE* fp = fopen(path.c_str(), "rb");
        ASSERT_NE(nullptr, fp);
        chd_file* chd = nullptr;
        ASSERT_EQ(CHDERR_NONE, chd_open_file(fp, &chd));
        // The first byte of a CD hunk flags the frames whose sync and ECC were dropped:
        // all eight data frames of hunk 0, which the writer only does when our ECC verifies.
        uint8_t type;
        uint64_t offset;
        uint32_t length;
        ASSERT_TRUE(chd_hunk_location(chd, 0, &type, &offset, &length));
        // In a CHD v5 map, types 0 to 3 pick one of the header's four codecs. Higher values mark
        // hunks stored raw or as references, which would have no flag byte at this offset.
        ASSERT_LT(type, 4);
        std::vector<uint8_t> file = read_bytes(path);
        EXPECT_EQ(0xFF, file[offset]);
        std::vector<uint8_t> hunk(chd_get_header(chd)->hunk_bytes);
        ASSERT_TRUE(chd_read(chd, 0, hunk.data()));
        // Frames lie 2448 bytes apart in the hunk, 2352 of sector and 96 of subcode, but 2352
        // apart in the BIN, so frame 1 compares hunk byte 2448 with BIN byte 2352.
        for (int frame = 0; frame < 8; frame++)
            EXPECT_EQ(0, memcmp(&hunk[(size_t)frame * 2448], &bin[(size_t)frame * 2352], 2352)) << "frame " << frame;
        chd_close(chd);
        fclose(fp);
    }
}

TEST(chd_sectors, ecc_of_a_known_sector_survives_a_round_trip)
{
    // Changing any protected byte changes the parity.
    std::vector<uint8_t> user(2048);
    for (size_t i = 0; i < user.size(); i++) user[i] = (uint8_t)(i * 13);
    uint8_t s[2352], t[2352];
    cd_build_mode1_sector(1234, user.data(), s);
    EXPECT_EQ(0x00, s[12]);
    // Header bytes are BCD: 1384 frames are 18 seconds of 75 and 34 over, stored as hex 18 and 34.
    EXPECT_EQ(0x18, s[13]);  // LBA 1234 + 150 = 00:18:34
    EXPECT_EQ(0x34, s[14]);
    // The first header byte, one inside the user data, the last user byte and the last byte before
    // the parity, which fills the 276 bytes from 2076 on.
    for (int at : {12, 100, 2063, 2075}) {
        memcpy(t, s, sizeof t);
        t[at] ^= 1;
        cd_ecc_generate(t);
        EXPECT_NE(0, memcmp(s + 2076, t + 2076, 276)) << at;
    }
}

TEST(chd_layout, gaps_and_frame_padding_from_the_metadata)
{
    // Track 1: 1001 data frames (padded to 1004 in the CHD); track 2: a pregap the
    // sheet declares but no file holds; track 3: a pregap held in the file.
    scratch_dir d;
    std::vector<uint8_t> vol(1001 * 2048), bin;
    for (size_t i = 0; i < vol.size(); i++) vol[i] = (uint8_t)(i / 2048 * 5 + i % 7);
    build_mode1_sectors(vol, bin);
    std::vector<uint8_t> audio((size_t)(100 + 150 + 100) * 2352);
    // Every byte of a frame holds the frame's number plus one, modulo 256, so neighbouring frames
    // differ and a track read even one frame off fails the comparison.
    for (size_t i = 0; i < audio.size(); i++) audio[i] = (uint8_t)(i / 2352 + 1);
    bin.insert(bin.end(), audio.begin(), audio.end());
    write_bytes(d.file("one.bin"), bin);
    // Index times count from the start of the file: 13:26 is 13 * 75 + 26 = 1001, 14:51 is 1101
    // and 16:51 is 1251. The 75-frame PREGAP takes disc time but no file data.
    d.text("a.cue", "FILE \"one.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                    "  TRACK 02 AUDIO\n    PREGAP 00:01:00\n    INDEX 01 00:13:26\n"
                    "  TRACK 03 AUDIO\n    INDEX 00 00:14:51\n    INDEX 01 00:16:51\n");
    run_tool("chdman createcd -f -c cdzl -i '" + d.file("a.cue") + "' -o '" + d.file("a.chd") + "'");
    char err[256];
    ASSERT_TRUE(disc_open(d.file("a.cue").c_str(), err, sizeof err)) << err;
    // A copy, since this table is still needed after the sheet is closed and the CHD opened.
    disc_toc cue_toc = disc_get_toc();
    std::vector<std::vector<uint8_t>> cue_sectors;
    for (int32_t lba = 0; lba < cue_toc.lead_out; lba++) {
        std::vector<uint8_t> s(2352);
        disc_read_audio(lba, s.data());
        cue_sectors.push_back(s);
    }
    disc_close();
    ASSERT_TRUE(disc_open(d.file("a.chd").c_str(), err, sizeof err)) << err;
    const disc_toc& toc = disc_get_toc();
    ASSERT_EQ(3, toc.track_count);
    EXPECT_EQ(1001 + 75, toc.tracks[1].lba) << "after the silent pregap";
    EXPECT_EQ(1001 + 75 + 100 + 150, toc.tracks[2].lba) << "past the pregap held in the data";
    EXPECT_EQ(cue_toc.lead_out, toc.lead_out);
    for (int i = 0; i < 3; i++) EXPECT_EQ(cue_toc.tracks[i].lba, toc.tracks[i].lba);
    uint8_t s[2352];
    for (int32_t lba = 0; lba < toc.lead_out; lba++) {
        ASSERT_TRUE(disc_read_audio(lba, s));
        if (lba < 1001) continue;  // data frames: compared through the user data below
        ASSERT_EQ(0, memcmp(cue_sectors[lba].data(), s, 2352)) << "lba " << lba;
    }
    uint8_t user[2048];
    // The last data frame, right before the padding.
    ASSERT_TRUE(disc_read_data(1000, user));
    EXPECT_EQ(0, memcmp(&vol[1000 * 2048], user, 2048));
    disc_close();
}

}  // namespace

namespace {

TEST(chd_reads, hunk_out_of_range_fails_with_its_reason)
{
    FILE* fp = fopen((disc_fixture_get().dir + "/image_none.chd").c_str(), "rb");
    ASSERT_NE(nullptr, fp);
    chd_file* chd = nullptr;
    ASSERT_EQ(CHDERR_NONE, chd_open_file(fp, &chd));
    const chd_header* h = chd_get_header(chd);
    std::vector<uint8_t> hunk(h->hunk_bytes);
    EXPECT_TRUE(chd_read(chd, h->hunk_count - 1, hunk.data()));
    EXPECT_FALSE(chd_read(chd, h->hunk_count, hunk.data()));
    EXPECT_EQ(CHDERR_HUNK_OUT_OF_RANGE, chd_last_error(chd));
    char text[256];
    // The metadata index counts from zero, so index 2 is track 3 and index 3 is past the last
    // track.
    EXPECT_EQ(CHDERR_METADATA_NOT_FOUND, chd_get_metadata(chd, CDROM_TRACK_METADATA2_TAG, 3, text, sizeof text, nullptr));
    ASSERT_EQ(CHDERR_NONE, chd_get_metadata(chd, CDROM_TRACK_METADATA2_TAG, 2, text, sizeof text, nullptr));
    EXPECT_EQ(0, strncmp(text, "TRACK:3 TYPE:AUDIO", 18)) << text;
    chd_close(chd);
    fclose(fp);
}

}  // namespace
