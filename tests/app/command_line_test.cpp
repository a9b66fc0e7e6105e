// Parsing of the game program's command line.
#include "app/command_line.h"
#include "game/wide_state.h"
#include "cpu/m68k_run.h"
#include <gtest/gtest.h>
#include <unistd.h>
#include <string>
#include <vector>

// Feeds argument lists built in memory to parse_command_line and checks the result it returns, the
// options it fills in, the text it prints and the globals it changes. The tests go through
// parse(), which puts a program name in front and keeps the strings alive for the pointers left in
// game_options; stdout or stderr is captured around the call where the text counts. The script,
// interpreter and wide options act on globals during the parse, so their tests put those globals
// in a known state first.
static parse_result parse(std::vector<std::string> args, game_options& opts)
{
    args.insert(args.begin(), "copperkettle");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    static std::vector<std::vector<std::string>> keep;  // values are pointers into argv
    // When keep grows, its inner vectors are moved, so the string objects stay where they are and
    // pointers from earlier calls remain valid, even for short strings stored inside the object
    // itself.
    keep.push_back(args);
    std::vector<char*> stable;
    // The pointers come from the kept copy, not from args, which is gone once this function
    // returns while opts.disc_path and the like are still read.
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
    for (const char* help : {"--help", "-h"}) {
        game_options opts;
        testing::internal::CaptureStdout();
        // The help option stands before --bogus: had the parse gone on, the unknown option would
        // have refused the line.
        parse_result r = parse({"--frames", "5", help, "--bogus"}, opts);
        std::string said = testing::internal::GetCapturedStdout();
        // rfind with position 0 can match only at the very start, so this asks whether the text
        // begins with the usage line and leaves the rest free to change.
        EXPECT_EQ(said.rfind("usage: copperkettle [DISC]\n", 0), 0u) << said;
        EXPECT_NE(said.find("--hashlog FILE"), std::string::npos) << said;
        EXPECT_TRUE(r.done);
        EXPECT_EQ(r.exit_code, 0) << "asking for help is no error";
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

// Lines the parse takes, and where their values land.
TEST(command_line, accepted_lines)
{
    // A frames value of -1 means no --frames was given, which keeps it apart from an explicit 0. A
    // null wav or disc expects the pointer in opts to be null.
    struct row { const char* name; std::vector<std::string> args; int32_t frames; const char* wav; const char* disc; };
    static const row rows[] = {
        {"a disc alone starts the window", {"disc.iso"}, -1, nullptr, "disc.iso"},
        {"no disc goes to the picker", {}, -1, nullptr, nullptr},
        {"-psn arguments are ignored", {"-psn_0_1234", "--frames", "12", "disc.iso"}, 12, nullptr, "disc.iso"},
        {"options after the disc", {"disc.iso", "--frames", "0", "--wav", "run.wav"}, 0, "run.wav", "disc.iso"},
        {"a value may begin with a dash", {"--wav", "-run.wav", "--frames", "3", "disc.iso"}, 3, "-run.wav", "disc.iso"},
        {"a later value replaces an earlier one", {"--frames", "3", "--frames", "007", "disc.iso"}, 7, nullptr, "disc.iso"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        game_options opts;
        testing::internal::CaptureStderr();
        parse_result p = parse(r.args, opts);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(p.done);
        EXPECT_EQ(opts.frames, r.frames);
        // EXPECT_STREQ accepts null pointers: two nulls are equal, and a null differs from any
        // string, even an empty one.
        EXPECT_STREQ(opts.wav_path, r.wav);
        EXPECT_STREQ(opts.disc_path, r.disc);
    }
}

// Each string in values goes in as a --shot option of its own. The frames in want are in the order
// given, unsorted and with repeats, and are compared only when ok is true.
struct shot_case { const char* name; std::vector<std::string> values; bool ok; std::vector<int32_t> want; };

TEST(command_line, shot_lists)
{
    static const shot_case cases[] = {
        {"a list in any order, repeats kept", {"10,0,10,5"}, true, {10, 0, 10, 5}},
        {"options append", {"1,2", "3"}, true, {1, 2, 3}},
        {"an empty place", {"10,20,,30"}, false, {}},
        {"a trailing comma", {"5,"}, false, {}},
        {"a value without digits", {"abc,5"}, false, {}},
        {"a negative frame", {"-5"}, false, {}},
        {"an exponent", {"1e3"}, false, {}},
        {"a frame past 32 bits", {"2147483648"}, false, {}},
    };
    for (const shot_case& k : cases) {
        SCOPED_TRACE(k.name);
        game_options opts;
        std::vector<std::string> args = {"--frames", "300", "disc.iso"};
        for (const std::string& v : k.values) { args.push_back("--shot"); args.push_back(v); }
        testing::internal::CaptureStderr();
        parse_result r = parse(args, opts);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.done, !k.ok);
        EXPECT_EQ(r.exit_code, k.ok ? 0 : 2);
        // The error quotes the whole value of the last --shot, not the faulty place alone:
        // "10,20,,30" comes back complete.
        if (k.ok) EXPECT_EQ(std::vector<int32_t>(opts.shots, opts.shots + opts.shot_count), k.want);
        else EXPECT_EQ(said.rfind("copperkettle: --shot: \"" + k.values.back() + "\" is not a list of frame numbers", 0), 0u) << said;
    }
    std::string many;
    for (int i = 0; i < 256; i++) many += std::to_string(i) + ",";
    // The text is now "0,1,...,255,", and the last comma must go because a trailing comma is
    // refused.
    many.pop_back();
    game_options full;
    EXPECT_FALSE(parse({"--frames", "300", "--shot", many, "disc.iso"}, full).done);
    EXPECT_EQ(full.shot_count, 256) << "256 frames fit";
    game_options over;
    testing::internal::CaptureStderr();
    // The limit covers the --shot options together: 256 frames from the first plus one from the
    // second make 257.
    parse_result r = parse({"--frames", "300", "--shot", many, "--shot", "7", "disc.iso"}, over);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(said.rfind("copperkettle: --shot: more than 256 frames\n", 0), 0u) << said;
}

TEST(command_line, script_lines)
{
    // mkstemp overwrites the six X characters with a unique name, so path has to be a writable
    // array.
    char path[] = "/tmp/ck_script_XXXXXX";
    int fd = mkstemp(path);
    FILE* f = fdopen(fd, "w");
    // Five lines give four entries, as the comment line is skipped. A W line holds frame, address
    // and value, the others frame and pad. Frames are decimal, so 12 stays 12; address, value and
    // pad are hexadecimal, so 80 becomes 0x80.
    fputs("12 W ff0000 1ff\n7 80\n# a comment\n100 8\n50 4\n", f);
    fclose(f);
    script_count = 0;
    game_options opts;
    parse({"--script", path}, opts);
    unlink(path);
    // ASSERT stops the test here, since with fewer entries the lines below would read slots this
    // script never filled.
    ASSERT_EQ(script_count, 4);
    EXPECT_EQ(script_table[0].is_write, 1);
    EXPECT_EQ(script_table[0].frame, 12);
    EXPECT_EQ(script_table[0].address, 0xFF0000u);
    // The value 1ff is cut to its low eight bits: 0x1FF & 0xFF = 0xFF.
    EXPECT_EQ(script_table[0].value, 0xFF);
    EXPECT_EQ(script_table[1].is_write, 0);
    EXPECT_EQ(script_table[1].frame, 7);
    EXPECT_EQ(script_table[1].pad, 0x80);
    // Frame 50 stays behind frame 100: entries keep the order of the file and are not sorted by
    // frame.
    EXPECT_EQ(script_table[3].frame, 50);
    script_count = 0;
}

TEST(command_line, frame_counts_are_plain_numbers_within_32_bits)
{
    struct row { const char* text; bool ok; int32_t want; };
    // 2147483647 is the largest int32_t and 2147483648 is one past it; the long row of nines
    // overflows 64 bits as well.
    static const row rows[] = {
        {"5", true, 5}, {"0", true, 0}, {"007", true, 7}, {"2147483647", true, 2147483647},
        {"", false, 0}, {" 5", false, 0}, {"+12", false, 0}, {"12x", false, 0}, {"x", false, 0},
        {"-1", false, 0}, {"1e3", false, 0}, {"2147483648", false, 0}, {"999999999999999999999999", false, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        // 77 is not the expected value of any row, so a store made for a refused count would show.
        int32_t got = 77;
        EXPECT_EQ(parse_frame_count(r.text, &got), r.ok);
        EXPECT_EQ(got, r.ok ? r.want : 77) << "nothing stored for a refused count";
    }
    game_options opts;
    testing::internal::CaptureStderr();
    parse_result p = parse({"--frames", "99999999999", "disc.iso"}, opts);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(p.done);
    EXPECT_EQ(p.exit_code, 2);
    EXPECT_EQ(said.rfind("copperkettle: --frames: \"99999999999\" is not a frame count", 0), 0u) << said;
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

// A script far longer than any (10 GB, sparse: no disk used) is refused by its size,
// unread, with its name; the run goes on without it as without an unreadable one.
TEST(command_line, a_script_longer_than_any_is_refused_unread)
{
    char path[] = "/tmp/ck_script_XXXXXX";
    int fd = mkstemp(path);
    // The file opens with a valid write line, so reading even its start would leave an entry and
    // script_count would not be 0.
    ASSERT_EQ(write(fd, "12 W ff0000 1\n", 14), 14);
    // 10 << 30 is 10,737,418,240, too large for a 32-bit int; the cast makes the shift happen in
    // off_t.
    ASSERT_EQ(ftruncate(fd, off_t(10) << 30), 0);
    close(fd);
    script_count = 0;
    game_options opts;
    testing::internal::CaptureStderr();
    parse({"--script", path}, opts);
    std::string said = testing::internal::GetCapturedStderr();
    unlink(path);
    EXPECT_NE(said.find(std::string("--script: can't read ") + path + ": larger than any script (over 16 MiB); running without it"),
              std::string::npos) << said;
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
    // If the long comment were split, "5 W ff0000 1" would become an entry too, giving two entries
    // with the write first.
    ASSERT_EQ(script_count, 1);
    EXPECT_EQ(script_table[0].is_write, 0);
    EXPECT_EQ(script_table[0].frame, 7);
    script_count = 0;
}

TEST(command_line, the_parse_writes_nothing)
{
    // An existing file named as an output keeps its bytes through the parse,
    // whether the line goes on to a run, ends at an informational option or
    // is refused: the runner opens its outputs once the disc has booted.
    char path[] = "/tmp/ck_hash_XXXXXX";
    int fd = mkstemp(path);
    FILE* f = fdopen(fd, "w");
    fputs("old", f);
    fclose(f);
    static const std::vector<std::string> lines[] = {
        {"--hashlog", path, "--frames", "1", "disc.iso"},
        {"--hashlog", path, "--version"},
        {"--hashlog", path, "--frames", "1", "--bogus", "disc.iso"},
        {"--hashlog", path, "--hashlog", "/tmp/ck_never_made.txt", "--frames", "1", "disc.iso"},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line[2]);
        game_options opts;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        parse(line, opts);
        // The text is not checked but has to be fetched: GoogleTest allows one capture per stream
        // at a time, and the next round starts new ones.
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(opts.hash_log, nullptr);
        f = fopen(path, "rb");
        ASSERT_NE(f, nullptr);
        // The buffer is zeroed and longer than the file, so three bytes leave "old" terminated for
        // EXPECT_STREQ, and added bytes would raise the count above 3.
        char got[8] = {};
        EXPECT_EQ(fread(got, 1, sizeof got, f), 3u);
        EXPECT_STREQ(got, "old");
        fclose(f);
        EXPECT_NE(access("/tmp/ck_never_made.txt", F_OK), 0);
    }
    game_options last;
    parse({"--hashlog", path, "--hashlog", "/tmp/ck_never_made.txt", "--frames", "1", "disc.iso"}, last);
    EXPECT_STREQ(last.hash_log_path, "/tmp/ck_never_made.txt") << "the last one is the log";
    unlink(path);
}

TEST(command_line, interp_clears_recompiled_at_once)
{
    game_options opts;
    // Set to 1 first, so that the 0 found after the parse must come from --interp.
    use_recompiled = 1;
    parse({"--interp"}, opts);
    EXPECT_EQ(use_recompiled, 0);
    // The global outlives this test, so 1 is put back for tests that run later in the same
    // process.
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
    // The first parse left the global at 1; it is cleared again so the last check shows that a
    // line without --wide leaves it off.
    wide_set_enabled(0);
    parse({"--frames", "1", "disc.cue"}, plain);
    EXPECT_FALSE(plain.wide);
    EXPECT_EQ(wide.wide_enabled, 0);
}
