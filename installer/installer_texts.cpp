// installer/installer_texts.cpp — the failure texts and notes the pages show.
#include "installer/installer.h"

// Holds the fixed texts that the install and uninstall steps return as failures and the pages draw
// as notes. A step returns a pointer to one of these arrays, or null on success, and the pages
// tell some failures apart by address rather than by wording, so each text must stay a single
// array. The header has to be included here: its extern declarations give these const arrays the
// external linkage they would otherwise lack.
const char msg_cant_create[] = "Can't create that folder. Pick another one.";
const char msg_broken[] = "This installer is broken. Download it again.";
const char msg_cant_write[] = "Can't write there. Close the game or pick another folder.";
const char msg_no_space[] = "Ran out of space?";
const char msg_close_game[] = "Close the game first.";
const char msg_no_install[] = "No Copper Kettle install there, so nothing to remove.";
const char msg_cant_remove[] = "The folder can't be written, so nothing was removed.";
const char msg_folder_in_use[] = "That folder has files of its own. Pick an empty or new one.";
// update_page compares installer.message with this array's address to decide whether to wait and
// retry; a copy of the words would not match.
const char msg_other_installer[] = "Another installer is at work there. Try again later.";
const char msg_folder_not_full[] = "That's not a full path to a folder. Pick another one.";
const char msg_folder_control[] = "The folder's name has a line break or control code.";
const char msg_folder_not_utf8[] = "The folder's name isn't UTF-8 text. Pick another one.";
const char msg_folder_percent[] = "The menu can't start a folder with % in its name.";
const char msg_no_desktop[] = "No desktop folder, so the game is in the menu only.";
const char msg_no_desktop_either[] = "No desktop folder for a shortcut either.";
const char msg_no_chooser[] = "No folder chooser found: install zenity or kdialog.";
const char msg_own_command[] = "Your own ~/.local/bin/copperkettle stays; the menu has the game.";
const char msg_own_command_stays[] = "Your own ~/.local/bin/copperkettle stays.";
const char msg_own_menu_entry[] = "Your own copperkettle.desktop in the menu stays; none added.";
const char msg_own_desktop_entry[] = "Your own copperkettle.desktop on the desktop stays; none added.";
const char msg_waiting_installer[] = "Waiting for another installer to finish; then the update goes on.";
const char msg_waiting[] = "Waiting for the game to close; then the update goes on.";
