// game/wide_hooks.cpp — the line-A hooks that replace the game's
// column-drawing instructions with versions for the widened view. u is the
// number of extra columns on the left; the view is 108 columns wider in all.
#include "console/machine.h"
#include "game/wide_frame.h"
#include "game/wide_state.h"

static void set_low_word(uint32_t& r, int32_t value)
{
    r = (r & 0xFFFF0000u) | (uint32_t(value) & 0xFFFF);
}

// CMP.W flags of d - s; X and the rest of SR stay.
static void compare_word(m68k_context* c, uint16_t d, uint16_t s)
{
    uint16_t r = uint16_t(d - s);
    uint16_t sr = c->sr & uint16_t(~(SR_N | SR_Z | SR_V | SR_C));
    if (r & 0x8000) sr |= SR_N;
    if (r == 0) sr |= SR_Z;
    if ((d ^ s) & (d ^ r) & 0x8000) sr |= SR_V;
    if (d < s) sr |= SR_C;
    c->sr = sr;
}

int wide_hook(m68k_context* c, int hook)
{
    if (hook < 1 || hook > 7) return 0;
    if (hook == 7) wide_camera_init();
    int32_t u = wide_camera_extra_left();
    // Columns are drawn 16 at a time: the first drawn column is a multiple of
    // 16 left of the view, the end is raised to the next multiple.
    int32_t first = -16 - ((u + 15) & ~15);
    int32_t end = 320 + ((WIDE_EXTRA_COLUMNS - u + 15) & ~15);

    switch (hook) {
    case 1:  // MOVEQ #-16,D5
    case 7:  // MOVEQ #0,D5
        c->d[5] = uint32_t(first);
        break;
    case 2:  // MOVE.W #320,D5
        set_low_word(c->d[5], end);
        break;
    case 3:  // MOVEQ #21,D6
        c->d[6] = uint32_t((end - first) / 16);
        break;
    case 4:  // MOVE.W D3,D1
        set_low_word(c->d[1], int32_t(c->d[3] & 0xFFFF) + u);
        break;
    case 5:  // CMPI.W #320,D1
        compare_word(c, uint16_t(c->d[1]), uint16_t(320 + WIDE_EXTRA_COLUMNS - u));
        break;
    case 6: {  // MOVE.W 8(A0),D3
        if (wide.redraw_flag) machine.work_ram[0xF754] |= 0x0C;
        uint32_t a = c->a[0];
        uint8_t kind = machine.work_ram[a & 0xFFFF];
        int32_t shift = (kind == 25 || kind == 28) ? -u : 54 - u;
        set_low_word(c->d[3], int32_t(uint16_t(wide_work_word(a + 8))) + shift);
        break;
    }
    default:
        break;
    }
    return 1;
}
