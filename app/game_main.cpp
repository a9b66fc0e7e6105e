// app/game_main.cpp — the game program's entry: informational options answer
// at once; --frames N runs the headless runner; the windowed program follows.
#include "app/game_main.h"
#include "app/command_line.h"
#include "app/headless_runner.h"
#include <cstdio>

int game_main(int argc, char** argv)
{
    static game_options opts;
    parse_result r = parse_command_line(argc, argv, opts);
    if (r.done) return r.exit_code;
    if (opts.apptest_prefix) return 1;   // the app-test mode needs the window
    if (opts.frames >= 0) return headless_run(opts);
    fprintf(stderr, "copperkettle: this build has no window yet; run it headless with --frames N DISC\n");
    return 1;
}
