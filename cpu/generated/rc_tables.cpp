// cpu/generated/rc_tables.cpp — the recompiled code tables. The translator
// writes this file; until it has output, the tables are empty and every step
// is interpreted.
#include "cpu/m68k_run.h"

const uint32_t rc_entry_count = 0;
const uint32_t rc_block_count = 0;
const uint32_t rc_entry_keys[1] = {0};
const uint32_t rc_entry_values[1] = {0};
const rc_block_record rc_block_table[1] = {{nullptr, nullptr, nullptr, 0, 0}};
