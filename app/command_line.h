// app/command_line.h — the game program's command line: one pass over the
// arguments into the options the roads after it use. The whole line is read
// and checked before anything is opened for writing: a line that cannot be
// what the user meant is refused with one line saying why and the usage, and
// exit status 2, having written nothing.
#pragma once
#include <cstdint>
#include <cstdio>

struct script_entry {
    int32_t frame;
    uint16_t pad;       // console_pad_bits, for a pad entry
    uint8_t is_write;
    uint32_t address;   // for a write entry
    uint8_t value;
};

constexpr int max_script_entries = 4096;
constexpr int max_shots = 256;
constexpr int max_script_files = 32;
constexpr int COMMAND_LINE_REFUSED = 2;   // the exit status of a refused line

extern script_entry script_table[max_script_entries];
extern int script_count;

struct game_options {
    int32_t frames = -1;
    int32_t shots[max_shots];
    int shot_count = 0;
    const char* shot_prefix = "shot";
    bool shot_prefix_given = false;
    const char* wav_path = nullptr;
    const char* dump_prefix = nullptr;
    const char* state_path = nullptr;
    const char* bram_path = nullptr;
    const char* savestate_path = nullptr;
    const char* coverage_path = nullptr;
    const char* uitest_prefix = nullptr;
    const char* apptest_prefix = nullptr;
    const char* script_paths[max_script_files];   // every --script, in order (inputs no output may replace)
    int script_path_count = 0;
    FILE* hash_log = nullptr;                  // opened by the runner once the disc has booted
    const char* hash_log_path = nullptr;
    bool output_failed = false;   // an output could not be written: the runner ends with exit code 1
    bool rcstats = false;
    bool debug = false;
    bool wide = false;
    const char* disc_path = nullptr;
};

// What the parse decided: go on with the options, or end now with an exit code
// (an informational option was met, or the line was refused).
struct parse_result {
    bool done;
    int exit_code;
    // A plain start refused by the check of its files: the refusal, to be said
    // in a box as well (such a start mostly comes from the desktop). Else null.
    const char* box_text = nullptr;
};

// Parses argv into opts and checks the whole line (command_check.h);
// informational options print and end the parse where they stand. Options
// that act at once (--interp, --rcstats, --debug, --wide) act here; nothing is
// written.
parse_result parse_command_line(int argc, char** argv, game_options& opts);

// The refusal: "copperkettle: PROBLEM" and the short usage on stderr; exit status 2.
parse_result command_line_refuse(const char* problem);
void command_line_help(FILE* out);   // --help: the usage and every option

// "10,20,30": appends the frame numbers; false (and nothing appended) for an
// empty item, anything but digits, a value past 32 bits or more than 256 in all.
bool shot_list_add(game_options& opts, const char* list, char* problem, size_t problem_size);
void script_read(const char* path);                          // appends to script_table; warns when it can't be read
// A frame count: plain decimal digits, 0 to 2147483647; false for anything else.
bool parse_frame_count(const char* text, int32_t* out);
