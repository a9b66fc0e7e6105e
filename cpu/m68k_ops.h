// cpu/m68k_ops.h — the instruction handlers and the primitives that both the
// interpreter and recompiled code call. Each handler group is described once,
// as a template over where its extension words come from (cpu/m68k_handlers.h);
// the interpreter's table holds m68k_op_*, recompiled code either inlines the
// template with its opcode as a constant or calls rc_op_*.
#pragma once
#include "cpu/m68k.h"

// Primitives.
uint32_t m68k_add_flags(m68k_context* c, uint32_t src, uint32_t dst, int size, uint32_t carry_in, bool extended);
void m68k_logic_flags(m68k_context* c, uint32_t value, int size);
uint8_t m68k_abcd_core(m68k_context* c, uint8_t src, uint8_t dst);
uint8_t m68k_sbcd_core(m68k_context* c, uint8_t src, uint8_t dst);
uint32_t m68k_shift_core(m68k_context* c, int type, int left, uint32_t value, int count, int size);
bool m68k_test_condition(const m68k_context* c, int condition);

// Every handler group, once: X(name) stands for op_name (the template),
// m68k_op_name (words from the bus) and rc_op_name (words from operand_ptr).
#define M68K_HANDLER_GROUPS(X) \
    X(immediate) \
    X(logic_ccr_sr) \
    X(bit) \
    X(movep) \
    X(move) \
    X(move_from_sr) \
    X(move_to_ccr) \
    X(move_to_sr) \
    X(unary) \
    X(nbcd) \
    X(swap) \
    X(pea) \
    X(ext) \
    X(movem) \
    X(tst) \
    X(tas) \
    X(illegal) \
    X(trap) \
    X(link) \
    X(unlk) \
    X(move_usp) \
    X(reset) \
    X(nop) \
    X(stop) \
    X(rte) \
    X(rts) \
    X(trapv) \
    X(rtr) \
    X(jsr) \
    X(jmp) \
    X(lea) \
    X(chk) \
    X(addq_subq) \
    X(scc) \
    X(dbcc) \
    X(bcc) \
    X(moveq) \
    X(and_or) \
    X(divu) \
    X(divs) \
    X(abcd_sbcd) \
    X(mulu) \
    X(muls) \
    X(exg) \
    X(add_sub) \
    X(adda_suba) \
    X(addx_subx) \
    X(cmp) \
    X(cmpa) \
    X(cmpm) \
    X(eor) \
    X(shift_memory) \
    X(shift_register) \
    X(line_a) \
    X(line_f)

#define M68K_DECLARE_HANDLERS(name) \
    void m68k_op_##name(m68k_context* c, uint16_t opcode); \
    void rc_op_##name(m68k_context* c, uint16_t opcode);
M68K_HANDLER_GROUPS(M68K_DECLARE_HANDLERS)
#undef M68K_DECLARE_HANDLERS
