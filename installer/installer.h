// installer/installer.h — the second program, "uninstall": it installs the
// game for the current user, updates an install in place and removes it again.
// The role comes from the command line and the install record; one small kit
// window (320 x 160 units) shows the page of the current state, and a page
// runs the work when the user asks for it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

enum installer_page_id : int32_t {
    page_install = 0,
    page_done = 1,
    page_install_oops = 2,
    page_uninstall = 10,
    page_bye = 11,
    page_uninstall_oops = 12,
    page_update = 20,
};

struct installer_state {
    char install_folder[1024];        // target of every file operation
    int32_t page;                     // installer_page_id
    const char* message;              // what an OOPS page shows
    const char* notice;               // what the DONE page adds about a good install, or null
    const char* link_notice;          // ... and about the command, or null
    const char* menu_notice;          // ... and about the menu entry, or null
    char failed_parts[4][96];         // parts of a good install that could not be made (or of a good uninstall that could not be removed), with why
    int32_t failed_part_count;
    bool no_folder_chooser;           // "Change" found no chooser to run
    int32_t desktop_shortcut = 1;     // 1: an entry on the desktop too, 0: none there
    bool not_an_install;              // the uninstall role's folder holds no install of ours
    int32_t update_frames;            // frames the UPDATE page has been drawn
    bool game_running;                // the last install_files found a game holding the install's lock
    bool waiting_for_game;            // the UPDATE page waits for that game to end ...
    double next_try;                  // ... and tries again from this time (win_time_seconds)
    int32_t retry_pause_ms = 250;     // the pause between two tries
    char self_path[1024];             // the running program's file; empty: the process's own
};
extern installer_state installer;

// Texts of the failures.
extern const char msg_cant_create[];   // "Can't create that folder. Pick another one."
extern const char msg_broken[];        // "This installer is broken. Download it again."
extern const char msg_cant_write[];    // "Can't write there. Close the game or pick another folder."
extern const char msg_no_space[];      // "Ran out of space?"
extern const char msg_close_game[];    // "Close the game first."
extern const char msg_no_install[];    // the uninstall's folder holds no install of ours
extern const char msg_cant_remove[];   // the uninstall's folder cannot be written
// Why a folder cannot hold an install (install_folder_problem).
extern const char msg_folder_in_use[];    // the folder holds the user's own files and no install
extern const char msg_other_installer[];  // another installer holds the folder's lock
extern const char msg_folder_not_full[];
extern const char msg_folder_control[];
extern const char msg_folder_not_utf8[];
extern const char msg_folder_percent[];
// Notes: the desktop shortcut of a good install, and "Change" without a chooser.
extern const char msg_no_desktop[];
extern const char msg_no_desktop_either[];   // ... when the menu entry could not be made either
extern const char msg_no_chooser[];
extern const char msg_own_command[];   // a command of the user's own stays
extern const char msg_own_command_stays[];   // ... when the menu entry could not be made
extern const char msg_own_menu_entry[];     // ... a menu entry of the user's own
extern const char msg_own_desktop_entry[];  // ... a desktop entry of the user's own
extern const char msg_waiting[];       // the update waits for the game to close
extern const char msg_waiting_installer[];   // ... or for another installer

int installer_main(int argc, char** argv);            // role, window; exit code 0 (ended by a page) or 1 (closed)
std::string installer_name();                         // the running program's file name, to begin its messages with
void installer_select_role(int argc, char** argv);    // page, install folder and desktop flag from the command line and record
const char* installer_title();                        // the window title of the page chosen
int32_t installer_page();                             // kit page: 0 stay, 1 done, 2 cancelled
void page_header(const char* tag);
// The rule of "Change": a picked folder named "copperkettle" (any letter case)
// is the install folder itself, any other gets one of that name inside.
bool installer_folder_from_pick(const char* picked, char* out, size_t out_size);

// Null on success, else a failure text. With keep_lock a successful install
// still holds the install's lock (install_lock.h), for the game it starts.
const char* install_files(bool keep_lock = false);
const char* uninstall_files();
// The uninstall has something to remove for folder: an install of ours, or
// what an uninstall cut short left of one.
bool uninstall_has_work(const std::string& folder);
void launch_game();                                   // the installed game, on its own, in the install folder (with the lock, when held)
bool installer_self(char* out, size_t out_size);      // the running program's file
const char* installer_reason_shown(int e);            // why a place could not be written, as a page says it
// An entry, the record or the command that should go and could not: a line
// on the page ("The PART stays: why.") and one on stderr.
void installer_part_stays(const char* part, const std::string& path, int e);
bool installer_carries_game();                        // it is an installer (not the uninstall-only program)
void refresh_desktop_menu();                          // tells the desktop's menu that entries changed
