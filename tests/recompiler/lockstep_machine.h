// A flat 16 MiB machine for lockstep runs of the interpreter against
// recompiled code: one context, a log of data accesses, a cycle-counter port
// and an interrupt port on the bus, and a fixed way to drive runs.
#pragma once
#include "cpu/m68k_run.h"
#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Bus ports: a word read at LM_COUNTER gives the low 16 bits of the running
// context's cycle counter (as the video chip's counters do); a write to
// LM_IRQ sets the context's pending interrupt level to the value's low 3 bits.
constexpr uint32_t LM_COUNTER = 0xC00008;
constexpr uint32_t LM_IRQ = 0xA12000;
constexpr uint32_t LM_TINTED_LO = 0x300000, LM_TINTED_HI = 0x380000;  // reads XOR the cycle counter
constexpr uint32_t LM_HANDLER = 0x0F0000;  // every vector's default handler: RTE

struct lm_access {
    char kind;     // 'r' or 'w'
    uint8_t size;  // 1 or 2
    uint32_t address, value;
    bool operator==(const lm_access& o) const
    {
        return kind == o.kind && size == o.size && address == o.address && value == o.value;
    }
};

struct lm_program {
    std::string name;
    uint8_t cpu;
    uint32_t origin;              // loaded and started here
    std::vector<uint8_t> code;
    uint16_t sr = 0x2700;
    uint32_t ssp = 0x8000, usp = 0x7000;
    uint32_t a[7] = {};           // initial A0-A6
};

struct lm_machine {
    std::vector<uint8_t> mem = std::vector<uint8_t>(1 << 24);
    m68k_context c{};
    std::vector<lm_access> log;
    uint32_t code_lo = 0, code_hi = 0;  // reads here count as code fetches and are not logged
    int32_t acked = 0;                  // interrupt acknowledges seen
};

void lm_load(lm_machine& m, const lm_program& p);
void lm_select(lm_machine& m);       // the machine whose memory recompiled code reads its words from
uint16_t lm_word(const lm_machine& m, uint32_t address);

// One round of the fixed drive: what the caller does to every machine before
// m68k_run, derived from the round's random numbers; returns the limit.
struct lm_round {
    int32_t start_cycles, limit;
    int irq_level;    // -1: leave as is
    int trace;        // -1: leave, 0: clear T, 1: set T
};
lm_round lm_next_round(std::mt19937& rng);
void lm_apply_round(lm_machine& m, const lm_round& r);

// The programs: the assembled ones from bin_folder and the random streams.
std::vector<lm_program> lm_programs(const char* bin_folder);
constexpr int lm_rounds = 600;
constexpr uint32_t lm_random_streams = 64;
