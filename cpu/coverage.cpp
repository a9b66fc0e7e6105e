// cpu/coverage.cpp — the coverage table: open addressing over 2^22 slots,
// allocated on first use and kept for the whole process.
#include "cpu/coverage.h"
#include <cstdio>
#include <cstdlib>

// Records each distinct pair of tagged address and code hash in a linearly probed table, then
// prints the occupied slots as text. The enable call allocates the table and installs the hook
// that fills it. A zero key marks a free slot, and entries are never removed.
struct coverage_slot { uint32_t key, value; };

static constexpr uint32_t coverage_slots = 1u << 22;
static coverage_slot* coverage_table;

uint32_t coverage_code_hash(const uint16_t words[4])
{
    uint32_t h = 0x811C9DC5u;
    for (int i = 0; i < 4; i++) h = (h ^ words[i]) * 16777619u;
    // Zero is replaced by 1, so a recorded hash is never 0.
    return h ? h : 1;
}

void coverage_enable(m68k_context* main_cpu, m68k_context* sub_cpu)
{
    if (!coverage_table) {
        coverage_table = static_cast<coverage_slot*>(calloc(coverage_slots, sizeof(coverage_slot)));
        // A diagnostic only: without memory the run goes on and records nothing.
        if (!coverage_table) fprintf(stderr, "coverage: out of memory, nothing is recorded\n");
    }
    if (main_cpu) main_cpu->instruction_hook = coverage_hook;
    if (sub_cpu) sub_cpu->instruction_hook = coverage_hook;
}

void coverage_hook(m68k_context* c)
{
    if (!coverage_table) return;
    // The tag bits keep the key non-zero even for address 0, and bit 31 tells the sub CPU from the
    // main one.
    uint32_t key = (c->cpu_id ? 0xC0000000u : 0x40000000u) | (c->pc & 0xFFFFFF);
    uint16_t words[4];
    for (int i = 0; i < 4; i++) words[i] = c->read16(c, (c->pc + 2 * uint32_t(i)) & 0xFFFFFE);
    uint32_t value = coverage_code_hash(words);
    // The shift leaves 22 bits, exactly the slot range.
    uint32_t start = ((key * 0x9E3779B1u) ^ (value * 0x9E37u)) >> 10;
    for (uint32_t i = 0; i < coverage_slots; i++) {
        coverage_slot& s = coverage_table[(start + i) & (coverage_slots - 1)];
        if (s.key == 0) {
            s.key = key;
            s.value = value;
            return;
        }
        // The same address with different code gets its own entry. A full table drops new ones.
        if (s.key == key && s.value == value) return;
    }
}

bool coverage_write(FILE* f)
{
    if (!coverage_table) return false;
    for (uint32_t i = 0; i < coverage_slots; i++) {
        const coverage_slot& s = coverage_table[i];
        if (s.key) fprintf(f, "%c %06x %08x\n", (s.key & 0x80000000u) ? 's' : 'm', s.key & 0xFFFFFF, s.value);
    }
    return !ferror(f);
}

bool coverage_dump(const char* path)
{
    if (!coverage_table) return false;
    FILE* f = fopen(path, "w");
    if (!f) return false;
    bool ok = coverage_write(f);
    // fclose comes first so the file is closed even after a write error.
    return fclose(f) == 0 && ok;
}
