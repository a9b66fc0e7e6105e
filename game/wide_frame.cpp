// game/wide_frame.cpp — the per-frame choice of extra widths and VDP hooks,
// by the running module (the ".MMD" file the drive is reading) and the
// screen's mode.
#include "game/wide_frame.h"
#include "console/cd_drive.h"
#include "console/vdp.h"
#include "game/wide_state.h"
#include "disc/iso9660.h"
#include <cstring>

constexpr int ROOT_LISTING = 256;

static void list_modules()
{
    static iso_entry root[ROOT_LISTING];
    int n = iso_list_root(root, ROOT_LISTING);
    if (n > ROOT_LISTING) n = ROOT_LISTING;
    int kept = 0;
    for (int i = 0; i < n && kept < WIDE_MAX_MODULES; i++) {
        size_t len = strlen(root[i].name);
        if (len > 4 && strcmp(root[i].name + len - 4, ".MMD") == 0) wide.module_list[kept++] = root[i];
    }
    wide.module_count = kept;
}

static void follow_drive()
{
    int64_t lba = cd_drive.lba;
    for (int i = 0; i < wide.module_count; i++) {
        const iso_entry& m = wide.module_list[i];
        int64_t sectors = (int64_t(m.size) + 2047) / 2048;
        if (m.lba <= lba && lba < m.lba + sectors) {
            wide.current_module = i;
            return;
        }
    }
}

static bool module_is(const char* name)
{
    return wide.current_module >= 0 && wide.current_module < wide.module_count
        && strcmp(wide.module_list[wide.current_module].name, name) == 0;
}

// The H40 screen drawn by the code that starts with these words at 0xFF2000.
static bool title_code_present()
{
    static const uint16_t code[8] = {0x21FC, 0x00FF, 0x2170, 0xFD08, 0x41F8, 0x8000, 0x3E3C, 0x1EFF};
    for (int i = 0; i < 8; i++)
        if (uint16_t(wide_work_word(0x2000 + 2u * i)) != code[i]) return false;
    return true;
}

void wide_frame_setup()
{
    vdp_wide.extra_left = vdp_wide.extra_right = 0;
    vdp_wide.column_hook = nullptr;

    if (wide.module_count < 0) list_modules();
    if (cd_drive.state == cdd_reading && wide.module_count > 0) follow_drive();

    int width = vdp.active_width;
    bool special = false, title = false;
    if (wide.wide_enabled) {
        // The screens below show no ASIC image: a capture left on from the
        // title screen or the special stage would fill their extra columns.
        if (width == 320 && title_code_present()) {
            wide_side_capture_stop();
            wide_fix_title_plane();
            return;
        }
        if (module_is("STSEL_.MMD") || module_is("SOSEL_.MMD") || module_is("DUMMY4.MMD")) {
            wide_side_capture_stop();
            wide.wrap_width = 56;
            vdp_wide.column_hook = wide_hook_column_wrap;
            vdp_wide.extra_left = vdp_wide.extra_right = width == 320 ? 54 : 42;
            return;
        }
        if (width == 256 && module_is("KETTLE_M.MMD")) {
            wide_side_capture_stop();
            wide_mirror_stage_plane();
            return;
        }
        special = module_is("SPMM__.MMD");
        title = module_is("TITLEM.MMD");
    }
    if (special && width == 256) {
        wide_setup_special();
        return;
    }
    if (title && width == 256) {
        wide_setup_title();
        return;
    }
    // The title screen or special stage in H40 keeps its capture state.
    if (!special && !title) wide_side_capture_stop();
    wide_camera_follow();
}
