// cpu/rc_runtime.h — what generated code uses: the checks that end a block,
// the code-word read, and the flag primitives of inline instruction forms, all
// inline so that a block's hot path makes no calls but the instructions'.
#pragma once
#include "cpu/m68k_internal.h"
#include "cpu/m68k_run.h"
#include <cstring>

// The word at address as the context sees it: the same value as
// rc_read_code_word, read directly from PRG-RAM (sub) and work RAM (main).
M68K_INLINE uint16_t rc_code_word(m68k_context* c, uint32_t address)
{
    uint32_t a = address & 0xFFFFFE;
    if (c->cpu_id != 0) {
        if ((address & 0xF80000) == 0 && rc_prg_ram) return uint16_t(rc_prg_ram[a] << 8 | rc_prg_ram[a + 1]);
    } else if (a >= 0xFF0000 && rc_work_ram) {
        uint32_t o = a & 0xFFFF;
        return uint16_t(rc_work_ram[o] << 8 | rc_work_ram[o + 1]);
    }
    return c->read16(a);
}

// Where the bytes pc .. pc + bytes - 1 stand in PRG-RAM (sub) or work RAM
// (main), so that a block compares a whole instruction at once; null where
// rc_code_word would call the bus for any of them.
M68K_INLINE const uint8_t* rc_code_span(const m68k_context* c, uint32_t pc, uint32_t bytes)
{
    uint32_t a = pc & 0xFFFFFE;
    if (c->cpu_id != 0) {
        if ((pc & 0xF80000) == 0 && rc_prg_ram && a + bytes <= 0x80000) return rc_prg_ram + a;
    } else if (a >= 0xFF0000 && rc_work_ram && (a & 0xFFFF) + bytes <= 0x10000) {
        return rc_work_ram + (a & 0xFFFF);
    }
    return nullptr;
}

// The next instruction may start in the block: below the limit, T clear and
// no interrupt to take.
M68K_INLINE bool rc_may_continue(const m68k_context* c, int32_t limit)
{
    return c->cycles < limit && !(c->sr & SR_T) && !m68k_irq_pending(c);
}

// m68k_add_flags, inline.
M68K_INLINE uint32_t rc_add_flags(m68k_context* c, uint32_t src, uint32_t dst, int size, uint32_t carry_in,
                                  bool extended)
{
    return add_with_flags(c, src, dst, size, carry_in, extended);
}
