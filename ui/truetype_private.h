// ui/truetype_private.h — the font parser compiled into the including file with private linkage
//
// Include it from one .cpp only: that file gets its own copy of the parser, so
// it clashes with no other copy a program may link.
#pragma once
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop
