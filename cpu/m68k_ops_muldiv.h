// cpu/m68k_ops_muldiv.h — MULU, MULS, DIVU, DIVS with their data-dependent
// timing, the decimal instructions and CHK.
#pragma once
#include "cpu/m68k_internal.h"

// Runs the multiply, divide, decimal and bounds-check instructions on an m68k_context. Each
// handler picks its registers from opcode fields, works on the operands and leaves result, flags
// and cycles in the context. The decimal handlers share two cores that read X and pass their carry
// to bcd_flags, so X links one byte of a long number to the next. Traps go through m68k_exception,
// which stacks the current status register, so flags must be set before that call.
template <bool POOL>
M68K_INLINE void op_mulu(m68k_context* c, uint16_t opcode)
{
    uint32_t src = read_operand<POOL>(c, (opcode >> 3) & 7, opcode & 7, 2);
    uint32_t& d = c->d[(opcode >> 9) & 7];
    d = (d & 0xFFFF) * src;
    set_nzvc(c, nz_flags(d, 4));
    c->cycles += 38 + 2 * __builtin_popcount(src);
}

template <bool POOL>
M68K_INLINE void op_muls(m68k_context* c, uint16_t opcode)
{
    uint32_t src = read_operand<POOL>(c, (opcode >> 3) & 7, opcode & 7, 2);
    uint32_t& d = c->d[(opcode >> 9) & 7];
    d = uint32_t(int32_t(int16_t(d)) * int32_t(int16_t(src)));
    set_nzvc(c, nz_flags(d, 4));
    // The multiplier's Booth recoding costs 2 cycles per change between
    // neighbouring bits of the source with a 0 appended below bit 0.
    uint32_t x = src << 1;
    // Source 0x0001 gives 2 ^ 1 = 3, two changes and 42 cycles; 0xFFFF keeps one change after the
    // mask and costs 40.
    c->cycles += 38 + 2 * __builtin_popcount((x ^ (x >> 1)) & 0xFFFF);
}

M68K_INLINE void divide_by_zero(m68k_context* c, uint32_t dividend)
{
    uint16_t f = 0;
    if (dividend & 0x80000000) f |= SR_N;
    // Z looks only at the dividend's upper word: 0x00001234 sets it although the value is not
    // zero.
    if (dividend < 0x10000) f |= SR_Z;
    set_nzvc(c, f);
    m68k_exception(c, 5);
    c->cycles += 38;
}

M68K_INLINE void set_overflow(m68k_context* c)
{
    // N, Z and X keep their old values, and the callers leave the data register untouched.
    c->sr = uint16_t((c->sr & ~SR_C) | SR_V);
}

template <bool POOL>
M68K_INLINE void op_divu(m68k_context* c, uint16_t opcode)
{
    uint32_t s = read_operand<POOL>(c, (opcode >> 3) & 7, opcode & 7, 2);
    uint32_t& dn = c->d[(opcode >> 9) & 7];
    uint32_t d = dn;
    if (s == 0) {
        divide_by_zero(c, d);
        return;
    }
    // The quotient outgrows 16 bits exactly when the upper word reaches the divisor: 0x00020000 /
    // 2 would be 0x10000.
    if ((d >> 16) >= s) {
        set_overflow(c);
        c->cycles += 10;
        return;
    }
    uint32_t q = d / s, r = d % s;
    dn = (r << 16) | q;
    set_nzvc(c, nz_flags(q, 2));
    // The processor's restoring division takes an extra cycle per quotient
    // bit depending on the partial remainder.
    int t = 38;
    uint32_t h = s << 16;
    for (int i = 0; i < 15; i++) {
        uint32_t top = d & 0x80000000;
        d <<= 1;
        if (top) {
            // With a bit shifted out, the partial remainder exceeds the divisor, and unsigned wrap
            // still yields the right difference.
            d -= h;
        } else if (d < h) {
            t += 2;
        } else {
            d -= h;
            t += 1;
        }
    }
    c->cycles += 2 * t;
}

template <bool POOL>
M68K_INLINE void op_divs(m68k_context* c, uint16_t opcode)
{
    uint32_t raw = read_operand<POOL>(c, (opcode >> 3) & 7, opcode & 7, 2);
    uint32_t& dn = c->d[(opcode >> 9) & 7];
    int32_t d = int32_t(dn);
    int32_t s = int16_t(raw);
    if (s == 0) {
        divide_by_zero(c, dn);
        return;
    }
    // Negating as unsigned keeps 0x80000000 free of signed overflow.
    uint32_t a = d < 0 ? 0u - uint32_t(d) : uint32_t(d);
    uint32_t b = s < 0 ? uint32_t(-s) : uint32_t(s);
    if (a / 65536 >= b) {
        set_overflow(c);
        c->cycles += d < 0 ? 18 : 16;
        return;
    }
    int t;
    if (s < 0)
        t = 61 + (d < 0 ? 1 : 0);
    else
        t = d < 0 ? 63 : 60;
    uint32_t uq = a / b;
    for (int bit = 15; bit >= 1; bit--)
        if (!(uq & (1u << bit))) t++;
    c->cycles += 2 * t;

    int64_t q = int64_t(d) / s;
    int64_t r = int64_t(d) % s;
    // 40000 / 1 passes the magnitude test above but not the signed range, so it pays the full
    // division time before reporting overflow.
    if (q < -32768 || q > 32767) {
        set_overflow(c);
        return;
    }
    // The remainder takes the dividend's sign: -7 / 2 stores 0xFFFF above 0xFFFD.
    dn = (uint32_t(r) << 16) | (uint32_t(q) & 0xFFFF);
    set_nzvc(c, nz_flags(uint32_t(q), 2));
}

// Sets X, C, V and N and clears Z for a non-zero result.
M68K_INLINE void bcd_flags(m68k_context* c, bool carry, bool overflow, uint32_t result)
{
    uint16_t sr = c->sr & ~(SR_X | SR_N | SR_V | SR_C);
    if (carry) sr |= SR_X | SR_C;
    if (overflow) sr |= SR_V;
    if (result & 0x80) sr |= SR_N;
    // Z is only ever cleared here, so after a chain of bytes it tells whether the whole number was
    // zero, provided it was set beforehand.
    if (result & 0xFF) sr &= ~SR_Z;
    c->sr = sr;
}

M68K_INLINE uint8_t abcd_core(m68k_context* c, uint8_t src, uint8_t dst)
{
    uint32_t s = src, d = dst;
    uint32_t bin = (d + s + ((c->sr & SR_X) ? 1 : 0)) & 0xFFFF;
    uint32_t carries = (((s | d) & ~bin) | (s & d)) & 0x88;
    uint32_t half = bin >> 1;
    // Adding 3 to a halved digit flips its top bit when the digit is 10 or more. Each mark then
    // adds 8 - 2 = 6 to its digit: 0x19 + 0x28 = 0x41 becomes 0x47.
    uint32_t marks = ((half ^ (half + 0x33)) & 0x88) | carries;
    uint32_t result = (bin + marks - (marks >> 2)) & 0xFFFF;
    bcd_flags(c, (((bin & ~result) | carries) & 0x80) != 0, (~bin & result & 0x80) != 0, result);
    return uint8_t(result);
}

M68K_INLINE uint8_t sbcd_core(m68k_context* c, uint8_t src, uint8_t dst)
{
    uint32_t s = src, d = dst;
    uint32_t bin = (d - s - ((c->sr & SR_X) ? 1 : 0)) & 0xFFFF;
    uint32_t borrows = ((~d & (s | bin)) | (s & bin)) & 0x88;
    // Each digit that borrowed loses 6: 0x42 - 0x15 = 0x2D becomes 0x27.
    uint32_t result = (bin - borrows + (borrows >> 2)) & 0xFFFF;
    bcd_flags(c, (((~bin & result) | borrows) & 0x80) != 0, (~result & bin & 0x80) != 0, result);
    return uint8_t(result);
}

template <bool POOL>
M68K_INLINE void op_abcd_sbcd(m68k_context* c, uint16_t opcode)
{
    bool abcd = (opcode & 0xF000) == 0xC000;
    int rx = (opcode >> 9) & 7, ry = opcode & 7;
    if (!(opcode & 0x0008)) {
        c->cycles += 6;
        uint8_t src = uint8_t(c->d[ry]), dst = uint8_t(c->d[rx]);
        uint8_t r = abcd ? abcd_core(c, src, dst) : sbcd_core(c, src, dst);
        c->d[rx] = (c->d[rx] & 0xFFFFFF00) | r;
        return;
    }
    c->cycles += 18;
    // The source steps down and is read before the destination, so with rx equal to ry the two
    // reads use successive addresses.
    c->a[ry] -= step_for(ry, 1);
    uint8_t src = c->read8(c, c->a[ry] & 0xFFFFFF);
    c->a[rx] -= step_for(rx, 1);
    uint8_t dst = c->read8(c, c->a[rx] & 0xFFFFFF);
    uint8_t r = abcd ? abcd_core(c, src, dst) : sbcd_core(c, src, dst);
    c->write8(c, c->a[rx] & 0xFFFFFF, r);
}

template <bool POOL>
M68K_INLINE void op_nbcd(m68k_context* c, uint16_t opcode)
{
    int mode = (opcode >> 3) & 7, reg = opcode & 7;
    if (mode == 0) {
        c->cycles += 6;
        c->d[reg] = (c->d[reg] & 0xFFFFFF00) | sbcd_core(c, uint8_t(c->d[reg]), 0);
        return;
    }
    // The address is worked out once for both read and write, so a register step is not repeated.
    uint32_t address = ea_address<false>(c, mode, reg, 1) & 0xFFFFFF;
    c->cycles += 8 + ea_time_bw[ea_index(mode, reg)];
    uint8_t v = c->read8(c, address);
    c->write8(c, address, sbcd_core(c, v, 0));
}

template <bool POOL>
M68K_INLINE void op_chk(m68k_context* c, uint16_t opcode)
{
    int32_t bound = int16_t(read_operand<false>(c, (opcode >> 3) & 7, opcode & 7, 2));
    c->cycles += 10;
    int32_t v = int16_t(c->d[(opcode >> 9) & 7]);
    c->sr &= ~(SR_Z | SR_V | SR_C);
    // This test comes first, so -1 against a bound of -5 takes the 28-cycle path with N set.
    if (v > bound) {
        c->sr = uint16_t((c->sr & ~SR_N) | (v < 0 ? SR_N : 0));
        m68k_exception(c, 6);
        c->cycles += 28;
    } else if (v < 0) {
        c->sr |= SR_N;
        m68k_exception(c, 6);
        c->cycles += 30;
    }
}
