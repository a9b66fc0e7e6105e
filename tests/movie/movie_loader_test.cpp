// tests/movie/movie_loader_test.cpp — where FFmpeg's libraries come from, and
// what loading says when one or a function is missing. Loading happens once per
// process, so each case runs the probe program in a process of its own.
#include "movie/movie_ffmpeg.h"
#include "movie_videos.h"
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs a program through the shell and returns what it wrote to standard output. Each argument is
// wrapped in single quotes, so paths with spaces work but one containing a single quote would
// break the command.
std::string run_probe(const std::string& program, const std::vector<std::string>& args)
{
    std::string command = "'" + program + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return "popen failed";
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    int status = pclose(p);
    // The raw wait status is appended, not the exit code: the probe's return of 2 for an unknown
    // argument reads "exit 512". Any failure thus spoils the exact comparison in the tests.
    if (status != 0) out += "exit " + std::to_string(status);
    return out;
}

// The files the libraries of this process came from (the system's).
std::vector<std::string> system_library_files()
{
    // Loads into the test's own process, which leaves the probes unaffected since each is a
    // separate process.
    EXPECT_TRUE(movie_load_ffmpeg()) << movie_error_text();
    std::vector<std::string> files;
    for (void* f : {reinterpret_cast<void*>(ff.av_frame_alloc), reinterpret_cast<void*>(ff.swr_convert),
                    reinterpret_cast<void*>(ff.avcodec_open2), reinterpret_cast<void*>(ff.av_read_frame)}) {
        Dl_info info;
        EXPECT_TRUE(dladdr(f, &info));
        files.push_back(info.dli_fname);
    }
    return files;
}

// Must match the probe's printf to the byte, and needs four files in its order: avutil,
// swresample, avcodec, avformat.
std::string ok_line(const std::vector<std::string>& files)
{
    return "ok " + files[0] + " " + files[1] + " " + files[2] + " " + files[3] + "\n";
}

std::string fresh_dir(const char* name)
{
    std::string dir = movie_temp_dir() + "/" + name;
    // Leftovers of an earlier run would make copy_file and create_symlink throw, as both refuse an
    // existing target.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(movie_loader, the_sonames_follow_the_headers_major_versions)
{
    EXPECT_EQ(std::string(movie_ffmpeg_libraries[0]), "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR));
    EXPECT_EQ(std::string(movie_ffmpeg_libraries[1]),
              "libswresample.so." + std::to_string(LIBSWRESAMPLE_VERSION_MAJOR));
    EXPECT_EQ(std::string(movie_ffmpeg_libraries[2]), "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR));
    EXPECT_EQ(std::string(movie_ffmpeg_libraries[3]), "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR));
}

TEST(movie_loader, libraries_beside_the_program_come_first_then_the_system_search)
{
    std::vector<std::string> system = system_library_files();
    ASSERT_EQ(system.size(), 4u);
    // A copy of the program with the four libraries beside it.
    std::string beside = fresh_dir("beside");
    fs::copy_file(CK_LOADER_PROBE, beside + "/probe");
    std::vector<std::string> local;
    for (int i = 0; i < 4; i++) {
        std::string to = beside + "/" + movie_ffmpeg_libraries[i];
        // The link carries the soname the loader asks for, while canonical resolves the system
        // path, which may itself be a link. Both lists share one order, so index i names the same
        // library in each.
        fs::create_symlink(fs::canonical(system[i]), to);
        local.push_back(to);
    }
    // The paths expected are those of the links, not their targets, which shows that the directory
    // beside the program won.
    EXPECT_EQ(run_probe(beside + "/probe", {"program"}), ok_line(local));
    // Without them the system's search finds the installed ones.
    std::string alone = fresh_dir("alone");
    fs::copy_file(CK_LOADER_PROBE, alone + "/probe");
    EXPECT_EQ(run_probe(alone + "/probe", {"program"}), ok_line(system));
}

TEST(movie_loader, what_is_missing_is_named_and_loading_is_tried_once)
{
    std::string empty = fresh_dir("empty");
    std::string fake = fresh_dir("fake");
    // Only avformat is replaced; the other three come from the system through dir+sys, so loading
    // gets as far as the missing function.
    fs::copy_file(CK_FAKE_AVFORMAT, fake + "/" + movie_ffmpeg_libraries[3]);
    std::vector<std::string> system = system_library_files();
    struct probe_case {
        const char* name;
        std::vector<std::string> attempts;
        std::string want;
    };
    const std::string not_found = "fail " + std::string(movie_ffmpeg_libraries[0]) + " not found\n";
    // Attempts run in order within one probe process, one output line each. In the first case
    // "program" could find the system's libraries, yet must repeat the first failure; in the last,
    // an empty directory must not undo a successful load.
    const probe_case cases[] = {
        {"no library anywhere, and no second try", {"dir:" + empty, "program"}, not_found + not_found},
        {"a library without the functions",
         {"dir+sys:" + fake},
         "fail " + std::string(movie_ffmpeg_libraries[3]) + ": no avformat_open_input\n"},
        {"loaded once, kept", {"program", "dir:" + empty}, ok_line(system) + ok_line(system)},
    };
    for (const probe_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run_probe(CK_LOADER_PROBE, c.attempts), c.want);
    }
}

TEST(movie_loader, movie_check_reports_the_libraries)
{
    EXPECT_EQ(run_probe(CK_PROGRAM, {"--movie-check"}), "ffmpeg ok\n");
}

}  // namespace
