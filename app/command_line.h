// app/command_line.h — the game program's command line: one pass over the
// arguments into the options the roads after it use.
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

extern script_entry script_table[max_script_entries];
extern int script_count;

struct game_options {
    int32_t frames = -1;
    int32_t shots[max_shots];
    int shot_count = 0;
    const char* shot_prefix = "shot";
    const char* wav_path = nullptr;
    const char* dump_prefix = nullptr;
    const char* state_path = nullptr;
    const char* bram_path = nullptr;
    const char* savestate_path = nullptr;
    const char* coverage_path = nullptr;
    const char* uitest_prefix = nullptr;
    const char* apptest_prefix = nullptr;
    FILE* hash_log = nullptr;
    const char* hash_log_path = nullptr;
    bool output_failed = false;   // an output could not be written: the runner ends with exit code 1
    bool rcstats = false;
    bool debug = false;
    bool wide = false;
    const char* disc_path = nullptr;
};

// What the parse decided: go on with the options, or end now with an exit code
// (an informational option was met).
struct parse_result {
    bool done;
    int exit_code;
};

// Parses argv into opts; informational options print and end the parse.
// Options that act at once (--interp, --rcstats) act here.
parse_result parse_command_line(int argc, char** argv, game_options& opts);

void shot_list_add(game_options& opts, const char* list);   // "10,20,,30"
void script_read(const char* path);                          // appends to script_table; warns when it can't be read
// Like atoi (leading blanks, a sign, digits up to the first other character, 0
// without digits); false for a value outside the 32-bit range.
bool parse_frame_count(const char* text, int32_t* out);
