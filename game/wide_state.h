// game/wide_state.h — the True16:9 state the patch, hook and frame modules
// share. Process-wide and not part of save states: after a load the set and
// the module are searched again from memory.
#pragma once
#include <cstdint>
#include "disc/iso9660.h"
#include "game/wide_patch.h"

constexpr int WIDE_EXTRA_COLUMNS = 108;     // 320 + 108 = 428, about 16:9
constexpr int WIDE_MAX_MODULES = 160;
constexpr int WIDE_SIDE_WIDTH = 48;         // samples per line end while capturing
constexpr int WIDE_SIDE_ROW = 96;           // bytes per sampled line: left at 0, right at 48
constexpr int WIDE_SIDE_LINES = 128;        // lines in the ASIC's side table
constexpr int WIDE_SNAPSHOT_LINES = 96;     // lines kept per image buffer
constexpr int WIDE_SNAPSHOT_SIZE = WIDE_SNAPSHOT_LINES * WIDE_SIDE_ROW;

struct wide_state {
    // Code patches
    uint8_t wide_enabled = 0;
    int32_t patch_set_index = -1;
    uint8_t patch_applied = 0;
    uint8_t camera_ready = 0;
    const wide_patch_table* table = &wide_patch_builtin;

    // Running module, from the drive's position among the disc's ".MMD" files
    iso_entry module_list[WIDE_MAX_MODULES] = {};
    int32_t module_count = -1;      // -1: not listed since power-on
    int32_t current_module = -1;

    // Camera of the patched action levels
    int32_t camera_left_bound = 0;  // smallest left bound since the camera started
    int32_t camera_extra_left = 0;  // u: extra columns shown on the left, 0-108
    int32_t camera_prev_x = 0;
    uint8_t redraw_flag = 0;        // the split moved more than the game's own scroll covered

    // Fixed screens
    int32_t wrap_width = 56;
    uint8_t title_match = 0;

    // Side capture
    uint8_t side_capture = 0;
    uint8_t capture_plane = 0;      // 0 plane B, 1 plane A
    int32_t capture_row_base = 0;   // first plane row covered: 0 or 128
    int32_t side_sample_width = 0;  // read by the ASIC at every line
    uint8_t side_sample_buffer[WIDE_SIDE_LINES * WIDE_SIDE_ROW] = {};
    uint8_t side_snapshot[WIDE_SNAPSHOT_SIZE] = {};
    uint8_t side_slots[2][WIDE_SNAPSHOT_SIZE] = {};
    uint8_t slot_valid[2] = {};
};

extern wide_state wide;

int32_t wide_camera_target(int32_t x, int32_t left_bound, int32_t right_bound); // u that centres x
int32_t wide_camera_extra_left();   // the hooks' u: stored while the camera runs, else computed
void wide_camera_follow();          // per frame on patched levels in H40
void wide_side_capture_stop();      // capture off, fetch and DMA hooks emptied
int16_t wide_work_word(uint32_t address);   // signed big-endian work-RAM word at 0xFF0000 + (address & 0xFFFF)
