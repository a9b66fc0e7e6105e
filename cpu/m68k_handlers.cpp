// cpu/m68k_handlers.cpp — the out-of-line handlers: each group's template
// taking extension words from the bus (the interpreter's table) and from
// operand_ptr (recompiled code built with out-of-line handlers), and the
// primitives the rest of the program calls.
#include "cpu/m68k_handlers.h"

#define M68K_DEFINE_HANDLERS(name) \
    void m68k_op_##name(m68k_context* c, uint16_t opcode) { op_##name<false>(c, opcode); } \
    void rc_op_##name(m68k_context* c, uint16_t opcode) { op_##name<true>(c, opcode); }
M68K_HANDLER_GROUPS(M68K_DEFINE_HANDLERS)
#undef M68K_DEFINE_HANDLERS

uint32_t m68k_add_flags(m68k_context* c, uint32_t src, uint32_t dst, int size, uint32_t carry_in, bool extended)
{
    return add_with_flags(c, src, dst, size, carry_in, extended);
}

void m68k_logic_flags(m68k_context* c, uint32_t value, int size) { set_nzvc(c, nz_flags(value, size)); }
uint8_t m68k_abcd_core(m68k_context* c, uint8_t src, uint8_t dst) { return abcd_core(c, src, dst); }
uint8_t m68k_sbcd_core(m68k_context* c, uint8_t src, uint8_t dst) { return sbcd_core(c, src, dst); }
bool m68k_test_condition(const m68k_context* c, int condition) { return test_condition(c, condition); }

uint32_t m68k_shift_core(m68k_context* c, int type, int left, uint32_t value, int count, int size)
{
    return shift_core(c, type, left, value, count, size);
}
