// game/wide_side.cpp — extra columns for the two screens whose background
// is a picture drawn by the graphics ASIC: the ASIC samples 48 pixels beyond
// both ends of each traced line; the samples of a finished picture are kept
// when word RAM returns to the main CPU, bound to the VRAM image buffer that
// the game's DMA then fills, and shown beside the plane that displays it.
#include "console/vdp.h"
#include "game/wide_frame.h"
#include "game/wide_state.h"
#include <cstring>

// The game's two VRAM image buffers, 0x3000 bytes each from 0x0020.
constexpr uint32_t IMAGE_BUFFERS_START = 0x0020;
constexpr uint32_t IMAGE_BUFFER_SIZE = 0x3000;

// The title picture's tiles, by which the title screen is recognised.
constexpr uint32_t TITLE_HASH = 0x7CED845A;
constexpr uint32_t TITLE_BLOCK_OFFSET = 0x600;
constexpr int TITLE_BLOCK_SIZE = 1024;

void wide_side_capture_stop()
{
    if (!wide.side_capture) return;
    wide.side_capture = 0;
    wide.side_sample_width = 0;
    vdp_wide.fetch_hook = nullptr;
    vdp_wide.dma_hook = nullptr;
}

static void capture_start(uint8_t plane, int32_t row_base)
{
    // Samples taken for another plane or rows do not belong to this picture.
    if (!wide.side_capture || wide.capture_plane != plane || wide.capture_row_base != row_base) {
        wide.side_capture = 1;
        wide.capture_plane = plane;
        wide.capture_row_base = row_base;
        wide.slot_valid[0] = wide.slot_valid[1] = 0;
    }
    wide.side_sample_width = WIDE_SIDE_WIDTH;
    vdp_wide.dma_hook = wide_hook_vram_write;
    vdp_wide.fetch_hook = wide_hook_plane_fetch;
}

void wide_side_snapshot()
{
    if (wide.side_capture) memcpy(wide.side_snapshot, wide.side_sample_buffer, WIDE_SNAPSHOT_SIZE);
}

void wide_hook_vram_write(uint32_t destination, uint32_t source, uint32_t length)
{
    if (!wide.side_capture) return;
    uint32_t o = destination - IMAGE_BUFFERS_START;
    if (o >= 2 * IMAGE_BUFFER_SIZE) return;
    uint32_t slot = o / IMAGE_BUFFER_SIZE;
    memcpy(wide.side_slots[slot], wide.side_snapshot, WIDE_SNAPSHOT_SIZE);
    wide.slot_valid[slot] = 1;
}

int wide_hook_plane_fetch(bool plane_a, int line, int x, int hscroll, int plane_row)
{
    if (!wide.side_capture || (plane_a ? 1 : 0) != wide.capture_plane) return -1;
    int row = plane_row - wide.capture_row_base;
    if (row < 0 || row >= WIDE_SNAPSHOT_LINES) return -1;
    // The game shows one buffer or the other by bit 8 of the scroll.
    int slot = (hscroll >> 8) & 1;
    if (!wide.slot_valid[slot]) return -1;
    int w = vdp.active_width;
    int g = x < 0 ? -x - 1 : x - w;
    if (g < 0 || g >= WIDE_SIDE_WIDTH) return -1;
    return wide.side_slots[slot][row * WIDE_SIDE_ROW + (x >= 0 ? WIDE_SIDE_WIDTH : 0) + g];
}

void wide_setup_title()
{
    uint32_t h = 0x811C9DC5;
    uint32_t start = uint32_t(vdp.regs[4]) * 8192 + TITLE_BLOCK_OFFSET;
    for (int k = 0; k < TITLE_BLOCK_SIZE; k++) h = (h ^ vdp.vram[(start + uint32_t(k)) & 0xFFFF]) * 16777619u;
    wide.title_match = (vdp.regs[16] & 3) == 1 && h == TITLE_HASH;

    capture_start(0, 0);
    vdp_wide.column_hook = wide_hook_title_columns;
    vdp_wide.extra_left = vdp_wide.extra_right = 42;
}

void wide_setup_special()
{
    capture_start(1, 128);
    if ((vdp.regs[16] & 3) == 1) {
        // The stage's plane repeats its left half so the extra columns show it.
        uint32_t base = uint32_t(vdp.regs[4] & 7) * 8192;
        for (uint32_t row = 16; row < 28; row++)
            for (uint32_t k = 0; k < 64; k++)
                vdp_vram_write8(uint16_t(base + row * 128 + 64 + k), vdp.vram[(base + row * 128 + k) & 0xFFFF]);
    }
    vdp_wide.extra_left = vdp_wide.extra_right = 42;
}
