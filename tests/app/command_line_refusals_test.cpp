// Command lines the game program refuses, run as a user runs them: each in a
// folder holding a copy of the test disc (also under a second name, a hard
// link and behind a cue sheet), a state and a script. Every refused line ends
// with exit status 2, one line naming the problem and the usage line, and the
// folder exactly as it was: every file's bytes the same, no output, no lock
// file, no settings.
#include "disc/sha1.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The single quotes keep spaces and shell signs in s literal. A single quote inside s would end
// the quoting early, so s must hold none; run() passes its folder and program paths through here.
std::string sh_quote(const std::string& s) { return "'" + s + "'"; }

// A file that cannot be opened reads as an empty string, the same as an empty file. Callers that
// care about the difference must test for the file themselves.
std::string read_file(const fs::path& path)
{
    std::string bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    char buf[65536];
    // A short block is appended with the count fread gave, so the last piece of a file is neither
    // padded nor lost. The loop ends at a count of 0, which stands for the end of the file and for
    // a read error alike.
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    fclose(f);
    return bytes;
}

// Returns void because ASSERT_TRUE may only stand in a function that does. A failed open is a
// fatal failure, but it returns from this function alone: the caller carries on with its next
// line.
void write_file(const fs::path& path, const std::string& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

std::string sha1_of(const std::string& bytes)
{
    sha1_ctx c;
    sha1_init(c);
    sha1_update(c, bytes.data(), bytes.size());
    // Forty hexadecimal digits for the 20 bytes of a SHA-1, and the terminating zero.
    char hex[41];
    sha1_final_hex(c, hex);
    return hex;
}

// Every file and folder under root with the SHA-1 of its bytes.
std::map<std::string, std::string> snapshot(const fs::path& root)
{
    // Keyed by name, so two snapshots compare equal whatever order the folder was walked in: a
    // name added, a name gone or a changed hash makes them differ.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        // fs::relative resolves links first, so a link to a file is entered under the name of the
        // file it leads to. A link to nothing yet, like later.wav, keeps its own name. Hard links
        // are separate entries, so same.iso stands beside game.iso.
        std::string name = fs::relative(e.path(), root).string();
        // is_regular_file follows links, so a linked file is hashed by its target's bytes.
        // Whatever is no regular file, a dangling link included, gets the fixed word.
        files[name] = e.is_regular_file() ? sha1_of(read_file(e.path())) : "folder";
    }
    return files;
}

struct run_result {
    // Stays -1 when the command did not end by itself, a value that no exit status can have, so no
    // expected code matches it by accident.
    int exit_code = -1;
    std::string out, err;
};

// Each test gets a fresh temporary folder. Below it, run is the program's working folder and the
// one the tests snapshot; the per-user folders and the captured output lie beside run, so they do
// not show up as changes in it.
class command_line_refusals : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the folder's real name over the six X's, so the template has to be a
        // writable string, and root can be taken from it only after the call.
        std::string t = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/ck_cli.XXXXXX";
        ASSERT_TRUE(mkdtemp(t.data()));
        root = t;
        run_dir = root / "run";
        fs::create_directory(run_dir);
        // Copies, so a run that did write over its disc would spoil nothing but this test's own
        // folder. other.iso has the same bytes as game.iso but is a file of its own, which makes
        // it a second disc.
        fs::copy_file(CK_TEST_DISC, run_dir / "game.iso");
        fs::copy_file(CK_TEST_DISC, run_dir / "other.iso");
        // One file with two names: writing to same.iso would change game.iso. Nothing in the name
        // gives that away, so the refusal has to come from comparing the files and not their
        // paths.
        fs::create_hard_link(run_dir / "game.iso", run_dir / "same.iso");
        fs::copy_file(CK_TEST_DISC, run_dir / "track.bin");
        write_file(run_dir / "disc.cue", "FILE \"track.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
        // A disc given by its data track: the sheet of its name beside it is
        // read in its place, with every track it names.
        fs::copy_file(CK_TEST_DISC, run_dir / "album.bin");
        // 75 raw CD sectors of 2,352 bytes each, 176,400 bytes in all: one second of audio. The
        // fill byte differs between the three audio tracks made this way, so their hashes differ
        // too.
        write_file(run_dir / "music.bin", std::string(2352 * 75, '\x11'));
        write_file(run_dir / "song.wav", "RIFF a WAVE track");
        // One data track and two audio tracks, one raw and one WAVE, so that writing over either
        // kind can be tried while only album.bin is named on the command line.
        write_file(run_dir / "album.cue",
                   "FILE \"album.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                   "FILE \"music.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
                   "FILE \"song.wav\" WAVE\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n");
        // The same in capitals, as rips made on other systems name them.
        fs::copy_file(CK_TEST_DISC, run_dir / "RIP.BIN");
        // Differs from music.bin by case alone, so the folder must be on a file system that tells
        // the two apart. On one that does not, this line would write over the lower-case track.
        write_file(run_dir / "MUSIC.BIN", std::string(2352 * 75, '\x22'));
        write_file(run_dir / "RIP.CUE", "FILE \"RIP.BIN\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                                        "FILE \"MUSIC.BIN\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
        // Discs where the windowed program keeps its own files.
        fs::copy_file(CK_TEST_DISC, run_dir / "preview_cache.bin");
        fs::copy_file(CK_TEST_DISC, run_dir / "backup_ram.bin");
        // A relative link target is resolved from the folder holding the link, not from the
        // working folder. This one leads to the file beside it; the link in saves needs ../ to
        // reach a disc in run.
        fs::create_symlink("backup_ram.bin", run_dir / "saves.iso");
        fs::copy_file(CK_TEST_DISC, run_dir / "own.bin");
        // These two hold plain text under the names of the program's own files. The sheets ini.cue
        // and lock.cue below list them as audio tracks.
        write_file(run_dir / "copperkettle.ini", "a track named like the settings");
        write_file(run_dir / "copperkettle.lock", "a track named like the lock");
        fs::create_directory(run_dir / "saves");
        write_file(run_dir / "saves" / "slot0.state", "a track among the saved states");
        fs::create_directory(run_dir / "screenshots");
        // A complete disc copy, so its place in the screenshots folder is all there is to refuse
        // it for.
        fs::copy_file(CK_TEST_DISC, run_dir / "screenshots" / "shot.iso");
        // The data track of this sheet and the next two is own.bin, a name the program has no use
        // for, so the refusal can only come from the second track.
        write_file(run_dir / "ini.cue", "FILE \"own.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                                        "FILE \"copperkettle.ini\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
        write_file(run_dir / "lock.cue", "FILE \"own.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                                         "FILE \"copperkettle.lock\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
        write_file(run_dir / "slot.cue", "FILE \"own.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                                         "FILE \"saves/slot0.state\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
        // The app test adds .wav to its prefix, so --apptest cfg would write through this link
        // into the settings file. The row with --wav and --savestate uses the same link to give
        // one file two names.
        fs::create_symlink("copperkettle.ini", run_dir / "cfg.wav");
        // A slot that leads to a disc elsewhere: a save to it would replace the disc.
        fs::copy_file(CK_TEST_DISC, run_dir / "slotted.iso");
        // Leads out of saves to run/slotted.iso. The disc itself lies outside the program's
        // folders; it is the link from a slot that ties it to them.
        fs::create_symlink("../slotted.iso", run_dir / "saves" / "slot3.state");
        fs::create_symlink("new.state", run_dir / "later.wav");   // leads to no file yet
        // A disc kept elsewhere and given through a link: its sheet is beside the file, not the link.
        fs::create_directory(run_dir / "real");
        fs::copy_file(CK_TEST_DISC, run_dir / "real" / "game.bin");
        write_file(run_dir / "real" / "music.bin", std::string(2352 * 75, '\x33'));
        write_file(run_dir / "real" / "game.cue", "FILE \"game.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                                                  "FILE \"music.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
        fs::create_symlink("real/game.bin", run_dir / "link.bin");
        // A CloneCD disc given by its image.
        fs::copy_file(CK_TEST_DISC, run_dir / "x.img");
        // The sheet and the subchannel file share the image's base name, which is how a CloneCD
        // set belongs together. Only x.img is given on the command line, so both have to be found
        // from it.
        write_file(run_dir / "x.ccd", "[CloneCD]\nVersion=3\n[TRACK 1]\nMODE=1\nINDEX 1=0\n");
        // 96 bytes of subchannel data for each of 16 sectors, 1,536 bytes.
        write_file(run_dir / "x.sub", std::string(96 * 16, '\0'));
        // A single-bin rip beside the sheet of another rip, which it is no file of.
        fs::create_directory(run_dir / "rip");
        fs::copy_file(CK_TEST_DISC, run_dir / "rip" / "Game.bin");
        // The sheet has the BIN's base name but lists a file that is not in the folder. Read in
        // place of Game.bin, it would leave the run without its data track.
        write_file(run_dir / "rip" / "Game.cue", "FILE \"elsewhere.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
        write_file(run_dir / "s.state", "a state the run would start from");
        write_file(run_dir / "scene.txt", "0 W fff0ff 1\n");
        // Taken from the copy before any run, as the value to hold the disc against afterwards.
        // The other copies of the test disc have this hash too, which the kept-disc test uses for
        // backup_ram.bin.
        disc_sha1 = sha1_of(read_file(run_dir / "game.iso"));
    }
    // remove_all deletes links themselves and does not follow them, so the links in the folder
    // cannot lead it elsewhere.
    void TearDown() override { fs::remove_all(root); }

    // The program in run_dir, without a display, its per-user folders in the
    // test's own folder, stopped if it ever hangs.
    run_result run(const std::string& args)
    {
        std::string r = sh_quote(root.string());
        // timeout ends a hanging program after 120 seconds and then exits with 124, which none of
        // the tests expect, so a hang shows up as a wrong exit code. Both streams go to files in
        // root, outside the snapshot.
        std::string cmd = "cd " + sh_quote(run_dir.string()) + " && env -u DISPLAY -u WAYLAND_DISPLAY HOME=" + r +
                          " XDG_DATA_HOME=" + r + "/data XDG_CONFIG_HOME=" + r + "/config timeout 120 " +
                          sh_quote(CK_PROGRAM) + " " + args + " >" + r + "/out.txt 2>" + r + "/err.txt";
        run_result res;
        int status = std::system(cmd.c_str());
        // system() gives a wait status, not an exit code: the code has to be taken out of it, and
        // is only there if the shell ended normally.
        res.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        res.out = read_file(root / "out.txt");
        res.err = read_file(root / "err.txt");
        return res;
    }

    fs::path root, run_dir;
    std::string disc_sha1;
};

}  // namespace

TEST_F(command_line_refusals, every_refused_line_says_why_and_writes_nothing)
{
    // args is shell text for run(); said is the first line expected on stderr, without the leading
    // program name and the line end, which the loop adds.
    struct row { const char* name; std::string args, said; };
    // The long names by their sums: _01_filter_smooth.bmp has 21 bytes, so prefixes of 245 and 240
    // give 266 and 261, both over 255. The shot prefix is 2 + 1,100 + 1 = 1,103 bytes, and
    // _00005.bmp adds 10, hence 1,113. Byte \351 opens a three-byte UTF-8 sequence, but an
    // underscore follows it.
    const row rows[] = {
        {"a forgotten value makes the disc an output", "--frames 10 --hashlog game.iso",
         "no disc image given (--hashlog took game.iso as its file name)"},
        {"no disc at all", "--frames 10", "no disc image given"},
        {"an unknown option", "--frames 10 --bogus game.iso", "unknown option --bogus"},
        {"a frame count that is no number", "--frames abc game.iso",
         "--frames: \"abc\" is not a frame count (a whole number from 0 to 2147483647)"},
        {"a frame count with an exponent", "--frames 1e3 game.iso",
         "--frames: \"1e3\" is not a frame count (a whole number from 0 to 2147483647)"},
        {"a negative frame count", "--frames -1 game.iso",
         "--frames: \"-1\" is not a frame count (a whole number from 0 to 2147483647)"},
        {"a frame count past 32 bits", "--frames 2147483648 game.iso",
         "--frames: \"2147483648\" is not a frame count (a whole number from 0 to 2147483647)"},
        {"a shot list with a word in it", "--frames 10 --shot abc,5 game.iso",
         "--shot: \"abc,5\" is not a list of frame numbers like 10,20,30"},
        {"an empty shot list", "--frames 10 --shot '' game.iso", "--shot needs frame numbers"},
        {"a value option standing last", "--frames 10 game.iso --wav", "--wav needs a file name"},
        {"an option where a value belongs", "--frames 10 --wav --hashlog h.txt game.iso",
         "--wav needs a file name, not the option --hashlog"},
        {"a second disc", "--frames 10 game.iso other.iso", "two disc images given: game.iso and other.iso"},
        {"the sound written over the disc", "--frames 10 --wav game.iso game.iso",
         "--wav would write over game.iso, the disc image"},
        {"the disc under another name", "--frames 10 --hashlog same.iso game.iso",
         "--hashlog would write over same.iso, the disc image"},
        {"a track of a cue sheet", "--frames 10 --cov track.bin disc.cue",
         "--cov would write over track.bin, a track of the disc image"},
        {"the state read at the start", "--frames 10 --state s.state --savestate s.state game.iso",
         "--savestate would write over s.state, the --state file"},
        {"backup RAM over the script", "--frames 10 --script scene.txt --bram scene.txt game.iso",
         "--bram would write over scene.txt, a --script file"},
        {"a dump over the disc", "--frames 10 --dump ./game game_work.bin",
         "--dump would write over ./game_work.bin, the disc image"},
        {"two outputs on one new file", "--frames 10 --wav out.wav --hashlog ./out.wav game.iso",
         "--wav and --hashlog would both write ./out.wav"},
        {"a dump on the sound", "--frames 10 --wav d_work.bin --dump d game.iso",
         "--wav and --dump would both write d_work.bin"},
        {"two outputs on one file through a link", "--frames 10 --wav cfg.wav --savestate copperkettle.ini game.iso",
         "--wav and --savestate would both write copperkettle.ini"},
        {"two outputs through a link to no file yet", "--frames 10 --savestate new.state --wav later.wav game.iso",
         "--wav and --savestate would both write new.state"},
        {"a picture on the coverage log", "--frames 10 --shot 5 --shotprefix p --cov p_00005.bmp game.iso",
         "--cov and --shot would both write p_00005.bmp"},
        {"--apptest with the disc as its prefix", "--apptest game.iso --frames 10",
         "no disc image given (--apptest took game.iso as its file prefix)"},
        {"--uitest with the disc as its prefix", "--uitest game.iso",
         "no disc image given (--uitest took game.iso as its file prefix)"},
        {"--apptest without a disc", "--apptest at --frames 10", "no disc image given"},
        {"both test modes", "--uitest ui --apptest at game.iso", "--uitest and --apptest cannot run together"},

        // A track file given alone is read through the sheet beside it.
        {"the sound over an audio track of the sheet beside the disc", "--frames 10 --wav music.bin album.bin",
         "--wav would write over music.bin, a track of the disc image"},
        {"the app test's sound over a WAVE track", "--apptest song --frames 10 album.bin",
         "--apptest would write over song.wav, a track of the disc image"},
        {"the sheet beside the disc", "--frames 10 --hashlog album.cue album.bin",
         "--hashlog would write over album.cue, the disc image's cue sheet"},
        {"an audio track of a sheet in capitals", "--frames 10 --wav MUSIC.BIN RIP.BIN",
         "--wav would write over MUSIC.BIN, a track of the disc image"},
        {"an audio track beside the file a link leads to", "--frames 10 --wav real/music.bin link.bin",
         "--wav would write over real/music.bin, a track of the disc image"},
        {"the sheet beside the file a link leads to", "--frames 10 --hashlog real/game.cue link.bin",
         "--hashlog would write over real/game.cue, the disc image's cue sheet"},
        {"the CloneCD sheet of an IMG", "--frames 10 --hashlog x.ccd x.img",
         "--hashlog would write over x.ccd, the disc image's CloneCD sheet"},
        {"the subchannel file of an IMG", "--frames 10 --cov x.sub x.img",
         "--cov would write over x.sub, the disc image's subchannel file"},

        // Names the program cannot write whole are refused, never cut.
        {"a UI-test prefix too long for its pictures' names", "--uitest " + std::string(245, 'u') + " game.iso",
         "--uitest would write " + std::string(245, 'u') +
             "_01_filter_smooth.bmp, whose name is longer than the 255 bytes a file name can hold"},
        {"a UI-test prefix too long without a disc", "--uitest " + std::string(240, 'u'),
         "--uitest would write " + std::string(240, 'u') +
             "_01_filter_smooth.bmp, whose name is longer than the 255 bytes a file name can hold"},
        {"a shot prefix longer than a path", "--frames 10 --shot 5 --shotprefix ./" + std::string(1100, '/') + "x game.iso",
         "--shot would write a name of 1113 bytes, longer than a path can be here (1023 characters)"},
        {"a dump prefix that is no UTF-8", "--frames 10 --dump $(printf 'd\\351') game.iso",
         "--dump would write d\351_work.bin, whose name is not UTF-8"},

        // The windowed program's own files in its working folder.
        {"the disc is the preview cache", "preview_cache.bin",
         "the disc image preview_cache.bin is the program's own preview_cache.bin, the menu's preview cache; "
         "move it to another folder"},
        {"the app test's disc is backup RAM", "--apptest at --frames 10 backup_ram.bin",
         "the disc image backup_ram.bin is the program's own backup_ram.bin, the game's saves (backup RAM); "
         "move it to another folder"},
        {"the disc is backup RAM through a link", "--uitest ui saves.iso",
         "the disc image saves.iso is the program's own backup_ram.bin, the game's saves (backup RAM); "
         "move it to another folder"},
        {"a track is the settings file", "ini.cue",
         "a track of the disc image copperkettle.ini is the program's own copperkettle.ini, the settings file; "
         "move it to another folder"},
        {"a track is the folder's lock", "lock.cue",
         "a track of the disc image copperkettle.lock is the program's own copperkettle.lock, the lock of this folder; "
         "move it to another folder"},
        {"a track among the saved states", "slot.cue",
         "a track of the disc image saves/slot0.state lies in the program's own saves/, the folder of saved states; "
         "move it to another folder"},
        {"a disc a saved-state slot leads to", "slotted.iso",
         "the disc image slotted.iso is saves/slot3.state, a file in the program's own saves/, the folder of saved states; "
         "move it to another folder"},
        {"the app test's disc a slot leads to, by another spelling", "--apptest at --frames 10 ./saves/../slotted.iso",
         "the disc image ./saves/../slotted.iso is saves/slot3.state, a file in the program's own saves/, the folder of "
         "saved states; move it to another folder"},
        {"a disc among the screenshots", "screenshots/shot.iso",
         "the disc image screenshots/shot.iso lies in the program's own screenshots/, the folder of screenshots; "
         "move it to another folder"},
        {"the app test's state is backup RAM", "--apptest at --state backup_ram.bin game.iso",
         "the --state file backup_ram.bin is the program's own backup_ram.bin, the game's saves (backup RAM); "
         "move it to another folder"},
        {"the app test's sound through a link to the settings", "--apptest cfg game.iso",
         "--apptest would write over cfg.wav, the program's own copperkettle.ini, the settings file"},

        // Options the chosen road does not use.
        {"--frames with --uitest", "--uitest ui --frames 10 game.iso",
         "--frames does nothing with --uitest (it goes with --apptest, or alone)"},
        {"runner outputs with --apptest", "--apptest at --wav w.wav --hashlog h.log game.iso",
         "--wav does nothing with --apptest (it goes with --frames N)"},
        {"runner outputs in the window", "--wav x.wav --savestate x.state game.iso", "--wav does nothing without --frames N"},
        {"shots in the window", "--shot 5 game.iso", "--shot does nothing without --frames N or --apptest"},
        {"a state with --uitest", "--uitest ui --state s.state game.iso",
         "--state does nothing with --uitest (it goes with --frames N or --apptest)"},
        {"--wide with --apptest", "--apptest at --wide game.iso", "--wide does nothing with --apptest (it goes with --frames N)"},
        {"--rcstats in the window", "--rcstats game.iso", "--rcstats does nothing without --frames N"},
        {"a shot past the last frame", "--frames 60 --shot 10,100 game.iso",
         "--shot 100 is past the end of the run (--frames 60 runs frames 0 to 59)"},
        {"a shot of an app test of no frames", "--apptest at --frames 0 --shot 0 game.iso",
         "--shot 0 is past the end of the run (--frames 0 runs no frame)"},
    };
    // The disc for the dump row: prefix ./game plus _work.bin spells this very file. It has to
    // exist before the snapshot, or it would count as a change in each row.
    fs::copy_file(run_dir / "game.iso", run_dir / "game_work.bin");
    const std::map<std::string, std::string> before = snapshot(run_dir);
    // The rows share one folder and one snapshot, as SetUp runs once per test and not per row. A
    // row that did write something would make the rows after it fail as well, so look at the first
    // failing one.
    for (const row& k : rows) {
        SCOPED_TRACE(k.name);
        run_result r = run(k.args);
        EXPECT_EQ(r.exit_code, 2);
        // Without any line end, find gives npos, and adding 1 wraps it to 0: first is then empty
        // and the comparison fails, while the substr for the rest still starts inside the string.
        std::string first = r.err.substr(0, r.err.find('\n') + 1);
        EXPECT_EQ(first, std::string("copperkettle: ") + k.said + "\n");
        std::string rest = r.err.substr(first.size());
        // rfind with position 0 looks at the start of the string only, so this asks whether the
        // rest begins with the usage text.
        EXPECT_EQ(rest.rfind("usage: copperkettle ", 0), 0u) << "the usage follows: " << r.err;
        EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 1) << "one line of usage: " << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(sha1_of(read_file(run_dir / "game.iso")), disc_sha1);
        EXPECT_EQ(snapshot(run_dir), before) << "a file was written, changed or removed";
        // run() points XDG_DATA_HOME at this folder, which lies outside run_dir, so the snapshot
        // cannot notice it being made.
        EXPECT_FALSE(fs::exists(root / "data")) << "nothing in the per-user folder either";
    }
}

TEST_F(command_line_refusals, help_answers_and_writes_nothing)
{
    const std::map<std::string, std::string> before = snapshot(run_dir);
    // Without --help this is the first refused line of the test above, with the disc taken as the
    // hash log. Asking for help wins over that error: the usage goes to stdout with status 0, and
    // stderr stays empty.
    run_result r = run("--frames 10 --help --hashlog game.iso");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out.rfind("usage: copperkettle [DISC]\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("--savestate FILE"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(snapshot(run_dir), before);
}

// Output names longer than any buffer are written whole: a prefix of many
// slashes that a cut at 511 characters would turn into the disc's own name
// (".", 502 slashes and "game.iso") leaves every file as it was and writes the
// outputs under their whole names.
TEST_F(command_line_refusals, long_output_names_are_written_whole)
{
    // 1 + 502 + 8 for game.iso makes 511 characters, so the XX behind it is the first thing such a
    // cut would lose. Repeated slashes count as one in a path, so the whole name still lands in
    // the working folder.
    const std::string slashes = "." + std::string(502, '/');
    struct row { const char* name; std::string args; std::vector<std::string> written; };
    // Two frames are numbers 0 and 1, so shot 1 is the last one allowed; its number is padded to
    // five digits in the name. One dump prefix yields seven files.
    const row rows[] = {
        {"a shot", "--frames 2 --shot 1 --shotprefix " + slashes + "game.isoXX game.iso", {"game.isoXX_00001.bmp"}},
        {"the dumps", "--frames 1 --dump " + slashes + "game.isoXX game.iso",
         {"game.isoXX_work.bin", "game.isoXX_prg.bin", "game.isoXX_word.bin", "game.isoXX_vram.bin",
          "game.isoXX_cram.bin", "game.isoXX_vsram.bin", "game.isoXX_vreg.bin"}},
    };
    for (const row& k : rows) {
        SCOPED_TRACE(k.name);
        const std::map<std::string, std::string> before = snapshot(run_dir);
        run_result r = run(k.args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::map<std::string, std::string> after = snapshot(run_dir);
        for (const std::string& name : k.written) {
            EXPECT_TRUE(after.count(name)) << name << " is missing";
            // Each expected output is taken out of the snapshot and off the disk. What is left in
            // the map must equal the state before the run, and the next row starts from a folder
            // without these files.
            after.erase(name);
            fs::remove(run_dir / name);
        }
        EXPECT_EQ(after, before) << "a file besides the outputs was written, changed or removed";
    }
    EXPECT_EQ(sha1_of(read_file(run_dir / "game.iso")), disc_sha1);
}

// Without a disc on the line the window works in the per-user folder with the
// disc kept there: a kept disc that leads to one of the program's own files
// there is refused before the window, and that file keeps its bytes.
TEST_F(command_line_refusals, a_kept_disc_that_is_the_programs_own_file_is_refused)
{
    // The per-user folder run() sets up through XDG_DATA_HOME. It does not exist after SetUp, so
    // the test builds it with what a kept disc needs: the disc folder, the disc and disc.txt
    // naming it.
    const fs::path data = root / "data" / "copperkettle";
    fs::create_directories(data / "disc");
    fs::copy_file(CK_TEST_DISC, data / "backup_ram.bin");
    // Resolved from the disc folder, so it leads to the backup_ram.bin one level up, which here
    // holds a full disc image. The hash check below can therefore use disc_sha1.
    fs::create_symlink("../backup_ram.bin", data / "disc" / "game.iso");
    write_file(data / "disc" / "disc.txt", "game.iso\n");
    // An empty command line opens the plain window, the other starts the UI test. Neither names a
    // disc, so both turn to the kept one.
    for (const char* args : {"", "--uitest ui"}) {
        SCOPED_TRACE(args);
        run_result r = run(args);
        // Status 1 and not 2: the command line itself is in order, it is the kept disc that is
        // refused. For the same reason no usage line follows, and stderr holds a single line.
        EXPECT_EQ(r.exit_code, 1);
        // Said in a box, which without a display is this line on stderr.
        EXPECT_NE(r.err.find("the disc image disc/game.iso is the program's own backup_ram.bin, the game's saves "
                             "(backup RAM); move it to another folder\n"),
                  std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(sha1_of(read_file(data / "backup_ram.bin")), disc_sha1);
        EXPECT_FALSE(fs::exists(data / "backup_ram.bin.bad")) << "nothing was moved aside";
        EXPECT_FALSE(fs::exists(data / "preview_cache.bin"));
    }
}

// An output that is a link left dangling towards one of the program's own
// files not made yet would make that file: refused like one that exists.
TEST_F(command_line_refusals, an_output_linked_to_an_own_file_not_made_yet_is_refused)
{
    // SetUp made these as real files. They have to go first, or the links below would lead to
    // existing files, a case the test of refused lines covers with cfg.wav.
    for (const char* own : {"preview_cache.bin", "backup_ram.bin", "copperkettle.ini"}) fs::remove(run_dir / own);
    fs::create_symlink("preview_cache.bin", run_dir / "cache.wav");
    // The ./ makes the link's text differ from the program's own name for the file, so the two
    // match only once the path is resolved.
    fs::create_symlink("./backup_ram.bin", run_dir / "bram.wav");
    // The name --apptest ini would give its picture of frame 5: the prefix, the number in five
    // digits and .bmp. The other rows are caught by the .wav the app test writes.
    fs::create_symlink("copperkettle.ini", run_dir / "ini_00005.bmp");
    fs::create_symlink("slot7.state", run_dir / "saves" / "seven.wav");
    // Leads to a slot not saved yet. The refusal names the saves folder and not a file, since it
    // covers whatever lies in there.
    fs::create_symlink("saves/slot7.state", run_dir / "slot.wav");
    struct row { const char* args; std::string said; };
    const row rows[] = {
        {"--apptest cache game.iso", "--apptest would write over cache.wav, the program's own preview_cache.bin, the menu's preview cache"},
        {"--apptest bram game.iso", "--apptest would write over bram.wav, the program's own backup_ram.bin, the game's saves (backup RAM)"},
        {"--apptest ini --frames 10 --shot 5 game.iso",
         "--apptest would write over ini_00005.bmp, the program's own copperkettle.ini, the settings file"},
        {"--apptest slot game.iso", "--apptest would write over slot.wav, the program's own saves/, the folder of saved states"},
    };
    const std::map<std::string, std::string> before = snapshot(run_dir);
    for (const row& k : rows) {
        SCOPED_TRACE(k.args);
        run_result r = run(k.args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "copperkettle: " + k.said + "\n");
        EXPECT_EQ(snapshot(run_dir), before) << "a file was written, changed or removed";
        // exists follows links, so these are the names under which a file made through one of the
        // links would turn up.
        for (const char* own : {"preview_cache.bin", "backup_ram.bin", "copperkettle.ini", "saves/slot7.state"})
            EXPECT_FALSE(fs::exists(run_dir / own)) << own;
    }
}

// A disc plays by whatever name it is given: through a link (its sheet found
// beside the file the link leads to), and as a single BIN beside the sheet of
// another rip that does not name it. The run writes its output and nothing else.
TEST_F(command_line_refusals, a_disc_given_by_another_name_runs_and_writes_only_its_output)
{
    struct row { const char* name; const char* disc; };
    const row rows[] = {
        {"through a link", "link.bin"},
        {"a single-bin rip beside an unrelated sheet", "rip/Game.bin"},
    };
    for (const row& k : rows) {
        SCOPED_TRACE(k.name);
        const std::map<std::string, std::string> before = snapshot(run_dir);
        // Three frames are enough to show that the disc was found and played; the hash log is the
        // one output asked for.
        run_result r = run(std::string("--frames 3 --hashlog run.log ") + k.disc);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::map<std::string, std::string> after = snapshot(run_dir);
        // erase returns how many entries it removed, so a missing log gives 0 and fails here. It
        // also takes the log out of the map, leaving the rest to compare with the state before.
        EXPECT_TRUE(after.erase("run.log")) << "the hash log was written";
        // Taken off the disk as well, so the next row's snapshot starts without a log and its own
        // run has to write one.
        fs::remove(run_dir / "run.log");
        EXPECT_EQ(after, before) << "a file besides the output was written, changed or removed";
    }
}
