// tests/vdp/vdp_line_reference.h — a plain pixel-by-pixel renderer of one
// active line (no widescreen hooks), for comparison with vdp_render_line.
#pragma once
#include <cstdint>
#include "console/vdp.h"

struct reference_line {
    uint32_t pixels[VDP_MAX_LINE_WIDTH];
    int width;
    uint8_t overflow;     // the sprite limits were hit on this line
    uint8_t collision;    // two opaque sprite pixels met on this line
};

void reference_render_line(int line, reference_line& out);
