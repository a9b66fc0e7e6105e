// The same disc in every form: identical data sectors, TOC, root directory and digest;
// identical audio where the form is lossless, close where it is not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "disc/disc.h"
#include "disc/iso9660.h"
#include "disc/sha1.h"
#include "disc_fixtures.h"

namespace {

// One row for each image form. has_audio decides whether the TOC test expects three tracks or a
// lone data track, and lossy decides whether samples are compared exactly or by signal-to-noise
// ratio.
struct form_case {
    const char* name;
    const char* file;
    bool has_audio;
    bool lossy;
};

// Order matters: the two data-only forms must stay first, because the audio suite is instantiated
// from forms + 2 on. A data-only row added further down would be run against audio it does not
// have.
const form_case forms[] = {
    {"iso", "volume.iso", false, false},
    {"raw_bin_without_sheet", "rawdata.bin", false, false},
    {"cue_bin", "image.cue", true, false},
    {"bin_through_companion_cue", "image.bin", true, false},
    {"cue_wav", "wav.cue", true, false},
    {"cue_flac", "flac.cue", true, false},
    {"cue_mp3", "mp3.cue", true, true},
    {"cue_ogg", "ogg.cue", true, true},
    {"clonecd", "image.ccd", true, false},
    {"chd_cdzl", "image_cdzl.chd", true, false},
    {"chd_cdlz", "image_cdlz.chd", true, false},
    {"chd_cdfl", "image_cdfl.chd", true, false},
    {"chd_mixed_codecs", "image_mixed.chd", true, false},
    {"chd_huff", "image_huff.chd", true, false},
    {"chd_flac", "image_flac.chd", true, false},
    {"chd_none", "image_none.chd", true, false},
};

// Names instead of bytes in test output.
void PrintTo(const form_case& c, std::ostream* os) { *os << c.name; }

class disc_forms : public ::testing::TestWithParam<form_case> {
protected:
    // A fatal failure here makes gtest skip the test body but still run TearDown, so disc_close
    // also follows a failed open.
    void SetUp() override
    {
        const disc_fixture& f = disc_fixture_get();
        char err[512] = "";
        std::string path = f.dir + "/" + GetParam().file;
        ASSERT_TRUE(disc_open(path.c_str(), err, sizeof err)) << path << ": " << err;
    }
    void TearDown() override { disc_close(); }
};

// gtest accepts only letters, digits and underscores in these suffixes and needs them unique, so
// the names in forms must keep to that.
std::string form_name(const ::testing::TestParamInfo<form_case>& info) { return info.param.name; }

TEST_P(disc_forms, data_sectors_equal_the_volume)
{
    const disc_fixture& f = disc_fixture_get();
    uint8_t sector[2048];
    for (int32_t lba = 0; lba < f.data_sectors; lba++) {
        ASSERT_TRUE(disc_read_data(lba, sector)) << "lba " << lba;
        // The cast comes before the multiplication, so the byte offset is computed in size_t.
        // Sector 299, the last one, starts at byte 612352.
        ASSERT_EQ(0, memcmp(sector, &f.volume[(size_t)lba * 2048], 2048)) << "lba " << lba;
    }
}

TEST_P(disc_forms, toc_lists_every_track)
{
    const disc_fixture& f = disc_fixture_get();
    const disc_toc& toc = disc_get_toc();
    // A form without audio ends where its data ends, so the lead-out is the data sector count and
    // not the full disc's.
    if (!GetParam().has_audio) {
        ASSERT_EQ(1, toc.track_count);
        EXPECT_EQ(1, toc.tracks[0].mode);
        EXPECT_EQ(0, toc.tracks[0].lba);
        EXPECT_EQ(f.data_sectors, toc.lead_out);
        return;
    }
    ASSERT_EQ(3, toc.track_count);
    EXPECT_EQ(1, toc.tracks[0].mode);
    EXPECT_EQ(0, toc.tracks[0].lba);
    EXPECT_EQ(0, toc.tracks[1].mode);
    // A track's lba is its index 1. The stretch from track2_index0 to track2_index1 belongs to no
    // track start here, though the audio test below does read it.
    EXPECT_EQ(f.track2_index1, toc.tracks[1].lba);
    EXPECT_EQ(0, toc.tracks[2].mode);
    EXPECT_EQ(f.track3_index1, toc.tracks[2].lba);
    EXPECT_EQ(f.lead_out, toc.lead_out);
}

TEST_P(disc_forms, root_directory_lists_the_files)
{
    const disc_fixture& f = disc_fixture_get();
    iso_entry entries[16];
    int n = iso_list_root(entries, 16);
    // Entries are compared by position, so the directory must list the files in the fixture's
    // order. A wrong count stops the test before any index is used.
    ASSERT_EQ((int)f.files.size(), n);
    for (int i = 0; i < n; i++) {
        // A name longer than 31 characters is expected back cut to its first 31.
        std::string want = f.files[i].name.substr(0, 31);
        EXPECT_EQ(want, entries[i].name);
        EXPECT_EQ((int32_t)f.files[i].data.size(), entries[i].size);
        std::vector<uint8_t> got(f.files[i].data.size());
        uint8_t sector[2048];
        // A file occupies consecutive sectors from its entry's lba, and the last copy is cut to
        // what remains: 5000 bytes are taken as 2048, 2048 and 904. An empty file reads nothing.
        for (size_t at = 0; at < got.size(); at += 2048) {
            ASSERT_TRUE(disc_read_data(entries[i].lba + (int32_t)(at / 2048), sector));
            memcpy(&got[at], sector, std::min<size_t>(2048, got.size() - at));
        }
        EXPECT_EQ(f.files[i].data, got) << want;
    }
    iso_entry e;
    ASSERT_TRUE(iso_find_file("opn.stm", &e));
    EXPECT_EQ(5000, e.size);
}

TEST_P(disc_forms, digest_matches_the_volume_file)
{
    const disc_fixture& f = disc_fixture_get();
    // Forty hex digits and the terminator.
    char digest[41];
    disc_sha1_hex(digest);
    // The volume file's digest from an independent tool.
    std::string cmd = "sha1sum '" + f.dir + "/volume.iso'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(nullptr, p);
    char want[64] = "";
    // sha1sum prints the digest before the file name, so the first 40 characters are all that is
    // needed. The exit status from pclose then shows whether the tool itself succeeded.
    ASSERT_EQ(1, fscanf(p, "%40s", want));
    ASSERT_EQ(0, pclose(p));
    // Forms with audio tracks must give this same digest, so the audio must not enter into it.
    EXPECT_STREQ(want, digest);
}

// Expected samples of an audio LBA, from the tone tables.
const int16_t* expected_audio(const disc_fixture& f, int32_t lba)
{
    // f.audio begins at the first sector after the data, and a sector holds 588 stereo frames, or
    // 1176 samples. With 300 data sectors, lba 302 starts at sample 2352. An lba below
    // data_sectors is not valid here.
    return &f.audio[(size_t)(lba - f.data_sectors) * 588 * 2];
}

// Reads one audio sector and joins its little-endian byte pairs, so 0x34 0x12 becomes 0x1234 on a
// host of either byte order. The result goes through out because ASSERT_TRUE needs a function that
// returns void.
void decode(int32_t lba, int16_t* out)
{
    uint8_t b[2352];
    ASSERT_TRUE(disc_read_audio(lba, b)) << "lba " << lba;
    for (int i = 0; i < 1176; i++) out[i] = (int16_t)(b[2 * i] | b[2 * i + 1] << 8);
}

// A suite of its own, so that it can be instantiated with the audio forms alone while keeping the
// open and close of disc_forms.
class disc_audio_forms : public disc_forms {};

TEST_P(disc_audio_forms, audio_sectors_match_the_tones)
{
    const disc_fixture& f = disc_fixture_get();
    int16_t got[1176];
    double err2 = 0, sig2 = 0;
    int worst = 0;
    for (int32_t lba = f.track2_index0; lba < f.lead_out; lba++) {
        decode(lba, got);
        const int16_t* want = expected_audio(f, lba);
        if (!GetParam().lossy) {
            ASSERT_EQ(0, memcmp(want, got, sizeof got)) << "lba " << lba;
            continue;
        }
        for (int i = 0; i < 1176; i++) {
            double d = (double)got[i] - want[i];
            // Both sums run over all audio sectors, so the ratio below is one figure for the two
            // tracks together.
            err2 += d * d;
            sig2 += (double)want[i] * want[i];
            worst = std::max(worst, std::abs(got[i] - want[i]));
        }
    }
    if (GetParam().lossy) {
        // Lossy tracks: the decoded tones must line up with the originals sample for sample
        // (delay and padding removed), with an error at least 30 dB below the signal.
        double snr = 10 * std::log10(sig2 / std::max(err2, 1.0));
        // 30 dB is a power ratio of 1000: a sig2 of 1e12 passes only with err2 below 1e9. The
        // floor of 1.0 on err2 avoids a division by zero when the decode is exact.
        EXPECT_GT(snr, 30.0) << "worst sample error " << worst;
    }
}

TEST_P(disc_forms, sector_after_a_seek_equals_the_sequential_read)
{
    const disc_fixture& f = disc_fixture_get();
    int32_t end = GetParam().has_audio ? f.lead_out : f.data_sectors;
    std::vector<std::vector<uint8_t>> seq(end, std::vector<uint8_t>(2352));
    // Data sectors are read through disc_read_audio as well. The later reads are compared with
    // this pass and not with the fixture, so lossy forms can be held to exact equality too.
    for (int32_t lba = 0; lba < end; lba++) disc_read_audio(lba, seq[lba].data());
    uint32_t x = 12345;
    uint8_t again[2352];
    for (int i = 0; i < 300; i++) {
        // A fixed seed gives the same seeks on every run. The low bits of such a generator repeat
        // after short periods, so the lba is taken from the bits above the lowest eight.
        x = x * 1103515245u + 12345u;
        int32_t lba = (int32_t)((x >> 8) % (uint32_t)end);
        disc_read_audio(lba, again);
        ASSERT_EQ(0, memcmp(seq[lba].data(), again, 2352)) << "lba " << lba;
    }
    // The same sector twice, then the next one: both as in sequence.
    int32_t lba = end - 5;
    // end - 5 leaves room for the read of lba + 1 before the end of the disc.
    disc_read_audio(lba, again);
    disc_read_audio(lba, again);
    EXPECT_EQ(0, memcmp(seq[lba].data(), again, 2352));
    disc_read_audio(lba + 1, again);
    EXPECT_EQ(0, memcmp(seq[lba + 1].data(), again, 2352));
}

INSTANTIATE_TEST_SUITE_P(all, disc_forms, ::testing::ValuesIn(forms), form_name);
// Every form after the first two carries the audio tracks.
INSTANTIATE_TEST_SUITE_P(all, disc_audio_forms, ::testing::ValuesIn(forms + 2, forms + sizeof forms / sizeof forms[0]), form_name);

}  // namespace
