// app/game_main.cpp — the game program's entry: informational options answer
// at once; --apptest runs the windowed program under its script; --frames N
// runs the headless runner; otherwise the windowed program starts on the disc
// of the command line or, without one, on the disc the picker keeps in the
// per-user data folder.
#include "app/game_main.h"
#include "app/app_run.h"
#include "app/command_line.h"
#include "app/headless_runner.h"
#include "app/test_modes.h"
#include "game/game_attach.h"
#include "platform/platform.h"
#include "ui/app_icon.h"
#include "ui/picker.h"
#include <algorithm>

int game_main(int argc, char** argv)
{
    // While this lock is held the installer will not remove the program.
    win_lock_own_program();
    game_attach();
    static game_options opts;
    parse_result r = parse_command_line(argc, argv, opts);
    if (r.done) return r.exit_code;
    app_icon_use();
    test_modes.uitest_prefix = opts.uitest_prefix;
    if (opts.apptest_prefix) {
        test_modes.apptest_prefix = opts.apptest_prefix;
        test_modes.apptest_state = opts.state_path;
        test_modes.apptest_frames = opts.frames;
        test_modes.apptest_shot_count = opts.shot_count;
        std::copy(opts.shots, opts.shots + max_shots, test_modes.apptest_shots);
        return opts.disc_path ? app_run(opts.disc_path) : 1;
    }
    if (opts.frames >= 0) return headless_run(opts);
    if (opts.disc_path) return app_run(opts.disc_path);
    win_enter_app_data_dir();
    char disc[600];
    int got = disc_path_get(disc, sizeof disc);
    if (got < 0) {
        win_error_box("No window for the disc picker could be opened.");
        return 1;
    }
    // No disc chosen: the user left the picker, which is no failure.
    return got ? app_run(disc) : 0;
}
