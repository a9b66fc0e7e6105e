// console/z80_internal.h — helpers shared by the Z80 core's instruction groups.
#pragma once
#include "console/z80_core.h"

enum : uint8_t {
    Z80_FC = 0x01, Z80_FN = 0x02, Z80_FPV = 0x04, Z80_F3 = 0x08,
    Z80_FH = 0x10, Z80_F5 = 0x20, Z80_FZ = 0x40, Z80_FS = 0x80,
    Z80_F53 = Z80_F5 | Z80_F3,
};

extern uint8_t z80_parity_table[256];   // Z80_FPV when the byte has even parity
extern uint8_t z80_sz53_table[256];     // S, Z, 5 and 3 of the byte
extern uint8_t z80_sz53p_table[256];    // both of the above

int z80_exec_main(z80_state& s, uint8_t op, int index);  // index: 0 HL, 1 IX, 2 IY
int z80_exec_cb(z80_state& s, uint8_t op, bool indexed, uint16_t addr);
int z80_exec_ed(z80_state& s, uint8_t op);
int z80_block_op(z80_state& s, uint8_t op);

inline uint8_t z80_hi(uint16_t v) { return uint8_t(v >> 8); }
inline uint8_t z80_lo(uint16_t v) { return uint8_t(v); }
inline void z80_set_hi(uint16_t& p, uint8_t v) { p = uint16_t((p & 0x00FF) | (v << 8)); }
inline void z80_set_lo(uint16_t& p, uint8_t v) { p = uint16_t((p & 0xFF00) | v); }

inline uint8_t z80_a(const z80_state& s) { return uint8_t(s.af >> 8); }
inline uint8_t z80_f(const z80_state& s) { return uint8_t(s.af); }
inline void z80_set_a(z80_state& s, uint8_t v) { z80_set_hi(s.af, v); }
// Every flag write goes through here so that Q follows F.
inline void z80_set_f(z80_state& s, uint8_t v) { z80_set_lo(s.af, v); s.q = v; }

inline void z80_r_advance(z80_state& s) { s.r = uint8_t((s.r & 0x80) | ((s.r + 1) & 0x7F)); }

inline uint8_t z80_fetch8(z80_state& s) { return s.read(s.pc++); }
inline uint16_t z80_fetch16(z80_state& s)
{
    uint8_t lo = s.read(s.pc++);
    uint8_t hi = s.read(s.pc++);
    return uint16_t(lo | (hi << 8));
}
inline uint16_t z80_read16(z80_state& s, uint16_t addr)
{
    uint8_t lo = s.read(addr);
    uint8_t hi = s.read(uint16_t(addr + 1));
    return uint16_t(lo | (hi << 8));
}
inline void z80_write16(z80_state& s, uint16_t addr, uint16_t v)
{
    s.write(addr, uint8_t(v));
    s.write(uint16_t(addr + 1), uint8_t(v >> 8));
}
inline void z80_push(z80_state& s, uint16_t v)
{
    s.write(--s.sp, uint8_t(v >> 8));
    s.write(--s.sp, uint8_t(v));
}
inline uint16_t z80_pop(z80_state& s)
{
    uint8_t lo = s.read(s.sp++);
    uint8_t hi = s.read(s.sp++);
    return uint16_t(lo | (hi << 8));
}

// NZ, Z, NC, C, PO, PE, P, M
inline bool z80_condition(const z80_state& s, int cc)
{
    static const uint8_t mask[4] = {Z80_FZ, Z80_FC, Z80_FPV, Z80_FS};
    bool set = (s.af & mask[cc >> 1]) != 0;
    return (cc & 1) ? set : !set;
}

// 8-bit register by its 3-bit code (never 6); `hlr` supplies H and L, so
// passing IX or IY gives IXH/IXL or IYH/IYL.
inline uint8_t z80_reg8(const z80_state& s, int code, uint16_t hlr)
{
    switch (code) {
    case 0: return z80_hi(s.bc);
    case 1: return z80_lo(s.bc);
    case 2: return z80_hi(s.de);
    case 3: return z80_lo(s.de);
    case 4: return z80_hi(hlr);
    case 5: return z80_lo(hlr);
    default: return z80_a(s);
    }
}
inline void z80_set_reg8(z80_state& s, int code, uint16_t& hlr, uint8_t v)
{
    switch (code) {
    case 0: z80_set_hi(s.bc, v); break;
    case 1: z80_set_lo(s.bc, v); break;
    case 2: z80_set_hi(s.de, v); break;
    case 3: z80_set_lo(s.de, v); break;
    case 4: z80_set_hi(hlr, v); break;
    case 5: z80_set_lo(hlr, v); break;
    default: z80_set_a(s, v); break;
    }
}

inline uint8_t z80_add8(z80_state& s, uint8_t v, int carry)
{
    unsigned a = z80_a(s);
    unsigned r = a + v + unsigned(carry);
    uint8_t f = uint8_t(z80_sz53_table[r & 0xFF] | ((r >> 8) & Z80_FC) | ((a ^ v ^ r) & Z80_FH) |
                        (((a ^ ~unsigned(v)) & (a ^ r) & 0x80) >> 5));
    z80_set_f(s, f);
    return uint8_t(r);
}

inline uint8_t z80_sub8(z80_state& s, uint8_t v, int carry)
{
    unsigned a = z80_a(s);
    unsigned r = a - v - unsigned(carry);
    uint8_t f = uint8_t(z80_sz53_table[r & 0xFF] | ((r >> 8) & Z80_FC) | Z80_FN | ((a ^ v ^ r) & Z80_FH) |
                        (((a ^ v) & (a ^ r) & 0x80) >> 5));
    z80_set_f(s, f);
    return uint8_t(r);
}

// ADD, ADC, SUB, SBC, AND, XOR, OR, CP on A
inline void z80_alu(z80_state& s, int op, uint8_t v)
{
    uint8_t a = z80_a(s);
    switch (op) {
    case 0: z80_set_a(s, z80_add8(s, v, 0)); break;
    case 1: z80_set_a(s, z80_add8(s, v, s.af & Z80_FC)); break;
    case 2: z80_set_a(s, z80_sub8(s, v, 0)); break;
    case 3: z80_set_a(s, z80_sub8(s, v, s.af & Z80_FC)); break;
    case 4: a &= v; z80_set_a(s, a); z80_set_f(s, uint8_t(z80_sz53p_table[a] | Z80_FH)); break;
    case 5: a ^= v; z80_set_a(s, a); z80_set_f(s, z80_sz53p_table[a]); break;
    case 6: a |= v; z80_set_a(s, a); z80_set_f(s, z80_sz53p_table[a]); break;
    default:
        z80_sub8(s, v, 0);  // CP takes bits 5 and 3 from the operand
        z80_set_f(s, uint8_t((z80_f(s) & ~Z80_F53) | (v & Z80_F53)));
        break;
    }
}
