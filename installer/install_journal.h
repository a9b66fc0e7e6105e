// installer/install_journal.h — the note an install or uninstall keeps in the
// home folder while it works: what it is doing, to which folder, and every
// folder it made or may make. The home folder is never removed, so the note
// outlives any folder of the install; it goes only once the work is done.
// A run cut short (killed, the machine off) leaves it, and the next install
// or uninstall takes over what it lists, so that the home ends as it was.
#pragma once
#include <string>
#include <vector>

constexpr const char journal_file[] = ".copperkettle-unfinished";

struct install_journal {
    bool present = false;
    std::string text;                 // as it was read, to be put back
    std::string installing;           // the folder an install was going into
    std::string removing;             // the folder an uninstall was removing
    bool record = false;              // the uninstall owned the install record
    std::string shortcut;             // the desktop shortcut the uninstall was to remove
    std::vector<std::string> made;    // folders (and the menu's cache) made for the install
};

std::string journal_path();
// False when there is none (or it is no note of ours).
bool journal_read(install_journal* j);
// Written whole; false (errno set) when it could not be.
bool journal_write(const install_journal& j);
bool journal_restore(const install_journal& before);   // the note as it was, or none
void journal_remove();
// The journal names folder (as the folder on disk, or the same resolved path).
bool journal_names(const install_journal& j, const std::string& folder);
