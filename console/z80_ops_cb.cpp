// console/z80_ops_cb.cpp — the CB page: rotates and shifts, BIT, RES and SET,
// on registers, (HL) or, under DD/FD, (IX+d) with the undocumented register copy.
#include "console/z80_internal.h"

// RLC, RRC, RL, RR, SLA, SRA, SLL, SRL; sets all flags.
static inline uint8_t z80_shift(z80_state& s, int kind, uint8_t v)
{
    uint8_t c, r;
    switch (kind) {
    case 0: c = v >> 7; r = uint8_t((v << 1) | c); break;
    case 1: c = v & 1; r = uint8_t((v >> 1) | (c << 7)); break;
    case 2: c = v >> 7; r = uint8_t((v << 1) | (s.af & Z80_FC)); break;
    case 3: c = v & 1; r = uint8_t((v >> 1) | ((s.af & Z80_FC) << 7)); break;
    case 4: c = v >> 7; r = uint8_t(v << 1); break;
    case 5: c = v & 1; r = uint8_t((v >> 1) | (v & 0x80)); break;
    case 6: c = v >> 7; r = uint8_t((v << 1) | 1); break;
    default: c = v & 1; r = uint8_t(v >> 1); break;
    }
    z80_set_f(s, uint8_t(z80_sz53p_table[r] | c));
    return r;
}

// `bits53` supplies flag bits 5 and 3: the register itself, or MEMPTR's
// high byte for a memory operand.
static inline void z80_bit(z80_state& s, int bit, uint8_t v, uint8_t bits53)
{
    uint8_t m = uint8_t(v & (1 << bit));
    uint8_t f = uint8_t((z80_f(s) & Z80_FC) | Z80_FH | (bits53 & Z80_F53));
    if (!m) f |= Z80_FZ | Z80_FPV;
    if (m & 0x80) f |= Z80_FS;
    z80_set_f(s, f);
}

static inline uint8_t z80_cb_result(z80_state& s, int x, int y, uint8_t v)
{
    switch (x) {
    case 0: return z80_shift(s, y, v);
    case 2: return uint8_t(v & ~(1 << y));
    default: return uint8_t(v | (1 << y));
    }
}

int z80_exec_cb(z80_state& s, uint8_t op, bool indexed, uint16_t addr)
{
    int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
    if (!indexed && z != 6) {
        uint8_t v = z80_reg8(s, z, s.hl);
        if (x == 1) {
            z80_bit(s, y, v, v);
        } else {
            z80_set_reg8(s, z, s.hl, z80_cb_result(s, x, y, v));
        }
        return 8;
    }
    if (!indexed) addr = s.hl;
    uint8_t v = s.read(addr);
    if (x == 1) {
        z80_bit(s, y, v, z80_hi(s.memptr));
        return indexed ? 16 : 12;
    }
    uint8_t r = z80_cb_result(s, x, y, v);
    s.write(addr, r);
    if (indexed && z != 6) z80_set_reg8(s, z, s.hl, r);
    return indexed ? 19 : 15;
}
