// cpu/m68k_ea.cpp — addressing primitives and sized bus access, out of line.
#include "cpu/m68k_internal.h"

// Gives the addressing and sized-access templates ordinary linkable names, so that callers need
// not instantiate them. The m68k_ functions use the false variant, which takes extension words
// from the bus, and the rc_ functions the true one, which takes them from the operand pool; the
// two sets must not be mixed within an instruction.
uint32_t m68k_read_sized(m68k_context* c, uint32_t address, int size) { return bus_read(c, address, size); }
void m68k_write_sized(m68k_context* c, uint32_t address, int size, uint32_t value) { bus_write(c, address, size, value); }

uint32_t m68k_ea_address(m68k_context* c, int mode, int reg, int size) { return ea_address<false>(c, mode, reg, size); }
uint32_t m68k_ea_indexed(m68k_context* c, uint32_t base) { return ea_indexed<false>(c, base); }
uint32_t m68k_read_operand(m68k_context* c, int mode, int reg, int size) { return read_operand<false>(c, mode, reg, size); }
uint32_t m68k_fetch_long(m68k_context* c) { return ext_long<false>(c); }

uint32_t rc_ea_address(m68k_context* c, int mode, int reg, int size) { return ea_address<true>(c, mode, reg, size); }
uint32_t rc_ea_indexed(m68k_context* c, uint32_t base) { return ea_indexed<true>(c, base); }
uint32_t rc_read_operand(m68k_context* c, int mode, int reg, int size) { return read_operand<true>(c, mode, reg, size); }
