// game/wide_patch.h — the True16:9 code patches: per game module, a set of
// instructions in word RAM that encode the screen width or the first drawn
// column, replaced by line-A hooks (0xA801-0xA807) that widen them.
#pragma once
#include <cstddef>
#include <cstdint>
#include "cpu/m68k.h"

struct wide_patch_row {
    uint32_t offset;          // byte offset in word RAM (2M order); the main CPU sees 0x200000 + offset
    uint8_t word_count;       // 1 or 2
    uint16_t unpatched[2];    // the game's words (second 0 for one-word rows)
    uint16_t patched[2];      // the hook opcode, then NOP for two-word rows
};

struct wide_patch_set {
    const char* name;         // the module's file on the disc; descriptive only
    int32_t first_row;
    int32_t row_count;
};

struct wide_patch_table {
    const wide_patch_set* sets;
    int32_t set_count;
    const wide_patch_row* rows;
    int32_t row_count;
};

extern const wide_patch_table wide_patch_builtin;   // the sets known for the game's modules

// Null when the table can be used, else what is wrong with it. A set without
// rows would match any memory, so it is refused.
constexpr const char* wide_patch_table_fault(const wide_patch_table& t)
{
    if (t.set_count < 0 || t.row_count < 0 || (t.set_count > 0 && !t.sets) || (t.row_count > 0 && !t.rows))
        return "patch table: bad counts";
    for (int32_t i = 0; i < t.set_count; i++) {
        const wide_patch_set& s = t.sets[i];
        if (s.row_count <= 0) return "patch table: a set has no rows";
        if (s.first_row < 0 || s.first_row > t.row_count - s.row_count) return "patch table: a set's rows lie outside the table";
        bool differs = false;
        for (int32_t r = s.first_row; r < s.first_row + s.row_count; r++) {
            const wide_patch_row& w = t.rows[r];
            if (w.word_count < 1 || w.word_count > 2) return "patch table: a row has a word count other than 1 or 2";
            if ((w.offset & 1) || w.offset + 2u * w.word_count > 0x40000) return "patch table: a row lies outside word RAM";
            for (int k = 0; k < w.word_count; k++) differs = differs || w.patched[k] != w.unpatched[k];
        }
        if (!differs) return "patch table: a set's patched words equal its unpatched words";
    }
    return nullptr;
}

void wide_set_enabled(uint8_t on);          // the user's setting; acts at the next wide_patch_update
bool wide_patch_active();                   // a set matched the running module
void wide_forget_module();                  // after a state load: search the set and the module again
void wide_reset();                          // power-on
int wide_patch_match(int set_index);        // 1 patched, 0 unpatched, -1 neither
void wide_patch_update();                   // applies or reverts the running module's set
int wide_hook(m68k_context* c, int hook);   // main-CPU line-A 0xA8xx; non-zero when handled

// Replaces the table of sets (null: the built-in one) and forgets the matched
// set. False with a readable error, keeping the old table, when it is faulty.
bool wide_patch_use_table(const wide_patch_table* table, char* err, size_t err_size);
