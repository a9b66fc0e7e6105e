// app/game_main.cpp — the game program's entry: informational options answer
// at once; --apptest runs the windowed program under its script; --frames N
// runs the headless runner; otherwise the windowed program starts on the disc
// of the command line or, without one, on the disc the picker keeps in the
// per-user data folder.
#include "app/game_main.h"
#include "app/app_run.h"
#include "app/command_check.h"
#include "app/command_line.h"
#include "app/headless_runner.h"
#include "app/leftovers.h"
#include "app/test_modes.h"
#include "disc/path_utf8.h"
#include "game/game_attach.h"
#include "platform/platform.h"
#include "screens/picker.h"
#include "ui/app_icon.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// How long a start waits for an installer that is writing this install.
constexpr int INSTALL_WAIT_MS = 3000;

// Said in a box to a user who started the program from the desktop (a test
// run has nobody to close one), and on standard error.
void refuse_start(const char* text, bool box)
{
    // Without a display the box is a line on standard error already.
    if (!box || win_error_box(text)) fprintf(stderr, "%s\n", text);
}

// The install this program lies in is neither updated nor removed while it
// runs; one being written right now is waited for a moment.
bool hold_install(bool box)
{
    if (win_lock_install(INSTALL_WAIT_MS) != WIN_LOCK_BUSY) return true;
    refuse_start("An update of Copper Kettle is in progress. Start it again when it has finished.", box);
    return false;
}

// Two windowed copies on one folder would each write their settings, backup
// RAM and slots over the other's: the second one leaves every file alone.
// The one that holds the folder first clears what a killed copy left half
// written (the picker's copies live in the data folder's "disc" only).
bool hold_working_folder(bool box, bool disc_copies = false)
{
    const int lock = win_lock_working_folder();
    if (lock == WIN_LOCK_BUSY) {
        refuse_start("Copper Kettle is already running from this folder.", box);
        return false;
    }
    // Without the lock (a file system without locks) another copy may be writing them right now.
    if (lock == WIN_LOCK_TAKEN) leftovers_remove(disc_copies);
    return true;
}

}  // namespace

int game_main(int argc, char** argv)
{
    // Installers from before the install's lock file look only at this lock.
    win_lock_own_program();
    game_attach();
    // The whole line is read and checked before anything is written.
    static game_options opts;
    parse_result r = parse_command_line(argc, argv, opts);
    if (r.done) {
        // Standard error has it already; a box only where there is a screen to show it.
        if (r.box_text && (getenv("DISPLAY") || getenv("WAYLAND_DISPLAY"))) {
            char shown[1600];
            utf8_shown(r.box_text, shown, sizeof shown);
            win_error_box(shown);
        }
        return r.exit_code;
    }
    app_icon_use();
    test_modes.uitest_prefix = opts.uitest_prefix;
    if (opts.apptest_prefix) {
        test_modes.apptest_prefix = opts.apptest_prefix;
        test_modes.apptest_state = opts.state_path;
        test_modes.apptest_frames = opts.frames;
        test_modes.apptest_shot_count = opts.shot_count;
        std::copy(opts.shots, opts.shots + max_shots, test_modes.apptest_shots);
        // The pictures are taken as the frame count passes each: in order, whatever the line's order.
        std::sort(test_modes.apptest_shots, test_modes.apptest_shots + opts.shot_count);
        return hold_install(false) && hold_working_folder(false) ? app_run(opts.disc_path) : 1;
    }
    // The runner writes only the files its command line names: any number may
    // run in one folder.
    if (opts.frames >= 0) return hold_install(false) ? headless_run(opts) : 1;
    const bool box = !opts.uitest_prefix;
    if (!hold_install(box)) return 1;
    if (opts.disc_path) return hold_working_folder(box) ? app_run(opts.disc_path) : 1;
    // A UI test's pictures go where its prefix leads from the folder it was
    // started in, not into the data folder the program works in from here on.
    static std::string uitest_prefix;
    if (opts.uitest_prefix && opts.uitest_prefix[0] != '/') {
        if (char* here = getcwd(nullptr, 0)) {
            uitest_prefix = std::string(here) + "/" + opts.uitest_prefix;
            free(here);
            opts.uitest_prefix = test_modes.uitest_prefix = uitest_prefix.c_str();
        }
    }
    // The data folder holds the disc, the settings and the saves: without it
    // nothing is written anywhere, the folder the program started from least.
    char why[4400];
    if (!win_enter_app_data_dir(why, sizeof why)) {
        refuse_start(why, box);
        return 1;
    }
    // Before the picker, which copies a disc into the folder.
    if (!hold_working_folder(box, true)) return 1;
    char disc[600];
    int got = disc_path_get(disc, sizeof disc);
    if (got < 0) {
        win_error_box("No window for the disc picker could be opened.");
        return 1;
    }
    // No disc chosen: the user left the picker, which is no failure.
    if (!got) return 0;
    char problem[1200];
    if (!command_line_check_stored_disc(opts, disc, problem, sizeof problem)) {
        refuse_start(problem, box);
        return 1;
    }
    return app_run(disc);
}
