// game/wide_patch.cpp — finding the running module's patch set in word RAM
// and writing its patched or unpatched words, and the True16:9 switches.
#include "game/wide_patch.h"
#include "console/asic.h"
#include "console/machine.h"
#include "console/vdp.h"
#include "game/wide_frame.h"
#include "game/wide_state.h"
#include <cstdio>

wide_state wide;

void wide_set_enabled(uint8_t on)
{
    wide.wide_enabled = on ? 1 : 0;
}

bool wide_patch_active()
{
    return wide.patch_set_index >= 0;
}

void wide_forget_module()
{
    wide.patch_set_index = -1;
    wide.current_module = -1;
}

void wide_reset()
{
    wide.patch_set_index = -1;
    wide.module_count = -1;
    wide.current_module = -1;
    // The previous run's capture and camera must not reach into the new one:
    // the VDP keeps its widescreen controls across its own reset.
    wide.patch_applied = 0;
    wide.camera_ready = 0;
    wide.redraw_flag = 0;
    wide.title_match = 0;
    wide.side_capture = 0;
    wide.side_sample_width = 0;
    wide.slot_valid[0] = wide.slot_valid[1] = 0;
    vdp_wide = {};
    asic_side_connect(&wide.side_sample_width, wide.side_sample_buffer);
}

static uint16_t word_ram_word(uint32_t offset)
{
    return uint16_t(machine.word_ram[offset] << 8 | machine.word_ram[offset + 1]);
}

int wide_patch_match(int set_index)
{
    const wide_patch_table& t = *wide.table;
    if (set_index < 0 || set_index >= t.set_count) return -1;
    const wide_patch_set& s = t.sets[set_index];
    bool unpatched = true, patched = true;
    for (int32_t r = s.first_row; r < s.first_row + s.row_count; r++) {
        if (!unpatched && !patched) return -1;
        const wide_patch_row& row = t.rows[r];
        for (int k = 0; k < row.word_count; k++) {
            uint16_t w = word_ram_word(row.offset + 2u * k);
            if (w != row.unpatched[k]) unpatched = false;
            if (w != row.patched[k]) patched = false;
        }
    }
    return patched ? 1 : unpatched ? 0 : -1;
}

static void write_set(int set_index, bool patched)
{
    const wide_patch_table& t = *wide.table;
    const wide_patch_set& s = t.sets[set_index];
    for (int32_t r = s.first_row; r < s.first_row + s.row_count; r++) {
        const wide_patch_row& row = t.rows[r];
        const uint16_t* words = patched ? row.patched : row.unpatched;
        for (int k = 0; k < row.word_count; k++) {
            machine.word_ram[row.offset + 2u * k] = uint8_t(words[k] >> 8);
            machine.word_ram[row.offset + 2u * k + 1] = uint8_t(words[k]);
        }
    }
}

void wide_patch_update()
{
    // Only while the main CPU owns all of word RAM, so the sub CPU never sees
    // a half-written set.
    if (machine.wram_1m || !machine.ret) return;

    int r = -1;
    if (wide.patch_set_index >= 0) r = wide_patch_match(wide.patch_set_index);
    if (wide.patch_set_index < 0 || r < 0) {
        wide.patch_set_index = -1;
        for (int i = 0; i < wide.table->set_count; i++) {
            int m = wide_patch_match(i);
            if (m >= 0) {
                wide.patch_set_index = i;
                r = m;
                break;
            }
        }
        wide.camera_ready = 0;
        // Patched code found (a state saved with True16:9 on) may be past the
        // hook that starts the camera.
        if (r == 1) wide_camera_init();
    }

    wide.patch_applied = 0;
    if (wide.patch_set_index < 0) return;
    if (wide.wide_enabled != (r == 1 ? 1 : 0)) {
        write_set(wide.patch_set_index, wide.wide_enabled != 0);
        wide.camera_ready = 0;
    }
    wide.patch_applied = wide.wide_enabled;
}

bool wide_patch_use_table(const wide_patch_table* table, char* err, size_t err_size)
{
    if (!table) table = &wide_patch_builtin;
    if (const char* fault = wide_patch_table_fault(*table)) {
        if (err && err_size) snprintf(err, err_size, "%s", fault);
        return false;
    }
    wide.table = table;
    wide.patch_set_index = -1;
    return true;
}
