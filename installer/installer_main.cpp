// installer/installer_main.cpp — the program's role from its command line and
// the install record, and its one window.
#include "installer/install_places.h"
#include "installer/installer.h"
#include "ui/app_icon.h"
#include "ui/gfx_kit.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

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
    installer.no_folder_chooser = false;
    if (line.find("--uninstall") != std::string::npos) {
        installer.page = page_uninstall;
        if (argc >= 3) {
            set_folder(argv[2]);
        } else {
            // The folder this program lies in: run from the install folder,
            // it removes that install, itself included.
            char self[1024];
            std::string path = installer_self(self, sizeof self) ? self : "";
            set_folder(path.substr(0, path.rfind('/')).c_str());
        }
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
    if (line.find("--update") != std::string::npos) {
        installer.page = page_update;
        struct stat st;
        installer.desktop_shortcut = stat((places_desktop() + "/" + desktop_file).c_str(), &st) == 0 ? 1 : 0;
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
    installer_select_role(argc, argv);
    app_icon_use();
    int32_t r = gfx_run(installer_title(), 320, 160, installer_page);
    if (r == gfx_no_window) fprintf(stderr, "uninstall: this program needs a desktop to show its window on\n");
    return r <= 0 ? 1 : 0;
}
