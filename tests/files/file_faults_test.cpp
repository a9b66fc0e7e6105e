// Faulty and hostile files, end to end through the game program on the test
// disc: for each case the exit code, what standard error says, and the files
// afterwards (an earlier good save intact, a planted link's target untouched,
// a folder still where it was with its contents, no temporary file left).
//
// A full or read-only file system is made for real where the test may mount
// one (a small tmpfs in a mount namespace of the run's own); elsewhere, and for
// I/O errors, a preloaded library makes the program's own file calls fail.
#include <gtest/gtest.h>
#include "tests/platform/file_rig.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/test_time.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- files

bool is_link(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string shq(const std::string& s) { return "'" + s + "'"; }

// ---------------------------------------------------------------- runs

enum fault_fs { plain_fs, full_fs, read_only_fs };

// Whether this process may mount a tmpfs in a namespace of its own (root in CI).
bool can_mount()
{
    static int known = -1;
    if (known < 0) {
        char tmpl[] = "/tmp/ck_mount_probe_XXXXXX";
        std::string dir = mkdtemp(tmpl) ? tmpl : "";
        std::string cmd = "unshare --mount --propagation private sh -c " +
                          shq("mount -t tmpfs -o size=64k tmpfs " + dir) + " >/dev/null 2>&1";
        known = !dir.empty() && system(cmd.c_str()) == 0;
        rmdir(dir.c_str());
    }
    return known == 1;
}

struct run_result {
    int exit_code = -1;
    std::string err;
};

struct folder {
    std::string path;
    folder()
    {
        char tmpl[] = "/tmp/ck_faults_XXXXXX";
        path = mkdtemp(tmpl) ? tmpl : "";
        fs::create_directory(out());
    }
    ~folder() { fs::remove_all(path); }
    std::string at(const std::string& name) const { return path + "/" + name; }
    std::string out() const { return path + "/out"; }
    std::string out(const std::string& name) const { return out() + "/" + name; }
};

// Runs the program with the arguments; `fs_kind` puts a small tmpfs (full or
// read-only) over the folder's "out" with its planted contents copied in,
// and copies what the run left there back out for the checks. `inject` holds
// rules for the fault library. A run that hangs is stopped after 60 s and
// reports exit code 124.
run_result run_program(const folder& d, const std::string& args, fault_fs fs_kind, const std::string& inject,
                       const std::string& stdout_to = "/dev/null")
{
    // A sanitizer build wants its runtime first among the loaded libraries; the
    // fault library must come first to catch the calls, so that check is off.
    std::string env = inject.empty() ? ""
                                     : "CK_FAULT=" + shq(inject) + " LD_PRELOAD=" + shq(CK_FAULT_LIBRARY) +
                                           " ASAN_OPTIONS=\"verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}\" ";
    std::string program = env + "timeout " + std::to_string(int(test_seconds(60))) + " " + shq(CK_PROGRAM) + " " + args +
                          " >" + stdout_to + " 2>" + shq(d.at("stderr.txt"));
    std::string cmd;
    if (fs_kind == plain_fs) {
        cmd = program;
    } else {
        // Sizes: the full one holds an earlier state (about 1.2 MB) but not a second.
        std::string out = shq(d.out()), keep = shq(d.at("planted")), after = shq(d.at("after"));
        std::string script = "cp -a " + out + " " + keep + " && mount -t tmpfs -o size=" +
                             std::string(fs_kind == full_fs ? "1600k" : "4m") + " tmpfs " + out + " && cp -a " + keep +
                             "/. " + out + "/" + (fs_kind == read_only_fs ? " && mount -o remount,ro " + out : "") +
                             " || exit 99; " + program + "; rc=$?; mkdir " + after + " && cp -a " + out + "/. " +
                             after + "/; exit $rc";
        cmd = "unshare --mount --propagation private sh -c " + shq(script);
    }
    int status = system(cmd.c_str());
    run_result r;
    r.exit_code = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = rig::read_file(d.at("stderr.txt"));
    if (fs_kind != plain_fs && fs::exists(d.at("after"))) {
        fs::remove_all(d.out());
        fs::rename(d.at("after"), d.out());
        fs::remove_all(d.at("planted"));
    }
    return r;
}

std::string scene_script(const folder& d, int scene)
{
    std::string path = d.at("scene.txt");
    rig::write_file(path, "0 W fff0ff " + std::to_string(scene) + "\n");
    return path;
}

// Files made once by good runs: a state after one frame, and the backup RAM
// of one run of the backup-RAM scene (its counter at 1).
struct good_files {
    std::string state;
    std::string bram;
};

const good_files& good()
{
    static good_files g = [] {
        good_files made;
        folder d;
        std::string cmd = shq(CK_PROGRAM) + " --frames 1 --savestate " + shq(d.out("s.state")) + " " +
                          shq(CK_TEST_DISC) + " >/dev/null 2>&1";
        EXPECT_EQ(system(cmd.c_str()), 0);
        cmd = shq(CK_PROGRAM) + " --frames 20 --script " + shq(scene_script(d, 7)) + " --bram " +
              shq(d.out("b.bin")) + " " + shq(CK_TEST_DISC) + " >/dev/null 2>&1";
        EXPECT_EQ(system(cmd.c_str()), 0);
        made.state = rig::read_file(d.out("s.state"));
        made.bram = rig::read_file(d.out("b.bin"));
        return made;
    }();
    return g;
}

// ---------------------------------------------------------------- the table

struct fault_case {
    const char* name;
    fault_fs fs_kind;
    const char* inject;                            // fault rules; "OUT" stands for the out folder
    void (*plant)(const folder& d);                // files in place before the run
    std::string (*args)(const folder& d);          // everything after the program's name
    int exit_code;
    std::vector<const char*> said;                 // texts standard error must hold
    void (*check)(const folder& d);                // the files afterwards
    std::vector<std::string> out_after;            // every name in the out folder afterwards
};

std::string disc() { return shq(CK_TEST_DISC); }

const fault_case fault_cases[] = {
    // Saves and outputs that cannot be written: a message, exit 1, the old file as it was.
    {"--savestate into a missing folder", plain_fs, "", [](const folder&) {},
     [](const folder& d) {
         return "--frames 1 --savestate " + shq(d.out("none/s.state")) + " --dump " + shq(d.out("mem")) + " " + disc();
     },
     1, {"--savestate: can't write ", "none/s.state: No such file or directory"},
     [](const folder& d) { EXPECT_EQ(fs::file_size(d.out("mem_work.bin")), 65536u) << "the other outputs are written"; },
     {"mem_cram.bin", "mem_prg.bin", "mem_vram.bin", "mem_vreg.bin", "mem_vsram.bin", "mem_word.bin", "mem_work.bin"}},
    {"--savestate on a full file system", full_fs, "fsync:ENOSPC:OUT/",
     [](const folder& d) { rig::write_file(d.out("s.state"), good().state); },
     [](const folder& d) { return "--frames 2 --savestate " + shq(d.out("s.state")) + " " + disc(); }, 1,
     {"--savestate: can't write ", "No space left on device"},
     [](const folder& d) { EXPECT_TRUE(rig::read_file(d.out("s.state")) == good().state) << "the earlier state is intact"; },
     {"s.state"}},
    {"--savestate on a read-only file system", read_only_fs, "create:EROFS:OUT/",
     [](const folder& d) { rig::write_file(d.out("s.state"), good().state); },
     [](const folder& d) { return "--frames 2 --savestate " + shq(d.out("s.state")) + " " + disc(); }, 1,
     {"--savestate: can't write ", "Read-only file system"},
     [](const folder& d) { EXPECT_TRUE(rig::read_file(d.out("s.state")) == good().state); }, {"s.state"}},
    {"--savestate with an I/O error flushing to the disk", plain_fs, "fsync:EIO:OUT/",
     [](const folder& d) { rig::write_file(d.out("s.state"), good().state); },
     [](const folder& d) { return "--frames 2 --savestate " + shq(d.out("s.state")) + " " + disc(); }, 1,
     {"--savestate: can't write ", "Input/output error"},
     [](const folder& d) { EXPECT_TRUE(rig::read_file(d.out("s.state")) == good().state); }, {"s.state"}},
    {"--savestate whose replace fails", plain_fs, "rename:EIO:OUT/",
     [](const folder& d) { rig::write_file(d.out("s.state"), good().state); },
     [](const folder& d) { return "--frames 2 --savestate " + shq(d.out("s.state")) + " " + disc(); }, 1,
     {"--savestate: can't write ", "Input/output error"},
     [](const folder& d) { EXPECT_TRUE(rig::read_file(d.out("s.state")) == good().state); }, {"s.state"}},
    {"--savestate through a link to a save folder elsewhere", plain_fs, "",
     [](const folder& d) {
         fs::create_directory(d.at("saves"));
         rig::write_file(d.at("saves/s.state"), "old");
         symlink(d.at("saves/s.state").c_str(), d.out("s.state").c_str());
     },
     [](const folder& d) { return "--frames 1 --savestate " + shq(d.out("s.state")) + " " + disc(); }, 0, {},
     [](const folder& d) {
         EXPECT_TRUE(is_link(d.out("s.state"))) << "the link stays";
         EXPECT_TRUE(rig::read_file(d.at("saves/s.state")) == good().state) << "its target holds the new state";
         EXPECT_EQ(rig::names_in(d.at("saves")), std::vector<std::string>{"s.state"});
     },
     {"s.state"}},
    {"--savestate with a link planted at the temporary name", plain_fs, "",
     [](const folder& d) {
         rig::write_file(d.at("victim"), "victim");
         symlink(d.at("victim").c_str(), d.out("s.state.tmp").c_str());
     },
     [](const folder& d) { return "--frames 1 --savestate " + shq(d.out("s.state")) + " " + disc(); }, 0, {},
     [](const folder& d) {
         EXPECT_EQ(rig::read_file(d.at("victim")), "victim") << "the link's target is untouched";
         EXPECT_TRUE(is_link(d.out("s.state.tmp")));
         EXPECT_FALSE(is_link(d.out("s.state")));
         EXPECT_TRUE(rig::read_file(d.out("s.state")) == good().state);
     },
     {"s.state", "s.state.tmp"}},
    {"--savestate onto a folder", plain_fs, "",
     [](const folder& d) { fs::create_directory(d.out("s.state")); rig::write_file(d.out("s.state/keep"), "keep"); },
     [](const folder& d) { return "--frames 1 --savestate " + shq(d.out("s.state")) + " " + disc(); }, 1,
     {"--savestate: can't write ", "Is a directory"},
     [](const folder& d) { EXPECT_EQ(rig::read_file(d.out("s.state/keep")), "keep"); }, {"s.state"}},

    // Backup RAM: the backup-RAM scene writes a save, so the store is saved at the end.
    {"--bram onto a folder", plain_fs, "",
     [](const folder& d) { fs::create_directory(d.out("b.bin")); rig::write_file(d.out("b.bin/keep"), "keep"); },
     [](const folder& d) { return "--frames 20 --script " + scene_script(d, 7) + " --bram " + shq(d.out("b.bin")) + " " + disc(); },
     1, {"is not a regular file", "--bram: backup RAM not saved to "},
     [](const folder& d) { EXPECT_EQ(rig::read_file(d.out("b.bin/keep")), "keep") << "not moved aside, not replaced"; },
     {"b.bin"}},
    {"--bram that can't be read is no damage", plain_fs, "read:EIO:b.bin",
     [](const folder& d) { rig::write_file(d.out("b.bin"), good().bram); },
     [](const folder& d) { return "--frames 20 --script " + scene_script(d, 7) + " --bram " + shq(d.out("b.bin")) + " " + disc(); },
     1, {"can't be read (Input/output error); it is left as it is", "--bram: backup RAM not saved to "},
     [](const folder& d) { EXPECT_EQ(rig::read_file(d.out("b.bin")), good().bram) << "kept where it was, as it was"; },
     {"b.bin"}},
    {"--bram that is a FIFO", plain_fs, "",
     [](const folder& d) { mkfifo(d.out("b.bin").c_str(), 0644); },
     [](const folder& d) { return "--frames 20 --script " + scene_script(d, 7) + " --bram " + shq(d.out("b.bin")) + " " + disc(); },
     1, {"is not a regular file", "--bram: backup RAM not saved to "}, [](const folder&) {}, {"b.bin"}},
    {"--bram through a link to a save folder elsewhere", plain_fs, "",
     [](const folder& d) {
         fs::create_directory(d.at("saves"));
         rig::write_file(d.at("saves/b.bin"), good().bram);
         symlink(d.at("saves/b.bin").c_str(), d.out("b.bin").c_str());
     },
     [](const folder& d) { return "--frames 20 --script " + scene_script(d, 7) + " --bram " + shq(d.out("b.bin")) + " " + disc(); },
     0, {},
     [](const folder& d) {
         EXPECT_TRUE(is_link(d.out("b.bin")));
         std::string now = rig::read_file(d.at("saves/b.bin"));
         EXPECT_EQ(now.size(), good().bram.size());
         EXPECT_NE(now, good().bram) << "the second run counted on in the link's target";
         EXPECT_EQ(rig::names_in(d.at("saves")), std::vector<std::string>{"b.bin"});
     },
     {"b.bin"}},
    {"--bram on a full file system", full_fs, "fsync:ENOSPC:OUT/",
     [](const folder& d) {
         rig::write_file(d.out("b.bin"), good().bram);
         rig::write_file(d.out("filler"), std::string(1600 * 1024 - 4096, 'f'));   // every page but the save's
     },
     [](const folder& d) { return "--frames 20 --script " + scene_script(d, 7) + " --bram " + shq(d.out("b.bin")) + " " + disc(); },
     1, {"--bram: backup RAM not saved: can't write ", "No space left on device"},
     [](const folder& d) { EXPECT_EQ(rig::read_file(d.out("b.bin")), good().bram); }, {"b.bin", "filler"}},

    // Inputs that are not regular files: refused at once, never waited on.
    {"a disc image that is a FIFO", plain_fs, "", [](const folder& d) { mkfifo(d.out("disc.iso").c_str(), 0644); },
     [](const folder& d) { return "--frames 1 " + shq(d.out("disc.iso")); }, 1, {"disc.iso: not a regular file"},
     [](const folder&) {}, {"disc.iso"}},
    {"a disc image that is a folder", plain_fs, "", [](const folder& d) { fs::create_directory(d.out("disc.iso")); },
     [](const folder& d) { return "--frames 1 " + shq(d.out("disc.iso")); }, 1, {"disc.iso: Is a directory"},
     [](const folder&) {}, {"disc.iso"}},
    {"a cue sheet naming a FIFO", plain_fs, "",
     [](const folder& d) {
         mkfifo(d.out("track.bin").c_str(), 0644);
         rig::write_file(d.out("disc.cue"), "FILE \"track.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
     },
     [](const folder& d) { return "--frames 1 " + shq(d.out("disc.cue")); }, 1, {"track.bin: not a regular file"},
     [](const folder&) {}, {"disc.cue", "track.bin"}},
    {"a CloneCD image that is a FIFO", plain_fs, "",
     [](const folder& d) {
         mkfifo(d.out("disc.img").c_str(), 0644);
         rig::write_file(d.out("disc.ccd"), "[TRACK 1]\nMODE=1\nINDEX 1=0\n");
     },
     [](const folder& d) { return "--frames 1 " + shq(d.out("disc.ccd")); }, 1, {"disc.img: not a regular file"},
     [](const folder&) {}, {"disc.ccd", "disc.img"}},
    {"--state that is a FIFO", plain_fs, "", [](const folder& d) { mkfifo(d.out("s.state").c_str(), 0644); },
     [](const folder& d) { return "--frames 1 --state " + shq(d.out("s.state")) + " " + disc(); }, 1,
     {"can't load state ", "s.state: not a regular file"}, [](const folder&) {}, {"s.state"}},
    {"--state that is a folder", plain_fs, "", [](const folder& d) { fs::create_directory(d.out("s.state")); },
     [](const folder& d) { return "--frames 1 --state " + shq(d.out("s.state")) + " " + disc(); }, 1,
     {"s.state: Is a directory"}, [](const folder&) {}, {"s.state"}},

    // The other outputs: each says it failed, the run still writes the rest.
    {"--wav, --shot, --dump and --cov into a missing folder", plain_fs, "", [](const folder&) {},
     [](const folder& d) {
         return "--frames 2 --wav " + shq(d.out("none/run.wav")) + " --shot 1 --shotprefix " + shq(d.out("none/shot")) +
                " --dump " + shq(d.out("none/mem")) + " --cov " + shq(d.out("none/cov.txt")) + " --savestate " +
                shq(d.out("s.state")) + " " + disc();
     },
     1, {"--wav: can't write ", "--shot: can't write ", "none/shot_00001.bmp", "--dump: can't write ", "none/mem_vreg.bin",
         "--cov: can't write "},
     [](const folder& d) { EXPECT_TRUE(rig::read_file(d.out("s.state")).size() > 1000000) << "the state is still saved"; },
     {"s.state"}},
    {"--wav onto a folder", plain_fs, "", [](const folder& d) { fs::create_directory(d.out("run.wav")); },
     [](const folder& d) { return "--frames 1 --wav " + shq(d.out("run.wav")) + " " + disc(); }, 1,
     {"--wav: can't write ", "Is a directory"}, [](const folder&) {}, {"run.wav"}},
    {"--wav whose flush fails", plain_fs, "fsync:EIO:OUT/",
     [](const folder& d) { rig::write_file(d.out("run.wav"), "old"); },
     [](const folder& d) { return "--frames 1 --wav " + shq(d.out("run.wav")) + " " + disc(); }, 1,
     {"--wav: can't write ", "Input/output error"},
     [](const folder& d) { EXPECT_EQ(rig::read_file(d.out("run.wav")), "old"); }, {"run.wav"}},
    {"--hashlog into a missing folder", plain_fs, "", [](const folder&) {},
     [](const folder& d) { return "--frames 1 --hashlog " + shq(d.out("none/hash.txt")) + " " + disc(); }, 1,
     {"--hashlog: can't write ", "No such file or directory"}, [](const folder&) {}, {}},
    {"--hashlog onto a FIFO that nothing reads", plain_fs, "",
     [](const folder& d) { mkfifo(d.out("hash.txt").c_str(), 0644); },
     [](const folder& d) { return "--frames 1 --hashlog " + shq(d.out("hash.txt")) + " " + disc(); }, 1,
     {"--hashlog: can't write ", "a FIFO that nothing reads"}, [](const folder&) {}, {"hash.txt"}},

    // The command line.
    {"--frames beyond 32 bits", plain_fs, "", [](const folder&) {},
     [](const folder& d) { return "--frames 99999999999 --savestate " + shq(d.out("s.state")) + " " + disc(); }, 2,
     {"--frames: \"99999999999\" is not a frame count"}, [](const folder&) {}, {}},
    {"--frames one past the 32-bit range", plain_fs, "", [](const folder&) {},
     [](const folder& d) { return "--frames 2147483648 " + disc(); }, 2, {"--frames: \"2147483648\" is not a frame count"},
     [](const folder&) {}, {}},
    {"--script that can't be read", plain_fs, "", [](const folder&) {},
     [](const folder& d) {
         return "--frames 1 --script " + shq(d.out("none.txt")) + " --savestate " + shq(d.out("s.state")) + " " + disc();
     },
     0, {"--script: can't read ", "none.txt: No such file or directory"},
     [](const folder& d) { EXPECT_TRUE(rig::read_file(d.out("s.state")) == good().state) << "the run went on"; }, {"s.state"}},
    {"--script that is a FIFO", plain_fs, "", [](const folder& d) { mkfifo(d.out("script.txt").c_str(), 0644); },
     [](const folder& d) { return "--frames 1 --script " + shq(d.out("script.txt")) + " " + disc(); }, 0,
     {"--script: can't read ", "script.txt: not a regular file; running without it"}, [](const folder&) {},
     {"script.txt"}},
};

void PrintTo(const fault_case& c, std::ostream* os) { *os << c.name; }

class file_faults : public ::testing::TestWithParam<fault_case> {};

TEST_P(file_faults, exit_code_message_and_files)
{
    const fault_case& c = GetParam();
    good();
    folder d;
    c.plant(d);
    bool real_fs = c.fs_kind == plain_fs || can_mount();
    std::string inject;
    if (c.fs_kind == plain_fs || !real_fs) {
        inject = c.inject;
        for (size_t at; (at = inject.find("OUT")) != std::string::npos;) inject.replace(at, 3, d.out());
    }
    if (c.fs_kind != plain_fs && !real_fs) {
        // Without a mount the full disk's filler is not needed to make the fault.
        fs::remove(d.out("filler"));
    }
    run_result r = run_program(d, c.args(d), real_fs ? c.fs_kind : plain_fs, inject);
    SCOPED_TRACE(real_fs && c.fs_kind != plain_fs ? "on a real tmpfs" : inject.empty() ? "" : "by fault injection");
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    for (const char* text : c.said) EXPECT_NE(r.err.find(text), std::string::npos) << "wanted: " << text << "\ngot: " << r.err;
    c.check(d);
    std::vector<std::string> want = c.out_after;
    if (c.fs_kind != plain_fs && !real_fs) want.erase(std::remove(want.begin(), want.end(), "filler"), want.end());
    EXPECT_EQ(rig::names_in(d.out()), want) << "nothing left behind, nothing moved";
}

std::string case_name(const ::testing::TestParamInfo<fault_case>& info)
{
    std::string n = info.param.name;
    for (char& ch : n)
        if (!isalnum((unsigned char)ch)) ch = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(table, file_faults, ::testing::ValuesIn(fault_cases), case_name);

// Outputs that fill the disk while the frames run: each says the disk's
// reason, not a guess, and the full disk leaves no temporary file. Only a
// real small file system fills up under the stdio streams.
TEST(file_faults_full_disk, outputs_that_fill_the_disk_say_so)
{
    if (!can_mount()) GTEST_SKIP() << "no tmpfs can be mounted here";
    folder d;
    rig::write_file(d.out("filler"), std::string(1000 * 1024, 'f'));
    run_result r = run_program(d,
                               "--frames 600 --wav " + shq(d.out("run.wav")) + " --hashlog " + shq(d.out("hash.txt")) +
                                   " --shot 599 --shotprefix " + shq(d.out("shot")) + " " + disc(),
                               full_fs, "");
    EXPECT_EQ(r.exit_code, 1);
    for (const std::string& said : {"--wav: can't write " + d.out("run.wav") + ": No space left on device\n",
                                    "--shot: can't write " + d.out("shot_00599.bmp") + ": No space left on device\n",
                                    "--hashlog: can't write " + d.out("hash.txt") + ": No space left on device\n"})
        EXPECT_NE(r.err.find(said), std::string::npos) << "wanted: " << said << "got: " << r.err;
    std::vector<std::string> left = rig::names_in(d.out());
    left.erase(std::remove(left.begin(), left.end(), "hash.txt"), left.end());   // written in place, as far as it went
    EXPECT_EQ(left, std::vector<std::string>{"filler"});
}

// Standard output is an output too: a summary that could not be written fails the run.
TEST(file_faults_stdout, a_summary_that_cannot_be_written_fails_the_run)
{
    folder d;
    run_result r = run_program(d, "--frames 1 " + disc(), plain_fs, "", "/dev/full");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("standard output: No space left on device"), std::string::npos) << r.err;
}

}  // namespace
