// cpu/m68k_ops.h — the instruction handlers and the primitives that both the
// interpreter and recompiled code call.
#pragma once
#include "cpu/m68k.h"

// Primitives.
uint32_t m68k_add_flags(m68k_context* c, uint32_t src, uint32_t dst, int size, uint32_t carry_in, bool extended);
void m68k_logic_flags(m68k_context* c, uint32_t value, int size);
uint8_t m68k_abcd_core(m68k_context* c, uint8_t src, uint8_t dst);
uint8_t m68k_sbcd_core(m68k_context* c, uint8_t src, uint8_t dst);
uint32_t m68k_shift_core(m68k_context* c, int type, int left, uint32_t value, int count, int size);
bool m68k_test_condition(const m68k_context* c, int condition);

// Interpreter handlers, one per instruction group.
#define M68K_HANDLER(name) void name(m68k_context* c, uint16_t opcode)
M68K_HANDLER(m68k_op_immediate);
M68K_HANDLER(m68k_op_logic_ccr_sr);
M68K_HANDLER(m68k_op_bit);
M68K_HANDLER(m68k_op_movep);
M68K_HANDLER(m68k_op_move);
M68K_HANDLER(m68k_op_move_from_sr);
M68K_HANDLER(m68k_op_move_to_ccr);
M68K_HANDLER(m68k_op_move_to_sr);
M68K_HANDLER(m68k_op_unary);
M68K_HANDLER(m68k_op_nbcd);
M68K_HANDLER(m68k_op_swap);
M68K_HANDLER(m68k_op_pea);
M68K_HANDLER(m68k_op_ext);
M68K_HANDLER(m68k_op_movem);
M68K_HANDLER(m68k_op_tst);
M68K_HANDLER(m68k_op_tas);
M68K_HANDLER(m68k_op_illegal);
M68K_HANDLER(m68k_op_trap);
M68K_HANDLER(m68k_op_link);
M68K_HANDLER(m68k_op_unlk);
M68K_HANDLER(m68k_op_move_usp);
M68K_HANDLER(m68k_op_reset);
M68K_HANDLER(m68k_op_nop);
M68K_HANDLER(m68k_op_stop);
M68K_HANDLER(m68k_op_rte);
M68K_HANDLER(m68k_op_rts);
M68K_HANDLER(m68k_op_trapv);
M68K_HANDLER(m68k_op_rtr);
M68K_HANDLER(m68k_op_jsr);
M68K_HANDLER(m68k_op_jmp);
M68K_HANDLER(m68k_op_lea);
M68K_HANDLER(m68k_op_chk);
M68K_HANDLER(m68k_op_addq_subq);
M68K_HANDLER(m68k_op_scc);
M68K_HANDLER(m68k_op_dbcc);
M68K_HANDLER(m68k_op_bcc);
M68K_HANDLER(m68k_op_moveq);
M68K_HANDLER(m68k_op_and_or);
M68K_HANDLER(m68k_op_divu);
M68K_HANDLER(m68k_op_divs);
M68K_HANDLER(m68k_op_abcd_sbcd);
M68K_HANDLER(m68k_op_mulu);
M68K_HANDLER(m68k_op_muls);
M68K_HANDLER(m68k_op_exg);
M68K_HANDLER(m68k_op_add_sub);
M68K_HANDLER(m68k_op_adda_suba);
M68K_HANDLER(m68k_op_addx_subx);
M68K_HANDLER(m68k_op_cmp);
M68K_HANDLER(m68k_op_cmpa);
M68K_HANDLER(m68k_op_cmpm);
M68K_HANDLER(m68k_op_eor);
M68K_HANDLER(m68k_op_shift_memory);
M68K_HANDLER(m68k_op_shift_register);
M68K_HANDLER(m68k_op_line_a);
M68K_HANDLER(m68k_op_line_f);

// Generic instruction handlers of recompiled code: the twins above that take
// extension words from operand_ptr instead of the bus.
M68K_HANDLER(rc_op_addq_subq);
M68K_HANDLER(rc_op_add_sub);
M68K_HANDLER(rc_op_bcc);
M68K_HANDLER(rc_op_bit);
M68K_HANDLER(rc_op_cmp);
M68K_HANDLER(rc_op_dbcc);
M68K_HANDLER(rc_op_divs);
M68K_HANDLER(rc_op_divu);
M68K_HANDLER(rc_op_immediate);
M68K_HANDLER(rc_op_jsr);
M68K_HANDLER(rc_op_and_or);
M68K_HANDLER(rc_op_eor);
M68K_HANDLER(rc_op_move);
M68K_HANDLER(rc_op_movem);
M68K_HANDLER(rc_op_movep);
M68K_HANDLER(rc_op_muls);
M68K_HANDLER(rc_op_mulu);
M68K_HANDLER(rc_op_unary);
M68K_HANDLER(rc_op_scc);
M68K_HANDLER(rc_op_shift_memory);
M68K_HANDLER(rc_op_move_from_sr);
M68K_HANDLER(rc_op_move_to_sr);
M68K_HANDLER(rc_op_cmpa);
#undef M68K_HANDLER
