// tests/installer/fault_child.cpp — the installer's pages run once, for the
// place-fault tests: started as an ordinary user, under a file size limit or
// with the fault library preloaded, it presses the page's first button
// (Install or Remove) and prints the page that follows:
//   page=N / message=TEXT / part=LINE (each failed part) / notice=TEXT
// Arguments: the role's command line (none, or --uninstall FOLDER). CK_SELF
// names the installer file to act as; CK_NO_DESKTOP_BOX set, the INSTALL
// page's "Desktop shortcut" box starts clear.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "installer/installer.h"
#include "platform/page_headless.h"

namespace {

void report(void*, int frame)
{
    if (frame != 3) return;
    printf("page=%d\n", installer.page);
    printf("message=%s\n", installer.message ? installer.message : "");
    for (int32_t i = 0; i < installer.failed_part_count; i++) printf("part=%s\n", installer.failed_parts[i]);
    for (const char* n : {installer.notice, installer.link_notice})
        if (n) printf("notice=%s\n", n);
    fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    const char* self = getenv("CK_SELF");
    if (self) snprintf(installer.self_path, sizeof installer.self_path, "%s", self);
    if (getenv("CK_NO_DESKTOP_BOX")) installer.desktop_shortcut = 0;
    page_headless_begin(1280, 720);
    // Factor 2 on this desktop: the first button of the lower row, pressed
    // once the first frame drew it; the page after it is the third frame.
    page_headless_push(1, {PAGE_BUTTON_DOWN, 120, 274, 0, nullptr});
    page_headless_push(3, {PAGE_CLOSE, 0, 0, 0, nullptr});
    page_headless_on_frame(report, nullptr);
    std::vector<char*> args = {const_cast<char*>("copperkettle-installer")};
    for (int i = 1; i < argc; i++) args.push_back(argv[i]);
    args.push_back(nullptr);
    int r = installer_main(int(args.size()) - 1, args.data());
    page_headless_end();
    return r;
}
