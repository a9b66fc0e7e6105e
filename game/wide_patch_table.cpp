// game/wide_patch_table.cpp — the patch sets, one per game module. Each row
// is one of seven instruction patterns of the column-drawing code, found at
// module-specific offsets. Only the sets whose offsets are known are listed;
// further modules are added as sets of rows, in the game's module order.
#include "game/wide_patch.h"

namespace {

struct row_pattern {
    uint8_t word_count;
    uint16_t unpatched[2];
    uint16_t patched[2];
};

// Index = hook number.
constexpr row_pattern patterns[8] = {
    {0, {0, 0}, {0, 0}},
    {1, {0x7AF0, 0}, {0xA801, 0}},            // MOVEQ #-16,D5
    {2, {0x3A3C, 0x0140}, {0xA802, 0x4E71}},  // MOVE.W #320,D5
    {1, {0x7C15, 0}, {0xA803, 0}},            // MOVEQ #21,D6
    {1, {0x3203, 0}, {0xA804, 0}},            // MOVE.W D3,D1
    {2, {0x0C41, 0x0140}, {0xA805, 0x4E71}},  // CMPI.W #320,D1
    {2, {0x3628, 0x0008}, {0xA806, 0x4E71}},  // MOVE.W 8(A0),D3
    {1, {0x7A00, 0}, {0xA807, 0}},            // MOVEQ #0,D5
};

constexpr wide_patch_row hook_row(uint32_t offset, int hook)
{
    const row_pattern& p = patterns[hook];
    return {offset, p.word_count, {p.unpatched[0], p.unpatched[1]}, {p.patched[0], p.patched[1]}};
}

constexpr wide_patch_row rows[] = {
    // DEMO11A.MMD
    hook_row(0x3128, 1), hook_row(0x3130, 1), hook_row(0x3140, 1), hook_row(0x314A, 1),
    hook_row(0x3158, 1), hook_row(0x3160, 1), hook_row(0x316E, 2), hook_row(0x3178, 2),
    hook_row(0x31B8, 1), hook_row(0x31F0, 1), hook_row(0x31FE, 2), hook_row(0x326C, 3),
    hook_row(0x3500, 7), hook_row(0x350A, 7), hook_row(0x35EE, 1), hook_row(0x3B2A, 4),
    hook_row(0x3B34, 5), hook_row(0x3C54, 6),
};

constexpr wide_patch_set sets[] = {
    {"DEMO11A.MMD", 0, 18},
};

constexpr wide_patch_table table = {sets, int32_t(sizeof sets / sizeof sets[0]), rows, int32_t(sizeof rows / sizeof rows[0])};

// Every module's column-drawing code holds the same mix of patterns: 18 rows
// (14 in the modules with a shorter routine), all inside one stretch of code.
constexpr bool set_shape_ok(const wide_patch_set& s)
{
    int count[8] = {};
    for (int32_t r = s.first_row; r < s.first_row + s.row_count; r++) {
        const wide_patch_row& w = rows[r];
        if (w.offset < 0x2E74 || w.offset > 0x3D06) return false;
        int hook = w.patched[0] & 0xFF;
        if (w.patched[0] >> 8 != 0xA8 || hook < 1 || hook > 7) return false;
        count[hook]++;
    }
    const int full[8] = {0, 9, 3, 1, 1, 1, 1, 2}, short_set[8] = {0, 6, 2, 1, 1, 1, 1, 2};
    const int* want = s.row_count == 18 ? full : s.row_count == 14 ? short_set : nullptr;
    if (!want) return false;
    for (int h = 1; h < 8; h++)
        if (count[h] != want[h]) return false;
    return true;
}

constexpr bool shapes_ok()
{
    for (const wide_patch_set& s : sets)
        if (!set_shape_ok(s)) return false;
    return true;
}

static_assert(wide_patch_table_fault(table) == nullptr, "the built-in patch table is faulty");
static_assert(shapes_ok(), "a built-in patch set does not have the rows of a module's column code");

}  // namespace

const wide_patch_table wide_patch_builtin = table;
