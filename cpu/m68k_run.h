// cpu/m68k_run.h — the dispatcher: runs a context to a cycle limit through
// verified recompiled blocks or, failing that, one interpreted step at a time.
#pragma once
#include "cpu/m68k.h"
#include <cstdio>

// Recompiled code tables (constant data made by the translator).
using rc_block_fn = void (*)(m68k_context* c, int32_t limit, int entry);

struct rc_block_record {
    rc_block_fn fn;
    const uint16_t* words;          // every word of the block's instructions, in order
    const uint16_t* entry_offsets;  // per instruction, index of its opcode word in words
    uint16_t word_count;
    uint16_t entry_count;
};

constexpr uint32_t RC_NO_BLOCK = 0xFFFFFFFFu;

extern const uint32_t rc_entry_count;
extern const uint32_t rc_block_count;
extern const uint32_t rc_entry_keys[];
extern const uint32_t rc_entry_values[];
extern const rc_block_record rc_block_table[];

// A cache slot: the key, the row value it resolved to (RC_NO_BLOCK: none) and
// that value's block function (null without one), so that a hit is one line.
struct rc_cache_slot { uint32_t key, value; rc_block_fn fn; };
struct rc_cpu_stats { uint64_t blocks_run, interpreted; };

extern rc_cache_slot rc_cache[16384];
extern rc_cpu_stats rc_stats[2];
extern uint32_t* rc_hotspot_counts;   // null unless --rcstats was given
extern uint8_t use_recompiled;        // --interp clears it

// The console points these at its PRG-RAM (sub CPU) and work RAM (main CPU) so
// that code verification skips the bus callback for the two busiest memories.
extern const uint8_t* rc_prg_ram;     // 512 KiB seen by the sub CPU at 0x000000
extern const uint8_t* rc_work_ram;    // 64 KiB seen by the main CPU at 0xFF0000

void m68k_run(m68k_context* c, int32_t limit);            // until cycles >= limit (signed)
bool rc_verify_entry(m68k_context* c, uint32_t value);    // entry instruction's words match memory
uint16_t rc_read_code_word(m68k_context* c, uint32_t address);

bool rc_hotspots_enable();                // allocates the hot-spot counters; false if out of memory
void rc_print_info(FILE* out);            // the --rc-info line
int rc_info_exit_status();                // 0 with recompiled blocks, 1 without
void rc_print_stats(FILE* out);           // the --rcstats report; empties the hot-spot table
