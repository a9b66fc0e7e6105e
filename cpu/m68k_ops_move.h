// cpu/m68k_ops_move.h — MOVE, MOVEA, MOVEQ, MOVEM, MOVEP, LEA, PEA, EXG,
// SWAP, EXT, LINK and UNLK.
#pragma once
#include "cpu/m68k_internal.h"

// Moves data between registers, memory and the stack, and computes addresses. Operands come
// through read_operand or ea_address, and sext16 widens words bound for 32-bit registers or
// displacements. Of these handlers, only MOVE to a non-address destination, MOVEQ, SWAP and EXT
// set flags, and they leave X alone. Much of the care lies in when an address register is updated,
// because the same register may also be the data being moved.
M68K_INLINE uint32_t sext16(uint32_t v) { return uint32_t(int32_t(int16_t(v))); }

template <bool POOL>
M68K_INLINE void op_move(m68k_context* c, uint16_t opcode)
{
    // Indexed by opcode bits 13-12, whose order differs from size_from_bits: 1 is byte, 2 long, 3
    // word.
    static constexpr int size_of[4] = {0, 1, 4, 2};
    int size = size_of[(opcode >> 12) & 3];
    int dmode = (opcode >> 6) & 7, dreg = (opcode >> 9) & 7;
    // The source is finished, postincrement and extension words included, before the destination
    // is addressed. MOVE.W (A0)+,(A0)+ thus copies a word to the one after it.
    uint32_t v = read_operand<POOL>(c, (opcode >> 3) & 7, opcode & 7, size);
    int di = ea_index(dmode, dreg);
    c->cycles += 4 + (size == 4 ? move_dst_time_long[di] : move_dst_time_bw[di]);
    if (dmode == 1) {
        c->a[dreg] = size == 2 ? sext16(v) : v;
        return;
    }
    set_nzvc(c, nz_flags(v, size));
    if (dmode == 0) {
        set_dreg(c, dreg, size, v);
    } else if (dmode == 4) {
        // Stepped here instead of in ea_address so that a long can be written low word first.
        c->a[dreg] -= step_for(dreg, size);
        if (size == 4)
            bus_write_long_low_first(c, c->a[dreg], v);
        else
            bus_write(c, c->a[dreg], size, v);
    } else {
        bus_write(c, ea_address<POOL>(c, dmode, dreg, size), size, v);
    }
}

template <bool POOL>
M68K_INLINE void op_moveq(m68k_context* c, uint16_t opcode)
{
    uint32_t v = uint32_t(int32_t(int8_t(opcode)));
    c->d[(opcode >> 9) & 7] = v;
    set_nzvc(c, nz_flags(v, 4));
    c->cycles += 4;
}

template <bool POOL>
M68K_INLINE void op_movem(m68k_context* c, uint16_t opcode)
{
    int size = (opcode & 0x40) ? 4 : 2;
    int mode = (opcode >> 3) & 7, reg = opcode & 7;
    uint16_t list = ext_word<POOL>(c);
    int count = __builtin_popcount(list);
    int per_reg = size == 4 ? 8 : 4;

    if (opcode & 0x0400) {  // memory to registers
        // For (An)+ the start address is taken unstepped; ea_address would advance it by one
        // element, whereas it must end past the whole list.
        uint32_t address = mode == 3 ? c->a[reg] : ea_address<POOL>(c, mode, reg, size);
        c->cycles += movem_mr_time[ea_index(mode, reg)] + per_reg * count;
        for (int i = 0; i < 16; i++) {
            if (!(list & (1u << i))) continue;
            uint32_t v = bus_read(c, address, size);
            // Word loads fill the whole register, data registers included: 0x8000 loads as
            // 0xFFFF8000.
            if (size == 2) v = sext16(v);
            if (i < 8) c->d[i] = v; else c->a[i - 8] = v;
            address += size;
        }
        c->read16(c, address & 0xFFFFFE);  // the processor reads one word past the list
        // Written after the loop, so the final address replaces any value loaded into the same
        // register.
        if (mode == 3) c->a[reg] = address;
        return;
    }

    if (mode == 4) {  // registers to memory, predecrement: the list is reversed
        c->cycles += 8 + per_reg * count;
        uint32_t address = c->a[reg];
        for (int i = 0; i < 16; i++) {
            if (!(list & (1u << i))) continue;
            // Bit 0 is A7 and bit 15 is D0, so D0 ends at the lowest address, the same layout as
            // the ascending forms. The base register changes only after the loop, so if listed it
            // is stored with its starting value.
            int r = 15 - i;
            uint32_t v = r < 8 ? c->d[r] : c->a[r - 8];
            address -= size;
            if (size == 4)
                bus_write_long_low_first(c, address, v);
            else
                c->write16(c, address & 0xFFFFFE, uint16_t(v));
        }
        c->a[reg] = address;
        return;
    }

    uint32_t address = ea_address<POOL>(c, mode, reg, size);
    c->cycles += movem_rm_time[ea_index(mode, reg)] + per_reg * count;
    for (int i = 0; i < 16; i++) {
        if (!(list & (1u << i))) continue;
        bus_write(c, address, size, i < 8 ? c->d[i] : c->a[i - 8]);
        address += size;
    }
}

// Transfers bytes at every second address, high byte first. Storing the long 0x12345678 at 0x1001
// puts 0x12 there, 0x34 at 0x1003, 0x56 at 0x1005 and 0x78 at 0x1007.
template <bool POOL>
M68K_INLINE void op_movep(m68k_context* c, uint16_t opcode)
{
    int dx = (opcode >> 9) & 7;
    uint32_t address = c->a[opcode & 7] + sext16(ext_word<POOL>(c));
    switch ((opcode >> 6) & 3) {
    case 0: {
        c->cycles += 16;
        uint32_t hi = c->read8(c, address & 0xFFFFFF);
        uint32_t lo = c->read8(c, (address + 2) & 0xFFFFFF);
        c->d[dx] = (c->d[dx] & 0xFFFF0000) | (hi << 8) | lo;
        break;
    }
    case 1: {
        c->cycles += 24;
        uint32_t v = 0;
        for (int i = 0; i < 4; i++) v = (v << 8) | c->read8(c, (address + 2 * i) & 0xFFFFFF);
        c->d[dx] = v;
        break;
    }
    case 2:
        c->cycles += 16;
        c->write8(c, address & 0xFFFFFF, uint8_t(c->d[dx] >> 8));
        c->write8(c, (address + 2) & 0xFFFFFF, uint8_t(c->d[dx]));
        break;
    default:
        c->cycles += 24;
        for (int i = 0; i < 4; i++) c->write8(c, (address + 2 * i) & 0xFFFFFF, uint8_t(c->d[dx] >> (24 - 8 * i)));
        break;
    }
}

template <bool POOL>
M68K_INLINE void op_lea(m68k_context* c, uint16_t opcode)
{
    int mode = (opcode >> 3) & 7, reg = opcode & 7;
    c->a[(opcode >> 9) & 7] = ea_address<false>(c, mode, reg, 4);
    c->cycles += lea_time[ea_index(mode, reg)];
}

template <bool POOL>
M68K_INLINE void op_pea(m68k_context* c, uint16_t opcode)
{
    int mode = (opcode >> 3) & 7, reg = opcode & 7;
    uint32_t address = ea_address<false>(c, mode, reg, 4);
    c->cycles += pea_time[ea_index(mode, reg)];
    push_long(c, address);
}

template <bool POOL>
M68K_INLINE void op_exg(m68k_context* c, uint16_t opcode)
{
    int x = (opcode >> 9) & 7, y = opcode & 7;
    uint32_t* rx;
    uint32_t* ry;
    switch ((opcode >> 3) & 0x1F) {
    case 0x08: rx = &c->d[x]; ry = &c->d[y]; break;
    case 0x09: rx = &c->a[x]; ry = &c->a[y]; break;
    default: rx = &c->d[x]; ry = &c->a[y]; break;
    }
    uint32_t t = *rx;
    *rx = *ry;
    *ry = t;
    c->cycles += 6;
}

template <bool POOL>
M68K_INLINE void op_swap(m68k_context* c, uint16_t opcode)
{
    uint32_t& d = c->d[opcode & 7];
    d = (d >> 16) | (d << 16);
    // N now reflects what was bit 15 before the swap: 0x12348000 becomes 0x80001234 and sets it.
    set_nzvc(c, nz_flags(d, 4));
    c->cycles += 4;
}

template <bool POOL>
M68K_INLINE void op_ext(m68k_context* c, uint16_t opcode)
{
    uint32_t& d = c->d[opcode & 7];
    if (opcode & 0x40) {
        d = sext16(d);
        set_nzvc(c, nz_flags(d, 4));
    } else {
        // Byte to word: 0x12340080 becomes 0x1234FF80, the upper word kept.
        d = (d & 0xFFFF0000) | (uint32_t(int32_t(int8_t(d))) & 0xFFFF);
        set_nzvc(c, nz_flags(d, 2));
    }
    c->cycles += 4;
}

template <bool POOL>
M68K_INLINE void op_link(m68k_context* c, uint16_t opcode)
{
    int reg = opcode & 7;
    uint32_t disp = sext16(ext_word<false>(c));
    c->cycles += 16;
    // LINK A7 saves the pointer as already lowered by the push. In the usual case, with A7 =
    // 0x1000, LINK A6,#-8 saves A6 at 0xFFC, sets A6 to 0xFFC and leaves A7 at 0xFF4.
    uint32_t value = reg == 7 ? c->a[7] - 4 : c->a[reg];
    push_long(c, value);
    c->a[reg] = c->a[7];
    c->a[7] += disp;
}

template <bool POOL>
M68K_INLINE void op_unlk(m68k_context* c, uint16_t opcode)
{
    int reg = opcode & 7;
    c->cycles += 12;
    uint32_t address = c->a[reg];
    c->a[7] = address;
    uint32_t hi = c->read16(c, address & 0xFFFFFE);
    uint32_t lo = c->read16(c, (address + 2) & 0xFFFFFE);
    c->a[7] = address + 4;
    // Assigned last so that UNLK A7 ends with the loaded value and not with address + 4.
    c->a[reg] = (hi << 16) | lo;
}
