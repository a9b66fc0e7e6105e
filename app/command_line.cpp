// app/command_line.cpp — option parsing for the game program. Options match
// whole arguments; a value option takes the next argument whatever it looks
// like, and one that stands last falls through to the disc-path rule.
#include "app/command_line.h"
#include "console/machine.h"
#include "cpu/m68k_run.h"
#include "disc/disc.h"
#include "game/wide_patch.h"
#include "movie/movie_ffmpeg.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

script_entry script_table[max_script_entries];
int script_count;

static const char* const version_text = "Copper Kettle 1.1";

bool parse_frame_count(const char* text, int32_t* out)
{
    errno = 0;
    long long v = strtoll(text, nullptr, 10);
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    *out = int32_t(v);
    return true;
}

void shot_list_add(game_options& opts, const char* list)
{
    const char* p = list;
    if (!*p) return;
    while (opts.shot_count < max_shots) {
        char* end;
        long v = strtol(p, &end, 10);
        opts.shots[opts.shot_count++] = int32_t(v);
        p = end;
        // Go on only past a comma that is not the last character.
        if (*p != ',' || p[1] == 0) break;
        p++;
    }
}

void script_read(const char* path)
{
    // A regular file only, opened without waiting on a FIFO or device.
    char why[128] = "";
    FILE* f = fopen_input_utf8(path, why, sizeof why);
    if (!f) {
        // The run goes on without these lines, but not without a word.
        fprintf(stderr, "--script: can't read %s: %s; running without it\n", path, why);
        return;
    }
    char line[256];
    // Lines are taken whole: the rest of an over-long line is no line of its own.
    sheet_reader lines = {f, false};
    while (script_count < max_script_entries && sheet_next_line(lines, line, sizeof line)) {
        int frame;
        unsigned address, value;
        script_entry& e = script_table[script_count];
        if (sscanf(line, "%d W %x %x", &frame, &address, &value) == 3) {
            e = {frame, 0, 1, address, uint8_t(value)};
            script_count++;
        } else if (sscanf(line, "%d %x", &frame, &value) == 2) {
            e = {frame, uint16_t(value), 0, 0, 0};
            script_count++;
        }
    }
    if (ferror(f)) fprintf(stderr, "--script: reading %s failed: %s; running with the lines read before\n", path, strerror(errno));
    fclose(f);
}

parse_result parse_command_line(int argc, char** argv, game_options& opts)
{
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        bool has_value = i + 1 < argc;
        auto is = [arg](const char* name) { return strcmp(arg, name) == 0; };

        if (is("--version")) {
            printf("%s\n", version_text);
            return {true, 0};
        }
        if (is("--rc-info")) {
            rc_print_info(stdout);
            return {true, rc_info_exit_status()};
        }
        if (is("--movie-check")) {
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
        if (has_value) {
            const char* value = argv[i + 1];
            bool matched = true;
            if (is("--frames")) {
                if (!parse_frame_count(value, &opts.frames)) {
                    fprintf(stderr, "--frames: %s is out of range (at most %d)\n", value, INT32_MAX);
                    return {true, 1};
                }
            }
            else if (is("--shot")) shot_list_add(opts, value);
            else if (is("--shotprefix")) opts.shot_prefix = value;
            else if (is("--script")) script_read(value);
            else if (is("--wav")) opts.wav_path = value;
            else if (is("--dump")) opts.dump_prefix = value;
            else if (is("--hashlog")) {
                // Every file named is created; the last one is the log, and when
                // it can't be opened the log is off and the run will say it failed.
                if (opts.hash_log) fclose(opts.hash_log);
                char why[128];
                opts.hash_log_path = value;
                opts.hash_log = fopen_log_utf8(value, why, sizeof why);
                if (!opts.hash_log) {
                    fprintf(stderr, "--hashlog: can't write %s: %s\n", value, why);
                    opts.output_failed = true;
                }
            }
            else if (is("--state")) opts.state_path = value;
            else if (is("--bram")) opts.bram_path = value;
            else if (is("--savestate")) opts.savestate_path = value;
            else if (is("--uitest")) opts.uitest_prefix = value;
            else if (is("--apptest")) opts.apptest_prefix = value;
            else if (is("--cov")) opts.coverage_path = value;
            else matched = false;
            if (matched) {
                i++;
                continue;
            }
        }
        if (strncmp(arg, "-psn", 4) == 0) continue;
        opts.disc_path = arg;
    }
    return {false, 0};
}
