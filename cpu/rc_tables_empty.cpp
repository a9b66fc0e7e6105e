// cpu/rc_tables_empty.cpp — the recompiled code tables of a program without
// recompiled code: empty, so every step is interpreted. A program with
// recompiled code links the translator's tables, which take their place.
#include "cpu/m68k_run.h"

const uint32_t rc_entry_count = 0;
const uint32_t rc_block_count = 0;
const uint32_t rc_entry_keys[1] = {0};
const uint32_t rc_entry_values[1] = {0};
const rc_block_record rc_block_table[1] = {{nullptr, nullptr, nullptr, 0, 0}};
