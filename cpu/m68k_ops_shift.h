// cpu/m68k_ops_shift.h — the shift and rotate engine and its two handlers,
// and BTST, BCHG, BCLR, BSET.
#pragma once
#include "cpu/m68k_internal.h"

// Shifts, rotates and tests or changes single bits in registers and memory. Both shift handlers
// decode type, direction and count from the opcode and leave the work and the flags to shift_core;
// the bit handler does the same with bit_apply. The enum values equal the opcode fields, so they
// are passed on without translation and must not be renumbered.
enum { SHIFT_AS = 0, SHIFT_LS = 1, SHIFT_ROX = 2, SHIFT_RO = 3 };

// One bit step at a time, so that counts beyond the operand width behave as
// on the processor (ASL's overflow, ROX's passage through X).
M68K_INLINE uint32_t shift_core(m68k_context* c, int type, int left, uint32_t value, int count, int size)
{
    uint32_t m = size_mask(size), top = size_msb(size);
    uint32_t v = value & m;
    uint16_t sr = c->sr;
    if (count == 0) {
        uint16_t f = nz_flags(v, size);
        // A zero count clears C, except that ROX copies X into it; X itself stays.
        if (type == SHIFT_ROX && (sr & SR_X)) f |= SR_C;
        c->sr = uint16_t((sr & 0xFFF0) | f);
        return v;
    }
    bool carry = false, overflow = false, x = sr & SR_X;
    for (int i = 0; i < count; i++) {
        if (left) {
            carry = v & top;
            uint32_t in = 0;
            if (type == SHIFT_ROX) in = x ? 1 : 0;
            else if (type == SHIFT_RO) in = carry ? 1 : 0;
            uint32_t nv = ((v << 1) | in) & m;
            // V records a sign change at any step: byte 0x40 shifted left twice passes through
            // 0x80 and ends at 0 with V set.
            if (type == SHIFT_AS && ((nv ^ v) & top)) overflow = true;
            v = nv;
        } else {
            carry = v & 1;
            uint32_t in = 0;
            if (type == SHIFT_AS) in = v & top;
            else if (type == SHIFT_ROX) in = x ? top : 0;
            else if (type == SHIFT_RO) in = carry ? top : 0;
            v = (v >> 1) | in;
        }
        // The bit that just left enters at the next step, so a byte rotates through 9 bits and a
        // count of 9 restores it.
        if (type == SHIFT_ROX) x = carry;
    }
    uint16_t f = nz_flags(v, size);
    if (carry) f |= SR_C;
    if (overflow) f |= SR_V;
    uint16_t keep = 0xFFF0;
    if (type != SHIFT_RO) {
        // Plain rotates keep X; the other types replace it with the last bit shifted out.
        keep = 0xFFE0;
        if (carry) f |= SR_X;
    }
    c->sr = uint16_t((sr & keep) | f);
    return v;
}

template <bool POOL>
M68K_INLINE void op_shift_register(m68k_context* c, uint16_t opcode)
{
    int field = (opcode >> 9) & 7;
    // A register count is taken modulo 64 and may be 0; an immediate field of 0 means 8.
    int count = (opcode & 0x20) ? int(c->d[field] & 63) : (field == 0 ? 8 : field);
    int size = size_from_bits((opcode >> 6) & 3);
    int reg = opcode & 7;
    uint32_t r = shift_core(c, (opcode >> 3) & 3, (opcode >> 8) & 1, c->d[reg], count, size);
    set_dreg(c, reg, size, r);
    c->cycles += (size == 4 ? 8 : 6) + 2 * count;
}

template <bool POOL>
M68K_INLINE void op_shift_memory(m68k_context* c, uint16_t opcode)
{
    int mode = (opcode >> 3) & 7, reg = opcode & 7;
    c->cycles += 8 + ea_time_bw[ea_index(mode, reg)];
    // The memory form always shifts one word by one bit, at an even 24-bit address.
    uint32_t address = ea_address<POOL>(c, mode, reg, 2) & 0xFFFFFE;
    uint16_t v = c->read16(c, address);
    uint32_t r = shift_core(c, (opcode >> 9) & 3, (opcode >> 8) & 1, v, 1, 2);
    c->write16(c, address, uint16_t(r));
}

enum { BIT_TST = 0, BIT_CHG = 1, BIT_CLR = 2, BIT_SET = 3 };

M68K_INLINE uint32_t bit_apply(m68k_context* c, int op, uint32_t value, uint32_t mask)
{
    // Z reflects the bit before the operation changes it.
    c->sr = uint16_t((c->sr & ~SR_Z) | ((value & mask) ? 0 : SR_Z));
    switch (op) {
    case BIT_CHG: return value ^ mask;
    case BIT_CLR: return value & ~mask;
    case BIT_SET: return value | mask;
    default: return value;
    }
}

template <bool POOL>
M68K_INLINE void op_bit(m68k_context* c, uint16_t opcode)
{
    int op = (opcode >> 6) & 3;
    bool dynamic = opcode & 0x0100;
    int mode = (opcode >> 3) & 7, reg = opcode & 7;
    // The immediate bit number precedes the operand's own extension words, so it must be fetched
    // before ea_address runs.
    uint32_t number = dynamic ? c->d[(opcode >> 9) & 7] : ext_word<POOL>(c);

    if (mode == 0) {
        number &= 31;
        int cost;
        if (op == BIT_TST)
            cost = dynamic ? 6 : 10;
        else if (op == BIT_CLR)
            cost = (dynamic ? 8 : 12) + (number >= 16 ? 2 : 0);
        else
            cost = (dynamic ? 6 : 10) + (number >= 16 ? 2 : 0);
        c->cycles += cost;
        c->d[reg] = bit_apply(c, op, c->d[reg], 1u << number);
        return;
    }

    // Memory operands are bytes, so the number wraps at 8: bit 10 tests bit 2 with mask 4.
    uint32_t mask = 1u << (number & 7);
    if (op == BIT_TST) {
        if (mode == 7 && reg == 4) {  // BTST Dn,#imm tests the immediate's low byte
            c->cycles += 10;
            // Only the Z flag matters for a test, so the returned value is dropped.
            bit_apply(c, op, ext_word<POOL>(c) & 0xFF, mask);
            return;
        }
        c->cycles += (dynamic ? 4 : 8) + ea_time_bw[ea_index(mode, reg)];
        uint32_t address = ea_address<POOL>(c, mode, reg, 1) & 0xFFFFFF;
        bit_apply(c, op, c->read8(c, address), mask);
        return;
    }
    c->cycles += (dynamic ? 8 : 12) + ea_time_bw[ea_index(mode, reg)];
    // One address serves both the read and the write back, so predecrement or postincrement
    // happens once.
    uint32_t address = ea_address<POOL>(c, mode, reg, 1) & 0xFFFFFF;
    uint8_t v = c->read8(c, address);
    c->write8(c, address, uint8_t(bit_apply(c, op, v, mask)));
}
