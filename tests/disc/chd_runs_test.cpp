// The test disc as CHD files in every form the writer makes for a CD: each codec
// alone, mixes, several hunk sizes, no compression, and the older track tag. Each
// form must hold exactly the ISO's sectors and run exactly as the ISO does through
// the game program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "disc/chd.h"
#include "disc/disc.h"
#include "disc_fixtures.h"

namespace {

constexpr int32_t padded_sectors = 1024;  // 2 MiB: room for filler of every kind
constexpr int run_frames = 240;

// The test disc followed by filler whose kind changes every 8 sectors, so that each codec
// finds hunks it wins: 16-bit stereo tones in either byte order (FLAC), words (the LZ
// codecs) and bytes of a skewed spread without repeats (Huffman).
std::vector<uint8_t> padded_test_disc()
{
    std::vector<uint8_t> iso = read_bytes(CK_TEST_DISC);
    EXPECT_GT(iso.size(), 16u * 2048) << CK_TEST_DISC;
    size_t sectors = iso.size() / 2048;
    iso.resize((size_t)padded_sectors * 2048);
    static const char* const words[] = {"copper ", "kettle ", "steam ", "brass ", "spout ", "handle ", "boil ", "tea "};
    uint32_t x = 12345;
    auto next = [&x] { return x = x * 1664525u + 1013904223u; };
    for (size_t s = sectors; s < (size_t)padded_sectors; s++) {
        uint8_t* p = &iso[s * 2048];
        size_t group = s / 8;
        switch (group % 4) {
        case 0: case 2: {
            bool big_endian = group % 4 == 2;
            double hz = 180.0 + 7.0 * (double)group;
            for (int i = 0; i < 512; i++) {
                double t = (double)(s * 512 + (size_t)i) / 44100.0;
                for (int ch = 0; ch < 2; ch++) {
                    uint16_t v = (uint16_t)(int16_t)std::lround(9000.0 * std::sin(2 * M_PI * hz * (1 + ch * 0.5) * t));
                    p[i * 4 + ch * 2 + (big_endian ? 1 : 0)] = (uint8_t)v;
                    p[i * 4 + ch * 2 + (big_endian ? 0 : 1)] = (uint8_t)(v >> 8);
                }
            }
            break;
        }
        case 1:
            for (size_t at = 0; at < 2048;) {
                const char* w = words[next() >> 29];
                for (size_t k = 0; w[k] && at < 2048; k++) p[at++] = (uint8_t)w[k];
            }
            break;
        default:
            for (int i = 0; i < 2048; i++) {
                double u = ((next() >> 8) + 0.5) / 16777216.0;
                double v = -std::log(u) * 12.0;
                p[i] = (uint8_t)(v > 255 ? 255 : v);
            }
            break;
        }
    }
    return iso;
}

struct chd_run_form {
    const char* name;
    const char* codecs;   // the writer's codec list
    uint32_t hunk_bytes;  // 0: eight frames
    int codecs_used;      // at least this many of the file's codecs decode some hunk
    bool older_tag;       // track described by CHTR instead of CHT2
};

const chd_run_form run_forms[] = {
    {"uncompressed", "none", 0, 0, false},
    {"cd_deflate", "cdzl", 0, 1, false},
    {"cd_lzma", "cdlz", 0, 1, false},
    {"cd_flac", "cdfl", 0, 1, false},
    {"deflate", "zlib", 0, 1, false},
    {"lzma", "lzma", 0, 1, false},
    {"huffman", "huff", 0, 1, false},
    {"flac", "flac", 0, 1, false},
    {"default_mix", "", 0, 2, false},
    {"huffman_and_flac", "huff,flac", 0, 2, false},
    {"generic_mix", "zlib,lzma,huff,flac", 0, 2, false},
    {"cd_and_generic_mix", "cdlz,huff,flac,cdzl", 0, 2, false},
    {"cd_mix_in_one_frame_hunks", "cdlz,cdzl,cdfl", 2448, 2, false},
    {"cd_mix_in_forty_frame_hunks", "cdlz,cdzl,cdfl", 97920, 1, false},
    {"generic_mix_in_forty_frame_hunks", "huff,flac", 97920, 2, false},
    {"older_track_tag", "none", 0, 0, true},
};

void PrintTo(const chd_run_form& f, std::ostream* os) { *os << f.name; }

// Runs the game program headless; the hash log (one line of memory hashes a frame) lands in `log`.
int run_program(const scratch_dir& d, const std::string& disc, const std::string& log)
{
    std::string cmd = std::string(CK_PROGRAM) + " --frames " + std::to_string(run_frames) + " --script '" +
                      d.file("scene.txt") + "' --hashlog '" + log + "' '" + disc + "' >/dev/null 2>>'" +
                      d.file("stderr.txt") + "'";
    int status = system(cmd.c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// How many hunks each codec slot decodes, and the number stored as they are.
struct hunk_census {
    int per_codec[4] = {};
    int stored = 0;
};

bool count_hunks(const std::string& path, hunk_census& out)
{
    FILE* fp = fopen(path.c_str(), "rb");
    chd_file* chd = nullptr;
    if (!fp || chd_open_file(fp, &chd) != CHDERR_NONE) {
        if (fp) fclose(fp);
        return false;
    }
    for (uint32_t i = 0; i < chd_get_header(chd)->hunk_count; i++) {
        uint8_t type;
        uint64_t offset;
        uint32_t length;
        if (!chd_hunk_location(chd, i, &type, &offset, &length)) break;  // uncompressed files have no map
        if (type < 4) out.per_codec[type]++;
        if (type == 4) out.stored++;
    }
    chd_close(chd);
    fclose(fp);
    return true;
}

class chd_runs : public ::testing::TestWithParam<chd_run_form> {};

TEST_P(chd_runs, holds_the_iso_sectors_and_runs_as_the_iso_does)
{
    const chd_run_form& form = GetParam();
    scratch_dir d;
    std::vector<uint8_t> iso = padded_test_disc();
    write_bytes(d.file("disc.iso"), iso);
    d.text("disc.cue", "FILE \"disc.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
    make_chd(d.file("disc.cue"), d.file("disc.chd"), form.codecs, form.hunk_bytes, form.older_tag);

    // The form is what its name says: the codecs it names do decode hunks.
    hunk_census census;
    ASSERT_TRUE(count_hunks(d.file("disc.chd"), census)) << "the reader refuses the file";
    int used = 0;
    for (int n : census.per_codec) used += n > 0;
    EXPECT_GE(used, form.codecs_used) << "hunks per codec " << census.per_codec[0] << " " << census.per_codec[1] << " "
                                      << census.per_codec[2] << " " << census.per_codec[3] << ", stored " << census.stored;

    char err[512] = "";
    ASSERT_TRUE(disc_open(d.file("disc.chd").c_str(), err, sizeof err)) << err;
    const disc_toc& toc = disc_get_toc();
    EXPECT_EQ(1, toc.track_count);
    EXPECT_EQ(1, toc.tracks[0].mode);
    EXPECT_EQ(padded_sectors, toc.lead_out);
    uint8_t sector[2048];
    for (int32_t lba = 0; lba < padded_sectors; lba++) {
        ASSERT_TRUE(disc_read_data(lba, sector)) << "lba " << lba;
        ASSERT_EQ(0, memcmp(sector, &iso[(size_t)lba * 2048], 2048)) << "lba " << lba;
    }
    disc_close();

    // Scene 5 reads a file through the CD BIOS, so the drive goes through the CHD's hunks.
    d.text("scene.txt", "0 W fff0ff 5\n");
    ASSERT_EQ(0, run_program(d, d.file("disc.iso"), d.file("iso.log"))) << read_bytes_text(d.file("stderr.txt"));
    ASSERT_EQ(0, run_program(d, d.file("disc.chd"), d.file("chd.log"))) << read_bytes_text(d.file("stderr.txt"));
    std::string want = read_bytes_text(d.file("iso.log")), got = read_bytes_text(d.file("chd.log"));
    EXPECT_EQ(run_frames, (int)std::count(want.begin(), want.end(), '\n'));
    EXPECT_TRUE(want == got) << "the hash logs of the ISO and the CHD differ";
}

std::string form_name(const ::testing::TestParamInfo<chd_run_form>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(forms, chd_runs, ::testing::ValuesIn(run_forms), form_name);

uint32_t be32_at(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// DATA.BIN's first sector, from the volume's own root directory.
int32_t data_file_lba(const std::vector<uint8_t>& iso)
{
    size_t at = (size_t)be32_at(iso, 16 * 2048 + 156 + 6) * 2048, end = at + 2048;
    while (at < end && iso[at] != 0) {
        if (iso[at + 32] == 10 && memcmp(&iso[at + 33], "DATA.BIN;1", 10) == 0) return (int32_t)be32_at(iso, at + 6);
        at += iso[at];
    }
    return -1;
}

// The scene's end as the main CPU records it in work RAM: scene_state (0xFFF010)
// and the sub CPU's status word 1 (0xFFF012), from a dump.
void scene_end(const std::string& work_dump, int& state, int& status)
{
    std::vector<uint8_t> work = read_bytes(work_dump);
    ASSERT_EQ(work.size(), 65536u);
    state = work[0xF010] << 8 | work[0xF011];
    status = work[0xF012] << 8 | work[0xF013];
}

// A hunk that fails its checksum reaches the program as a bad sector: the CD
// BIOS's decode call gives an error status, and the test disc's CD scene ends
// with its "read error" status instead of taking the zeros as the file's data.
TEST(chd_damage_run, the_program_is_told_of_an_unreadable_sector)
{
    scratch_dir d;
    std::vector<uint8_t> iso = padded_test_disc();
    int32_t lba = data_file_lba(iso);
    ASSERT_GT(lba, 17) << "DATA.BIN in the test disc's root";
    write_bytes(d.file("disc.iso"), iso);
    d.text("disc.cue", "FILE \"disc.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
    // One frame a hunk: the damage spoils DATA.BIN's first sector and nothing else.
    make_chd(d.file("disc.cue"), d.file("good.chd"), "cdzl", 2448);
    std::vector<uint8_t> chd = read_bytes(d.file("good.chd"));
    FILE* fp = fopen(d.file("good.chd").c_str(), "rb");
    ASSERT_NE(nullptr, fp);
    chd_file* file = nullptr;
    ASSERT_EQ(CHDERR_NONE, chd_open_file(fp, &file));
    uint8_t type;
    uint64_t offset;
    uint32_t length;
    ASSERT_TRUE(chd_hunk_location(file, (uint32_t)lba, &type, &offset, &length));
    chd_close(file);
    fclose(fp);
    ASSERT_EQ(0, type) << "a compressed hunk, whose damage the checksum finds";
    chd[offset + length / 2] ^= 0x08;
    write_bytes(d.file("bad.chd"), chd);

    d.text("scene.txt", "0 W fff0ff 5\n");
    for (const char* form : {"good", "bad"}) {
        SCOPED_TRACE(form);
        bool bad = form[0] == 'b';
        std::string disc = d.file(std::string(form) + ".chd"), dump = d.file(form);
        std::string cmd = std::string(CK_PROGRAM) + " --frames 120 --script '" + d.file("scene.txt") + "' --dump '" + dump +
                          "' '" + disc + "' >/dev/null 2>'" + d.file("stderr.txt") + "'";
        ASSERT_EQ(0, system(cmd.c_str()));
        int state = 0, status = 0;
        scene_end(dump + "_work.bin", state, status);
        EXPECT_EQ(bad ? 2 : 1, state) << "the scene failed, or passed";
        EXPECT_EQ(bad ? 3 : 1, status) << "the sub CPU reports a sector the drive could not read";
        std::string said = read_bytes_text(d.file("stderr.txt"));
        EXPECT_EQ(bad, said.find("which can't be read") != std::string::npos) << said;
        // The sector was still delivered (as zeros), so the reads after it went on.
        std::vector<uint8_t> prg = read_bytes(dump + "_prg.bin");
        ASSERT_EQ(prg.size(), 524288u);
        EXPECT_EQ(bad ? 0 : 1, prg[0x10000 + 3]) << "the file's second word";
        EXPECT_EQ(0x04, prg[0x10000 + 2048]) << "the second sector's first word (1024), high byte";
    }
}

}  // namespace
