// app/headless_runner.h — runs the console without a window for a number of
// frames with scripted input, writing pictures, sound, hashes and dumps.
#pragma once
#include "app/command_line.h"

int headless_run(game_options& opts);   // the exit code
