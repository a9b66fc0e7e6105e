// screens/settings_look.cpp — the settings' picture options handed to the presenter.
#include "screens/settings_look.h"

present_look settings_look(const settings_block& s)
{
    return {s.filter, s.crt_mask, s.crt_curvature, s.crt_scanlines, s.crt_glow, s.screen, s.wide_fill,
            s.integer_scale};
}
