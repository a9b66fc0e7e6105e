// cpu/m68k_ops_arith.h — ADD, SUB, their A/Q/X/I forms, CMP, CMPA, CMPM,
// CMPI, AND, OR, EOR and their immediates, NEGX, CLR, NEG, NOT, TST and TAS.
#pragma once
#include "cpu/m68k_internal.h"

// Carries out the integer arithmetic, logic, compare and test instructions on one m68k_context. A
// handler decodes size, registers and addressing mode from the opcode, fetches its operands, and
// passes them to sub_flags, m68k_add_flags or nz_flags, which settle the condition codes. The
// result then goes to set_dreg or back to the bus address it was read from; compares and TST drop
// it. Charges to c->cycles sit between these steps and must stay there, because a bus read can
// observe the counter. immediate_result and unary_result set flags as a side effect, so call them
// once per instruction.
M68K_INLINE bool is_dn_an_or_imm(int mode, int reg) { return mode <= 1 || (mode == 7 && reg == 4); }

// Bit 8 picks the direction: clear stores to Dn, set stores to memory. The cost comes from two
// places: ADD.L (A0),D1 adds 8 in read_operand and 6 here, 14 in all, while ADD.L D0,D1 adds 0 and
// 8.
template <bool POOL>
M68K_INLINE void op_add_sub(m68k_context* c, uint16_t opcode)
{
    bool add = (opcode & 0xF000) == 0xD000;
    int size = size_from_bits((opcode >> 6) & 3);
    int dn = (opcode >> 9) & 7, mode = (opcode >> 3) & 7, reg = opcode & 7;
    if (!(opcode & 0x0100)) {
        uint32_t src = read_operand<POOL>(c, mode, reg, size);
        c->cycles += size == 4 ? (is_dn_an_or_imm(mode, reg) ? 8 : 6) : 4;
        uint32_t r = add ? m68k_add_flags(c, src, c->d[dn], size, 0, false)
                         : sub_flags(c, src, c->d[dn], size, 0, false, true);
        set_dreg(c, dn, size, r);
        return;
    }
    // The address is formed once and used for both read and write; a second ea_address call would
    // step (An)+ or -(An) again and consume further extension words.
    uint32_t address = ea_address<POOL>(c, mode, reg, size);
    c->cycles += (size == 4 ? 12 : 8) + ea_time(mode, reg, size);
    uint32_t dst = bus_read(c, address, size);
    uint32_t r = add ? m68k_add_flags(c, c->d[dn], dst, size, 0, false)
                     : sub_flags(c, c->d[dn], dst, size, 0, false, true);
    bus_write(c, address, size, r);
}

template <bool POOL>
M68K_INLINE void op_adda_suba(m68k_context* c, uint16_t opcode)
{
    int size = (opcode & 0x0100) ? 4 : 2;
    int mode = (opcode >> 3) & 7, reg = opcode & 7;
    uint32_t src = read_operand<false>(c, mode, reg, size);
    // A word source is widened before it meets the address register, so 0x8000 is applied as
    // 0xFFFF8000. No flags change.
    if (size == 2) src = uint32_t(int32_t(int16_t(src)));
    c->cycles += size == 2 ? 8 : (is_dn_an_or_imm(mode, reg) ? 8 : 6);
    uint32_t& an = c->a[(opcode >> 9) & 7];
    if ((opcode & 0xF000) == 0xD000)
        an += src;
    else
        an -= src;
}

template <bool POOL>
M68K_INLINE void op_addq_subq(m68k_context* c, uint16_t opcode)
{
    uint32_t data = (opcode >> 9) & 7;
    // The three-bit field encodes 8 as 0, so the operand ranges from 1 to 8.
    if (data == 0) data = 8;
    bool sub = opcode & 0x0100;
    int size = size_from_bits((opcode >> 6) & 3);
    int mode = (opcode >> 3) & 7, reg = opcode & 7;
    if (mode == 1) {  // the whole address register, no flags
        c->cycles += 8;
        c->a[reg] = sub ? c->a[reg] - data : c->a[reg] + data;
        return;
    }
    if (mode == 0) {
        c->cycles += size == 4 ? 8 : 4;
        uint32_t r = sub ? sub_flags(c, data, c->d[reg], size, 0, false, true)
                         : m68k_add_flags(c, data, c->d[reg], size, 0, false);
        set_dreg(c, reg, size, r);
        return;
    }
    uint32_t address = ea_address<POOL>(c, mode, reg, size);
    c->cycles += (size == 4 ? 12 : 8) + ea_time(mode, reg, size);
    uint32_t dst = bus_read(c, address, size);
    uint32_t r = sub ? sub_flags(c, data, dst, size, 0, false, true) : m68k_add_flags(c, data, dst, size, 0, false);
    bus_write(c, address, size, r);
}

// X joins in as carry or borrow, and Z survives only if it was already set and this result is zero
// too. A chain can so test a wide value: a 64-bit sum with a nonzero low long keeps Z clear even
// when its high long is 0.
template <bool POOL>
M68K_INLINE void op_addx_subx(m68k_context* c, uint16_t opcode)
{
    bool add = (opcode & 0xF000) == 0xD000;
    int size = size_from_bits((opcode >> 6) & 3);
    int rx = (opcode >> 9) & 7, ry = opcode & 7;
    uint32_t x = (c->sr & SR_X) ? 1 : 0;
    if (!(opcode & 0x0008)) {
        c->cycles += size == 4 ? 8 : 4;
        uint32_t r = add ? m68k_add_flags(c, c->d[ry], c->d[rx], size, x, true)
                         : sub_flags(c, c->d[ry], c->d[rx], size, x, true, true);
        set_dreg(c, rx, size, r);
        return;
    }
    c->cycles += size == 4 ? 30 : 18;
    // Ry is stepped and read before Rx is touched. If both fields name the same register, the
    // reads take successive lower addresses and the result lands at the second.
    c->a[ry] -= step_for(ry, size);
    uint32_t src = bus_read(c, c->a[ry], size);
    c->a[rx] -= step_for(rx, size);
    uint32_t dst = bus_read(c, c->a[rx], size);
    uint32_t r = add ? m68k_add_flags(c, src, dst, size, x, true) : sub_flags(c, src, dst, size, x, true, true);
    if (size == 4)
        bus_write_long_low_first(c, c->a[rx], r);
    else
        bus_write(c, c->a[rx], size, r);
}

// Subtracts the source from Dn for the flags alone. The last argument is false so that X keeps its
// value, unlike SUB.
template <bool POOL>
M68K_INLINE void op_cmp(m68k_context* c, uint16_t opcode)
{
    int size = size_from_bits((opcode >> 6) & 3);
    uint32_t src = read_operand<POOL>(c, (opcode >> 3) & 7, opcode & 7, size);
    c->cycles += size == 4 ? 6 : 4;
    sub_flags(c, src, c->d[(opcode >> 9) & 7], size, 0, false, false);
}

template <bool POOL>
M68K_INLINE void op_cmpa(m68k_context* c, uint16_t opcode)
{
    int size = (opcode & 0x0100) ? 4 : 2;
    uint32_t src = read_operand<POOL>(c, (opcode >> 3) & 7, opcode & 7, size);
    // The compare covers 32 bits whatever the source size: a word 0xFFFF becomes 0xFFFFFFFF and
    // equals an address register holding -1.
    if (size == 2) src = uint32_t(int32_t(int16_t(src)));
    c->cycles += 6;
    sub_flags(c, src, c->a[(opcode >> 9) & 7], 4, 0, false, false);
}

template <bool POOL>
M68K_INLINE void op_cmpm(m68k_context* c, uint16_t opcode)
{
    int size = size_from_bits((opcode >> 6) & 3);
    int rx = (opcode >> 9) & 7, ry = opcode & 7;
    c->cycles += size == 4 ? 20 : 12;
    uint32_t src = bus_read(c, c->a[ry], size);
    // Stepping before the second read makes CMPM (A0)+,(A0)+ compare two neighbouring elements.
    c->a[ry] += step_for(ry, size);
    uint32_t dst = bus_read(c, c->a[rx], size);
    c->a[rx] += step_for(rx, size);
    sub_flags(c, src, dst, size, 0, false, false);
}

// These are bits 11-9 of the opcode, compared as they stand, so they cannot be renumbered.
enum { IMM_ORI = 0, IMM_ANDI = 1, IMM_SUBI = 2, IMM_ADDI = 3, IMM_EORI = 5, IMM_CMPI = 6 };

// The logic cases may leave upper bits of dst in r until the final mask; nz_flags ignores them,
// and X is kept. The arithmetic cases return early because their helpers set the flags, X
// included, and mask the result. Handle IMM_CMPI before calling, since the default case adds.
M68K_INLINE uint32_t immediate_result(m68k_context* c, int op, uint32_t imm, uint32_t dst, int size)
{
    uint32_t r;
    switch (op) {
    case IMM_ORI: r = dst | imm; break;
    case IMM_ANDI: r = dst & imm; break;
    case IMM_EORI: r = dst ^ imm; break;
    case IMM_SUBI: return sub_flags(c, imm, dst, size, 0, false, true);
    default: return m68k_add_flags(c, imm, dst, size, 0, false);
    }
    set_nzvc(c, nz_flags(r, size));
    return r & size_mask(size);
}

template <bool POOL>
M68K_INLINE void op_immediate(m68k_context* c, uint16_t opcode)
{
    int op = (opcode >> 9) & 7;
    int size = size_from_bits((opcode >> 6) & 3);
    int mode = (opcode >> 3) & 7, reg = opcode & 7;
    // The immediate precedes any address extension words in the instruction stream, so it must be
    // fetched before the operand is addressed. A byte immediate still consumes a whole word and
    // keeps its low half.
    uint32_t imm = size == 4 ? ext_long<POOL>(c) : (ext_word<POOL>(c) & size_mask(size));
    if (op == IMM_CMPI) {
        if (mode == 0)
            c->cycles += size == 4 ? 14 : 8;
        else
            c->cycles += size == 4 ? 12 : 8;
        uint32_t v = read_operand<POOL>(c, mode, reg, size);
        sub_flags(c, imm, v, size, 0, false, false);
        return;
    }
    if (mode == 0) {
        c->cycles += size == 4 ? 16 : 8;
        set_dreg(c, reg, size, immediate_result(c, op, imm, c->d[reg], size));
        return;
    }
    uint32_t address = ea_address<POOL>(c, mode, reg, size);
    c->cycles += (size == 4 ? 20 : 12) + ea_time(mode, reg, size);
    uint32_t dst = bus_read(c, address, size);
    bus_write(c, address, size, immediate_result(c, op, imm, dst, size));
}

template <bool POOL>
M68K_INLINE void op_and_or(m68k_context* c, uint16_t opcode)
{
    bool is_and = (opcode & 0xF000) == 0xC000;
    int size = size_from_bits((opcode >> 6) & 3);
    int dn = (opcode >> 9) & 7, mode = (opcode >> 3) & 7, reg = opcode & 7;
    if (!(opcode & 0x0100)) {
        uint32_t src = read_operand<POOL>(c, mode, reg, size);
        c->cycles += size == 4 ? ((mode == 0 || (mode == 7 && reg == 4)) ? 8 : 6) : 4;
        uint32_t r = is_and ? (c->d[dn] & src) : (c->d[dn] | src);
        // Only the sized part of r counts: with D1 = 0x12340000, a word OR with 0 sets Z although
        // the register is not zero.
        set_nzvc(c, nz_flags(r, size));
        set_dreg(c, dn, size, r);
        return;
    }
    uint32_t address = ea_address<POOL>(c, mode, reg, size);
    c->cycles += (size == 4 ? 12 : 8) + ea_time(mode, reg, size);
    uint32_t dst = bus_read(c, address, size);
    uint32_t r = is_and ? (dst & c->d[dn]) : (dst | c->d[dn]);
    set_nzvc(c, nz_flags(r, size));
    bus_write(c, address, size, r);
}

template <bool POOL>
M68K_INLINE void op_eor(m68k_context* c, uint16_t opcode)
{
    int size = size_from_bits((opcode >> 6) & 3);
    int dn = (opcode >> 9) & 7, mode = (opcode >> 3) & 7, reg = opcode & 7;
    // Dn is the source in both forms; the result goes to the operand named by the low six bits.
    if (mode == 0) {
        c->cycles += size == 4 ? 8 : 4;
        uint32_t r = c->d[reg] ^ c->d[dn];
        set_nzvc(c, nz_flags(r, size));
        set_dreg(c, reg, size, r);
        return;
    }
    uint32_t address = ea_address<POOL>(c, mode, reg, size);
    c->cycles += (size == 4 ? 12 : 8) + ea_time(mode, reg, size);
    uint32_t r = bus_read(c, address, size) ^ c->d[dn];
    set_nzvc(c, nz_flags(r, size));
    bus_write(c, address, size, r);
}

// Negation is 0 - v, with v as source. NEG.B of 0x80 gives 0x80 again with N, V, C and X set,
// because +128 does not fit a signed byte; NEG of 0 sets Z and clears C and X. CLR and NOT leave X
// alone.
M68K_INLINE uint32_t unary_result(m68k_context* c, int op, uint32_t v, int size)
{
    switch (op) {
    case 0: return sub_flags(c, v, 0, size, (c->sr & SR_X) ? 1 : 0, true, true);  // NEGX
    case 1: set_nzvc(c, SR_Z); return 0;                                          // CLR
    case 2: return sub_flags(c, v, 0, size, 0, false, true);                      // NEG
    default: {                                                                    // NOT
        uint32_t r = ~v & size_mask(size);
        set_nzvc(c, nz_flags(r, size));
        return r;
    }
    }
}

template <bool POOL>
M68K_INLINE void op_unary(m68k_context* c, uint16_t opcode)
{
    int op = (opcode >> 9) & 3;
    int size = size_from_bits((opcode >> 6) & 3);
    int mode = (opcode >> 3) & 7, reg = opcode & 7;
    if (mode == 0) {
        c->cycles += size == 4 ? 6 : 4;
        set_dreg(c, reg, size, unary_result(c, op, c->d[reg], size));
        return;
    }
    uint32_t address = ea_address<POOL>(c, mode, reg, size);
    c->cycles += (size == 4 ? 12 : 8) + ea_time(mode, reg, size);
    uint32_t v = bus_read(c, address, size);  // CLR reads its operand too
    bus_write(c, address, size, unary_result(c, op, v, size));
}

template <bool POOL>
M68K_INLINE void op_tst(m68k_context* c, uint16_t opcode)
{
    int size = size_from_bits((opcode >> 6) & 3);
    uint32_t v = read_operand<false>(c, (opcode >> 3) & 7, opcode & 7, size);
    set_nzvc(c, nz_flags(v, size));
    c->cycles += 4;
}

template <bool POOL>
M68K_INLINE void op_tas(m68k_context* c, uint16_t opcode)
{
    int mode = (opcode >> 3) & 7, reg = opcode & 7;
    if (mode == 0) {
        c->cycles += 4;
        // The flags describe the byte before bit 7 is set; testing afterwards would make N always
        // set and Z always clear.
        set_nzvc(c, nz_flags(c->d[reg], 1));
        c->d[reg] |= 0x80;
        return;
    }
    uint32_t address = ea_address<false>(c, mode, reg, 1) & 0xFFFFFF;
    c->cycles += 10 + ea_time_bw[ea_index(mode, reg)];
    uint8_t v = c->read8(c, address);
    set_nzvc(c, nz_flags(v, 1));
    c->write8(c, address, uint8_t(v | 0x80));
}
