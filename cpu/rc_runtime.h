// cpu/rc_runtime.h — what generated code uses: the checks that end a block,
// the code-word read, and the instruction handlers' templates, all inline so
// that a block's hot path makes no calls but the instructions' and the bus's.
#pragma once
#include "cpu/m68k_handlers.h"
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
    return c->read16(c, a);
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

// A block may take control that comes back into it itself: nothing outside
// plain instructions may be due (the dispatcher's own tests before a block).
M68K_INLINE bool rc_may_loop(const m68k_context* c)
{
    return !c->instruction_hook && !(c->stopped | c->halted);
}
