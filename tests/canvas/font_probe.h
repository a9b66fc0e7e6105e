// tests/canvas/font_probe.h — the embedded fonts read independently of the canvas
//
// A second parser instance over the same blobs, so tests can ask what a font
// holds (glyphs, advances, kerning, tables) and compare the canvas's results.
#pragma once
#include <cstdint>

bool probe_loaded(int slot);
int probe_glyph(int slot, uint32_t cp);              // 0 when the font lacks it
int probe_advance(int slot, int glyph);              // font units
int probe_kern(int slot, int glyph1, int glyph2);    // font units
float probe_scale(int slot, float size);             // size / (ascender - descender)
// Raw table fields, big-endian as stored: the table's bytes or null.
const uint8_t* probe_table(int slot, const char tag[4], uint32_t* length);
int probe_s16(const uint8_t* p);
int probe_u16(const uint8_t* p);
bool probe_has_outline(int slot, int glyph);
