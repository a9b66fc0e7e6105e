// The lockstep machine's bus, loading and the drive shared by the build-time
// trace and the tests (so the trace covers what the tests run).
#include "lockstep_machine.h"
#include <cstdio>
#include <cstring>

// Turns a flat byte array into the bus of one context. The callbacks find their machine through
// bus_user, which lm_load sets, and log data accesses and interrupt acknowledges so that two runs
// can be compared. lm_load comes first, because it resets memory, context and log. lm_select then
// points the process-wide RAM pointers at this machine, and is needed again whenever another
// machine was selected in between. A round is drawn once by lm_next_round and applied by
// lm_apply_round, so several machines can get the same one.
static lm_machine* machine_of(m68k_context* c) { return static_cast<lm_machine*>(c->bus_user); }

static bool is_code(const lm_machine* m, uint32_t a)
{
    return (a >= m->code_lo && a < m->code_hi) || (a >= LM_HANDLER && a < LM_HANDLER + 0x100);
}

// Reads of the data area come back tinted with the cycle counter, so every
// memory operand shows when its cycles were charged.
static bool tinted(uint32_t a) { return a >= LM_TINTED_LO && a < LM_TINTED_HI; }

static uint8_t lm_read8(m68k_context* c, uint32_t a)
{
    lm_machine* current = machine_of(c);
    uint8_t v = current->mem[a];
    // An even address takes the high counter byte and an odd one the low byte, as a word read
    // would: with cycles 0x1234 the two bytes are XORed with 0x12 and 0x34.
    if (tinted(a)) v ^= uint8_t(current->c.cycles >> ((a & 1) ? 0 : 8));
    if (a == LM_COUNTER) v = uint8_t(current->c.cycles >> 8);
    if (a == LM_COUNTER + 1) v = uint8_t(current->c.cycles);
    if (!is_code(current, a)) current->log.push_back({'r', 1, a, v});
    return v;
}

static uint16_t lm_read16(m68k_context* c, uint32_t a)
{
    lm_machine* current = machine_of(c);
    uint16_t v = uint16_t(current->mem[a] << 8 | current->mem[a + 1]);
    if (tinted(a)) v ^= uint16_t(current->c.cycles);
    if (a == LM_COUNTER) v = uint16_t(current->c.cycles);
    if (!is_code(current, a)) current->log.push_back({'r', 2, a, v});
    return v;
}

static void lm_write8(m68k_context* c, uint32_t a, uint8_t v)
{
    lm_machine* current = machine_of(c);
    current->mem[a] = v;
    if ((a & ~1u) == LM_IRQ) current->c.irq_level = v & 7;
    current->log.push_back({'w', 1, a, v});
}

static void lm_write16(m68k_context* c, uint32_t a, uint16_t v)
{
    lm_machine* current = machine_of(c);
    current->mem[a] = uint8_t(v >> 8);
    current->mem[a + 1] = uint8_t(v);
    if (a == LM_IRQ) current->c.irq_level = v & 7;
    current->log.push_back({'w', 2, a, v});
}

// Logged as kind 'a' with the level in the address field, so comparing logs also catches an
// interrupt taken at a different point.
static int lm_irq_ack(m68k_context* c, int level)
{
    lm_machine* current = machine_of(c);
    current->c.irq_level = 0;  // the source clears on acknowledge
    current->acked++;
    current->log.push_back({'a', 0, uint32_t(level), 0});
    return -1;
}

void lm_select(lm_machine& m)
{
    rc_prg_ram = m.mem.data();
    rc_work_ram = m.mem.data() + 0xFF0000;
}

uint16_t lm_word(const lm_machine& m, uint32_t a) { return uint16_t(m.mem[a] << 8 | m.mem[a + 1]); }

static void put_word(lm_machine& m, uint32_t a, uint16_t v)
{
    m.mem[a] = uint8_t(v >> 8);
    m.mem[a + 1] = uint8_t(v);
}

void lm_load(lm_machine& m, const lm_program& p)
{
    m68k_build_opcode_table();
    std::fill(m.mem.begin(), m.mem.end(), 0);
    for (uint32_t v = 0; v < 256; v++) {
        put_word(m, v * 4, uint16_t(LM_HANDLER >> 16));
        put_word(m, v * 4 + 2, uint16_t(LM_HANDLER));
    }
    put_word(m, LM_HANDLER, 0x4E73);  // RTE
    // Copied after the vectors and the handler, so a program with origin 0 replaces the vectors it
    // covers.
    memcpy(&m.mem[p.origin], p.code.data(), p.code.size());
    m.code_lo = p.origin;
    // The 16 extra bytes keep fetches just past the last instruction out of the data log.
    m.code_hi = p.origin + uint32_t(p.code.size()) + 16;
    m.c = {};
    m.c.read8 = lm_read8;
    m.c.read16 = lm_read16;
    m.c.write8 = lm_write8;
    m.c.write16 = lm_write16;
    m.c.irq_ack = lm_irq_ack;
    m.c.bus_user = &m;
    m.c.cpu_id = p.cpu;
    m.c.sr = p.sr;
    m.c.pc = p.origin;
    m.c.a[7] = (p.sr & SR_S) ? p.ssp : p.usp;
    m.c.other_sp = (p.sr & SR_S) ? p.usp : p.ssp;
    for (int i = 0; i < 7; i++) m.c.a[i] = p.a[i];
    // D0 starts as 0x05050505 and D1 as 0x2A2A2A2A; for D7 the factor 264 no longer fits a byte
    // and the product wraps to 0x09090908.
    for (int i = 0; i < 8; i++) m.c.d[i] = 0x01010101u * uint32_t(i * 37 + 5);
    m.log.clear();
    m.acked = 0;
}

lm_round lm_next_round(std::mt19937& rng)
{
    lm_round r;
    uint32_t x = rng();
    r.start_cycles = (x & 7) == 0 ? int32_t((x >> 3) % 24) : 0;  // sometimes a stall owed
    r.limit = int32_t((x >> 8) % 400);                             // 0 ends at once
    uint32_t y = rng();
    // One round in 16 on average raises a level from 1 to 7: y = 0x20 passes the test and gives 2
    // % 7 + 1 = 3.
    r.irq_level = (y % 16) == 0 ? int((y >> 4) % 7) + 1 : -1;
    uint32_t z = (y >> 8) % 64;
    r.trace = z == 0 ? 1 : z < 8 ? 0 : -1;
    return r;
}

void lm_apply_round(lm_machine& m, const lm_round& r)
{
    m.c.cycles = r.start_cycles;
    if (r.irq_level >= 0) m.c.irq_level = uint8_t(r.irq_level);
    if (r.trace == 1) m.c.sr |= SR_T;
    if (r.trace == 0) m.c.sr &= ~SR_T;
}
