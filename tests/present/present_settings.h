// A presenter's look from its fields, as the menu's rows name them.
#pragma once
#include "ui/present_layout.h"

inline present_look present_settings(int32_t filter, int32_t crt_mask, int32_t crt_curvature, int32_t crt_scanlines,
                                     int32_t crt_glow, int32_t screen, int32_t wide_fill, int32_t integer_scale)
{
    present_look s = {};
    s.filter = filter;
    s.crt_mask = crt_mask;
    s.crt_curvature = crt_curvature;
    s.crt_scanlines = crt_scanlines;
    s.crt_glow = crt_glow;
    s.screen = screen;
    s.wide_fill = wide_fill;
    s.integer_scale = integer_scale;
    return s;
}
