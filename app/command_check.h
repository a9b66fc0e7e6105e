// app/command_check.h — the command line checked as a whole before the
// program writes anything: the road it takes has the disc it needs, and no
// file it would write is the disc image (or one of its track files) or a file
// another option reads.
#pragma once
#include <cstddef>

struct game_options;

// False with one line saying what is wrong ("no disc image given (--hashlog
// took game.iso as its file name)", "--wav would write over game.iso, the
// disc image").
bool command_line_check(const game_options& opts, char* problem, size_t problem_size);
