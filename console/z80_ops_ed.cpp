// console/z80_ops_ed.cpp — the ED page: 16-bit arithmetic, I/O through C,
// NEG, RETN/RETI, IM, the I and R moves, RRD/RLD and the block instructions.
// Any index prefix before ED is ignored; HL is always HL here.
#include "console/z80_internal.h"

// Decodes the second byte of an ED instruction, runs it against the shared CPU state and returns
// its T-states. The low three bits select the operation and bits 3-5 the register, pair or
// variant; block opcodes go on to z80_block_op. That performs one step per call and repeats by
// moving PC back onto the instruction, so a long copy is many separate executions. Callers must
// already have moved PC past both opcode bytes.
static inline uint16_t& z80_ed_pair(z80_state& s, int code)
{
    switch (code) {
    case 0: return s.bc;
    case 1: return s.de;
    case 2: return s.hl;
    default: return s.sp;
    }
}

// Works in 32 bits so that bit 16 of the sum is the carry. Overflow needs operands of equal sign
// and a result of the other, and shifting bit 15 down by 13 lands it on P/V: 0x7FFF + 1 gives
// 0x8000 with S, H and P/V set. Z covers all 16 bits.
static void z80_adc16(z80_state& s, uint16_t v)
{
    unsigned a = s.hl;
    unsigned r = a + v + (s.af & Z80_FC);
    s.memptr = uint16_t(a + 1);
    s.hl = uint16_t(r);
    z80_set_f(s, uint8_t(((r >> 8) & (Z80_FS | Z80_F53)) | ((r & 0xFFFF) ? 0 : Z80_FZ) | ((r >> 16) & Z80_FC) |
                         (((a ^ v ^ r) >> 8) & Z80_FH) | ((~(a ^ v) & (a ^ r) & 0x8000) >> 13)));
}

// A borrow wraps the unsigned difference, so bit 16 again holds the carry: 0 - 1 gives 0xFFFFFFFF,
// hence HL = 0xFFFF with C set. Overflow here needs operands of different sign.
static void z80_sbc16(z80_state& s, uint16_t v)
{
    unsigned a = s.hl;
    unsigned r = a - v - (s.af & Z80_FC);
    s.memptr = uint16_t(a + 1);
    s.hl = uint16_t(r);
    z80_set_f(s, uint8_t(((r >> 8) & (Z80_FS | Z80_F53)) | ((r & 0xFFFF) ? 0 : Z80_FZ) | ((r >> 16) & Z80_FC) |
                         Z80_FN | (((a ^ v ^ r) >> 8) & Z80_FH) | (((a ^ v) & (a ^ r) & 0x8000) >> 13)));
}

int z80_exec_ed(z80_state& s, uint8_t op)
{
    // Only 0xA0-0xA3, 0xA8-0xAB, 0xB0-0xB3 and 0xB8-0xBB are block instructions; the other opcodes
    // from 0xA0 up, and those below 0x40, do nothing for 8 T-states.
    if (op >= 0xA0) {
        if (op < 0xC0 && (op & 0x04) == 0 && (op & 0x20)) return z80_block_op(s, op);
        return 8;
    }
    if (op < 0x40) return 8;

    int y = (op >> 3) & 7;
    switch (op & 7) {
    case 0: {  // IN r,(C); y = 6 sets the flags only
        uint8_t v = s.in(s.bc);
        // Must come before the register is stored, because IN B,(C) and IN C,(C) change BC.
        s.memptr = uint16_t(s.bc + 1);
        if (y != 6) z80_set_reg8(s, y, s.hl, v);
        z80_set_f(s, uint8_t((z80_f(s) & Z80_FC) | z80_sz53p_table[v]));
        return 12;
    }
    case 1:  // OUT (C),r; y = 6 writes 0 on the NMOS part
        s.out(s.bc, y == 6 ? 0 : z80_reg8(s, y, s.hl));
        s.memptr = uint16_t(s.bc + 1);
        return 12;
    case 2:
        if (y & 1)
            z80_adc16(s, z80_ed_pair(s, y >> 1));
        else
            z80_sbc16(s, z80_ed_pair(s, y >> 1));
        return 15;
    case 3: {
        uint16_t addr = z80_fetch16(s);
        if (y & 1)
            z80_ed_pair(s, y >> 1) = z80_read16(s, addr);
        else
            z80_write16(s, addr, z80_ed_pair(s, y >> 1));
        s.memptr = uint16_t(addr + 1);
        return 20;
    }
    case 4: {  // NEG and its mirrors
        uint8_t a = z80_a(s);
        // The old A travels as the operand, so A is zeroed first to make the subtraction 0 - a.
        z80_set_a(s, 0);
        z80_set_a(s, z80_sub8(s, a, 0));
        return 8;
    }
    case 5:  // RETN, RETI and the mirrors: all copy IFF2 to IFF1
        s.iff1 = s.iff2;
        s.pc = z80_pop(s);
        s.memptr = s.pc;
        return 14;
    case 6: {  // IM: 46/4E/66/6E 0, 56/76 1, 5E/7E 2
        static const uint8_t mode[4] = {0, 0, 1, 2};
        s.im = mode[y & 3];
        return 8;
    }
    default:
        switch (y) {
        case 0: s.i = z80_a(s); return 9;  // LD I,A
        case 1: s.r = z80_a(s); return 9;  // LD R,A
        case 2: case 3: {                    // LD A,I / LD A,R
            uint8_t v = y == 2 ? s.i : s.r;
            z80_set_a(s, v);
            z80_set_f(s, uint8_t((z80_f(s) & Z80_FC) | z80_sz53_table[v] | (s.iff2 ? Z80_FPV : 0)));
            s.ld_a_ir = 1;
            return 9;
        }
        case 4: case 5: {  // RRD / RLD
            uint8_t a = z80_a(s);
            uint8_t v = s.read(s.hl);
            uint8_t m;
            // With A = 0x12 and 0x34 in memory, RRD leaves 0x23 in memory and A = 0x14; RLD leaves
            // 0x42 and A = 0x13. The high nibble of A never moves.
            if (y == 4) {
                m = uint8_t((a << 4) | (v >> 4));
                a = uint8_t((a & 0xF0) | (v & 0x0F));
            } else {
                m = uint8_t((v << 4) | (a & 0x0F));
                a = uint8_t((a & 0xF0) | (v >> 4));
            }
            s.write(s.hl, m);
            z80_set_a(s, a);
            z80_set_f(s, uint8_t((z80_f(s) & Z80_FC) | z80_sz53p_table[a]));
            s.memptr = uint16_t(s.hl + 1);
            return 18;
        }
        default:
            return 8;
        }
    }
}

// LDI/LDD/CPI/CPD/INI/IND/OUTI/OUTD and their repeating forms (bit 4 of op).
int z80_block_op(z80_state& s, uint8_t op)
{
    int step = (op & 0x08) ? -1 : 1;
    bool repeat = (op & 0x10) != 0;
    uint8_t a = z80_a(s);
    uint8_t f;
    bool again;
    uint8_t io_value = 0;

    switch (op & 3) {
    case 0: {  // LDI
        uint8_t v = s.read(s.hl);
        s.write(s.de, v);
        s.hl = uint16_t(s.hl + step);
        s.de = uint16_t(s.de + step);
        // BC = 0 on entry wraps to 0xFFFF, so a repeating copy then runs 65536 steps.
        s.bc = uint16_t(s.bc - 1);
        // Bits 3 and 5 of F come from bits 3 and 1 of this sum, hence the shift by 4.
        uint8_t n = uint8_t(v + a);
        f = uint8_t((z80_f(s) & (Z80_FS | Z80_FZ | Z80_FC)) | (s.bc ? Z80_FPV : 0) | (n & Z80_F3) |
                    ((n << 4) & Z80_F5));
        again = s.bc != 0;
        break;
    }
    case 1: {  // CPI
        uint8_t v = s.read(s.hl);
        uint8_t r = uint8_t(a - v);
        uint8_t h = uint8_t((a ^ v ^ r) & Z80_FH);
        uint8_t n = uint8_t(r - (h ? 1 : 0));
        s.hl = uint16_t(s.hl + step);
        s.memptr = uint16_t(s.memptr + step);
        s.bc = uint16_t(s.bc - 1);
        f = uint8_t((z80_f(s) & Z80_FC) | Z80_FN | (z80_sz53_table[r] & (Z80_FS | Z80_FZ)) | h |
                    (n & Z80_F3) | ((n << 4) & Z80_F5) | (s.bc ? Z80_FPV : 0));
        // A repeating compare ends on a match or when BC runs out; Z and P/V tell the two apart.
        again = s.bc != 0 && r != 0;
        break;
    }
    case 2: {  // INI
        // Taken from BC before B counts down, and the port sees that same undecremented value.
        s.memptr = uint16_t(s.bc + step);
        uint8_t v = s.in(s.bc);
        s.write(s.hl, v);
        s.hl = uint16_t(s.hl + step);
        uint8_t b = uint8_t(z80_hi(s.bc) - 1);
        z80_set_hi(s.bc, b);
        // C moves by the step within 8 bits before the sum: v = 0xF0 with C = 0x0F on INI gives
        // 0x100, which sets H and C.
        unsigned k = v + ((z80_lo(s.bc) + step) & 0xFF);
        f = uint8_t(z80_sz53_table[b] | ((v & 0x80) ? Z80_FN : 0) | (k > 255 ? Z80_FH | Z80_FC : 0) |
                    z80_parity_table[(k & 7) ^ b]);
        io_value = v;
        again = b != 0;
        break;
    }
    default: {  // OUTI: B counts down before the port sees BC
        uint8_t v = s.read(s.hl);
        uint8_t b = uint8_t(z80_hi(s.bc) - 1);
        z80_set_hi(s.bc, b);
        s.memptr = uint16_t(s.bc + step);
        s.out(s.bc, v);
        s.hl = uint16_t(s.hl + step);
        unsigned k = v + z80_lo(s.hl);
        f = uint8_t(z80_sz53_table[b] | ((v & 0x80) ? Z80_FN : 0) | (k > 255 ? Z80_FH | Z80_FC : 0) |
                    z80_parity_table[(k & 7) ^ b]);
        io_value = v;
        again = b != 0;
        break;
    }
    }

    if (!repeat || !again) {
        z80_set_f(s, f);
        return 16;
    }
    // PC returns to the ED prefix, so the next step executes the instruction again. From 0x2800,
    // PC goes 0x2802 to 0x2800, MEMPTR becomes 0x2801, and bits 5 and 3 are both set from 0x28.
    s.pc = uint16_t(s.pc - 2);
    s.memptr = uint16_t(s.pc + 1);
    f = uint8_t((f & ~Z80_F53) | (z80_hi(s.pc) & Z80_F53));
    if (op & 2) {
        // A repeating I/O step leaves H and P/V from the B adjustment the
        // ALU performs while it rewinds PC.
        uint8_t b = z80_hi(s.bc);
        uint8_t pv = f & Z80_FPV;
        if (f & Z80_FC) {
            f &= uint8_t(~Z80_FH);
            if (io_value & 0x80) {
                pv ^= z80_parity_table[(b - 1) & 7] ^ Z80_FPV;
                if ((b & 0x0F) == 0) f |= Z80_FH;
            } else {
                pv ^= z80_parity_table[(b + 1) & 7] ^ Z80_FPV;
                if ((b & 0x0F) == 0x0F) f |= Z80_FH;
            }
        } else {
            // H needs no change here, since the step sets H and C together. The XOR pair flips P/V
            // where the table entry is zero.
            pv ^= z80_parity_table[b & 7] ^ Z80_FPV;
        }
        f = uint8_t((f & ~Z80_FPV) | pv);
    }
    z80_set_f(s, f);
    return 21;
}
