// Parsing of the game program's command line.
#include "app/command_line.h"
#include "game/wide_state.h"
#include "cpu/m68k_run.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

static parse_result parse(std::vector<std::string> args, game_options& opts)
{
    args.insert(args.begin(), "copperkettle");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    static std::vector<std::vector<std::string>> keep;  // values are pointers into argv
    keep.push_back(args);
    std::vector<char*> stable;
    for (std::string& a : keep.back()) stable.push_back(a.data());
    return parse_command_line(int(stable.size()), stable.data(), opts);
}

TEST(command_line, informational_options_end_the_parse_where_they_stand)
{
    for (auto args : {std::vector<std::string>{"--version", "--frames", "5"}, {"--frames", "5", "--version"}}) {
        game_options opts;
        testing::internal::CaptureStdout();
        parse_result r = parse(args, opts);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Copper Kettle 1.1\n");
        EXPECT_TRUE(r.done);
        EXPECT_EQ(r.exit_code, 0);
    }
    game_options opts;
    testing::internal::CaptureStdout();
    parse_result m = parse({"--movie-check"}, opts);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ffmpeg ok\n") << "setup.sh installs FFmpeg";
    EXPECT_EQ(m.exit_code, 0);
    testing::internal::CaptureStdout();
    parse_result r = parse({"--rc-info"}, opts);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0 recompiled blocks, 0 entry points\n");
    EXPECT_EQ(r.exit_code, 1) << "no recompiled blocks in this build";
}

TEST(command_line, a_value_option_standing_last_becomes_the_disc_path)
{
    game_options opts;
    parse({"game.cue", "--wav"}, opts);
    EXPECT_STREQ(opts.disc_path, "--wav");
    EXPECT_EQ(opts.wav_path, nullptr);
}

TEST(command_line, values_are_taken_whatever_they_look_like_and_psn_is_ignored)
{
    game_options opts;
    parse({"--wav", "--frames", "-psn_0_1234", "disc.iso", "--frames", " +12x"}, opts);
    EXPECT_STREQ(opts.wav_path, "--frames");
    EXPECT_STREQ(opts.disc_path, "disc.iso");
    EXPECT_EQ(opts.frames, 12);
}

struct shot_case { const char* name; std::vector<std::string> values; std::vector<int32_t> want; };

TEST(command_line, shot_lists)
{
    static const shot_case cases[] = {
        {"an empty place counts as 0", {"10,20,,30"}, {10, 20, 0, 30}},
        {"a trailing comma adds nothing", {"5,"}, {5}},
        {"a value without digits is 0", {"x"}, {0}},
        {"options append", {"1,2", "3"}, {1, 2, 3}},
        {"an empty value adds nothing", {""}, {}},
    };
    for (const shot_case& k : cases) {
        SCOPED_TRACE(k.name);
        game_options opts;
        std::vector<std::string> args;
        for (const std::string& v : k.values) { args.push_back("--shot"); args.push_back(v); }
        parse(args, opts);
        EXPECT_EQ(std::vector<int32_t>(opts.shots, opts.shots + opts.shot_count), k.want);
    }
    game_options opts;
    std::string many;
    for (int i = 0; i < 300; i++) many += std::to_string(i) + ",";
    parse({"--shot", many}, opts);
    EXPECT_EQ(opts.shot_count, 256) << "the list stops at 256";
}

TEST(command_line, script_lines)
{
    char path[] = "/tmp/ck_script_XXXXXX";
    int fd = mkstemp(path);
    FILE* f = fdopen(fd, "w");
    fputs("12 W ff0000 1ff\n7 80\n# a comment\n100 8\n50 4\n", f);
    fclose(f);
    script_count = 0;
    game_options opts;
    parse({"--script", path}, opts);
    unlink(path);
    ASSERT_EQ(script_count, 4);
    EXPECT_EQ(script_table[0].is_write, 1);
    EXPECT_EQ(script_table[0].frame, 12);
    EXPECT_EQ(script_table[0].address, 0xFF0000u);
    EXPECT_EQ(script_table[0].value, 0xFF);
    EXPECT_EQ(script_table[1].is_write, 0);
    EXPECT_EQ(script_table[1].frame, 7);
    EXPECT_EQ(script_table[1].pad, 0x80);
    EXPECT_EQ(script_table[3].frame, 50);
    script_count = 0;
}

TEST(command_line, frame_counts_beyond_32_bits_are_refused)
{
    struct row { const char* text; bool ok; int32_t want; };
    static const row rows[] = {
        {"5", true, 5}, {" +12x", true, 12}, {"x", true, 0}, {"-1", true, -1},
        {"2147483647", true, 2147483647}, {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0}, {"-2147483649", false, 0}, {"99999999999", false, 0},
        {"999999999999999999999999", false, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        int32_t got = 77;
        EXPECT_EQ(parse_frame_count(r.text, &got), r.ok);
        if (r.ok) {
            EXPECT_EQ(got, r.want);
        }
    }
    game_options opts;
    testing::internal::CaptureStderr();
    parse_result p = parse({"--frames", "99999999999", "disc.iso"}, opts);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(p.done);
    EXPECT_EQ(p.exit_code, 1);
    EXPECT_NE(said.find("--frames: 99999999999 is out of range"), std::string::npos) << said;
}

TEST(command_line, a_script_that_cannot_be_read_is_warned_about)
{
    script_count = 0;
    game_options opts;
    testing::internal::CaptureStderr();
    parse({"--script", "/nonexistent/script.txt"}, opts);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("--script: can't read /nonexistent/script.txt: No such file or directory"), std::string::npos) << said;
    EXPECT_EQ(script_count, 0);
}

TEST(command_line, script_lines_are_taken_whole)
{
    // A comment of 255 characters: a 256-byte line buffer would read the write
    // after it as a line of its own.
    char path[] = "/tmp/ck_script_XXXXXX";
    int fd = mkstemp(path);
    FILE* f = fdopen(fd, "w");
    fprintf(f, "#%s5 W ff0000 1\n7 80\n", std::string(254, 'x').c_str());
    fclose(f);
    script_count = 0;
    game_options opts;
    parse({"--script", path}, opts);
    unlink(path);
    ASSERT_EQ(script_count, 1);
    EXPECT_EQ(script_table[0].is_write, 0);
    EXPECT_EQ(script_table[0].frame, 7);
    script_count = 0;
}

TEST(command_line, hashlog_files_are_created_at_once)
{
    char path[] = "/tmp/ck_hash_XXXXXX";
    int fd = mkstemp(path);
    FILE* f = fdopen(fd, "w");
    fputs("old", f);
    fclose(f);
    game_options opts;
    testing::internal::CaptureStdout();
    parse({"--hashlog", path, "--version"}, opts);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(opts.hash_log, nullptr);
    fclose(opts.hash_log);
    f = fopen(path, "rb");
    fseek(f, 0, SEEK_END);
    EXPECT_EQ(ftell(f), 0) << "truncated and left behind";
    fclose(f);
    unlink(path);
}

TEST(command_line, the_last_hashlog_is_the_log_and_a_failed_one_turns_it_off)
{
    char first[] = "/tmp/ck_hash_a_XXXXXX";
    char second[] = "/tmp/ck_hash_b_XXXXXX";
    close(mkstemp(first));
    close(mkstemp(second));
    game_options opts;
    parse({"--hashlog", first, "--hashlog", second}, opts);
    ASSERT_NE(opts.hash_log, nullptr);
    fputs("x", opts.hash_log);
    fclose(opts.hash_log);
    FILE* f = fopen(second, "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fgetc(f), 'x') << "the second file is the log";
    fclose(f);

    game_options off;
    testing::internal::CaptureStderr();
    parse({"--hashlog", first, "--hashlog", "/nonexistent/dir/hash.txt"}, off);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(off.hash_log, nullptr) << "the last one could not be opened";
    EXPECT_TRUE(off.output_failed) << "and the run will say so in its exit code";
    EXPECT_NE(said.find("--hashlog: can't write /nonexistent/dir/hash.txt"), std::string::npos) << said;
    unlink(first);
    unlink(second);
}

TEST(command_line, interp_clears_recompiled_at_once)
{
    game_options opts;
    use_recompiled = 1;
    parse({"--interp"}, opts);
    EXPECT_EQ(use_recompiled, 0);
    use_recompiled = 1;
}

TEST(command_line, wide_turns_true_16_9_on_for_the_run)
{
    wide_set_enabled(0);
    game_options opts;
    parse({"--frames", "1", "--wide", "disc.cue"}, opts);
    EXPECT_TRUE(opts.wide);
    EXPECT_EQ(wide.wide_enabled, 1) << "the patches follow at the next update";
    game_options plain;
    wide_set_enabled(0);
    parse({"--frames", "1", "disc.cue"}, plain);
    EXPECT_FALSE(plain.wide);
    EXPECT_EQ(wide.wide_enabled, 0);
}
