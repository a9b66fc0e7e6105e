// cpu/m68k_ea.cpp — addressing primitives, sized bus access and timing rows.
#include "cpu/m68k_internal.h"

//                                         Dn An (An) (An)+ -(An) d16 d8X absW absL d16PC d8PCX imm
const uint8_t ea_time_bw[12]         = {0, 0, 4,  4,  6,  8,  10, 8,  12, 8,  10, 4};
const uint8_t ea_time_long[12]       = {0, 0, 8,  8,  10, 12, 14, 12, 16, 12, 14, 8};
const uint8_t move_dst_time_bw[12]   = {0, 0, 4,  4,  4,  8,  10, 8,  12, 0,  0,  0};
const uint8_t move_dst_time_long[12] = {0, 0, 8,  8,  8,  12, 14, 12, 16, 0,  0,  0};
const uint8_t lea_time[12]           = {0, 0, 4,  0,  0,  8,  12, 8,  12, 8,  12, 0};
const uint8_t pea_time[12]           = {0, 0, 12, 0,  0,  16, 20, 16, 20, 16, 20, 0};
const uint8_t jmp_time[12]           = {0, 0, 8,  0,  0,  10, 14, 10, 12, 10, 14, 0};
const uint8_t jsr_time[12]           = {0, 0, 16, 0,  0,  18, 22, 18, 20, 18, 22, 0};
const uint8_t movem_mr_time[12]      = {0, 0, 12, 12, 0,  16, 18, 16, 20, 16, 18, 0};
const uint8_t movem_rm_time[12]      = {0, 0, 8,  0,  8,  12, 14, 12, 16, 0,  0,  0};

uint32_t m68k_read_sized(m68k_context* c, uint32_t address, int size) { return bus_read(c, address, size); }
void m68k_write_sized(m68k_context* c, uint32_t address, int size, uint32_t value) { bus_write(c, address, size, value); }

uint32_t m68k_ea_address(m68k_context* c, int mode, int reg, int size) { return ea_address<false>(c, mode, reg, size); }
uint32_t m68k_ea_indexed(m68k_context* c, uint32_t base) { return ea_indexed<false>(c, base); }
uint32_t m68k_read_operand(m68k_context* c, int mode, int reg, int size) { return read_operand<false>(c, mode, reg, size); }
uint32_t m68k_fetch_long(m68k_context* c) { return ext_long<false>(c); }

uint32_t rc_ea_address(m68k_context* c, int mode, int reg, int size) { return ea_address<true>(c, mode, reg, size); }
uint32_t rc_ea_indexed(m68k_context* c, uint32_t base) { return ea_indexed<true>(c, base); }
uint32_t rc_read_operand(m68k_context* c, int mode, int reg, int size) { return read_operand<true>(c, mode, reg, size); }
