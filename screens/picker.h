// screens/picker.h — the first-run disc picker. In the per-user data folder (the
// working folder) the disc lives in "disc/", named by "disc/disc.txt". When
// there is none, a small kit window asks for the image, checks that it is the
// game's disc, tells a known release by its digest, and copies the image and
// its track files into "disc/" a megabyte at a time, cue sheets rewritten to
// name the copies.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "disc/safe_write.h"

struct known_release;

enum picker_page : int32_t {
    picker_pick = 0,
    picker_not_the_game = 1,
    picker_unknown_release = 2,
    picker_copy_failed = 3,
    picker_no_chooser = 4,     // no file chooser: the image is dropped on the window instead
    picker_copying = 5,
    picker_stored_unopened = 6,  // the disc copied earlier no longer opens: picker.reason says why
    picker_track_unreadable = 7, // a track file of the chosen disc cannot be used: picker.reason names it
};

// Why a copy failed: the body of the "Couldn't copy the disc." page.
enum picker_failure : int32_t {
    picker_failed_writing = 0,     // a file could not be read or written
    picker_failed_same_name,       // two different files of the image have one name
    picker_failed_copy_unopened,   // the copy was written but does not open as a disc
    picker_failed_said,            // a file could not be read or written: picker.reason says which and why
};

constexpr int picker_max_files = 128;
constexpr int picker_chunk = 1 << 20;   // bytes copied by one step
constexpr int picker_steps_per_frame = 8;

struct picker_state {
    int32_t state;
    char image_path[1024];                   // the chosen image
    char files[picker_max_files][1024];      // it and its track files
    int32_t file_count;
    int32_t file_index;                      // the file being copied
    FILE* source;                            // open while a plain file is being copied
    safe_file dest;                          // its temporary copy beside the destination
    int64_t copied, total;                   // bytes
    char image_name[256];                    // the image's base name
    int32_t failure;                         // picker_failure of the last failed copy
    const known_release* releases;           // the table of known releases
    char reason[512];                        // the body of pages 6 and 7, and of 3 for picker_failed_said
};
extern picker_state picker;

// The disc of the working folder: "disc/<name>" from "disc/disc.txt" when that
// names a disc that opens, else the picker's window decides (saying why the
// stored disc no longer opens; "disc/disc.txt" stays until a good copy replaces
// it). 1 with a path, 0 when the user left without one, -1 when no window could
// be shown.
int disc_path_get(char* out, size_t out_size);
bool disc_txt_read(char* out, size_t out_size);   // out holds at least 600 bytes

int32_t picker_frame();                           // kit page: 0 stay, 1 done, 2 quit
int32_t picker_browse();                          // the file chooser, then picker_check; the next state
// A chosen or dropped image: the next state. A track file a cue sheet beside it
// names stands for that sheet's whole disc.
int32_t picker_check(const char* path);
bool picker_begin_copy();                         // lists and measures the files of picker.image_path
int32_t picker_copy_step();                       // up to eight steps: 1 finished, 0 more, negative failed
int32_t picker_copy_one();                        // one step of the same; the last opens the copy
void picker_copy_abort();                         // after a failure: closes the open files, drops the partial copy

// Tests point the check at a table of their own; the program's is known_release_table.
void picker_use_releases(const known_release* table);
