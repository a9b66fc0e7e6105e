// tools/translator/translator_decode.cpp — instruction lengths and classes from
// the interpreter's own handler table, so the translator and the interpreter
// never disagree about where an instruction ends.
#include "cpu/m68k_ops.h"
#include "tools/translator/translator.h"

// Extension words of an effective address.
static int ea_words(int mode, int reg, int size)
{
    if (mode == 5 || mode == 6) return 1;
    if (mode != 7) return 0;
    switch (reg) {
    case 1: return 2;
    case 4: return size == 4 ? 2 : 1;
    default: return 1;
    }
}

static int size_bits(uint16_t op) { int b = (op >> 6) & 3; return b == 0 ? 1 : b == 1 ? 2 : 4; }

tr_instruction_info tr_decode(const uint16_t* words, int available)
{
    static bool built;
    if (!built) {
        m68k_build_opcode_table();
        built = true;
    }
    uint16_t op = words[0];
    m68k_handler h = m68k_handler_table[op];
    int mode = (op >> 3) & 7, reg = op & 7;
    int length = 1;
    tr_class kind = TR_PLAIN;

    if (h == m68k_op_move) {
        static constexpr int size_of[4] = {0, 1, 4, 2};
        int size = size_of[(op >> 12) & 3];
        length = 1 + ea_words(mode, reg, size) + ea_words((op >> 6) & 7, (op >> 9) & 7, size);
    } else if (h == m68k_op_immediate) {
        int size = size_bits(op);
        length = 1 + (size == 4 ? 2 : 1) + ea_words(mode, reg, size);
    } else if (h == m68k_op_bit) {
        length = 1 + ((op & 0x0100) ? 0 : 1) + ea_words(mode, reg, 1);
    } else if (h == m68k_op_movep || h == m68k_op_dbcc) {
        length = 2;
        if (h == m68k_op_dbcc) kind = TR_BRANCH;
    } else if (h == m68k_op_move_from_sr || h == m68k_op_move_to_ccr || h == m68k_op_move_to_sr ||
               h == m68k_op_mulu || h == m68k_op_muls || h == m68k_op_divu || h == m68k_op_divs ||
               h == m68k_op_shift_memory) {
        length = 1 + ea_words(mode, reg, 2);
    } else if (h == m68k_op_unary || h == m68k_op_tst || h == m68k_op_add_sub || h == m68k_op_and_or ||
               h == m68k_op_cmp || h == m68k_op_eor || h == m68k_op_addq_subq) {
        int size = ((op >> 6) & 3) == 3 ? 2 : size_bits(op);
        if (h == m68k_op_addq_subq) size = size_bits(op);
        length = 1 + ea_words(mode, reg, size);
    } else if (h == m68k_op_scc) {
        length = 1 + ea_words(mode, reg, 1);
    } else if (h == m68k_op_adda_suba || h == m68k_op_cmpa) {
        length = 1 + ea_words(mode, reg, (op & 0x0100) ? 4 : 2);
    } else if (h == m68k_op_lea || h == m68k_op_jmp || h == m68k_op_jsr) {
        length = 1 + ea_words(mode, reg, 4);
        if (h != m68k_op_lea) kind = TR_TRANSFER;
    } else if (h == m68k_op_movem) {
        length = 2 + ea_words(mode, reg, 4);
    } else if (h == m68k_op_bcc) {
        length = (op & 0xFF) ? 1 : 2;
        kind = (op & 0x0E00) ? TR_BRANCH : TR_TRANSFER;  // conditions 0 and 1 are BRA and BSR
    } else if (h == m68k_op_rts || h == m68k_op_rte) {
        kind = TR_TRANSFER;
    } else if (h == m68k_op_logic_ccr_sr) {
        length = 2;
        if (op != 0x003C) kind = TR_UNTRANSLATED;  // only ORI to CCR is translated
    } else if (h == m68k_op_addx_subx) {
        if ((op & 0xF000) == 0xD000) kind = TR_UNTRANSLATED;  // ADDX stays interpreted
    } else if (h == m68k_op_abcd_sbcd) {
        // Only the register form of ABCD is translated.
        if ((op & 0xF000) != 0xC000 || (op & 0x0008)) kind = TR_UNTRANSLATED;
    } else if (h == m68k_op_moveq || h == m68k_op_nop || h == m68k_op_swap || h == m68k_op_ext ||
               h == m68k_op_exg || h == m68k_op_cmpm || h == m68k_op_shift_register) {
        length = 1;
    } else {
        // TRAP, TRAPV, CHK, STOP, RESET, RTR, ILLEGAL, LINK, UNLK, PEA, MOVE USP,
        // NBCD, TAS, line A, line F: always interpreted.
        kind = TR_UNTRANSLATED;
        if (h == m68k_op_chk) length = 1 + ea_words(mode, reg, 2);
        else if (h == m68k_op_pea || h == m68k_op_tas || h == m68k_op_nbcd) length = 1 + ea_words(mode, reg, 4);
        else if (h == m68k_op_link || h == m68k_op_stop) length = 2;
    }
    if (length > available) kind = TR_UNTRANSLATED;
    return {length, kind};
}
