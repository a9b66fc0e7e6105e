// ui/canvas_fonts.h — the five embedded TrueType fonts, one per text slot
//
// The files are in ui/fonts/ (derived by tools/fonts/make_fonts.py); the build
// turns them into these arrays. A slot whose size is 0 is never loaded.
#pragma once
#include <cstdint>

#include "ui/canvas.h"

extern const unsigned char* const canvas_font_data[canvas_font_slots];
extern const uint32_t canvas_font_size[canvas_font_slots];
