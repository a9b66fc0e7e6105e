// The handler table against the MC68000 opcode map: how many opcodes each
// handler receives, and opcodes that must not execute.
#include "cpu/m68k_ops.h"
#include "test_bus.h"
#include <gtest/gtest.h>

// A row ties a handler's address to the number of table slots that must hold it; the name is only
// for the failure trace.
struct handler_count { const char* name; m68k_handler handler; int count; };

// The counts add up to 65536, so the rows account for the whole table, and an opcode that moves
// from one listed handler to another puts two rows out. They follow from the operand forms: lea
// has 8 registers times 28 control forms, 224; immediate has six operations in three sizes on 50
// data-alterable forms, 900, plus the six PC-relative CMPI opcodes.
static const handler_count handler_counts[] = {
    {"immediate", m68k_op_immediate, 906}, {"logic_ccr_sr", m68k_op_logic_ccr_sr, 6},
    {"bit", m68k_op_bit, 1826}, {"movep", m68k_op_movep, 256}, {"move", m68k_op_move, 9726},
    {"move_from_sr", m68k_op_move_from_sr, 50}, {"move_to_ccr", m68k_op_move_to_ccr, 53},
    {"move_to_sr", m68k_op_move_to_sr, 53}, {"unary", m68k_op_unary, 600}, {"nbcd", m68k_op_nbcd, 50},
    {"swap", m68k_op_swap, 8}, {"pea", m68k_op_pea, 28}, {"ext", m68k_op_ext, 16},
    {"movem", m68k_op_movem, 140}, {"tst", m68k_op_tst, 150}, {"tas", m68k_op_tas, 50},
    {"illegal", m68k_op_illegal, 11523}, {"trap", m68k_op_trap, 16}, {"link", m68k_op_link, 8},
    {"unlk", m68k_op_unlk, 8}, {"move_usp", m68k_op_move_usp, 16}, {"reset", m68k_op_reset, 1},
    {"nop", m68k_op_nop, 1}, {"stop", m68k_op_stop, 1}, {"rte", m68k_op_rte, 1}, {"rts", m68k_op_rts, 1},
    {"trapv", m68k_op_trapv, 1}, {"rtr", m68k_op_rtr, 1}, {"jsr", m68k_op_jsr, 28}, {"jmp", m68k_op_jmp, 28},
    {"lea", m68k_op_lea, 224}, {"chk", m68k_op_chk, 424}, {"addq_subq", m68k_op_addq_subq, 2656},
    {"scc", m68k_op_scc, 800}, {"dbcc", m68k_op_dbcc, 128}, {"bcc", m68k_op_bcc, 4096},
    {"moveq", m68k_op_moveq, 2048}, {"and_or", m68k_op_and_or, 4560}, {"divu", m68k_op_divu, 424},
    {"divs", m68k_op_divs, 424}, {"abcd_sbcd", m68k_op_abcd_sbcd, 256}, {"mulu", m68k_op_mulu, 424},
    {"muls", m68k_op_muls, 424}, {"exg", m68k_op_exg, 192}, {"add_sub", m68k_op_add_sub, 4816},
    {"adda_suba", m68k_op_adda_suba, 1952}, {"addx_subx", m68k_op_addx_subx, 768}, {"cmp", m68k_op_cmp, 1400},
    {"cmpa", m68k_op_cmpa, 976}, {"cmpm", m68k_op_cmpm, 192}, {"eor", m68k_op_eor, 1200},
    {"shift_memory", m68k_op_shift_memory, 336}, {"shift_register", m68k_op_shift_register, 3072},
    {"line_a", m68k_op_line_a, 4096}, {"line_f", m68k_op_line_f, 4096},
};

// A count does not show which opcodes a handler got: two handlers that trade equal numbers still
// pass here.
TEST(opcode_table, every_handler_receives_its_share_of_the_opcode_map)
{
    m68k_build_opcode_table();
    for (const handler_count& h : handler_counts) {
        SCOPED_TRACE(h.name);
        int n = 0;
        // The index is 32 bits wide because a 16-bit one would wrap to 0 after 65535 and the loop
        // would not end.
        for (uint32_t op = 0; op < 65536; op++) n += m68k_handler_table[op] == h.handler;
        EXPECT_EQ(n, h.count);
    }
}

TEST(opcode_table, opcodes_of_later_processors_and_bad_fields_are_illegal)
{
    m68k_build_opcode_table();
    struct illegal_case { const char* name; uint16_t opcode; };
    // Most rows differ from a legal opcode in one field: 0x7100 is MOVEQ #0,D0 (0x7000) with bit 8
    // set, and 0x303D is MOVE.W to D0 with source mode 7, register 5, which names no operand.
    static const illegal_case cases[] = {
        {"ILLEGAL", 0x4AFC}, {"RTD", 0x4E74}, {"MOVEC to", 0x4E7A}, {"MOVEC from", 0x4E7B},
        {"CALLM", 0x06C0}, {"immediate with size 3", 0x00C0}, {"MOVEQ with bit 8 set", 0x7100},
        {"CMP.B An,Dn", 0xB008}, {"MOVE.B An,D0", 0x1008}, {"ADDQ.B to An", 0x5208},
        {"LEA (An)+", 0x41D8}, {"JMP -(An)", 0x4EE0}, {"MOVEM to (An)+", 0x4898},
        {"MOVEM from -(An)", 0x4CA0}, {"TST #imm", 0x4A3C}, {"shift memory with bit 11", 0xE8D0},
        {"mode 7 register 5", 0x303D},
    };
    for (const illegal_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m68k_handler_table[c.opcode], m68k_op_illegal);
    }
}

TEST(opcode_table, cmpi_accepts_pc_relative_operands)
{
    m68k_build_opcode_table();
    for (uint16_t op : {0x0C3A, 0x0C3B, 0x0C7A, 0x0C7B, 0x0CBA, 0x0CBB}) EXPECT_EQ(m68k_handler_table[op], m68k_op_immediate);
    // ORI, ANDI and EORI write their result back, and a PC-relative operand can't be written; CMPI
    // only reads its operand.
    for (uint16_t op : {0x003A, 0x023A, 0x0A7B}) EXPECT_EQ(m68k_handler_table[op], m68k_op_illegal);

    cpu_fixture f;
    f.code(0x1000, {0x0C7A, 0x1234, 0x0010});  // CMPI.W #$1234,$10(PC) -> 0x1004 + 0x10
    // The operand equals the immediate, so Z, clear in the fixture's 0x2700, becomes set only if
    // the right address is read.
    f.set_word(0x1014, 0x1234);
    m68k_step(&f.c);
    EXPECT_TRUE(f.c.sr & SR_Z);
    EXPECT_EQ(f.c.pc, 0x1006u);
    // 8 cycles for the word compare and 8 for fetching the operand through d16(PC).
    EXPECT_EQ(f.c.cycles, 8 + 8);
}
