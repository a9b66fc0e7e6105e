// app/command_check.cpp — the whole command line against the files it names.
// Outputs are compared with inputs by the file they lead to (links followed,
// another name of the same file found), so no spelling of a path gets past.
// The windowed roads also write the program's own files in the working
// folder; a disc that is one of them is refused before the window opens.
#include "app/command_check.h"
#include "app/app_run.h"
#include "app/command_line.h"
#include "app/previews.h"
#include "app/screenshot.h"
#include "app/test_modes.h"
#include "disc/disc.h"
#include "disc/path_utf8.h"
#include "disc/safe_write.h"
#include "platform/platform.h"
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The four things a line can run.
enum run_road { ROAD_RUNNER, ROAD_APPTEST, ROAD_UITEST, ROAD_WINDOW };

run_road road_of(const game_options& o)
{
    if (o.apptest_prefix) return ROAD_APPTEST;
    if (o.uitest_prefix) return ROAD_UITEST;
    return o.frames >= 0 ? ROAD_RUNNER : ROAD_WINDOW;
}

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

// An option the chosen road would not use is refused, never dropped.
bool every_option_used(const game_options& o, run_road road, char* problem, size_t size)
{
    enum uses { RUNNER_ONLY, RUNNER_OR_APPTEST, FRAME_COUNT };
    struct option { const char* name; bool given; uses used_by; };
    const option options[] = {
        {"--frames", o.frames >= 0, FRAME_COUNT},
        {"--shot", o.shot_count > 0, RUNNER_OR_APPTEST},
        {"--state", o.state_path != nullptr, RUNNER_OR_APPTEST},
        {"--shotprefix", o.shot_prefix_given, RUNNER_ONLY},
        {"--script", o.script_path_count > 0, RUNNER_ONLY},
        {"--wav", o.wav_path != nullptr, RUNNER_ONLY},
        {"--dump", o.dump_prefix != nullptr, RUNNER_ONLY},
        {"--hashlog", o.hash_log_path != nullptr, RUNNER_ONLY},
        {"--bram", o.bram_path != nullptr, RUNNER_ONLY},
        {"--savestate", o.savestate_path != nullptr, RUNNER_ONLY},
        {"--cov", o.coverage_path != nullptr, RUNNER_ONLY},
        {"--rcstats", o.rcstats, RUNNER_ONLY},
        // The window's screen setting decides True16:9 there.
        {"--wide", o.wide, RUNNER_ONLY},
    };
    for (const option& k : options) {
        if (!k.given || road == ROAD_RUNNER) continue;
        if (road == ROAD_APPTEST && k.used_by != RUNNER_ONLY) continue;
        const char* goes_with = k.used_by == RUNNER_ONLY ? "--frames N"
                              : k.used_by == RUNNER_OR_APPTEST ? "--frames N or --apptest"
                                                               : "--apptest, or alone";
        if (road == ROAD_WINDOW) snprintf(problem, size, "%s does nothing without %s", k.name, goes_with);
        else snprintf(problem, size, "%s does nothing with %s (it goes with %s)", k.name,
                      road == ROAD_APPTEST ? "--apptest" : "--uitest", goes_with);
        return false;
    }
    return true;
}

// A picture is taken only of a frame the run reaches.
bool shots_within_the_run(const game_options& o, run_road road, char* problem, size_t size)
{
    if (o.frames < 0 || (road != ROAD_RUNNER && road != ROAD_APPTEST)) return true;
    for (int i = 0; i < o.shot_count; i++) {
        if (o.shots[i] < o.frames) continue;
        if (o.frames == 0)
            snprintf(problem, size, "--shot %d is past the end of the run (--frames 0 runs no frame)", int(o.shots[i]));
        else snprintf(problem, size, "--shot %d is past the end of the run (--frames %d runs frames 0 to %d)",
                      int(o.shots[i]), int(o.frames), int(o.frames) - 1);
        return false;
    }
    return true;
}

std::string numbered(const char* prefix, const char* format, int32_t value)
{
    char tail[64];
    snprintf(tail, sizeof tail, format, value);
    return std::string(prefix) + tail;
}

// The files the chosen road would write, named whole as the run names them.
std::vector<named_file> outputs_of(const game_options& o)
{
    std::vector<named_file> out;
    switch (road_of(o)) {
    case ROAD_APPTEST:
        out.push_back({"--apptest", std::string(o.apptest_prefix) + ".wav", nullptr});
        for (int i = 0; i < o.shot_count; i++)
            out.push_back({"--apptest", numbered(o.apptest_prefix, "_%05d.bmp", o.shots[i]), nullptr});
        break;
    case ROAD_RUNNER: {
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
        break;
    }
    case ROAD_UITEST:
        for (int32_t i = 0; const char* name = uitest_picture_name(i); i++)
            out.push_back({"--uitest", std::string(o.uitest_prefix) + "_" + name + ".bmp", nullptr});
        break;
    case ROAD_WINDOW: break;
    }
    return out;
}

// The files the run reads: every file the disc layer opens for the disc
// image, the state, the scripts and backup RAM.
std::vector<named_file> inputs_of(const game_options& o, const char* disc_path)
{
    std::vector<named_file> in;
    if (disc_path) {
        static char names[disc_max_files + 2][1024];
        int n = disc_list_open_files(disc_path, names, disc_max_files + 2);
        char sheet[1200];
        const bool beside = disc_sheet_beside(disc_path, sheet, sizeof sheet);
        const bool clone = beside && disc_ext_is(sheet, "ccd");
        for (int i = 0; i < n; i++) {
            const char* role = i == 0                              ? "the disc image"
                             : beside && i == 1 && clone           ? "the disc image's CloneCD sheet"
                             : beside && i == 1                    ? "the disc image's cue sheet"
                             : clone && disc_ext_is(names[i], "sub") ? "the disc image's subchannel file"
                                                                   : "a track of the disc image";
            in.push_back({nullptr, names[i], role});
        }
    }
    if (o.state_path) in.push_back({"--state", o.state_path, "the --state file"});
    for (int i = 0; i < o.script_path_count; i++) in.push_back({"--script", o.script_paths[i], "a --script file"});
    if (o.bram_path) in.push_back({"--bram", o.bram_path, "the --bram file"});
    return in;
}

// A name the program can write whole: valid UTF-8 that fits a path, and no
// part longer than a file name can be.
bool name_fits(const named_file& out, char* problem, size_t size)
{
    if (!utf8_path_valid(out.path.c_str(), INT_MAX)) {
        snprintf(problem, size, "%s would write %s, whose name is not UTF-8", out.option, out.path.c_str());
        return false;
    }
    if (!utf8_path_valid(out.path.c_str(), 1024)) {
        snprintf(problem, size, "%s would write a name of %zu bytes, longer than a path can be here (1023 characters)",
                 out.option, out.path.size());
        return false;
    }
    for (size_t at = 0; at <= out.path.size();) {
        size_t slash = out.path.find('/', at);
        size_t end = slash == std::string::npos ? out.path.size() : slash;
        if (end - at > NAME_MAX) {
            snprintf(problem, size, "%s would write %s, whose name is longer than the %d bytes a file name can hold",
                     out.option, out.path.c_str(), NAME_MAX);
            return false;
        }
        at = end + 1;
    }
    return true;
}

// Where an output lands, as its writer finds it (the links at its name
// followed): the file there, or the name in its folder when there is none yet.
struct landing {
    bool known = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string name;   // empty for an existing file
};

landing landing_of(const std::string& path)
{
    landing l;
    char target[4096];
    if (!safe_file_resolve(path.c_str(), target, sizeof target, nullptr, 0)) return l;
    struct stat st;
    if (stat(target, &st) == 0) {
        l = {true, st.st_dev, st.st_ino, ""};
        return l;
    }
    const char* slash = strrchr(target, '/');
    const std::string folder = slash ? std::string(target, size_t(slash - target) + 1) : ".";
    if (stat(folder.c_str(), &st) != 0) return l;
    l = {true, st.st_dev, st.st_ino, slash ? slash + 1 : target};
    return l;
}

// The windowed program's own files in its working folder: they are read and
// written (or moved aside) by every windowed run.
struct own_file {
    const char* name;
    const char* what;
    bool folder;   // everything under it is the program's
};
const own_file own_files[] = {
    {SETTINGS_FILE, "the settings file", false},
    {WIN_FOLDER_LOCK_FILE, "the lock of this folder", false},
    {PREVIEW_CACHE_FILE, "the menu's preview cache", false},
    {BRAM_FILE, "the game's saves (backup RAM)", false},
    {SAVES_FOLDER, "the folder of saved states", true},
    {SCREENSHOT_FOLDER, "the folder of screenshots", true},
};

// Whether path lies under folder, both resolved to the files they lead to.
bool lies_under(const std::string& path, const char* folder)
{
    char* real_folder = realpath(folder, nullptr);
    if (!real_folder) return false;
    char* real_path = realpath(path.c_str(), nullptr);
    bool under = false;
    if (real_path) {
        size_t n = strlen(real_folder);
        under = strncmp(real_path, real_folder, n) == 0 && (real_path[n] == '/' || (n == 1 && real_folder[0] == '/'));
    }
    free(real_folder);
    free(real_path);
    return under;
}

// The first file in folder that is the file path leads to, by its name in the folder.
bool folder_entry_leading_to(const std::string& path, const char* folder, std::string& entry)
{
    DIR* dir = opendir(folder);
    if (!dir) return false;
    bool found = false;
    while (const dirent* e = readdir(dir)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        entry = std::string(folder) + "/" + e->d_name;
        if ((found = same_file(path, entry))) break;
    }
    closedir(dir);
    return found;
}

bool is_own_file(const std::string& path, const own_file& own)
{
    return own.folder ? lies_under(path, own.name) : same_file(path, own.name);
}

// Whether an output would be written onto the own file, also one not made yet:
// a link left dangling towards it is written through, making the file.
bool lands_on_own_file(const std::string& path, const own_file& own)
{
    if (is_own_file(path, own)) return true;
    const landing out = landing_of(path);
    if (!out.known || out.name.empty()) return false;
    struct stat st;
    if (own.folder) return stat(own.name, &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == out.dev && st.st_ino == out.ino;
    const landing mine = landing_of(own.name);
    return mine.known && mine.dev == out.dev && mine.ino == out.ino && mine.name == out.name;
}

// Inputs and outputs of a windowed run against its own files in the working
// folder (the current one).
bool clear_of_own_files(const std::vector<named_file>& in, const std::vector<named_file>& out, char* problem,
                        size_t size)
{
    for (const own_file& own : own_files) {
        const char* slash = own.folder ? "/" : "";
        for (const named_file& input : in) {
            if (is_own_file(input.path, own)) {
                snprintf(problem, size, "%s %s %s the program's own %s%s, %s; move it to another folder", input.role,
                         input.path.c_str(), own.folder ? "lies in" : "is", own.name, slash, own.what);
                return false;
            }
            // A file in the folder that leads to the input (a link, another
            // name) would be written through: a save to that slot replaces it.
            std::string entry;
            if (!own.folder || !folder_entry_leading_to(input.path, own.name, entry)) continue;
            snprintf(problem, size, "%s %s is %s, a file in the program's own %s/, %s; move it to another folder",
                     input.role, input.path.c_str(), entry.c_str(), own.name, own.what);
            return false;
        }
        for (const named_file& output : out) {
            if (!lands_on_own_file(output.path, own)) continue;
            snprintf(problem, size, "%s would write over %s, the program's own %s%s, %s", output.option,
                     output.path.c_str(), own.name, slash, own.what);
            return false;
        }
    }
    return true;
}

// Two options that would write one file: the one written last would take the
// other's place. (One option naming a picture twice writes it twice.)
bool outputs_apart(const std::vector<named_file>& outs, char* problem, size_t size)
{
    std::vector<landing> at;
    for (const named_file& out : outs) at.push_back(landing_of(out.path));
    for (size_t i = 0; i < outs.size(); i++)
        for (size_t j = 0; j < i; j++) {
            if (!at[i].known || !at[j].known || !strcmp(outs[i].option, outs[j].option)) continue;
            if (at[i].dev != at[j].dev || at[i].ino != at[j].ino || at[i].name != at[j].name) continue;
            snprintf(problem, size, "%s and %s would both write %s", outs[j].option, outs[i].option, outs[i].path.c_str());
            return false;
        }
    return true;
}

// The files of a run with the given disc: every output can be written whole
// and replaces no input; a windowed run's files also stay clear of its own.
bool files_check(const game_options& o, const char* disc_path, char* problem, size_t size)
{
    const std::vector<named_file> in = inputs_of(o, disc_path);
    const std::vector<named_file> outs = outputs_of(o);
    for (const named_file& out : outs) {
        if (!name_fits(out, problem, size)) return false;
        for (const named_file& input : in) {
            // Backup RAM is read and written back by its own option.
            if (input.option && out.option == input.option) continue;
            if (!same_file(out.path, input.path)) continue;
            snprintf(problem, size, "%s would write over %s, %s", out.option, out.path.c_str(), input.role);
            return false;
        }
    }
    if (!outputs_apart(outs, problem, size)) return false;
    if (road_of(o) == ROAD_RUNNER) return true;
    return clear_of_own_files(in, outs, problem, size);
}

}  // namespace

bool command_line_check(const game_options& o, char* problem, size_t size)
{
    if (o.uitest_prefix && o.apptest_prefix) {
        snprintf(problem, size, "--uitest and --apptest cannot run together");
        return false;
    }
    const run_road road = road_of(o);
    if (!every_option_used(o, road, problem, size) || !shots_within_the_run(o, road, problem, size)) return false;
    // The runner and the app-test mode need the disc on the line; the
    // UI-test mode finds it through the picker like a normal start, unless
    // its prefix is a file: then that was the disc.
    struct stat st;
    bool needs_disc =
        road == ROAD_RUNNER || road == ROAD_APPTEST || (road == ROAD_UITEST && existing_file(o.uitest_prefix, st));
    if (!o.disc_path && needs_disc) return name_the_taker(o, problem, size);
    for (const named_file& out : outputs_of(o))
        if (!name_fits(out, problem, size)) return false;
    // Without a disc the window works in the per-user folder, checked there
    // with the disc it keeps (command_line_check_stored_disc).
    if (!o.disc_path && road != ROAD_RUNNER) return true;
    return files_check(o, o.disc_path, problem, size);
}

bool command_line_check_stored_disc(const game_options& o, const char* disc_path, char* problem, size_t size)
{
    return files_check(o, disc_path, problem, size);
}
