// installer/install_places.h — where a per-user install puts things, and the
// text of the files that register it with the desktop:
//   the install folder          ~/.local/opt/copperkettle (or one the user picks)
//   the menu entry              $XDG_DATA_HOME/applications/copperkettle.desktop
//   the desktop entry           the user's desktop folder (xdg-user-dir DESKTOP, else ~/Desktop)
//   the install record          $XDG_CONFIG_HOME/copperkettle/install.ini
//   the command                 ~/.local/bin/copperkettle, a link to the installed game
#pragma once
#include <cstdint>
#include <string>

// Names in the install folder and beside it.
constexpr const char game_file[] = "copperkettle";
constexpr const char uninstall_file[] = "uninstall";
constexpr const char list_file[] = "files.txt";
constexpr const char icon_file[] = "copperkettle.png";
constexpr const char desktop_file[] = "copperkettle.desktop";
constexpr const char record_file[] = "install.ini";
constexpr const char display_version[] = "1.1";

std::string places_home();                     // $HOME (or the account's home folder)
std::string places_default_install_folder();
std::string places_applications();
// The desktop folder: what the desktop's user-dirs setting names (through
// xdg-user-dir), else ~/Desktop; *named tells which (may be null).
std::string places_desktop(bool* named = nullptr);
std::string places_config_folder();            // holds install.ini
std::string places_bin_link();
std::string places_data_folder();              // the game's saves, settings and disc (never touched here)

// A folder the install can register safely: absolute, valid UTF-8, no
// control characters (the record and the desktop entries are line-based), no
// "%" (a quoted Exec argument holding it, even doubled, is refused by launchers).
bool install_folder_usable(const char* folder);

// install.ini: the registered install folder; false when none is registered.
bool install_record_location(char* out, size_t out_size);
std::string install_record_text(const std::string& folder, uint32_t estimated_kib);

// The desktop entry of an install folder, and one argument of its Exec line.
std::string desktop_entry_text(const std::string& folder);
std::string desktop_exec_argument(const std::string& arg);
