// app/command_check.cpp — the whole command line against the files it names.
// Outputs are compared with inputs by the file they lead to (links followed,
// another name of the same file found), so no spelling of a path gets past.
#include "app/command_check.h"
#include "app/command_line.h"
#include "app/test_modes.h"
#include "disc/disc.h"
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct named_file {
    const char* option;   // the option that names it
    std::string path;
    const char* role;     // for an input: what it is to the run ("the disc image")
};

bool existing_file(const char* path, struct stat& st) { return stat(path, &st) == 0 && S_ISREG(st.st_mode); }

// An output that would replace an input: both lead to one existing file.
bool same_file(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool looks_like_disc(const char* path)
{
    for (int i = 0; disc_image_kinds[i]; i++)
        if (disc_ext_is(path, disc_image_kinds[i])) return true;
    return false;
}

// A missing disc image is mostly a value forgotten before it: the option that
// took an image in its place, to name in the refusal.
bool name_the_taker(const game_options& o, char* problem, size_t size)
{
    struct value { const char* option; const char* path; const char* as; };
    const value values[] = {
        {"--apptest", o.apptest_prefix, "file prefix"}, {"--uitest", o.uitest_prefix, "file prefix"},
        {"--hashlog", o.hash_log_path, "file name"},    {"--wav", o.wav_path, "file name"},
        {"--savestate", o.savestate_path, "file name"}, {"--cov", o.coverage_path, "file name"},
        {"--bram", o.bram_path, "file name"},           {"--state", o.state_path, "file name"},
        {"--dump", o.dump_prefix, "file prefix"},       {"--shotprefix", o.shot_prefix, "file prefix"},
    };
    for (const value& v : values) {
        struct stat st;
        if (!v.path || !existing_file(v.path, st) || !looks_like_disc(v.path)) continue;
        snprintf(problem, size, "no disc image given (%s took %s as its %s)", v.option, v.path, v.as);
        return false;
    }
    for (int i = 0; i < o.script_path_count; i++) {
        struct stat st;
        if (!existing_file(o.script_paths[i], st) || !looks_like_disc(o.script_paths[i])) continue;
        snprintf(problem, size, "no disc image given (--script took %s as its file name)", o.script_paths[i]);
        return false;
    }
    snprintf(problem, size, "no disc image given");
    return false;
}

std::string numbered(const char* prefix, const char* format, int32_t value)
{
    char tail[64];
    snprintf(tail, sizeof tail, format, value);
    return std::string(prefix) + tail;
}

// The files the chosen road would write.
std::vector<named_file> outputs_of(const game_options& o)
{
    std::vector<named_file> out;
    if (o.apptest_prefix) {
        out.push_back({"--apptest", std::string(o.apptest_prefix) + ".wav", nullptr});
        for (int i = 0; i < o.shot_count; i++)
            out.push_back({"--apptest", numbered(o.apptest_prefix, "_%05d.bmp", o.shots[i]), nullptr});
        return out;
    }
    if (o.frames >= 0) {
        const named_file files[] = {
            {"--wav", o.wav_path ? o.wav_path : "", nullptr}, {"--hashlog", o.hash_log_path ? o.hash_log_path : "", nullptr},
            {"--savestate", o.savestate_path ? o.savestate_path : "", nullptr},
            {"--cov", o.coverage_path ? o.coverage_path : "", nullptr}, {"--bram", o.bram_path ? o.bram_path : "", nullptr},
        };
        for (const named_file& f : files)
            if (!f.path.empty()) out.push_back(f);
        for (int i = 0; i < o.shot_count; i++) out.push_back({"--shot", numbered(o.shot_prefix, "_%05d.bmp", o.shots[i]), nullptr});
        if (o.dump_prefix)
            for (const char* region : {"work", "prg", "word", "vram", "cram", "vsram", "vreg"})
                out.push_back({"--dump", std::string(o.dump_prefix) + "_" + region + ".bin", nullptr});
        return out;
    }
    if (o.uitest_prefix)
        for (int32_t i = 0; const char* name = uitest_picture_name(i); i++)
            out.push_back({"--uitest", std::string(o.uitest_prefix) + "_" + name + ".bmp", nullptr});
    return out;
}

// The files the run reads: the disc image with every file it is made of, the
// state, the scripts and backup RAM.
std::vector<named_file> inputs_of(const game_options& o)
{
    std::vector<named_file> in;
    if (o.disc_path) {
        static char names[disc_max_files + 1][1024];
        int n = disc_list_files(o.disc_path, names, disc_max_files + 1);
        for (int i = 0; i < n; i++) in.push_back({nullptr, names[i], i == 0 ? "the disc image" : "a track of the disc image"});
    }
    if (o.state_path) in.push_back({"--state", o.state_path, "the --state file"});
    for (int i = 0; i < o.script_path_count; i++) in.push_back({"--script", o.script_paths[i], "a --script file"});
    if (o.bram_path) in.push_back({"--bram", o.bram_path, "the --bram file"});
    return in;
}

}  // namespace

bool command_line_check(const game_options& o, char* problem, size_t size)
{
    if (o.uitest_prefix && o.apptest_prefix) {
        snprintf(problem, size, "--uitest and --apptest cannot run together");
        return false;
    }
    // The runner and the app-test mode need the disc on the line; the
    // UI-test mode finds it through the picker like a normal start, unless
    // its prefix is a file: then that was the disc.
    struct stat st;
    bool needs_disc = o.frames >= 0 || o.apptest_prefix || (o.uitest_prefix && existing_file(o.uitest_prefix, st));
    if (!o.disc_path && needs_disc) return name_the_taker(o, problem, size);

    std::vector<named_file> in = inputs_of(o);
    for (const named_file& out : outputs_of(o))
        for (const named_file& input : in) {
            // Backup RAM is read and written back by its own option.
            if (input.option && out.option == input.option) continue;
            if (!same_file(out.path, input.path)) continue;
            snprintf(problem, size, "%s would write over %s, %s", out.option, out.path.c_str(), input.role);
            return false;
        }
    return true;
}
