// game/wide_frame.h — True16:9 per-frame set-up: which module runs, how
// many extra columns each side gets, the camera that splits them on the action
// levels, and the VDP hooks that fill them (repeated or rearranged plane
// columns, and pixels the graphics ASIC sampled beyond each line's ends).
#pragma once
#include <cstdint>

void wide_frame_setup();      // at every frame start, after wide_patch_update
void wide_camera_init();      // the camera from the game's memory (patch found patched, hook 7)
void wide_side_snapshot();    // word RAM returned to the main CPU in 2M mode: keep the side samples

// VDP hooks (signatures of console/vdp.h).
int wide_hook_column_wrap(bool plane_a, int x, int line, int& dy);     // selection screens
int wide_hook_title_columns(bool plane_a, int x, int line, int& dy);   // title screen
int wide_hook_plane_fetch(bool plane_a, int line, int x, int hscroll, int plane_row); // side samples
void wide_hook_vram_write(uint32_t destination, uint32_t source, uint32_t length);   // binds a snapshot to a buffer

// Fixed treatments of single screens.
void wide_fix_title_plane();      // H40 screen recognised by its code at 0xFF2000
void wide_mirror_stage_plane();   // KETTLE_M.MMD in H32
void wide_setup_special();        // SPMM__.MMD in H32
void wide_setup_title();          // TITLEM.MMD in H32
