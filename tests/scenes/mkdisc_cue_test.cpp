// mkdisc's cue-sheet output: the ISO as track 1 and a raw CD-DA file as
// track 2, named relative to the sheet; audio that is not whole sectors, or
// files outside the sheet's folder, are refused without leaving a sheet.
#include "scene_run.h"
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

// Gives mkdisc's own exit code, which the shell passes on. A failed system() call or a shell ended
// by a signal gives -1, a value that none of the tests expects, so it cannot pass for a refusal
// (1) or a usage error (2).
int run_mkdisc(const std::string& args)
{
    std::string cmd = std::string(CK_MKDISC) + " " + args + " 2> /dev/null";
    int status = std::system(cmd.c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns void because ASSERT_TRUE needs that. A failed open ends this helper alone and marks the
// test failed, while the caller runs on.
void write_bytes(const std::string& path, size_t n)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f) << path;
    std::vector<uint8_t> zeros(n);
    if (n) fwrite(zeros.data(), 1, n, f);   // an empty vector has no buffer to pass
    fclose(f);
}

bool exists(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (f) fclose(f);
    return f != nullptr;
}

// The two program files mkdisc needs on its command line, filled with zeros, so that a refusal can
// only come from the audio argument. The paths are joined by a blank, ready to append.
std::string programs(const scene_folder& dir)
{
    write_bytes(dir.file("ip.bin"), 64);
    write_bytes(dir.file("sp.bin"), 64);
    return dir.file("ip.bin") + " " + dir.file("sp.bin");
}

TEST(mkdisc_cue, names_both_tracks_relative_to_the_sheet)
{
    scene_folder dir;
    // Three whole sectors of 2,352 bytes, 7,056 in all.
    write_bytes(dir.file("tone.bin"), 2352 * 3);
    ASSERT_EQ(run_mkdisc("--cue " + dir.file("disc.cue") + " " + dir.file("tone.bin") + " " + dir.file("disc.iso") + " " +
                         programs(dir)),
              0);
    std::vector<uint8_t> sheet;
    ASSERT_TRUE(read_file_bytes(dir.file("disc.cue"), sheet));
    // The whole text is compared, so a folder in front of either name, a changed indent or a
    // missing last newline fails the test.
    EXPECT_EQ(std::string(sheet.begin(), sheet.end()),
              "FILE \"disc.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
              "FILE \"tone.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
    EXPECT_TRUE(exists(dir.file("disc.iso")));
    EXPECT_FALSE(exists(dir.file("disc.cue.tmp")));
}

struct refusal {
    const char* name;
    size_t audio_bytes;
    bool audio_elsewhere;
};

class mkdisc_cue_refuses : public testing::TestWithParam<refusal> {};

TEST_P(mkdisc_cue_refuses, and_writes_no_sheet)
{
    // Two separate temporary folders, so that the audio can lie outside the sheet's folder and
    // still be removed at the end.
    scene_folder dir, other;
    const refusal& c = GetParam();
    std::string audio = (c.audio_elsewhere ? other : dir).file("tone.bin");
    write_bytes(audio, c.audio_bytes);
    EXPECT_EQ(run_mkdisc("--cue " + dir.file("disc.cue") + " " + audio + " " + dir.file("disc.iso") + " " + programs(dir)), 1);
    EXPECT_FALSE(exists(dir.file("disc.cue")));
    EXPECT_FALSE(exists(dir.file("disc.cue.tmp")));
    EXPECT_FALSE(exists(dir.file("disc.iso"))) << "refused before the image is written";
}

// Each case breaks one rule alone. 3,352 bytes are one sector and 1,000 bytes over; 0 bytes would
// pass a plain test for a multiple of 2,352; the audio in the other folder is exactly one sector,
// so its place is the only reason to refuse it.
INSTANTIATE_TEST_SUITE_P(cases, mkdisc_cue_refuses,
                         testing::Values(refusal{"part_of_a_sector", 2352 + 1000, false}, refusal{"empty_audio", 0, false},
                                         refusal{"audio_in_another_folder", 2352, true}),
                         [](const testing::TestParamInfo<refusal>& i) { return std::string(i.param.name); });

TEST(mkdisc_cue, a_missing_option_value_is_a_usage_error)
{
    // only.cue is taken as the sheet's name and no audio file follows it. Exit code 2 sets this
    // apart from a refused input, which gives 1.
    EXPECT_EQ(run_mkdisc("--cue only.cue"), 2);
}

}  // namespace
