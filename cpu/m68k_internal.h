// cpu/m68k_internal.h — helpers shared by the 68000 handlers: extension-word
// sources, addressing, sized bus access, flags and the timing rows.
//
// Handlers that consume extension words are written once as templates over
// POOL: false takes each word from the bus at pc (the interpreter), true takes
// it from operand_ptr (recompiled code). pc advances the same way in both.
//
// When cycles are charged relative to bus accesses matters, because a bus read
// of the VDP's counters reads the cycle counter. The rule throughout the core:
//  - an operand read through read_operand adds its addressing time just
//    before the read;
//  - where a handler states the point of a charge, it is added there;
//  - otherwise the instruction's fixed charge (with the addressing time of an
//    operand it addresses itself) is added before the handler's own first bus
//    access, after any read_operand source read;
//  - charges that depend on data (multiply, divide, shift counts, taken
//    branches, exception entries) are added once they are known.
// Recompiled code must charge in exactly the same places.
#pragma once
#include "cpu/m68k.h"
#include "cpu/m68k_ops.h"

#define M68K_INLINE inline __attribute__((always_inline))

template <bool POOL>
M68K_INLINE uint16_t ext_word(m68k_context* c)
{
    uint16_t w;
    if constexpr (POOL)
        w = *c->operand_ptr++;
    else
        w = c->read16(c, c->pc & 0xFFFFFE);
    c->pc += 2;
    return w;
}

template <bool POOL>
M68K_INLINE uint32_t ext_long(m68k_context* c)
{
    uint32_t hi = ext_word<POOL>(c);
    return (hi << 16) | ext_word<POOL>(c);
}

M68K_INLINE uint32_t size_mask(int size) { return size == 1 ? 0xFFu : size == 2 ? 0xFFFFu : 0xFFFFFFFFu; }
M68K_INLINE uint32_t size_msb(int size) { return size == 1 ? 0x80u : size == 2 ? 0x8000u : 0x80000000u; }
M68K_INLINE int ea_index(int mode, int reg) { return mode < 7 ? mode : 7 + reg; }

// Sizes from the usual two-bit field (bits 7-6): 0 byte, 1 word, 2 long.
M68K_INLINE int size_from_bits(int bits) { return bits == 0 ? 1 : bits == 1 ? 2 : 4; }

// A byte access through A7 keeps the stack word-aligned.
M68K_INLINE uint32_t step_for(int reg, int size) { return (size == 1 && reg == 7) ? 2 : uint32_t(size); }

// Flags of dst + src + carry_in, result masked to the size; ADDX and ABCD-like
// extended forms only ever clear Z. The interpreter and recompiled code share it.
M68K_INLINE uint32_t add_with_flags(m68k_context* c, uint32_t src, uint32_t dst, int size, uint32_t carry_in,
                                    bool extended)
{
    uint32_t m = size_mask(size), msb = size_msb(size);
    src &= m;
    dst &= m;
    uint64_t wide = uint64_t(src) + dst + carry_in;
    uint32_t r = uint32_t(wide) & m;
    uint16_t f = 0;
    if (wide > m) f |= SR_C | SR_X;
    if ((src ^ r) & (dst ^ r) & msb) f |= SR_V;
    if (r & msb) f |= SR_N;
    if (extended) {
        if (r == 0) f |= c->sr & SR_Z;
    } else if (r == 0) {
        f |= SR_Z;
    }
    c->sr = uint16_t((c->sr & 0xFFE0) | f);
    return r;
}

M68K_INLINE uint32_t bus_read(m68k_context* c, uint32_t address, int size)
{
    if (size == 1) return c->read8(c, address & 0xFFFFFF);
    if (size == 2) return c->read16(c, address & 0xFFFFFE);
    uint32_t hi = c->read16(c, address & 0xFFFFFE);
    uint32_t lo = c->read16(c, (address + 2) & 0xFFFFFE);
    return (hi << 16) | lo;
}

M68K_INLINE void bus_write(m68k_context* c, uint32_t address, int size, uint32_t value)
{
    if (size == 1) {
        c->write8(c, address & 0xFFFFFF, uint8_t(value));
    } else if (size == 2) {
        c->write16(c, address & 0xFFFFFE, uint16_t(value));
    } else {
        c->write16(c, address & 0xFFFFFE, uint16_t(value >> 16));
        c->write16(c, (address + 2) & 0xFFFFFE, uint16_t(value));
    }
}

// A long written low word first, as the predecrement forms of MOVE.L, ADDX.L,
// SUBX.L and MOVEM.L do.
M68K_INLINE void bus_write_long_low_first(m68k_context* c, uint32_t address, uint32_t value)
{
    c->write16(c, (address + 2) & 0xFFFFFE, uint16_t(value));
    c->write16(c, address & 0xFFFFFE, uint16_t(value >> 16));
}

M68K_INLINE void push_long(m68k_context* c, uint32_t value)
{
    c->a[7] -= 4;
    c->write16(c, c->a[7] & 0xFFFFFE, uint16_t(value >> 16));
    c->write16(c, (c->a[7] + 2) & 0xFFFFFE, uint16_t(value));
}

M68K_INLINE uint32_t pop_long(m68k_context* c)
{
    uint32_t hi = c->read16(c, c->a[7] & 0xFFFFFE);
    uint32_t lo = c->read16(c, (c->a[7] + 2) & 0xFFFFFE);
    c->a[7] += 4;
    return (hi << 16) | lo;
}

template <bool POOL>
M68K_INLINE uint32_t ea_indexed(m68k_context* c, uint32_t base)
{
    uint16_t w = ext_word<POOL>(c);
    int r = w >> 12;
    uint32_t index = r < 8 ? c->d[r] : c->a[r - 8];
    if (!(w & 0x0800)) index = uint32_t(int32_t(int16_t(index)));
    return base + index + uint32_t(int32_t(int8_t(w)));
}

template <bool POOL>
M68K_INLINE uint32_t ea_address(m68k_context* c, int mode, int reg, int size)
{
    switch (mode) {
    case 2: return c->a[reg];
    case 3: {
        uint32_t a = c->a[reg];
        c->a[reg] += step_for(reg, size);
        return a;
    }
    case 4:
        c->a[reg] -= step_for(reg, size);
        return c->a[reg];
    case 5: return c->a[reg] + uint32_t(int32_t(int16_t(ext_word<POOL>(c))));
    case 6: return ea_indexed<POOL>(c, c->a[reg]);
    default:
        switch (reg) {
        case 0: return uint32_t(int32_t(int16_t(ext_word<POOL>(c))));
        case 1: return ext_long<POOL>(c);
        case 2: {
            uint32_t base = c->pc;
            return base + uint32_t(int32_t(int16_t(ext_word<POOL>(c))));
        }
        default: {
            uint32_t base = c->pc;
            return ea_indexed<POOL>(c, base);
        }
        }
    }
}

// Timing rows by addressing form (ea_index); constants here so that recompiled
// code, which inlines the handlers with constant opcodes, folds them.
//                                                  Dn An (An) (An)+ -(An) d16 d8X absW absL d16PC d8PCX imm
inline constexpr uint8_t ea_time_bw[12]         = {0, 0, 4,  4,  6,  8,  10, 8,  12, 8,  10, 4};
inline constexpr uint8_t ea_time_long[12]       = {0, 0, 8,  8,  10, 12, 14, 12, 16, 12, 14, 8};
inline constexpr uint8_t move_dst_time_bw[12]   = {0, 0, 4,  4,  4,  8,  10, 8,  12, 0,  0,  0};
inline constexpr uint8_t move_dst_time_long[12] = {0, 0, 8,  8,  8,  12, 14, 12, 16, 0,  0,  0};
inline constexpr uint8_t lea_time[12]           = {0, 0, 4,  0,  0,  8,  12, 8,  12, 8,  12, 0};
inline constexpr uint8_t pea_time[12]           = {0, 0, 12, 0,  0,  16, 20, 16, 20, 16, 20, 0};
inline constexpr uint8_t jmp_time[12]           = {0, 0, 8,  0,  0,  10, 14, 10, 12, 10, 14, 0};
inline constexpr uint8_t jsr_time[12]           = {0, 0, 16, 0,  0,  18, 22, 18, 20, 18, 22, 0};
inline constexpr uint8_t movem_mr_time[12]      = {0, 0, 12, 12, 0,  16, 18, 16, 20, 16, 18, 0};
inline constexpr uint8_t movem_rm_time[12]      = {0, 0, 8,  0,  8,  12, 14, 12, 16, 0,  0,  0};

M68K_INLINE int ea_time(int mode, int reg, int size)
{
    int i = ea_index(mode, reg);
    return size == 4 ? ea_time_long[i] : ea_time_bw[i];
}

template <bool POOL>
M68K_INLINE uint32_t read_operand(m68k_context* c, int mode, int reg, int size)
{
    c->cycles += ea_time(mode, reg, size);
    switch (mode) {
    case 0: return c->d[reg] & size_mask(size);
    case 1: return c->a[reg] & size_mask(size);
    case 7:
        if (reg == 4) {
            if (size == 4) return ext_long<POOL>(c);
            return ext_word<POOL>(c) & size_mask(size);
        }
        [[fallthrough]];
    default: return bus_read(c, ea_address<POOL>(c, mode, reg, size), size);
    }
}

// Writes the low byte, low word or whole data register.
M68K_INLINE void set_dreg(m68k_context* c, int reg, int size, uint32_t value)
{
    uint32_t m = size_mask(size);
    c->d[reg] = (c->d[reg] & ~m) | (value & m);
}

M68K_INLINE void set_nzvc(m68k_context* c, uint16_t flags)
{
    c->sr = uint16_t((c->sr & ~0x0F) | flags);
}

M68K_INLINE uint16_t nz_flags(uint32_t value, int size)
{
    uint16_t f = 0;
    if (value & size_msb(size)) f |= SR_N;
    if (!(value & size_mask(size))) f |= SR_Z;
    return f;
}

// Flags of destination - source - borrow_in; returns the result masked.
// extended: Z is only ever cleared (SUBX, NEGX); with_x: X follows C.
M68K_INLINE uint32_t sub_flags(m68k_context* c, uint32_t src, uint32_t dst, int size,
                               uint32_t borrow_in, bool extended, bool with_x)
{
    uint32_t m = size_mask(size), msb = size_msb(size);
    src &= m;
    dst &= m;
    uint32_t r = (dst - src - borrow_in) & m;
    uint16_t sr = c->sr;
    uint16_t keep = with_x ? 0xFFE0 : 0xFFF0;
    uint16_t f = 0;
    if ((((~dst) & (src | r)) | (src & r)) & msb) f |= with_x ? (SR_C | SR_X) : SR_C;
    if (((src ^ dst) & (r ^ dst)) & msb) f |= SR_V;
    if (r & msb) f |= SR_N;
    if (extended) {
        if (r == 0) f |= sr & SR_Z;
    } else if (r == 0) {
        f |= SR_Z;
    }
    c->sr = uint16_t((sr & keep) | f);
    return r;
}
