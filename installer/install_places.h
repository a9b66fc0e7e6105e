// installer/install_places.h — where a per-user install puts things, and the
// text of the files that register it with the desktop:
//   the install folder          ~/.local/opt/copperkettle (or one the user picks)
//   the menu entry              $XDG_DATA_HOME/applications/copperkettle.desktop
//   the desktop entry           the user's desktop folder (user-dirs setting, else an existing ~/Desktop)
//   the install record          $XDG_CONFIG_HOME/copperkettle/install.ini
//   the command                 ~/.local/bin/copperkettle, a link to the installed game
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Names in the install folder and beside it.
constexpr const char game_file[] = "copperkettle";
constexpr const char uninstall_file[] = "uninstall";
constexpr const char list_file[] = "files.txt";
constexpr const char folders_file[] = "folders.txt";   // folders the install made, for the uninstall
constexpr const char icon_file[] = "copperkettle.png";
constexpr const char desktop_file[] = "copperkettle.desktop";
constexpr const char record_file[] = "install.ini";
constexpr const char display_version[] = "1.1";
// The cache the desktop's menu tool writes beside the menu entries.
constexpr const char menu_cache_file[] = "mimeinfo.cache";

std::string places_home();                     // $HOME (or the account's home folder)
std::string places_default_install_folder();
std::string places_applications();
// The desktop folder: what XDG_DESKTOP_DIR names in user-dirs.dirs (else in
// the environment), or with no such setting an existing ~/Desktop; *named
// tells whether a setting named it (may be null). Empty when there is no
// desktop: the setting names the home folder itself, or there is no setting
// and no ~/Desktop.
std::string places_desktop(bool* named = nullptr);
std::string places_config_folder();            // holds install.ini
std::string places_bin_link();
std::string places_data_folder();              // the game's saves, settings and disc (never touched here)

// A folder the install can register safely: absolute, valid UTF-8, no
// control characters (the record and the desktop entries are line-based), no
// "%" (the desktop's launcher looks for the Exec line's program before it
// turns "%%" into "%", so finds none and refuses the entry). Otherwise the
// failure text that says why.
const char* install_folder_problem(const char* folder);
bool install_folder_usable(const char* folder);

// install.ini: the registered install folder; false when none is registered.
bool install_record_location(char* out, size_t out_size);
// Whether two paths name one folder: the same text, or the same folder on disk.
bool same_folder(const std::string& a, const std::string& b);
// The path with every link and "." or ".." in the part of it that exists
// resolved, the rest appended as it stands; two spellings of one place give
// one text.
std::string places_resolved(const std::string& path);

// A folder holds an install of ours when our installer's list and its lock
// file (empty, as the installer makes it) are in it (plain files, not links).
bool folder_holds_install(const std::string& folder);
// The folder exists and holds something that is no install of ours nor
// what a cut-short install leaves (its lock file, temporary files): the
// user's own folder, into which nothing is written.
bool folder_holds_others_files(const std::string& folder);
// The command link leads to the game program of folder (by its text, or to
// that very file).
bool command_link_leads_to(const std::string& link, const std::string& folder);
// A desktop entry file written for the install in folder: a plain file (the
// installer writes no links) whose Path names that folder on disk, however
// either is spelled. Anything else under the name is the user's own.
bool desktop_entry_names(const std::string& entry_path, const std::string& folder);
// A plain file whose whole text is the entry this installer writes for the
// folder its Path names: an install's, though perhaps of a folder deleted
// since, so never the user's own.
bool desktop_entry_is_installers(const std::string& entry_path);
// The record also lists the folders the installs made (MadeFolder=), so
// that the uninstall of whichever install holds the record last can remove
// them, even after the install folder itself was deleted.
// It also names the desktop shortcut the install wrote (DesktopShortcut=),
// which stays the install's after the desktop's setting moves the desktop.
std::string install_record_text(const std::string& folder, uint32_t estimated_kib,
                                const std::vector<std::string>& made_folders = {},
                                const std::string& desktop_shortcut = {});
std::vector<std::string> install_record_made_folders();
// The record's value of key ("" when it has none).
std::string install_record_value(const char* key);
// The record names folder as the install's (the folder on disk, or the same
// resolved path once it is gone).
bool install_record_names(const std::string& folder);
// The folders of path that do not exist yet, outermost first, each as it
// will lie on disk.
std::vector<std::string> places_missing_folders(const std::string& path);

// The desktop entry of an install folder, and one argument of its Exec line.
std::string desktop_entry_text(const std::string& folder);
std::string desktop_exec_argument(const std::string& arg);
