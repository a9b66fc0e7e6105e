// installer/installer_pages.cpp — the installer's pages, drawn with the kit
// one frame at a time; a page runs the install or uninstall steps when asked.
#include "installer/install_lock.h"
#include "installer/install_places.h"
#include "installer/installer.h"
#include "platform/platform.h"
#include "ui/gfx_kit.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

constexpr uint32_t black = 0, grey = 0x606060;
constexpr int32_t text_room = 290;     // from x 18 to the panel's right edge

bool escape() { return gfx.key == 27; }

void hint(int32_t y, const char* text) { gfx_label(18, y, 2, grey, text); }

// The game's data folder as the user knows it: the home folder as "~".
std::string data_folder_shown()
{
    std::string data = places_data_folder(), home = places_home();
    if (home.size() > 1 && data.compare(0, home.size(), home) == 0 && data.size() > home.size() &&
        data[home.size()] == '/')
        return "~" + data.substr(home.size());
    return data;
}

void change_folder()
{
    char picked[1024];
    int r = win_pick_folder("Install Copper Kettle in...", picked, sizeof picked, gfx_modal_idle, nullptr);
    // Without a chooser the folder shown stays, and the hint says how to get one.
    installer.no_folder_chooser = r == WIN_PICK_NO_CHOOSER;
    if (r != WIN_PICK_CHOSEN) return;
    char folder[sizeof installer.install_folder];
    if (installer_folder_from_pick(picked, folder, sizeof folder))
        memcpy(installer.install_folder, folder, strlen(folder) + 1);
}

int32_t install_page()
{
    const int32_t h = gfx.height;
    page_header("INSTALL");
    if (gfx_button(18, h - 30, 84, "Install")) {
        installer.message = install_files();
        installer.page = installer.message ? page_install_oops : page_done;
    }
    if (gfx_button(108, h - 30, 84, "Cancel") || escape()) return 2;
    gfx_label(18, 46, 1, black, "Install to");
    gfx_box(18, 61, 222, 15, 0xEEEEEE);
    gfx_label_clipped(22, 62, 214, 1, 0xCF4F0B, installer.install_folder);
    if (gfx_button(246, 61, 56, "Change")) change_folder();
    gfx_checkbox(26, 86, "Desktop shortcut", &installer.desktop_shortcut);
    hint(104, installer.no_folder_chooser ? msg_no_chooser : "A menu entry is always added, so search finds it.");
    return 0;
}

int32_t done_page()
{
    const int32_t h = gfx.height;
    page_header("DONE");
    gfx_label(18, 48, 1, black, "Installed.");
    hint(64, "Pick your Vasko CD disc on first launch.");
    // What could not be made first, then what the install did instead of
    // something; four lines at most, which is all there can be.
    int32_t y = 76;
    for (int32_t i = 0; i < installer.failed_part_count && y <= 112; i++, y += 12)
        gfx_label(18, y, 2, 0x2A20E4, installer.failed_parts[i]);
    // Each of the menu entry, the desktop entry and the command has a line of
    // failure or a note, never both, so the record's failure still fits.
    for (const char* note : {installer.menu_notice, installer.notice, installer.link_notice})
        if (note && y <= 112) {
            hint(y, note);
            y += 12;
        }
    if (gfx_button(18, h - 30, 84, "Play")) {
        launch_game();
        return 1;
    }
    if (gfx_button(108, h - 30, 84, "Close") || escape()) return 1;
    return 0;
}

int32_t oops_page()
{
    page_header("OOPS");
    gfx_label(18, 48, 1, black, installer.message ? installer.message : "");
    // Back to the page that started the step, with its folder and box as they were.
    if (gfx_button(18, gfx.height - 30, 84, "Back") || escape()) installer.page -= 2;
    return 0;
}

int32_t uninstall_page()
{
    const int32_t h = gfx.height;
    page_header("UNINSTALL");
    if (installer.not_an_install) {
        // Nothing of ours is there (the program was started from some other
        // folder, or given one): nothing is offered for removal.
        gfx_label(18, 48, 1, black, "Nothing to remove here.");
        hint(64, "No Copper Kettle install in");
        gfx_label_clipped(18, 76, text_room, 2, grey, installer.install_folder);
        if (gfx_button(18, h - 30, 84, "Close") || escape()) return 2;
        return 0;
    }
    gfx_label(18, 48, 1, black, "Remove Copper Kettle?");
    hint(64, "Saves, settings and your disc stay in");
    gfx_label_clipped(18, 76, text_room, 2, grey, (data_folder_shown() + ".").c_str());
    if (gfx_button(18, h - 30, 84, "Remove")) {
        installer.message = uninstall_files();
        installer.page = installer.message ? page_uninstall_oops : page_bye;
    }
    if (gfx_button(108, h - 30, 84, "Cancel") || escape()) return 2;
    return 0;
}

int32_t bye_page()
{
    page_header("BYE");
    gfx_label(18, 48, 1, black, "Removed.");
    // What stays of the install, with why: four lines at most, which is all there can be.
    for (int32_t i = 0, y = 64; i < installer.failed_part_count && y <= 112; i++, y += 12)
        gfx_label(18, y, 2, 0x2A20E4, installer.failed_parts[i]);
    if (gfx_button(18, gfx.height - 30, 84, "Close") || escape()) return 1;
    return 0;
}

int32_t update_page()
{
    page_header("UPDATE");
    gfx_label(18, 48, 1, black, "Updating...");
    if (installer.waiting_for_game) {
        hint(64, installer.message == msg_other_installer ? msg_waiting_installer : msg_waiting);
        if (gfx_button(18, gfx.height - 30, 84, "Cancel") || escape()) return 2;
    }
    // The page is shown once before the first try blocks the window; while
    // the game runs the page stays live and tries again now and then.
    if (++installer.update_frames < 2) return 0;
    if (installer.waiting_for_game && win_time_seconds() < installer.next_try) return 0;
    // The install's lock is held from before the first file is written until
    // the game started holds it too, so a second update started alongside
    // never installs and starts a game beside this one.
    installer.message = install_files(true);
    if (!installer.message) {
        launch_game();
        install_lock_release();
        return 1;
    }
    // Only a running game, or another installer at work, is worth waiting
    // for; any other failure (a broken installer, a full disk) is said at once.
    if (installer.game_running || installer.message == msg_other_installer) {
        installer.waiting_for_game = true;
        installer.next_try = win_time_seconds() + installer.retry_pause_ms / 1000.0;
        return 0;
    }
    installer.waiting_for_game = false;
    installer.page = page_install_oops;
    return 0;
}

}  // namespace

void page_header(const char* tag)
{
    gfx_title_badge(8, 2);
    gfx_panel(8, 36, gfx.width - 16, gfx.height - 44, 0xFFFFFF, 0);
    gfx_tag(16, 30, tag);
}

bool installer_folder_from_pick(const char* picked, char* out, size_t out_size)
{
    if (!picked || !out || out_size == 0) return false;
    std::string path = picked;
    if (!path.empty() && path.back() == '/') path.pop_back();
    std::string last = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    if (strcasecmp(last.c_str(), "copperkettle") != 0) path += "/copperkettle";
    if (path.size() >= out_size) return false;
    memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

int32_t installer_page()
{
    switch (installer.page) {
    case page_install: return install_page();
    case page_done: return done_page();
    case page_install_oops:
    case page_uninstall_oops: return oops_page();
    case page_uninstall: return uninstall_page();
    case page_bye: return bye_page();
    case page_update: return update_page();
    default: return 0;
    }
}
