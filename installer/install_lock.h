// installer/install_lock.h — the install folder's lock, as the installer, the
// update and the uninstaller hold it: exclusively, taken before anything in
// the folder is written or removed and kept until the work is done. A running
// game holds it shared, so while any game runs from the folder it is refused.
// The lock file itself is never replaced by an install, so the lock a game
// holds outlasts every update.
#pragma once

// Takes the lock of the install folder (making its lock file) without
// waiting; a win_lock_result. Held already: WIN_LOCK_TAKEN at once.
int install_lock_take();
void install_lock_release();
// For the game that the update starts: the lock becomes shared and its
// descriptor is handed to the game, which so holds it before this program
// lets go; no other installer gets in between. -1 when no lock is held.
int install_lock_share();
// Whether the lock of the install folder, found busy, is held exclusively:
// by another installer, update or uninstall at work (a game holds it shared).
bool install_lock_held_by_installer();
