// cpu/m68k_run.cpp — the dispatcher: before every step it chooses between a
// recompiled block whose words still stand in memory and one interpreted step.
#include "cpu/m68k_run.h"
#include "cpu/rc_runtime.h"
#include <cstdlib>

rc_cache_slot rc_cache[16384];
rc_cpu_stats rc_stats[2];
uint32_t* rc_hotspot_counts;
uint8_t use_recompiled = 1;
const uint8_t* rc_prg_ram;
const uint8_t* rc_work_ram;

static constexpr uint32_t hotspot_granules = 1u << 20;

uint16_t rc_read_code_word(m68k_context* c, uint32_t address) { return rc_code_word(c, address); }

static inline bool words_match(m68k_context* c, const uint16_t* want, uint32_t n)
{
    if (const uint8_t* code = rc_code_span(c, c->pc, 2 * n)) {
        for (uint32_t i = 0; i < n; i++)
            if (uint16_t(code[2 * i] << 8 | code[2 * i + 1]) != want[i]) return false;
        return true;
    }
    uint32_t address = c->pc;
    for (uint32_t i = 0; i < n; i++, address += 2)
        if (rc_read_code_word(c, address) != want[i]) return false;
    return true;
}

struct resolved_entry {
    const uint16_t* words;      // the entry instruction's words (1 to 5)
    uint32_t word_count;
    rc_block_fn fn;
};

static inline resolved_entry resolve_entry(uint32_t value)
{
    const rc_block_record& record = rc_block_table[value >> 8];
    uint32_t e = value & 0xFF;
    uint32_t first = record.entry_offsets[e];
    uint32_t end = e + 1 < record.entry_count ? record.entry_offsets[e + 1] : record.word_count;
    return {record.words + first, end - first, record.fn};
}

bool rc_verify_entry(m68k_context* c, uint32_t value)
{
    resolved_entry r = resolve_entry(value);
    return words_match(c, r.words, r.word_count);
}

// The tests of m68k_step that keep blocks away: nothing but a plain
// instruction may come next.
static inline bool block_allowed(const m68k_context* c)
{
    return !c->instruction_hook && !(c->stopped | c->halted) && !(c->sr & SR_T) && !m68k_irq_pending(c) &&
           !(c->pc & 1);
}

// The full lookup after a cache miss: the first candidate of the key that
// matches memory, or RC_NO_BLOCK. Kept out of line so the hot path stays small.
static __attribute__((noinline)) uint32_t search_block(m68k_context* c, uint32_t key, uint32_t index)
{
    rc_cache_slot& slot = rc_cache[index];
    uint32_t lo = 0, hi = rc_entry_count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (rc_entry_keys[mid] < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == rc_entry_count || rc_entry_keys[lo] != key) {
        slot = {key, RC_NO_BLOCK, nullptr};
        return RC_NO_BLOCK;
    }
    for (uint32_t r = lo; r < rc_entry_count && rc_entry_keys[r] == key; r++) {
        resolved_entry candidate = resolve_entry(rc_entry_values[r]);
        if (words_match(c, candidate.words, candidate.word_count)) {
            slot = {key, rc_entry_values[r], candidate.fn};
            return rc_entry_values[r];
        }
    }
    return RC_NO_BLOCK;  // the slot keeps what it had: the next visit searches again
}

static inline uint32_t key_of(const m68k_context* c) { return uint32_t(c->cpu_id) << 24 | (c->pc & 0xFFFFFF); }
static inline uint32_t slot_of(uint32_t key) { return ((key >> 14) ^ key) & 0x3FFF; }

// The cached block ran nothing: its words no longer stand at the PC, which it
// left as it was. Another candidate of the key may match them; true if one
// ran. Out of line, so that the hit path keeps little across its call.
static __attribute__((noinline)) bool run_other_candidate(m68k_context* c, int32_t limit)
{
    uint32_t key = key_of(c), index = slot_of(key);
    uint32_t tried = rc_cache[index].value;
    uint32_t found = search_block(c, key, index);
    if (found == RC_NO_BLOCK || found == tried) return false;
    int32_t before = c->cycles;
    rc_cache[index].fn(c, limit, int(found & 0xFF));
    rc_stats[c->cpu_id & 1].blocks_run++;
    return c->cycles != before;
}

// A hit calls the cached block at once, unverified: a block compares each
// instruction's words with memory before running it, its entry instruction
// included. A slot of another key is searched again; one that remembers that
// its key has no rows is not (an empty slot holds key 0 with no function, and
// is searched like a miss).
void m68k_run(m68k_context* c, int32_t limit)
{
    rc_cpu_stats& stats = rc_stats[c->cpu_id & 1];
    const bool blocks_on = use_recompiled && rc_entry_count;
    while (c->cycles < limit) {
        if (blocks_on && block_allowed(c)) {
            uint32_t key = key_of(c), index = slot_of(key);
            rc_cache_slot& slot = rc_cache[index];
            bool hit = slot.key == key && slot.fn;
            if (!hit && (slot.key != key || slot.value != RC_NO_BLOCK))
                hit = search_block(c, key, index) != RC_NO_BLOCK;
            if (hit) {
                int32_t before = c->cycles;
                slot.fn(c, limit, int(slot.value & 0xFF));
                stats.blocks_run++;
                if (c->cycles != before || run_other_candidate(c, limit)) continue;
            }
        }
        if (rc_hotspot_counts)
            rc_hotspot_counts[(c->cpu_id ? hotspot_granules : 0) + ((c->pc >> 4) & 0xFFFFF)]++;
        m68k_step(c);
        stats.interpreted++;
    }
}

bool rc_hotspots_enable()
{
    if (rc_hotspot_counts) return true;
    rc_hotspot_counts = static_cast<uint32_t*>(calloc(2 * size_t(hotspot_granules), sizeof(uint32_t)));
    return rc_hotspot_counts != nullptr;
}

void rc_print_info(FILE* out)
{
    fprintf(out, "%d recompiled blocks, %d entry points\n", int(rc_block_count), int(rc_entry_count));
}

int rc_info_exit_status() { return rc_block_count ? 0 : 1; }

void rc_print_stats(FILE* out)
{
    static const char* const names[2] = {"main", "sub"};
    for (int i = 0; i < 2; i++)
        fprintf(out, "%s: %llu recompiled blocks run, %llu instructions interpreted\n", names[i],
                (unsigned long long)rc_stats[i].blocks_run, (unsigned long long)rc_stats[i].interpreted);
    if (!rc_hotspot_counts) return;
    for (int n = 0; n < 12; n++) {
        // Strictly greater wins, so ties go to the main CPU, then the lower address.
        uint32_t best = 0, best_index = 0;
        for (uint32_t i = 0; i < 2 * hotspot_granules; i++) {
            if (rc_hotspot_counts[i] > best) {
                best = rc_hotspot_counts[i];
                best_index = i;
            }
        }
        if (best == 0) break;
        fprintf(out, "  %s %06x: %u\n", names[best_index / hotspot_granules], (best_index % hotspot_granules) * 16, best);
        rc_hotspot_counts[best_index] = 0;
    }
}
