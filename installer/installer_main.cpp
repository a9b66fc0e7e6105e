// installer/installer_main.cpp — the program's role from its command line and
// the install record, and its one window.
#include "installer/install_places.h"
#include "installer/installer.h"
#include "ui/app_icon.h"
#include "ui/gfx_kit.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

installer_state installer;

namespace {

void set_folder(const char* folder)
{
    snprintf(installer.install_folder, sizeof installer.install_folder, "%s", folder);
    // "/a/b/" and "/a/b" are one folder; the record and the entries name it one way.
    size_t n = strlen(installer.install_folder);
    while (n > 1 && installer.install_folder[n - 1] == '/') installer.install_folder[--n] = 0;
}

}  // namespace

void installer_select_role(int argc, char** argv)
{
    // Both options count wherever they stand in the command line.
    std::string line;
    for (int i = 1; i < argc; i++) line += std::string(argv[i]) + " ";
    installer.update_frames = 0;
    installer.message = nullptr;
    installer.notice = nullptr;
    installer.link_notice = nullptr;
    installer.failed_part_count = 0;
    installer.menu_notice = nullptr;
    installer.no_folder_chooser = false;
    installer.not_an_install = false;
    installer.waiting_for_game = false;
    bool uninstall = line.find("--uninstall") != std::string::npos;
    bool update = line.find("--update") != std::string::npos;
    // The folder this program lies in.
    char self[1024];
    std::string path = installer_self(self, sizeof self) ? self : "";
    std::string own_folder = path.substr(0, path.rfind('/'));
    if (uninstall || (!update && !installer_carries_game() && uninstall_has_work(own_folder))) {
        // Given a folder, that one; else the program's own: run from the
        // install folder (also without options, as a file manager starts
        // it), the uninstaller removes that install, itself included.
        installer.page = page_uninstall;
        // A folder given from a terminal may be relative ("."): it is shown
        // and removed by its whole path.
        set_folder(places_resolved(uninstall && argc >= 3 ? argv[2] : own_folder).c_str());
        installer.not_an_install = !uninstall_has_work(installer.install_folder);
        return;
    }
    char registered[1024];
    if (!install_record_location(registered, sizeof registered)) {
        set_folder(places_default_install_folder().c_str());
        installer.page = page_install;
        return;
    }
    set_folder(registered);
    installer.page = page_install;
    if (update) {
        installer.page = page_update;
        // Only an entry of this install's counts, not one of the user's own:
        // on the desktop, or where the install wrote it before the desktop's
        // setting moved the desktop (the update writes it anew on the desktop).
        std::string desktop = places_desktop(), written = install_record_value("DesktopShortcut");
        installer.desktop_shortcut =
            (!desktop.empty() && desktop_entry_names(desktop + "/" + desktop_file, registered)) ||
                    (!written.empty() && desktop_entry_names(written, registered))
                ? 1
                : 0;
    }
}

const char* installer_title()
{
    if (installer.page == page_update) return "Update Copper Kettle";
    if (installer.page == page_uninstall) return "Uninstall Copper Kettle";
    return "Install Copper Kettle";
}

int installer_main(int argc, char** argv)
{
    for (int i = 1; i < argc; i++)
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            std::string me = installer_name();
            printf("Usage: %s [--update | --uninstall [FOLDER]]\n"
                   "Installs Copper Kettle for the current user, updates it or removes it.\n\n"
                   "  (no option)           the install page; the installed uninstall opens its\n"
                   "                        uninstall page instead\n"
                   "  --update              install over the registered folder without a question\n"
                   "                        (waiting while the game runs), then start the game\n"
                   "  --uninstall [FOLDER]  remove the install in FOLDER (by default the folder\n"
                   "                        this program lies in); saves and settings stay\n"
                   "  -h, --help            print this and exit\n",
                   me.c_str());
            return 0;
        }
    // Under a file size limit a write past it fails with EFBIG, said as a
    // full disk, instead of the signal ending the program without a word.
    signal(SIGXFSZ, SIG_IGN);
    // The kit's own lines (no display, say) begin with this program's name.
    static std::string me;
    me = installer_name();
    gfx.name = me.c_str();
    installer_select_role(argc, argv);
    if (installer.not_an_install)
        fprintf(stderr, "%s: no Copper Kettle install in %s; nothing will be removed\n", installer_name().c_str(),
                installer.install_folder);
    app_icon_use();
    int32_t r = gfx_run(installer_title(), 320, 160, installer_page);
    if (r == gfx_no_window)
        fprintf(stderr, "%s: this program needs a desktop to show its window on\n", installer_name().c_str());
    return r <= 0 ? 1 : 0;
}
