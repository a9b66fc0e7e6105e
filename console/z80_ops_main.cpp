// console/z80_ops_main.cpp — the unprefixed opcode page, also under DD and FD,
// where HL becomes IX or IY, H and L become their halves and (HL) becomes (IX+d).
#include "console/z80_internal.h"

// Address of the (HL) operand; under an index prefix reads d, sets MEMPTR and
// adds the 8 T-states of the displacement to `cycles`.
static inline uint16_t z80_operand_addr(z80_state& s, int index, uint16_t hlr, int& cycles)
{
    // The displacement is signed: IX = 0x1000 with d = 0xFE gives 0x0FFE. Fetching it moves PC, so
    // this must be called exactly once per instruction.
    if (!index) return s.hl;
    uint16_t addr = uint16_t(hlr + int8_t(z80_fetch8(s)));
    s.memptr = addr;
    cycles += 8;
    return addr;
}

// Returns a reference so that callers can assign through it. Code 3 is SP; AF has no code, which
// is why PUSH AF and POP AF have their own cases.
static inline uint16_t& z80_pair(z80_state& s, int code, uint16_t& hlr)
{
    switch (code) {
    case 0: return s.bc;
    case 1: return s.de;
    case 2: return hlr;
    default: return s.sp;
    }
}

// Carry is preserved. H is set when the low nibble wraps (0x0F to 0x10) and P/V only for 0x7F to
// 0x80.
static inline uint8_t z80_inc8(z80_state& s, uint8_t v)
{
    uint8_t r = uint8_t(v + 1);
    z80_set_f(s, uint8_t((z80_f(s) & Z80_FC) | z80_sz53_table[r] | ((r & 0x0F) == 0 ? Z80_FH : 0) |
                         (v == 0x7F ? Z80_FPV : 0)));
    return r;
}

// The borrow from the high nibble shows in the old value: 0x10 to 0x0F sets H. P/V is set only for
// 0x80 to 0x7F, and carry is preserved.
static inline uint8_t z80_dec8(z80_state& s, uint8_t v)
{
    uint8_t r = uint8_t(v - 1);
    z80_set_f(s, uint8_t((z80_f(s) & Z80_FC) | Z80_FN | z80_sz53_table[r] | ((v & 0x0F) == 0 ? Z80_FH : 0) |
                         (v == 0x80 ? Z80_FPV : 0)));
    return r;
}

// S, Z and P/V survive, unlike in the ED page's 16-bit adds. XORing the operands with the sum
// exposes the carry into bit 12, so 0x0FFF + 1 sets H; bit 16 gives C.
static inline void z80_add16(z80_state& s, uint16_t& dst, uint16_t v)
{
    unsigned a = dst;
    unsigned r = a + v;
    s.memptr = uint16_t(a + 1);
    z80_set_f(s, uint8_t((z80_f(s) & (Z80_FS | Z80_FZ | Z80_FPV)) | ((r >> 16) & Z80_FC) |
                         ((r >> 8) & Z80_F53) | (((a ^ v ^ r) >> 8) & Z80_FH)));
    dst = uint16_t(r);
}

// Corrects A after a BCD add or subtract, with N choosing the direction. 0x15 + 0x27 leaves 0x3C;
// its low digit is above 9, so 6 is added and A becomes 0x42. Both tests look at the original A:
// 0x9A takes the full 0x66 and becomes 0x00 with carry. An incoming carry is never cleared, so
// multi-byte chains keep working.
static void z80_daa(z80_state& s)
{
    uint8_t a = z80_a(s);
    uint8_t f = z80_f(s);
    uint8_t diff = 0;
    uint8_t carry = f & Z80_FC;
    if ((f & Z80_FH) || (a & 0x0F) > 9) diff |= 0x06;
    if (carry || a > 0x99) {
        diff |= 0x60;
        carry = Z80_FC;
    }
    uint8_t r = (f & Z80_FN) ? uint8_t(a - diff) : uint8_t(a + diff);
    z80_set_a(s, r);
    z80_set_f(s, uint8_t(z80_sz53p_table[r] | carry | (f & Z80_FN) | ((a ^ r) & Z80_FH)));
}

// RLCA, RRCA, RLA, RRA
static void z80_rotate_a(z80_state& s, int kind)
{
    uint8_t a = z80_a(s);
    uint8_t f = z80_f(s);
    uint8_t c, r;
    switch (kind) {
    case 0: c = a >> 7; r = uint8_t((a << 1) | c); break;
    case 1: c = a & 1; r = uint8_t((a >> 1) | (c << 7)); break;
    case 2: c = a >> 7; r = uint8_t((a << 1) | (f & Z80_FC)); break;
    default: c = a & 1; r = uint8_t((a >> 1) | ((f & Z80_FC) << 7)); break;
    }
    z80_set_a(s, r);
    // These four keep S, Z and P/V, while H and N end up clear.
    z80_set_f(s, uint8_t((f & (Z80_FS | Z80_FZ | Z80_FPV)) | (r & Z80_F53) | c));
}

// Handles the two regular quarters, 0x40-0xBF, by bit fields and the rest by a switch. The result
// leaves out the prefix fetch: LD A,(IX+d) returns 7 + 8 = 15 of its 19 T-states.
int z80_exec_main(z80_state& s, uint8_t op, int index)
{
    // A reference, not a copy, so storing to hlr updates HL, IX or IY itself.
    uint16_t& hlr = index == 0 ? s.hl : index == 1 ? s.ix : s.iy;

    if (op >= 0x40 && op < 0x80) {  // LD r,r' and HALT
        // Tested first because its bit pattern would otherwise decode as a load from (HL) to (HL).
        if (op == 0x76) {
            s.halted = 1;
            return 4;
        }
        int dst = (op >> 3) & 7, src = op & 7;
        int cycles = 7;
        if (src == 6) {
            uint8_t v = s.read(z80_operand_addr(s, index, hlr, cycles));
            z80_set_reg8(s, dst, s.hl, v);  // LD H,(IX+d) loads H itself
            return cycles;
        }
        if (dst == 6) {
            uint16_t addr = z80_operand_addr(s, index, hlr, cycles);
            // When the other operand is memory, H and L keep their plain meaning even under a
            // prefix, hence s.hl.
            s.write(addr, z80_reg8(s, src, s.hl));
            return cycles;
        }
        // Without a memory operand both sides use the index halves, so DD turns LD H,L into a move
        // from IXL to IXH.
        z80_set_reg8(s, dst, hlr, z80_reg8(s, src, hlr));
        return 4;
    }
    if (op >= 0x80 && op < 0xC0) {  // ALU A,r
        int src = op & 7;
        int cycles = 4;
        uint8_t v;
        if (src == 6) {
            cycles = 7;
            v = s.read(z80_operand_addr(s, index, hlr, cycles));
        } else {
            v = z80_reg8(s, src, hlr);
        }
        z80_alu(s, (op >> 3) & 7, v);
        return cycles;
    }

    switch (op) {
    case 0x00: return 4;  // NOP

    case 0x01: case 0x11: case 0x21: case 0x31:  // LD rr,nn
        z80_pair(s, op >> 4, hlr) = z80_fetch16(s);
        return 10;

    case 0x02: case 0x12: {  // LD (BC),A / LD (DE),A
        uint16_t addr = op == 0x02 ? s.bc : s.de;
        s.write(addr, z80_a(s));
        // The high byte comes from A and the low byte wraps alone: A = 0x12 and BC = 0x34FF give
        // 0x1200. The loads from the same addresses use the full addr + 1.
        s.memptr = uint16_t((z80_a(s) << 8) | ((addr + 1) & 0xFF));
        return 7;
    }
    case 0x0A: case 0x1A: {  // LD A,(BC) / LD A,(DE)
        uint16_t addr = op == 0x0A ? s.bc : s.de;
        z80_set_a(s, s.read(addr));
        s.memptr = uint16_t(addr + 1);
        return 7;
    }

    case 0x03: case 0x13: case 0x23: case 0x33: {  // INC rr
        uint16_t& p = z80_pair(s, op >> 4, hlr);
        // The 16-bit INC and DEC leave F alone, and 0xFFFF wraps to 0.
        p = uint16_t(p + 1);
        return 6;
    }
    case 0x0B: case 0x1B: case 0x2B: case 0x3B: {  // DEC rr
        uint16_t& p = z80_pair(s, op >> 4, hlr);
        p = uint16_t(p - 1);
        return 6;
    }

    case 0x04: case 0x0C: case 0x14: case 0x1C: case 0x24: case 0x2C: case 0x3C: {  // INC r
        // The opcode is below 0x40, so the shift alone gives the register code; 6, the memory
        // operand, has its own case.
        int code = op >> 3;
        z80_set_reg8(s, code, hlr, z80_inc8(s, z80_reg8(s, code, hlr)));
        return 4;
    }
    case 0x05: case 0x0D: case 0x15: case 0x1D: case 0x25: case 0x2D: case 0x3D: {  // DEC r
        int code = op >> 3;
        z80_set_reg8(s, code, hlr, z80_dec8(s, z80_reg8(s, code, hlr)));
        return 4;
    }
    case 0x34: case 0x35: {  // INC (HL) / DEC (HL)
        int cycles = 11;
        uint16_t addr = z80_operand_addr(s, index, hlr, cycles);
        uint8_t v = s.read(addr);
        s.write(addr, op == 0x34 ? z80_inc8(s, v) : z80_dec8(s, v));
        return cycles;
    }

    case 0x06: case 0x0E: case 0x16: case 0x1E: case 0x26: case 0x2E: case 0x3E:  // LD r,n
        z80_set_reg8(s, op >> 3, hlr, z80_fetch8(s));
        return 7;
    case 0x36: {  // LD (HL),n: under a prefix d and n overlap, so only 5 more
        int cycles = 10;
        // d comes before n in the instruction, so the address has to be formed before the
        // immediate is fetched.
        uint16_t addr = z80_operand_addr(s, index, hlr, cycles);
        if (index) cycles -= 3;
        s.write(addr, z80_fetch8(s));
        return cycles;
    }

    case 0x07: case 0x0F: case 0x17: case 0x1F:
        z80_rotate_a(s, op >> 3);
        return 4;

    case 0x08: {  // EX AF,AF'
        uint16_t t = s.af;
        s.af = s.af2;
        s.af2 = t;
        return 4;
    }

    case 0x09: case 0x19: case 0x29: case 0x39:  // ADD HL,rr
        z80_add16(s, hlr, z80_pair(s, op >> 4, hlr));
        return 11;

    case 0x10: {  // DJNZ e
        int8_t e = int8_t(z80_fetch8(s));
        // B = 0 wraps to 255 and jumps, giving 256 passes in a loop. F is not touched.
        z80_set_hi(s.bc, uint8_t(z80_hi(s.bc) - 1));
        if (z80_hi(s.bc)) {
            // The offset counts from the byte after the instruction: at 0x1000, e = -2 is added to
            // 0x1002 and jumps back to 0x1000.
            s.pc = uint16_t(s.pc + e);
            s.memptr = s.pc;
            return 13;
        }
        return 8;
    }
    case 0x18: {  // JR e
        int8_t e = int8_t(z80_fetch8(s));
        s.pc = uint16_t(s.pc + e);
        s.memptr = s.pc;
        return 12;
    }
    case 0x20: case 0x28: case 0x30: case 0x38: {  // JR cc,e
        int8_t e = int8_t(z80_fetch8(s));
        // The mask maps the opcodes to conditions 0-3: 0x38 has 7 in bits 3-5, giving 3. The
        // offset is already fetched, so an untaken jump still passes over it.
        if (z80_condition(s, (op >> 3) & 3)) {
            s.pc = uint16_t(s.pc + e);
            s.memptr = s.pc;
            return 12;
        }
        return 7;
    }

    case 0x22: {  // LD (nn),HL
        uint16_t addr = z80_fetch16(s);
        z80_write16(s, addr, hlr);
        s.memptr = uint16_t(addr + 1);
        return 16;
    }
    case 0x2A: {  // LD HL,(nn)
        uint16_t addr = z80_fetch16(s);
        hlr = z80_read16(s, addr);
        s.memptr = uint16_t(addr + 1);
        return 16;
    }
    case 0x32: {  // LD (nn),A
        uint16_t addr = z80_fetch16(s);
        s.write(addr, z80_a(s));
        s.memptr = uint16_t((z80_a(s) << 8) | ((addr + 1) & 0xFF));
        return 13;
    }
    case 0x3A: {  // LD A,(nn)
        uint16_t addr = z80_fetch16(s);
        z80_set_a(s, s.read(addr));
        s.memptr = uint16_t(addr + 1);
        return 13;
    }

    case 0x27: z80_daa(s); return 4;
    case 0x2F: {  // CPL
        uint8_t a = uint8_t(~z80_a(s));
        z80_set_a(s, a);
        z80_set_f(s, uint8_t((z80_f(s) & (Z80_FS | Z80_FZ | Z80_FPV | Z80_FC)) | Z80_FH | Z80_FN | (a & Z80_F53)));
        return 4;
    }
    case 0x37: {  // SCF: bits 5 and 3 leak from A unless the last instruction wrote F
        uint8_t f = z80_f(s);
        // If prev_q equals F, the XOR cancels and bits 5 and 3 come from A alone; if prev_q is 0,
        // they are F OR A.
        z80_set_f(s, uint8_t((f & (Z80_FS | Z80_FZ | Z80_FPV)) | Z80_FC | (((f ^ s.prev_q) | z80_a(s)) & Z80_F53)));
        return 4;
    }
    case 0x3F: {  // CCF
        uint8_t f = z80_f(s);
        // H receives the old carry while C is inverted, so exactly one of the two is set
        // afterwards.
        z80_set_f(s, uint8_t((f & (Z80_FS | Z80_FZ | Z80_FPV)) | ((f & Z80_FC) ? Z80_FH : Z80_FC) |
                             (((f ^ s.prev_q) | z80_a(s)) & Z80_F53)));
        return 4;
    }

    case 0xC0: case 0xC8: case 0xD0: case 0xD8: case 0xE0: case 0xE8: case 0xF0: case 0xF8:  // RET cc
        if (z80_condition(s, (op >> 3) & 7)) {
            s.pc = z80_pop(s);
            s.memptr = s.pc;
            return 11;
        }
        return 5;
    case 0xC9:  // RET
        s.pc = z80_pop(s);
        s.memptr = s.pc;
        return 10;

    case 0xC1: case 0xD1: case 0xE1:  // POP rr
        z80_pair(s, (op >> 4) & 3, hlr) = z80_pop(s);
        return 10;
    case 0xF1:  // POP AF
        s.af = z80_pop(s);
        return 10;
    case 0xC5: case 0xD5: case 0xE5:  // PUSH rr
        z80_push(s, z80_pair(s, (op >> 4) & 3, hlr));
        return 11;
    case 0xF5:
        z80_push(s, s.af);
        return 11;

    case 0xC2: case 0xCA: case 0xD2: case 0xDA: case 0xE2: case 0xEA: case 0xF2: case 0xFA: {  // JP cc,nn
        uint16_t addr = z80_fetch16(s);
        // MEMPTR takes the target even when the condition fails; CALL cc does the same.
        s.memptr = addr;
        if (z80_condition(s, (op >> 3) & 7)) s.pc = addr;
        return 10;
    }
    case 0xC3: {  // JP nn
        uint16_t addr = z80_fetch16(s);
        s.memptr = addr;
        s.pc = addr;
        return 10;
    }
    case 0xE9:  // JP (HL)
        // Despite the notation no memory is read: PC takes the pair itself, so a prefix adds no
        // displacement byte. MEMPTR stays as it was.
        s.pc = hlr;
        return 4;

    case 0xC4: case 0xCC: case 0xD4: case 0xDC: case 0xE4: case 0xEC: case 0xF4: case 0xFC: {  // CALL cc,nn
        uint16_t addr = z80_fetch16(s);
        s.memptr = addr;
        if (z80_condition(s, (op >> 3) & 7)) {
            // The operand fetch has already moved PC past the instruction, so this is the return
            // address.
            z80_push(s, s.pc);
            s.pc = addr;
            return 17;
        }
        return 10;
    }
    case 0xCD: {  // CALL nn
        uint16_t addr = z80_fetch16(s);
        s.memptr = addr;
        z80_push(s, s.pc);
        s.pc = addr;
        return 17;
    }

    case 0xC6: case 0xCE: case 0xD6: case 0xDE: case 0xE6: case 0xEE: case 0xF6: case 0xFE:  // ALU A,n
        z80_alu(s, (op >> 3) & 7, z80_fetch8(s));
        return 7;

    case 0xC7: case 0xCF: case 0xD7: case 0xDF: case 0xE7: case 0xEF: case 0xF7: case 0xFF:  // RST p
        z80_push(s, s.pc);
        // Bits 3-5 are the target itself: 0xFF calls 0x0038.
        s.pc = uint16_t(op & 0x38);
        s.memptr = s.pc;
        return 11;

    case 0xD3: {  // OUT (n),A
        uint8_t n = z80_fetch8(s);
        uint8_t a = z80_a(s);
        s.out(uint16_t((a << 8) | n), a);
        // Only the low byte is incremented, so n = 0xFF gives 0 there with A still on top. IN
        // A,(n) carries instead: A = 0x12 and n = 0xFF give 0x1300.
        s.memptr = uint16_t((a << 8) | ((n + 1) & 0xFF));
        return 11;
    }
    case 0xDB: {  // IN A,(n)
        uint8_t n = z80_fetch8(s);
        // Built before the read replaces A, since the old A is the upper half of the port address.
        uint16_t port = uint16_t((z80_a(s) << 8) | n);
        z80_set_a(s, s.in(port));
        s.memptr = uint16_t(port + 1);
        return 11;
    }

    case 0xD9: {  // EXX
        uint16_t t;
        t = s.bc; s.bc = s.bc2; s.bc2 = t;
        t = s.de; s.de = s.de2; s.de2 = t;
        t = s.hl; s.hl = s.hl2; s.hl2 = t;
        return 4;
    }
    case 0xE3: {  // EX (SP),HL
        // The old stack word must be read before either write overwrites it. SP itself does not
        // change.
        uint16_t v = z80_read16(s, s.sp);
        s.write(uint16_t(s.sp + 1), z80_hi(hlr));  // the hardware stores the high byte first
        s.write(s.sp, z80_lo(hlr));
        hlr = v;
        s.memptr = v;
        return 19;
    }
    case 0xEB: {  // EX DE,HL: never IX or IY
        uint16_t t = s.de;
        s.de = s.hl;
        s.hl = t;
        return 4;
    }
    case 0xF3:  // DI
        s.iff1 = s.iff2 = 0;
        return 4;
    case 0xFB:  // EI
        s.iff1 = s.iff2 = 1;
        // The Z80 accepts no maskable interrupt until the instruction after EI has finished, which
        // lets EI followed by RET return first; this marks that window.
        s.ei_delay = 1;
        return 4;
    case 0xF9:  // LD SP,HL
        s.sp = hlr;
        return 6;
    }
    return 4;  // CB, DD, ED and FD never arrive here
}
