// app/command_check.h — the command line checked as a whole before the
// program writes anything: the road it takes has the disc it needs, and no
// file it would write is the disc image (or one of its track files) or a file
// another option reads, and a windowed run leaves the program's own files
// (settings, lock, preview cache, backup RAM, saves/, screenshots/) alone.
#pragma once
#include <cstddef>

struct game_options;

// False with one line saying what is wrong ("no disc image given (--hashlog
// took game.iso as its file name)", "--wav would write over game.iso, the
// disc image", "--wav does nothing with --apptest (it goes with --frames N)").
bool command_line_check(const game_options& opts, char* problem, size_t problem_size);
// The same check for a windowed start without a disc on the line, once the
// working folder is the per-user one and disc_path is the disc it keeps.
bool command_line_check_stored_disc(const game_options& opts, const char* disc_path, char* problem, size_t problem_size);
