// app/command_line.cpp — option parsing for the game program. Options match
// whole arguments; a value option takes the next argument, which must be a
// value of its kind: a missing value, an empty one or another option's word
// in its place is refused rather than swallowed (a forgotten value would
// otherwise make the disc image an output).
#include "app/command_line.h"
#include "app/command_check.h"
#include "console/machine.h"
#include "cpu/m68k_run.h"
#include "disc/disc.h"
#include "game/wide_patch.h"
#include "movie/movie_ffmpeg.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

// Turns the arguments into filled options or a verdict to stop, walking the line once from left to
// right. Flags act where they stand; a value option is looked up in a table, the word after it is
// vetted, and take_value converts and stores it. Script files are read into the global table
// during the same walk, so their entries follow the order on the line. Conflicts between options
// are judged after the walk, by command_line_check. File names and prefixes are kept as pointers
// into argv, which has to outlive the options.
script_entry script_table[max_script_entries];
// Runs on across script files: a second --script continues where the first ended.
int script_count;

namespace {

const char* const version_text = "Copper Kettle 1.1";

// Has no newline at its end; command_line_refuse adds it.
const char* const usage_text =
    "usage: copperkettle [DISC] | --frames N [OPTION...] DISC | --uitest PREFIX DISC | --apptest PREFIX DISC"
    " (copperkettle --help lists the options)";

// The two frame kinds are parsed as numbers in take_value; the two file kinds are stored as given
// and differ only in the wording of kind_text.
enum value_kind { FRAME_COUNT, FRAME_LIST, FILE_NAME, FILE_PREFIX };

struct value_option {
    const char* name;
    value_kind kind;
};

// A name added here also needs a branch in take_value, or its value is accepted and then dropped.
const value_option value_options[] = {
    {"--frames", FRAME_COUNT}, {"--shot", FRAME_LIST},    {"--shotprefix", FILE_PREFIX}, {"--script", FILE_NAME},
    {"--wav", FILE_NAME},      {"--dump", FILE_PREFIX},   {"--hashlog", FILE_NAME},      {"--state", FILE_NAME},
    {"--bram", FILE_NAME},     {"--savestate", FILE_NAME}, {"--uitest", FILE_PREFIX},    {"--apptest", FILE_PREFIX},
    {"--cov", FILE_NAME},
};

// Used only to spot a flag standing where a value belongs. What each flag does is decided by its
// own test in parse_command_line, so a new flag goes in both places.
const char* const flag_options[] = {"--version", "--rc-info", "--movie-check", "--help", "-h",
                                    "--debug",   "--wide",    "--interp",      "--rcstats"};

const char* kind_text(value_kind k)
{
    switch (k) {
    case FRAME_COUNT: return "a frame count";
    case FRAME_LIST: return "frame numbers";
    case FILE_PREFIX: return "a file prefix";
    default: return "a file name";
    }
}

const value_option* find_value_option(const char* arg)
{
    for (const value_option& o : value_options)
        if (strcmp(arg, o.name) == 0) return &o;
    return nullptr;
}

// Compares whole words against the known options, so "--wav --shot" is refused while "--wav
// --shots" takes "--shots" as a file name.
bool is_option_word(const char* arg)
{
    if (find_value_option(arg)) return true;
    for (const char* f : flag_options)
        if (strcmp(arg, f) == 0) return true;
    return false;
}

// Stores a checked value into its place in opts; false with the problem.
bool take_value(const value_option& o, const char* value, game_options& opts, char* problem, size_t size)
{
    const char* n = o.name;
    if (o.kind == FRAME_COUNT) {
        // A repeated --frames overwrites the earlier count, whereas --shot and --script add up.
        if (parse_frame_count(value, &opts.frames)) return true;
        snprintf(problem, size, "%s: \"%s\" is not a frame count (a whole number from 0 to %d)", n, value, INT32_MAX);
        return false;
    }
    if (o.kind == FRAME_LIST) return shot_list_add(opts, value, problem, size);
    if (!strcmp(n, "--script")) {
        // Tested before the store, so a 33rd file is refused instead of running past the array.
        if (opts.script_path_count == max_script_files) {
            snprintf(problem, size, "--script: more than %d script files", max_script_files);
            return false;
        }
        opts.script_paths[opts.script_path_count++] = value;
        // An unreadable script only warns, so the option still counts as taken. Its path is kept
        // in either case.
        script_read(value);
    }
    else if (!strcmp(n, "--shotprefix")) {
        opts.shot_prefix = value;
        opts.shot_prefix_given = true;
    }
    else if (!strcmp(n, "--wav")) opts.wav_path = value;
    else if (!strcmp(n, "--dump")) opts.dump_prefix = value;
    else if (!strcmp(n, "--hashlog")) opts.hash_log_path = value;
    else if (!strcmp(n, "--state")) opts.state_path = value;
    else if (!strcmp(n, "--bram")) opts.bram_path = value;
    else if (!strcmp(n, "--savestate")) opts.savestate_path = value;
    else if (!strcmp(n, "--uitest")) opts.uitest_prefix = value;
    else if (!strcmp(n, "--apptest")) opts.apptest_prefix = value;
    else if (!strcmp(n, "--cov")) opts.coverage_path = value;
    return true;
}

}  // namespace

// The range is tested after each digit, so v is at most 2147483647 before the next step and the
// 64-bit product can't overflow. For "2147483648" nine digits give 214748364, and the tenth makes
// 2147483648, which is refused. Leading zeros pass, and *out is left alone on failure.
bool parse_frame_count(const char* text, int32_t* out)
{
    if (!text[0]) return false;
    int64_t v = 0;
    for (const char* p = text; *p; p++) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
        if (v > INT32_MAX) return false;
    }
    *out = int32_t(v);
    return true;
}

bool shot_list_add(game_options& opts, const char* list, char* problem, size_t problem_size)
{
    // Checked whole before any value is kept.
    int32_t values[max_shots];
    int n = 0;
    // Each turn takes the text up to the next comma. "10,20" gives "10", then "20" with no comma
    // after it, which ends the loop; "10," leaves an empty last item and is refused.
    for (const char* p = list;;) {
        const char* comma = strchr(p, ',');
        size_t len = comma ? size_t(comma - p) : strlen(p);
        char item[16];
        // An item has at most 15 characters, leaving room for the terminator; this must be known
        // before the copy.
        bool ok = len > 0 && len < sizeof item;
        if (ok) {
            // parse_frame_count reads up to a terminator, and the list itself is const, so each
            // item is cut out into its own buffer.
            memcpy(item, p, len);
            item[len] = 0;
        }
        int32_t v = 0;
        if (!ok || !parse_frame_count(item, &v)) {
            snprintf(problem, problem_size, "--shot: \"%s\" is not a list of frame numbers like 10,20,30", list);
            return false;
        }
        // Counts frames from earlier --shot options too: with 250 kept, six more fit and the
        // seventh finds 250 + 6 == 256. The same test keeps n inside values.
        if (opts.shot_count + n == max_shots) {
            snprintf(problem, problem_size, "--shot: more than %d frames", max_shots);
            return false;
        }
        values[n++] = v;
        if (!comma) break;
        p = comma + 1;
    }
    for (int i = 0; i < n; i++) opts.shots[opts.shot_count++] = values[i];
    return true;
}

void script_read(const char* path)
{
    // A regular file only, opened without waiting on a FIFO or device; one far
    // longer than any script (4,096 entries take under a megabyte) is not read.
    constexpr uint64_t script_max_bytes = 16u << 20;
    char why[128] = "";
    FILE* f = sheet_open(path, script_max_bytes, "script", why, sizeof why);
    if (!f) {
        // The run goes on without these lines, but not without a word.
        fprintf(stderr, "--script: can't read %s: %s; running without it\n", path, why);
        return;
    }
    char line[256];
    // Lines are taken whole: the rest of an over-long line is no line of its own.
    sheet_reader lines = {f, false};
    // The count is tested first, so the entry taken below is always inside the table. Once it is
    // full, the remaining lines are left unread.
    while (script_count < max_script_entries && sheet_next_line(lines, line, sizeof line)) {
        int frame;
        unsigned address, value;
        script_entry& e = script_table[script_count];
        // Frames are decimal, the other numbers hexadecimal: "120 W FF0010 1F" writes 0x1F to
        // 0xFF0010 at frame 120, and "120 10" is a pad entry of 0x10. A line that fits neither
        // form leaves the count as it is, so the next line reuses the slot.
        if (sscanf(line, "%d W %x %x", &frame, &address, &value) == 3) {
            e = {frame, 0, 1, address, uint8_t(value)};
            script_count++;
        } else if (sscanf(line, "%d %x", &frame, &value) == 2) {
            e = {frame, uint16_t(value), 0, 0, 0};
            script_count++;
        }
    }
    // The error flag belongs to the open stream and has to be read before fclose.
    if (ferror(f)) fprintf(stderr, "--script: reading %s failed: %s; running with the lines read before\n", path, strerror(errno));
    fclose(f);
}

// Only prints and builds the result; the caller must return it for the parse to end.
parse_result command_line_refuse(const char* problem)
{
    fprintf(stderr, "copperkettle: %s\n%s\n", problem, usage_text);
    return {true, COMMAND_LINE_REFUSED};
}

// Written by hand rather than built from the option tables, so a new option has to be added here
// as well.
void command_line_help(FILE* out)
{
    fprintf(out,
            "usage: copperkettle [DISC]\n"
            "         play; without DISC, the disc chosen at the first start\n"
            "       copperkettle --frames N [OPTION...] DISC\n"
            "         run N frames without a window\n"
            "       copperkettle --uitest PREFIX DISC\n"
            "         walk through the menu's looks and the game: pictures PREFIX_01_filter_smooth.bmp ...\n"
            "       copperkettle --apptest PREFIX [--frames N] [--shot LIST] [--state FILE] DISC\n"
            "         start the game at once: pictures PREFIX_00060.bmp ..., sound PREFIX.wav\n"
            "options of --frames:\n"
            "  --shot 10,20      pictures of these frames (PREFIX_00010.bmp)\n"
            "  --shotprefix P    their file prefix (default: shot)\n"
            "  --script FILE     pad input and memory writes by frame\n"
            "  --wav FILE        the sound, 48 kHz stereo\n"
            "  --hashlog FILE    a memory hash per frame\n"
            "  --dump PREFIX     the memories at the end\n"
            "  --state FILE      start from a saved state\n"
            "  --savestate FILE  save the state at the end\n"
            "  --bram FILE       backup RAM, loaded and saved\n"
            "  --cov FILE        a log of the interpreted code\n"
            "  --interp, --rcstats, --debug, --wide\n"
            "other options: --version, --rc-info, --movie-check, --help\n"
            "No output may be the disc image, another option's input or one of the window's\n"
            "own files (copperkettle.ini, backup_ram.bin, preview_cache.bin, ...). An option\n"
            "the chosen run does not use is refused, and so is a --shot past --frames N.\n");
}

// The first word that ends the parse wins: "--help --bogus" prints the help, "--bogus --help" is
// refused. Whatever earlier words did, such as switching a mode or reading a script, stays done.
parse_result parse_command_line(int argc, char** argv, game_options& opts)
{
    char problem[1200];
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        auto is = [arg](const char* name) { return strcmp(arg, name) == 0; };

        if (is("--version")) {
            printf("%s\n", version_text);
            return {true, 0};
        }
        if (is("--help") || is("-h")) {
            command_line_help(stdout);
            return {true, 0};
        }
        if (is("--rc-info")) {
            rc_print_info(stdout);
            return {true, rc_info_exit_status()};
        }
        if (is("--movie-check")) {
            // The exit status carries the answer too: 0 when the library loads, 1 when it doesn't.
            if (movie_load_ffmpeg()) {
                printf("ffmpeg ok\n");
                return {true, 0};
            }
            printf("ffmpeg missing: %s\n", movie_error_text());
            return {true, 1};
        }
        if (is("--debug")) {
            opts.debug = true;
            debug_ring_enable(true);
            continue;
        }
        if (is("--wide")) {
            opts.wide = true;
            wide_set_enabled(1);
            continue;
        }
        if (is("--interp")) { use_recompiled = 0; continue; }
        if (is("--rcstats")) {
            opts.rcstats = true;
            rc_hotspots_enable();
            continue;
        }
        if (const value_option* o = find_value_option(arg)) {
            // Null when the option is the last word, which is then refused like an empty value.
            const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
            if (!value || !value[0]) {
                snprintf(problem, sizeof problem, "%s needs %s", o->name, kind_text(o->kind));
                return command_line_refuse(problem);
            }
            if (is_option_word(value)) {
                snprintf(problem, sizeof problem, "%s needs %s, not the option %s", o->name, kind_text(o->kind), value);
                return command_line_refuse(problem);
            }
            if (!take_value(*o, value, opts, problem, sizeof problem)) return command_line_refuse(problem);
            // Steps over the value, so it isn't taken for a disc image on the next turn.
            i++;
            continue;
        }
        // macOS may pass a process serial number in this form to an app started from the desktop.
        // It has to be skipped before the unknown-option test, which would refuse it.
        if (strncmp(arg, "-psn", 4) == 0) continue;
        // A lone "-" is let through and becomes the disc path.
        if (arg[0] == '-' && arg[1]) {
            snprintf(problem, sizeof problem, "unknown option %s", arg);
            return command_line_refuse(problem);
        }
        if (opts.disc_path) {
            snprintf(problem, sizeof problem, "two disc images given: %s and %s", opts.disc_path, arg);
            return command_line_refuse(problem);
        }
        opts.disc_path = arg;
    }
    // Has to wait for the end of the loop, since options may come in any order and --frames may
    // follow the --wav that depends on it.
    if (!command_line_check(opts, problem, sizeof problem)) {
        parse_result r = command_line_refuse(problem);
        // Static because box_text points at it after this function has returned, when problem is
        // gone. It has the same size, so the copy isn't cut short.
        static char box[sizeof problem];
        snprintf(box, sizeof box, "%s", problem);
        // The count starts at -1, so a negative value means --frames was not given; --frames 0 is
        // a windowless run and gets no box.
        if (opts.frames < 0 && !opts.uitest_prefix && !opts.apptest_prefix) r.box_text = box;
        return r;
    }
    return {false, 0};
}
