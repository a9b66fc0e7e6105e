// Writing files safely and opening input without waiting: what lands where,
// what is refused, and what is left behind, target by target.
#include "disc/path_utf8.h"
#include "disc/safe_write.h"

#include <gtest/gtest.h>
#include "tests/platform/file_rig.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each object makes its own directory and deletes it with everything inside when it goes out of
// scope, so one case never sees another's files. Pass it by reference, as the tables do: a copy
// would delete the directory when the copy dies, while the original still uses it. at() only joins
// text, so a name may reach into a subfolder, as "elsewhere/real.bin" does.
struct folder {
    std::string path;
    folder()
    {
        // mkdtemp writes the chosen letters over the six X's, so the template has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/ck_files_XXXXXX";
        path = mkdtemp(tmpl) ? tmpl : "";
    }
    ~folder() { fs::remove_all(path); }
    std::string at(const std::string& name) const { return path + "/" + name; }
};

bool is_link(const std::string& path)
{
    // lstat describes the name itself. stat would follow the link, describe what it leads to, and
    // fail on a dangling one.
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string link_text(const std::string& path)
{
    char buf[4096];
    // readlink adds no terminating zero, so the string is built from the returned count. A missing
    // name, or one that is no link, gives an empty string.
    ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    return n < 0 ? "" : std::string(buf, size_t(n));
}

// One row of the table that the targets test walks: plant prepares a fresh folder, three bytes
// "new" are written to write_to, and check looks at the result. Both hooks are plain function
// pointers, so their lambdas can capture nothing and get the folder as an argument.
struct write_case {
    const char* name;
    void (*plant)(const folder& d);                 // what stands in the folder before the write
    const char* write_to;                           // name written, in the folder
    bool ok;
    // Looked for only in rows with ok false, so the empty text in the successful rows is not
    // compared with anything.
    const char* said;                               // part of the error text when refused
    void (*check)(const folder& d);                 // the folder afterwards
    // Compared as a whole vector, so order counts: "save.bin" stands before "saves" because '.'
    // sorts before 's'. A temporary file left in the folder would show up here as an extra name.
    std::vector<std::string> names_after;           // everything in the folder afterwards
};

const write_case write_cases[] = {
    {"a new file", [](const folder&) {}, "save.bin", true, "",
     [](const folder& d) { EXPECT_EQ(rig::read_file(d.at("save.bin")), "new"); }, {"save.bin"}},
    {"an old file is replaced and keeps its permissions",
     [](const folder& d) { rig::write_file(d.at("save.bin"), "old"); chmod(d.at("save.bin").c_str(), 0600); }, "save.bin", true, "",
     [](const folder& d) {
         EXPECT_EQ(rig::read_file(d.at("save.bin")), "new");
         struct stat st;
         ASSERT_EQ(stat(d.at("save.bin").c_str(), &st), 0);
         // The mask drops the file type bits. 0600 is narrower than the 0644 a new file gets under
         // the common umask of 022, so a replacement that did not take over the old mode would be
         // noticed.
         EXPECT_EQ(st.st_mode & 0777, 0600u);
     },
     {"save.bin"}},
    {"a link is written at its target and stays a link",
     [](const folder& d) {
         fs::create_directory(d.at("elsewhere"));
         rig::write_file(d.at("elsewhere/real.bin"), "old");
         // A relative link is resolved from the folder that holds it, not from the working
         // directory of the test.
         symlink("elsewhere/real.bin", d.at("save.bin").c_str());
     },
     "save.bin", true, "",
     [](const folder& d) {
         EXPECT_TRUE(is_link(d.at("save.bin")));
         EXPECT_EQ(link_text(d.at("save.bin")), "elsewhere/real.bin");
         EXPECT_EQ(rig::read_file(d.at("elsewhere/real.bin")), "new");
         // names_after lists just the top folder, so the folder of the link's target needs its own
         // look for leftovers.
         EXPECT_EQ(rig::names_in(d.at("elsewhere")), std::vector<std::string>{"real.bin"}) << "no temporary left there";
     },
     {"elsewhere", "save.bin"}},
    {"a chain of links with an absolute one, ending nowhere yet: the end is created",
     [](const folder& d) {
         fs::create_directory(d.at("saves"));
         // The path runs from save.bin over middle to saves/real.bin, whose folder exists while
         // the file does not. The write has to create the file at that end and leave both links as
         // they are.
         symlink(d.at("saves/real.bin").c_str(), d.at("middle").c_str());
         symlink("middle", d.at("save.bin").c_str());
     },
     "save.bin", true, "",
     [](const folder& d) {
         EXPECT_TRUE(is_link(d.at("save.bin")));
         EXPECT_TRUE(is_link(d.at("middle")));
         EXPECT_EQ(rig::read_file(d.at("saves/real.bin")), "new");
     },
     {"middle", "save.bin", "saves"}},
    {"a loop of links is refused",
     [](const folder& d) {
         symlink("b", d.at("a").c_str());
         symlink("a", d.at("b").c_str());
     },
     "a", false, "Too many levels of symbolic links", [](const folder&) {}, {"a", "b"}},
    {"a folder is refused and keeps its contents",
     [](const folder& d) {
         fs::create_directory(d.at("save.bin"));
         // The file inside shows that the folder was neither emptied nor replaced by the refused
         // write.
         rig::write_file(d.at("save.bin/keep"), "keep");
     },
     "save.bin", false, "Is a directory",
     [](const folder& d) { EXPECT_EQ(rig::read_file(d.at("save.bin/keep")), "keep"); }, {"save.bin"}},
    {"a link to a folder is refused",
     [](const folder& d) {
         fs::create_directory(d.at("dir"));
         symlink("dir", d.at("save.bin").c_str());
     },
     "save.bin", false, "Is a directory", [](const folder& d) { EXPECT_TRUE(is_link(d.at("save.bin"))); },
     {"dir", "save.bin"}},
    {"a FIFO is refused without waiting for a reader",
     [](const folder& d) { mkfifo(d.at("save.bin").c_str(), 0644); }, "save.bin", false, "not a regular file",
     [](const folder&) {}, {"save.bin"}},
    {"a link planted at the old temporary name is not followed",
     [](const folder& d) {
         rig::write_file(d.at("victim"), "victim");
         // Opening the fixed name save.bin.tmp for writing would go through this link and
         // overwrite victim. An unchanged victim and a link still in place show that the write
         // used another name.
         symlink("victim", d.at("save.bin.tmp").c_str());
     },
     "save.bin", true, "",
     [](const folder& d) {
         EXPECT_EQ(rig::read_file(d.at("victim")), "victim");
         EXPECT_EQ(link_text(d.at("save.bin.tmp")), "victim");
         EXPECT_FALSE(is_link(d.at("save.bin")));
         EXPECT_EQ(rig::read_file(d.at("save.bin")), "new");
     },
     {"save.bin", "save.bin.tmp", "victim"}},
    {"a missing folder is refused and nothing is made",
     [](const folder&) {}, "none/save.bin", false, "No such file or directory", [](const folder&) {}, {}},
};

TEST(safe_write, targets)
{
    for (const write_case& c : write_cases) {
        SCOPED_TRACE(c.name);
        folder d;
        c.plant(d);
        // Starts empty because the expectations below print it even when the write reported
        // nothing.
        char err[4400] = "";
        bool ok = safe_file_write(d.at(c.write_to).c_str(), "new", 3, err, sizeof err);
        EXPECT_EQ(ok, c.ok) << err;
        if (!c.ok) {
            // The message has to carry the path as the caller gave it. In the row with a link to a
            // folder that is save.bin, not dir.
            EXPECT_NE(strstr(err, ("can't write " + d.at(c.write_to) + ": ").c_str()), nullptr) << err;
            EXPECT_NE(strstr(err, c.said), nullptr) << err;
        }
        c.check(d);
        EXPECT_EQ(rig::names_in(d.path), c.names_after);
    }
}

TEST(safe_write, the_target_holds_the_old_bytes_until_the_commit)
{
    folder d;
    std::string path = d.at("run.wav");
    rig::write_file(path, "old");
    safe_file f;
    char err[4400];
    ASSERT_TRUE(safe_file_begin(f, path.c_str(), err, sizeof err)) << err;
    fputs("0123456789", f.fp);
    // Going back overwrites without truncating: "AB" replaces the first two of ten bytes, which
    // gives the "AB23456789" expected after the commit.
    fseek(f.fp, 0, SEEK_SET);
    fputs("AB", f.fp);   // a header written over the start at the end, as the WAV's is
    EXPECT_EQ(rig::read_file(path), "old");
    EXPECT_EQ(rig::names_in(d.path).size(), 2u) << "the temporary file stands beside the target";
    ASSERT_TRUE(safe_file_commit(f, err, sizeof err)) << err;
    EXPECT_EQ(rig::read_file(path), "AB23456789");
    EXPECT_EQ(rig::names_in(d.path), std::vector<std::string>{"run.wav"});
}

// Abandoning takes the place of the commit: the half-written bytes go away with their temporary
// file, and the target was never touched.
TEST(safe_write, an_abandoned_write_leaves_nothing)
{
    folder d;
    std::string path = d.at("shot.bmp");
    rig::write_file(path, "old");
    safe_file f;
    char err[4400];
    ASSERT_TRUE(safe_file_begin(f, path.c_str(), err, sizeof err)) << err;
    fputs("half", f.fp);
    safe_file_abandon(f);
    EXPECT_EQ(rig::read_file(path), "old");
    EXPECT_EQ(rig::names_in(d.path), std::vector<std::string>{"shot.bmp"});
}

TEST(safe_write, a_write_error_is_reported_and_the_old_file_stays)
{
    folder d;
    std::string path = d.at("state.bin");
    rig::write_file(path, "old");
    safe_file f;
    char err[4400];
    ASSERT_TRUE(safe_file_begin(f, path.c_str(), err, sizeof err)) << err;
    // The stream's descriptor swapped for one that refuses writes: the fault a
    // full disk gives, seen where the program sees it.
    int null_ro = open("/dev/null", O_RDONLY);
    ASSERT_GE(null_ro, 0);
    // dup2 puts the read-only descriptor under the number the stream already writes to, so the
    // stream itself notices nothing. The short text then waits in the stream's buffer, and the
    // failure comes out when the commit sends it on.
    dup2(null_ro, f.fd);
    close(null_ro);
    fputs("new", f.fp);
    EXPECT_FALSE(safe_file_commit(f, err, sizeof err));
    // Writing to a descriptor opened read-only fails with EBADF. The commit has to keep that first
    // reason, even if a later step on the same descriptor fails with a different one.
    EXPECT_EQ(std::string(err), "can't write " + path + ": " + strerror(EBADF)) << "the write's own reason";
    EXPECT_EQ(rig::read_file(path), "old");
    EXPECT_EQ(rig::names_in(d.path), std::vector<std::string>{"state.bin"});
}

// Names up to the folder's limit of 255 bytes are written like any other:
// the temporary name beside them fits whatever the target's length, and is
// never cut inside a character. Both kinds of write, old file or none.
TEST(safe_write, a_name_as_long_as_the_folder_takes_is_written)
{
    const std::string kana = "\xe3\x82\xab";   // one Japanese letter, three bytes
    // The loop ends at 83 letters, 249 bytes, because one more letter and a four-byte extension
    // would make 256. The last row below puts "x" in front of 82 letters, which moves each
    // letter's start by one byte, so a cut that falls between letters in one row falls inside a
    // letter in the other.
    std::string japanese;
    while (japanese.size() + kana.size() + 4 <= 255) japanese += kana;
    const struct {
        const char* what;
        std::string name;
    } names[] = {
        {"245 bytes", std::string(241, 'a') + ".bin"},
        {"250 bytes", std::string(246, 'b') + ".iso"},
        {"255 bytes", std::string(251, 'c') + ".cue"},
        {"84 Japanese letters", japanese + ".bin"},
        {"Japanese letters after one byte, so a cut would split a letter", "x" + japanese.substr(3) + ".bin"},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.what);
        ASSERT_LE(n.name.size(), 255u);
        for (bool old : {false, true}) {
            folder d;
            const std::string path = d.at(n.name);
            if (old) rig::write_file(path, "old");
            safe_file f;
            char err[4400] = "";
            ASSERT_TRUE(safe_file_begin(f, path.c_str(), err, sizeof err)) << err;
            // The temporary file: a name the folder took, of whole UTF-8 characters.
            std::vector<std::string> during = rig::names_in(d.path);
            ASSERT_EQ(during.size(), old ? 2u : 1u);
            // The order of the two names depends on their text, so the temporary file is whichever
            // one is not the target.
            const std::string temp = during[0] == n.name ? during[1] : during[0];
            EXPECT_LE(temp.size(), 255u);
            EXPECT_NE(temp.find(".tmp-"), std::string::npos) << temp;
            const std::string lent = temp.substr(0, temp.rfind(".tmp-"));
            EXPECT_EQ(n.name.compare(0, lent.size(), lent), 0) << "a start of the target's name";
            if (lent.size() < n.name.size()) {
                // A UTF-8 continuation byte has 10 as its top bits. If the first byte left out
                // were 0x82, the mask would give 0x80 and the cut would have split a letter; 0xE3
                // gives 0xC0, the start of the next one.
                EXPECT_NE(uint8_t(n.name[lent.size()]) & 0xC0, 0x80) << "cut inside a letter";
            }
            fputs("new", f.fp);
            ASSERT_TRUE(safe_file_commit(f, err, sizeof err)) << err;
            EXPECT_EQ(rig::read_file(path), "new");
            EXPECT_EQ(rig::names_in(d.path), std::vector<std::string>{n.name});

            // A new file that must not replace another, named the same way.
            const std::string other = d.at(n.name.substr(0, n.name.size() - 4) + ".bmp");
            ASSERT_TRUE(safe_file_begin_new(f, other.c_str(), err, sizeof err)) << err;
            fputs("pic", f.fp);
            EXPECT_EQ(safe_file_commit_new(f, other.c_str(), err, sizeof err), 1) << err;
            EXPECT_EQ(rig::read_file(other), "pic");
            EXPECT_EQ(rig::names_in(d.path).size(), 2u);
        }
    }
    // A name the folder cannot take at all is the write's failure, said as such.
    folder d;
    const std::string too_long = d.at(std::string(256, 'd'));
    char err[4400] = "";
    EXPECT_FALSE(safe_file_write(too_long.c_str(), "new", 3, err, sizeof err));
    EXPECT_NE(strstr(err, strerror(ENAMETOOLONG)), nullptr) << err;
    EXPECT_TRUE(rig::names_in(d.path).empty());
}

// A new file takes the first name nothing has, a file or a planted link, and
// replaces nothing on the way.
TEST(safe_write, a_new_file_never_replaces_a_name_that_is_taken)
{
    folder d;
    rig::write_file(d.at("victim"), "victim");
    rig::write_file(d.at("pic.bmp"), "first");
    symlink("victim", d.at("pic_2.bmp").c_str());
    safe_file f;
    char err[4400];
    ASSERT_TRUE(safe_file_begin_new(f, d.at("pic.bmp").c_str(), err, sizeof err)) << err;
    fputs("new", f.fp);
    EXPECT_EQ(safe_file_commit_new(f, d.at("pic.bmp").c_str(), err, sizeof err), 0);
    EXPECT_EQ(safe_file_commit_new(f, d.at("pic_2.bmp").c_str(), err, sizeof err), 0);
    EXPECT_EQ(safe_file_commit_new(f, d.at("pic_3.bmp").c_str(), err, sizeof err), 1) << err;
    EXPECT_EQ(rig::read_file(d.at("pic.bmp")), "first");
    EXPECT_EQ(link_text(d.at("pic_2.bmp")), "victim");
    EXPECT_EQ(rig::read_file(d.at("victim")), "victim");
    EXPECT_EQ(rig::read_file(d.at("pic_3.bmp")), "new");
    EXPECT_EQ(rig::names_in(d.path), (std::vector<std::string>{"pic.bmp", "pic_2.bmp", "pic_3.bmp", "victim"}));

    // Every name taken: the caller gives up and nothing is left behind.
    ASSERT_TRUE(safe_file_begin_new(f, d.at("pic.bmp").c_str(), err, sizeof err)) << err;
    fputs("more", f.fp);
    EXPECT_EQ(safe_file_commit_new(f, d.at("pic.bmp").c_str(), err, sizeof err), 0);
    // After a refused commit the caller still owns the temporary file, and this call is what
    // removes it.
    safe_file_abandon(f);
    EXPECT_EQ(rig::names_in(d.path), (std::vector<std::string>{"pic.bmp", "pic_2.bmp", "pic_3.bmp", "victim"}));
}

struct input_case {
    const char* name;
    void (*plant)(const folder& d);
    input_status want;
    const char* why;
};

// Each row plants the name "in" and the test reads it with a limit of 8 bytes: "data" fits with 4,
// and nine letters are one too many. An open that waited would hang on the FIFO row, as no writer
// ever comes.
const input_case input_cases[] = {
    {"a regular file", [](const folder& d) { rig::write_file(d.at("in"), "data"); }, input_ok, ""},
    {"a link to a regular file", [](const folder& d) { rig::write_file(d.at("real"), "data"); symlink("real", d.at("in").c_str()); },
     input_ok, ""},
    {"nothing there", [](const folder&) {}, input_missing, "No such file or directory"},
    {"a dangling link", [](const folder& d) { symlink("gone", d.at("in").c_str()); }, input_missing,
     "No such file or directory"},
    {"a folder", [](const folder& d) { fs::create_directory(d.at("in")); }, input_not_regular, "Is a directory"},
    {"a FIFO without a writer", [](const folder& d) { mkfifo(d.at("in").c_str(), 0644); }, input_not_regular,
     "not a regular file"},
    {"a link to a device", [](const folder& d) { symlink("/dev/zero", d.at("in").c_str()); }, input_not_regular,
     "not a regular file"},
    {"longer than wanted", [](const folder& d) { rig::write_file(d.at("in"), std::string(9, 'x')); }, input_too_large,
     "larger than"},
};

TEST(input_files, only_regular_files_open_and_nothing_waits)
{
    for (const input_case& c : input_cases) {
        SCOPED_TRACE(c.name);
        folder d;
        c.plant(d);
        std::vector<uint8_t> bytes;
        char why[160] = "";
        EXPECT_EQ(read_input_utf8(d.at("in").c_str(), 8, bytes, why, sizeof why), c.want);
        EXPECT_NE(strstr(why, c.why), nullptr) << why;
        if (c.want == input_ok) {
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "data");
        }
        input_status status;
        FILE* f = fopen_input_utf8(d.at("in").c_str(), why, sizeof why, &status);
        // Opening takes no size limit, so the file that was too large to read still opens here.
        EXPECT_EQ(f != nullptr, c.want == input_ok || c.want == input_too_large);
        if (f) fclose(f);
    }
}

TEST(input_files, a_log_opens_on_a_fifo_only_when_something_reads_it)
{
    folder d;
    std::string fifo = d.at("log");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    char why[160] = "";
    EXPECT_EQ(fopen_log_utf8(fifo.c_str(), why, sizeof why), nullptr);
    EXPECT_NE(strstr(why, "FIFO"), nullptr) << why;
    // Without O_NONBLOCK this open would wait for a writer, which the same thread opens only
    // afterwards.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    FILE* log = fopen_log_utf8(fifo.c_str(), why, sizeof why);
    ASSERT_NE(log, nullptr) << why;
    fputs("0 1\n", log);
    // Closing flushes the four bytes into the pipe, where they stay readable after the writer is
    // gone. Read before that, the pipe could still be empty.
    fclose(log);
    char got[8] = {};
    EXPECT_EQ(read(reader, got, sizeof got), 4);
    close(reader);
    EXPECT_EQ(fopen_log_utf8(d.path.c_str(), why, sizeof why), nullptr) << "a folder";
}

}  // namespace
