// screens/settings_look.h — the presenter's look as the player's settings choose
// it: the menu's previews and the game picture are both drawn with it.
#pragma once
#include "host/settings.h"
#include "ui/present_layout.h"

present_look settings_look(const settings_block& s);   // filter, crt_*, screen, wide_fill, integer_scale
