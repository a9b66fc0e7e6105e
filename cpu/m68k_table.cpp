// cpu/m68k_table.cpp — the 65,536-entry handler table, filled once from the
// MC68000 opcode map with exactly the addressing modes each instruction allows.
#include "cpu/m68k_internal.h"

// Maps every 16-bit opcode to the function that runs it. m68k_build_opcode_table passes each value
// to decode, which splits on the top four bits, and the line decoders then check the remaining
// fields and the addressing mode. Combinations that no rule accepts get m68k_op_illegal, so
// m68k_step can index the table without checking. The table must be filled before the first step,
// which m68k_reset sees to.
m68k_handler m68k_handler_table[65536];
static bool table_built;

// Bits 0 to 6 stand for addressing modes 0 to 6, and bits 7 to 11 for mode 7 with register 0 to 4:
// absolute short, absolute long, the two PC-relative forms and immediate. EA_DATA, for instance,
// is EA_ALL without bit 1, address register direct.
enum : uint16_t {
    EA_ALL = 0xFFF,
    EA_DATA = 0xFFD,
    EA_ALTERABLE = 0x1FF,
    EA_DATA_ALTERABLE = 0x1FD,
    EA_MEMORY_ALTERABLE = 0x1FC,
    EA_CONTROL = 0x7E4,
    EA_CONTROL_OR_PREDEC = 0x1F4,
    EA_CONTROL_OR_POSTINC = 0x7EC,
    EA_DATA_NO_IMM = 0x7FD,
};

bool m68k_ea_mode_allowed(uint16_t opcode, uint16_t mask)
{
    int mode = (opcode >> 3) & 7, reg = opcode & 7;
    if (mode < 7) return mask & (1u << mode);
    // Mode 7 defines no operand for registers 5 to 7, so these fail under every mask.
    if (reg > 4) return false;
    return mask & (1u << (reg + 7));
}

// The destination of MOVE sits in bits 11-6 with register and mode swapped.
static bool move_destination_allowed(uint16_t opcode, uint16_t mask)
{
    // Swapping lets the common check serve both operands: 0x13C0 has register 1 and mode 7 in its
    // destination, giving 0x39, absolute long.
    uint16_t swapped = uint16_t(((opcode >> 6) & 7) << 3 | ((opcode >> 9) & 7));
    return m68k_ea_mode_allowed(swapped, mask);
}

static m68k_handler decode_line0(uint16_t op)
{
    // These six are encoded with an immediate destination, which the masks below would reject, so
    // they must be caught first.
    switch (op) {
    case 0x003C: case 0x007C: case 0x023C: case 0x027C: case 0x0A3C: case 0x0A7C:
        return m68k_op_logic_ccr_sr;
    }
    int type = (op >> 6) & 3;
    if (op & 0x0100) {
        // Mode 1 is no valid operand for a bit instruction, and MOVEP uses that gap.
        if (((op >> 3) & 7) == 1) return m68k_op_movep;
        // Type 0 is BTST, which only reads, so it also accepts PC-relative and immediate operands;
        // the other types write back.
        return m68k_ea_mode_allowed(op, type == 0 ? EA_DATA : EA_DATA_ALTERABLE) ? m68k_op_bit : m68k_op_illegal;
    }
    int group = (op >> 9) & 7;
    // With the bit number in an extension word, BTST loses the immediate operand but keeps the
    // PC-relative ones.
    if (group == 4)
        return m68k_ea_mode_allowed(op, type == 0 ? EA_DATA_NO_IMM : EA_DATA_ALTERABLE) ? m68k_op_bit : m68k_op_illegal;
    if (type == 3 || group == 7) return m68k_op_illegal;
    // CMPI also takes PC-relative operands.
    uint16_t mask = group == 6 ? uint16_t(EA_DATA_ALTERABLE | (1u << 9) | (1u << 10)) : uint16_t(EA_DATA_ALTERABLE);
    return m68k_ea_mode_allowed(op, mask) ? m68k_op_immediate : m68k_op_illegal;
}

static m68k_handler decode_move(uint16_t op)
{
    bool byte = (op >> 12) == 1;
    if (!m68k_ea_mode_allowed(op, byte ? EA_DATA : EA_ALL)) return m68k_op_illegal;
    // The added bit 1 admits an address register as destination for words and longs; bytes can
    // neither read nor write one.
    uint16_t dst = byte ? uint16_t(EA_DATA_ALTERABLE) : uint16_t(EA_DATA_ALTERABLE | 2);
    return move_destination_allowed(op, dst) ? m68k_op_move : m68k_op_illegal;
}

static m68k_handler decode_line4(uint16_t op)
{
    int mode = (op >> 3) & 7;
    auto allowed = [op](uint16_t mask) { return m68k_ea_mode_allowed(op, mask); };
    if ((op & 0xF1C0) == 0x41C0) return allowed(EA_CONTROL) ? m68k_op_lea : m68k_op_illegal;
    if ((op & 0xF1C0) == 0x4180) return allowed(EA_DATA) ? m68k_op_chk : m68k_op_illegal;
    // LEA and CHK are the only instructions here with bit 8 set, so the rest of this decoder can
    // assume it is clear.
    if (op & 0x0100) return m68k_op_illegal;

    switch (op & 0xFFC0) {
    case 0x40C0: return allowed(EA_DATA_ALTERABLE) ? m68k_op_move_from_sr : m68k_op_illegal;
    case 0x44C0: return allowed(EA_DATA) ? m68k_op_move_to_ccr : m68k_op_illegal;
    case 0x46C0: return allowed(EA_DATA) ? m68k_op_move_to_sr : m68k_op_illegal;
    case 0x4800: return allowed(EA_DATA_ALTERABLE) ? m68k_op_nbcd : m68k_op_illegal;
    case 0x4840:
        // PEA needs a control address, which excludes mode 0, so SWAP takes that encoding. EXT
        // shares with MOVEM in the same way below.
        if (mode == 0) return m68k_op_swap;
        return allowed(EA_CONTROL) ? m68k_op_pea : m68k_op_illegal;
    case 0x4880: case 0x48C0:
        if (mode == 0) return m68k_op_ext;
        // Storing registers allows predecrement, while loading them allows postincrement and
        // PC-relative sources.
        return allowed(EA_CONTROL_OR_PREDEC) ? m68k_op_movem : m68k_op_illegal;
    case 0x4C80: case 0x4CC0:
        return allowed(EA_CONTROL_OR_POSTINC) ? m68k_op_movem : m68k_op_illegal;
    // 0x4AFC would be TAS on an immediate, which the mask refuses, so it ends as illegal.
    case 0x4AC0: return allowed(EA_DATA_ALTERABLE) ? m68k_op_tas : m68k_op_illegal;
    case 0x4E80: return allowed(EA_CONTROL) ? m68k_op_jsr : m68k_op_illegal;
    case 0x4EC0: return allowed(EA_CONTROL) ? m68k_op_jmp : m68k_op_illegal;
    }
    int group = (op >> 8) & 0x0F;
    // Size 3 is left out because those encodings are either status register moves, matched above,
    // or illegal.
    if ((group == 0x0 || group == 0x2 || group == 0x4 || group == 0x6) && ((op >> 6) & 3) != 3)
        return allowed(EA_DATA_ALTERABLE) ? m68k_op_unary : m68k_op_illegal;
    if (group == 0xA && ((op >> 6) & 3) != 3) return allowed(EA_DATA_ALTERABLE) ? m68k_op_tst : m68k_op_illegal;
    if ((op & 0xFFF0) == 0x4E40) return m68k_op_trap;
    if ((op & 0xFFF8) == 0x4E50) return m68k_op_link;
    if ((op & 0xFFF8) == 0x4E58) return m68k_op_unlk;
    if ((op & 0xFFF0) == 0x4E60) return m68k_op_move_usp;
    switch (op) {
    case 0x4E70: return m68k_op_reset;
    case 0x4E71: return m68k_op_nop;
    case 0x4E72: return m68k_op_stop;
    case 0x4E73: return m68k_op_rte;
    case 0x4E75: return m68k_op_rts;
    case 0x4E76: return m68k_op_trapv;
    case 0x4E77: return m68k_op_rtr;
    }
    return m68k_op_illegal;
}

static m68k_handler decode_line5(uint16_t op)
{
    if (((op >> 6) & 3) == 3) {
        // Mode 1 cannot be a destination of Scc, and DBcc occupies it.
        if (((op >> 3) & 7) == 1) return m68k_op_dbcc;
        return m68k_ea_mode_allowed(op, EA_DATA_ALTERABLE) ? m68k_op_scc : m68k_op_illegal;
    }
    bool byte = ((op >> 6) & 3) == 0;
    // Address registers take word and long quick operands but not bytes.
    return m68k_ea_mode_allowed(op, byte ? EA_DATA_ALTERABLE : EA_ALTERABLE) ? m68k_op_addq_subq : m68k_op_illegal;
}

// Lines 8 (OR, DIVU, DIVS, SBCD) and C (AND, MULU, MULS, ABCD, EXG).
static m68k_handler decode_line8c(uint16_t op)
{
    bool is_and = (op >> 12) == 0xC;
    int opmode = (op >> 6) & 7;
    if (opmode == 3 || opmode == 7) {
        if (!m68k_ea_mode_allowed(op, EA_DATA)) return m68k_op_illegal;
        if (is_and) return opmode == 3 ? m68k_op_mulu : m68k_op_muls;
        return opmode == 3 ? m68k_op_divu : m68k_op_divs;
    }
    // The mask covers bits 8 to 4, so both the register form and the predecrement form match
    // whatever bit 3 holds.
    if ((op & 0x01F0) == 0x0100) return m68k_op_abcd_sbcd;
    if (is_and) {
        // EXG sits in register modes that the memory mask below would refuse: two data registers,
        // two address registers, or one of each.
        int exg = op & 0x01F8;
        if (exg == 0x0140 || exg == 0x0148 || exg == 0x0188) return m68k_op_exg;
    }
    // Bit 8 makes the operand the destination, and then only memory is allowed.
    uint16_t mask = (op & 0x0100) ? uint16_t(EA_MEMORY_ALTERABLE) : uint16_t(EA_DATA);
    return m68k_ea_mode_allowed(op, mask) ? m68k_op_and_or : m68k_op_illegal;
}

// Lines 9 (SUB, SUBA, SUBX) and D (ADD, ADDA, ADDX).
static m68k_handler decode_line9d(uint16_t op)
{
    int size = (op >> 6) & 3;
    if (size == 3) return m68k_ea_mode_allowed(op, EA_ALL) ? m68k_op_adda_suba : m68k_op_illegal;
    if (op & 0x0100) {
        // Modes 0 and 1 are not memory destinations, so ADDX and SUBX use them for their register
        // and predecrement forms.
        if (((op >> 4) & 3) == 0) return m68k_op_addx_subx;
        return m68k_ea_mode_allowed(op, EA_MEMORY_ALTERABLE) ? m68k_op_add_sub : m68k_op_illegal;
    }
    return m68k_ea_mode_allowed(op, size == 0 ? EA_DATA : EA_ALL) ? m68k_op_add_sub : m68k_op_illegal;
}

static m68k_handler decode_lineb(uint16_t op)
{
    int size = (op >> 6) & 3;
    if (size == 3) return m68k_ea_mode_allowed(op, EA_ALL) ? m68k_op_cmpa : m68k_op_illegal;
    if (!(op & 0x0100)) return m68k_ea_mode_allowed(op, size == 0 ? EA_DATA : EA_ALL) ? m68k_op_cmp : m68k_op_illegal;
    if (((op >> 3) & 7) == 1) return m68k_op_cmpm;
    // Unlike AND and OR, EOR may write to a data register through the operand field, hence the
    // wider mask.
    return m68k_ea_mode_allowed(op, EA_DATA_ALTERABLE) ? m68k_op_eor : m68k_op_illegal;
}

static m68k_handler decode_linee(uint16_t op)
{
    if (((op >> 6) & 3) == 3) {
        // The memory form has a two-bit type in bits 10 and 9, so bit 11 must be clear.
        if (op & 0x0800) return m68k_op_illegal;
        return m68k_ea_mode_allowed(op, EA_MEMORY_ALTERABLE) ? m68k_op_shift_memory : m68k_op_illegal;
    }
    // With sizes 0 to 2 each remaining bit pattern is a valid register shift, so no mode check is
    // needed.
    return m68k_op_shift_register;
}

static m68k_handler decode(uint16_t op)
{
    switch (op >> 12) {
    case 0x0: return decode_line0(op);
    case 0x1: case 0x2: case 0x3: return decode_move(op);
    case 0x4: return decode_line4(op);
    case 0x5: return decode_line5(op);
    case 0x6: return m68k_op_bcc;
    case 0x7: return (op & 0x0100) ? m68k_op_illegal : m68k_op_moveq;
    case 0x8: case 0xC: return decode_line8c(op);
    case 0x9: case 0xD: return decode_line9d(op);
    case 0xA: return m68k_op_line_a;
    case 0xB: return decode_lineb(op);
    case 0xE: return decode_linee(op);
    default: return m68k_op_line_f;
    }
}

void m68k_build_opcode_table()
{
    if (table_built) return;
    // The counter is 32 bits wide because a 16-bit one would wrap to 0 after 65535 and never end
    // the loop.
    for (uint32_t op = 0; op < 65536; op++) m68k_handler_table[op] = decode(uint16_t(op));
    table_built = true;
}
