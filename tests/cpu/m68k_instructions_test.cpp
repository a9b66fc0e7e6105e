// Directed instruction tests: what the public data does not pin down (the
// order of bus accesses) and the edge cases that the timing and flags hinge on.
// Every program starts at 0x1000 in supervisor mode with A7 = 0x8000.
#include "cpu/m68k_ops.h"
#include "test_bus.h"
#include <gtest/gtest.h>

// Serves both as a starting value and as an expected one. Values are full 32 bits even for byte
// and word instructions, so an expected entry also pins the bits that must stay untouched.
struct reg_value { int reg; uint32_t value; };  // 0-7 D0-D7, 8-15 A0-A7

// One instruction, its starting state and the state wanted after it. Registers missing from in
// keep what the fixture gives them, and registers missing from out are not compared, so an empty
// out leaves just the flags and cycles to check.
struct insn_case {
    const char* name;
    std::vector<uint16_t> code;
    std::vector<reg_value> in;
    // Bits are X 0x10, N 0x08, Z 0x04, V 0x02, C 0x01. MOVE.W #0,D0 starts at 0x13 (X, V, C) and
    // must end at 0x14: X kept, Z set, V and C cleared.
    uint16_t ccr_in;
    std::vector<reg_value> out;
    int ccr_out;          // -1: not compared
    // Total charge of the one step, or -1 when it is not compared. Sums in the table show the
    // parts: ASR.W by 20 is 6 + 40, two cycles for each counted shift.
    int cycles;
};

// Returns a reference so the same numbering can load a register and read it back. Index 15 gives
// a[7], the active stack pointer. There is no range check, so r must be 0 to 15.
static uint32_t& reg(m68k_context& c, int r) { return r < 8 ? c.d[r] : c.a[r - 8]; }

// Two rows traced. ADD.B adds $80 to $80 and gets $100: the low byte is 0, so Z is set, and C, X
// and V are set too, giving 0x17, while the upper 0xABCDEF stays. MOVEM.W (A0)+ with list 0x0101
// loads 0x8001 into D0 as 0xFFFF8001; the 0x7FFF meant for A0 is replaced by the final address,
// 0x2004. LSL.W with D1 = 0x41 shifts 0x41 modulo 64 = 1 time, so it costs 6 + 2 = 8.
static const insn_case insn_cases[] = {
    // data movement
    {"MOVEA.W #$8000,A0 sign-extends and keeps the flags", {0x307C, 0x8000}, {}, 0x1F, {{8, 0xFFFF8000}}, 0x1F, 8},
    {"MOVE.W #0,D0 sets Z and keeps X", {0x303C, 0x0000}, {{0, 0x12345678}}, 0x13, {{0, 0x12340000}}, 0x14, 8},
    {"MOVE.B D0,-(A7) steps A7 by 2", {0x1F00}, {{0, 0x42}}, 0, {{15, 0x7FFE}}, 0x00, 8},
    {"MOVEM.W (A0)+,D0/A0: A0 ends past the list", {0x4C98, 0x0101}, {{8, 0x2000}}, 0, {{0, 0xFFFF8001}, {8, 0x2004}}, -1, 12 + 8},
    {"MOVEM with an empty list charges only the table", {0x4C90, 0x0000}, {{8, 0x2000}}, 0, {}, -1, 12},
    {"LINK A7,#-8 pushes the decremented A7", {0x4E57, 0xFFF8}, {}, 0, {{15, 0x7FFC - 8}}, -1, 16},
    {"UNLK A7 ends with the long read", {0x4E5F}, {{15, 0x2000}}, 0, {{15, 0x80017FFF}}, -1, 12},
    // add, subtract, compare, logic
    {"ADD.B #$80,D0 of $80: zero with carry and overflow", {0xD03C, 0x0080}, {{0, 0xABCDEF80}}, 0, {{0, 0xABCDEF00}}, 0x17, 8},
    {"ADDX with a zero result keeps Z set", {0xD101}, {{0, 0xFF}, {1, 0x01}}, 0x04, {{0, 0x00}}, 0x15, 4},
    {"ADDX with a zero result keeps Z clear", {0xD101}, {{0, 0xFF}, {1, 0x01}}, 0x00, {{0, 0x00}}, 0x11, 4},
    {"ADDX with a non-zero result clears Z", {0xD101}, {{0, 0x10}, {1, 0x01}}, 0x04, {{0, 0x11}}, 0x00, 4},
    {"SUBQ.W #1,A0 changes the whole register, no flags", {0x5348}, {{8, 0x00010000}}, 0x1F, {{8, 0x0000FFFF}}, 0x1F, 8},
    {"CMPA.W #$FFFF,A0 compares sign-extended", {0xB0FC, 0xFFFF}, {{8, 0xFFFFFFFF}}, 0, {}, 0x04, 8 + 4 - 2},
    {"ANDI.L #imm,D0 charges 16", {0x0280, 0x0000, 0xFFFF}, {{0, 0x12345678}}, 0, {{0, 0x5678}}, 0x00, 16},
    {"ANDI.L #imm,(A0) charges 28", {0x0290, 0xFFFF, 0xFFFF}, {{8, 0x2000}}, 0, {}, -1, 28},
    {"TAS (A0) charges 14", {0x4AD0}, {{8, 0x2000}}, 0, {}, 0x08, 14},
    {"NEG.B of $80 overflows and borrows", {0x4400}, {{0, 0x80}}, 0, {{0, 0x80}}, 0x1B, 4},
    {"NEG.B of 0 clears carry and X", {0x4400}, {{0, 0}}, 0x11, {{0, 0}}, 0x04, 4},
    // multiply, divide, decimal, CHK
    {"MULU by 0 charges 38", {0xC0C1}, {{0, 5}, {1, 0}}, 0, {{0, 0}}, 0x04, 38},
    {"MULU by $FFFF charges 70", {0xC0C1}, {{0, 1}, {1, 0xFFFF}}, 0, {{0, 0xFFFF}}, 0x00, 70},
    {"MULS by $5555 charges 70", {0xC1C1}, {{0, 1}, {1, 0x5555}}, 0, {{0, 0x5555}}, 0x00, 70},
    {"MULU #100 adds the immediate's 4", {0xC0FC, 100}, {{0, 3}}, 0, {{0, 300}}, 0x00, 48},
    {"DIVU #1 of $10000 overflows", {0x80FC, 0x0001}, {{0, 0x00010000}}, 0x0C, {{0, 0x00010000}}, 0x0E, 4 + 10},
    {"DIVU $FFFF by $FFFF", {0x80C1}, {{0, 0xFFFF}, {1, 0xFFFF}}, 0, {{0, 0x00000001}}, 0x00, -1},
    {"DIVS #-1 of $80000000 overflows at the absolute test", {0x81FC, 0xFFFF}, {{0, 0x80000000}}, 0, {{0, 0x80000000}}, 0x02, 4 + 18},
    {"DIVS #2 of $10000 overflows after the full charge", {0x81FC, 0x0002}, {{0, 0x00010000}}, 0, {{0, 0x00010000}}, 0x02, -1},
    {"DIVS #3 of -7 rounds toward zero", {0x81FC, 0x0003}, {{0, 0xFFFFFFF9}}, 0, {{0, 0xFFFFFFFE}}, 0x08, -1},
    {"ABCD $99 + $01 carries and keeps Z", {0xC101}, {{0, 0x99}, {1, 0x01}}, 0x04, {{0, 0x00}}, 0x15, 6},
    {"ABCD $45 + $45", {0xC101}, {{0, 0x45}, {1, 0x45}}, 0, {{0, 0x90}}, -1, 6},
    {"NBCD of 0 without X", {0x4800}, {{0, 0x00}}, 0x04, {{0, 0x00}}, 0x04, 6},
    {"NBCD of 1 borrows", {0x4800}, {{0, 0x01}}, 0, {{0, 0x99}}, -1, 6},
    {"SBCD -(A7),-(A7) steps A7 by 2 each", {0x8F0F}, {}, 0, {{15, 0x7FFC}}, -1, 18},
    {"CHK inside the bound leaves N", {0x4181}, {{0, 3}, {1, 5}}, 0x0F, {}, 0x08, 10},
    // shifts, rotates, bits
    {"ASL.B #1 of $40 overflows", {0xE300}, {{0, 0x40}}, 0, {{0, 0x80}}, 0x0A, 8},
    {"ASL.B #2 of $40 overflows and carries", {0xE500}, {{0, 0x40}}, 0, {{0, 0x00}}, 0x17, 10},
    {"ASR.W by 20 of $8000 fills with the sign", {0xE260}, {{0, 0x8000}, {1, 20}}, 0, {{0, 0xFFFF}}, 0x19, 6 + 40},
    {"LSR.L by 40 clears everything", {0xE2A8}, {{0, 0xFFFFFFFF}, {1, 40}}, 0, {{0, 0}}, 0x04, 8 + 80},
    {"ROXL.B by 0 copies X to C", {0xE330}, {{0, 0x81}, {1, 0}}, 0x10, {{0, 0x81}}, 0x19, 6},
    {"ROL.W #8 swaps the bytes and keeps X", {0xE158}, {{0, 0x1234}}, 0x10, {{0, 0x3412}}, 0x10, 6 + 16},
    {"LSL.W D1 counts modulo 64", {0xE368}, {{0, 1}, {1, 0x41}}, 0, {{0, 2}}, 0x00, 8},
    {"a register shift by 63 charges 126 more", {0xE3A8}, {{0, 1}, {1, 63}}, 0, {{0, 0}}, 0x04, 8 + 126},
    {"BSET #17,D0 charges 12", {0x08C0, 0x0011}, {{0, 0}}, 0x04, {{0, 0x20000}}, 0x04, 12},
    {"BSET #33,D0 sets bit 1 and charges 10", {0x08C0, 0x0021}, {{0, 0}}, 0, {{0, 0x2}}, 0x04, 10},
    {"BTST D1,#$0F tests the immediate and charges 10", {0x033C, 0x000F}, {{1, 3}}, 0x04, {}, 0x00, 10},
    // program control
    {"BRA.S -2 loops on itself", {0x60FE}, {}, 0, {}, -1, 10},
    {"BEQ.W not taken skips its word", {0x6700, 0x0010}, {}, 0, {}, -1, 12},
    {"DBRA at 0 falls through with $FFFF", {0x51C8, 0x0010}, {{0, 0x12340000}}, 0, {{0, 0x1234FFFF}}, -1, 14},
    {"ST D0 charges 6", {0x50C0}, {}, 0, {{0, 0xFF}}, -1, 6},
    {"SF D0 charges 4", {0x51C0}, {{0, 0xFF}}, 0, {{0, 0}}, -1, 4},
    {"ANDI #$FE,CCR clears only C", {0x023C, 0x00FE}, {}, 0x1F, {}, 0x1E, 20},
};

TEST(instructions, results_flags_and_charges)
{
    for (const insn_case& k : insn_cases) {
        SCOPED_TRACE(k.name);
        // A new fixture for each case keeps registers, memory and the cycle count of one
        // instruction from reaching the next.
        cpu_fixture f;
        uint32_t at = 0x1000;
        for (uint16_t w : k.code) { f.set_word(at, w); at += 2; }
        // Shared operands for the table. The word at 0x2000 is negative, which exposes a missing
        // sign extension, and its top byte 0x80 gives TAS its N flag. UNLK A7 reads this whole
        // long into A7.
        f.set_long(0x2000, 0x80017FFF);
        f.set_long(0x2004, 0x00001234);
        f.set_long(0x7FF8, 0x01020304);
        f.set_long(0x7FFC, 0x05060708);
        // 0x2700 sets supervisor mode and interrupt mask 7 with trace off. The field is written
        // directly, with no exchange of A7 and other_sp, so the S bit has to match the mode the
        // fixture set up.
        f.c.sr = uint16_t(0x2700 | k.ccr_in);
        // Loaded after the fixture's defaults so that a case can replace A7 too, as UNLK A7 does
        // with 0x2000.
        for (const reg_value& r : k.in) reg(f.c, r.reg) = r.value;
        m68k_step(&f.c);
        for (const reg_value& r : k.out) EXPECT_EQ(reg(f.c, r.reg), r.value) << "register " << r.reg;
        // The mask drops the system byte, so a wrong mode or interrupt mask would not show up
        // here.
        if (k.ccr_out >= 0) {
            EXPECT_EQ(f.c.sr & 0x1F, k.ccr_out);
        }
        // The counter itself is compared, not a difference, so it has to be zero before the step.
        if (k.cycles >= 0) {
            EXPECT_EQ(f.c.cycles, k.cycles);
        }
    }
}

// Bus accesses outside the program, in order.
struct order_case {
    const char* name;
    std::vector<uint16_t> code;
    std::vector<reg_value> in;
    // Each entry holds kind ('r' or 'w'), size in bytes, address and value. A long operand appears
    // as two word entries, so their order shows which half goes first.
    std::vector<bus_access> want;
};

static const order_case order_cases[] = {
    {"MOVE.L D0,-(A1) writes the low word first", {0x2300}, {{0, 0x11112222}, {9, 0x2008}},
     {{'w', 2, 0x2006, 0x2222}, {'w', 2, 0x2004, 0x1111}}},
    {"MOVE.L D0,(A1) writes the high word first", {0x2280}, {{0, 0x11112222}, {9, 0x2004}},
     {{'w', 2, 0x2004, 0x1111}, {'w', 2, 0x2006, 0x2222}}},
    {"MOVEM.W (A0)+,D0/A0 reads one word past the list", {0x4C98, 0x0101}, {{8, 0x2000}},
     {{'r', 2, 0x2000, 0x8001}, {'r', 2, 0x2002, 0x7FFF}, {'r', 2, 0x2004, 0x0000}}},
    {"MOVEM.L D0/A7,-(A7) stores the old A7, low words first", {0x48E7, 0x8001}, {{0, 0xAAAABBBB}},
     {{'w', 2, 0x7FFE, 0x8000}, {'w', 2, 0x7FFC, 0x0000}, {'w', 2, 0x7FFA, 0xBBBB}, {'w', 2, 0x7FF8, 0xAAAA}}},
    {"MOVEP.L reads every second byte", {0x0148, 0x0000}, {{8, 0x2000}},
     {{'r', 1, 0x2000, 0x80}, {'r', 1, 0x2002, 0x7F}, {'r', 1, 0x2004, 0x00}, {'r', 1, 0x2006, 0x12}}},
    {"CLR.W (A0) reads before it writes", {0x4250}, {{8, 0x2000}},
     {{'r', 2, 0x2000, 0x8001}, {'w', 2, 0x2000, 0x0000}}},
    {"ADDX.L -(A1),-(A2) writes the low word first", {0xD589}, {{9, 0x2008}, {10, 0x2008}},
     {{'r', 2, 0x2004, 0x0000}, {'r', 2, 0x2006, 0x1234}, {'r', 2, 0x2004, 0x0000}, {'r', 2, 0x2006, 0x1234},
      {'w', 2, 0x2006, 0x2468}, {'w', 2, 0x2004, 0x0000}}},
    {"ST (A0) reads the byte it then writes", {0x50D0}, {{8, 0x2001}},
     {{'r', 1, 0x2001, 0x01}, {'w', 1, 0x2001, 0xFF}}},
    {"TAS (A0) reads once and sets bit 7 even when set", {0x4AD0}, {{8, 0x2000}},
     {{'r', 1, 0x2000, 0x80}, {'w', 1, 0x2000, 0x80}}},
    {"MOVE SR,(A0) reads before it writes", {0x40D0}, {{8, 0x2000}},
     {{'r', 2, 0x2000, 0x8001}, {'w', 2, 0x2000, 0x2700}}},
    {"BSR.W pushes the address after its word", {0x6100, 0x0100}, {},
     {{'w', 2, 0x7FFC, 0x0000}, {'w', 2, 0x7FFE, 0x1004}}},
};

TEST(instructions, bus_access_order)
{
    for (const order_case& k : order_cases) {
        SCOPED_TRACE(k.name);
        cpu_fixture f;
        uint32_t at = 0x1000;
        for (uint16_t w : k.code) { f.set_word(at, w); at += 2; }
        f.set_long(0x2000, 0x80017FFF);
        f.set_long(0x2004, 0x00001234);
        for (const reg_value& r : k.in) reg(f.c, r.reg) = r.value;
        f.bus.logging = true;
        m68k_step(&f.c);
        // Accesses from 0x1000 to 0x100F are taken for instruction fetches and dropped. A new case
        // must keep its operands out of that range, or they vanish from the comparison.
        std::vector<bus_access> got;
        for (const bus_access& a : f.bus.log)
            if (a.address < 0x1000 || a.address >= 0x1010) got.push_back(a);
        // The loop below indexes want by positions in got, so unequal lengths have to stop here.
        // ASSERT leaves the whole test, so the cases after a mismatch do not run.
        ASSERT_EQ(got.size(), k.want.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].kind, k.want[i].kind) << i;
            EXPECT_EQ(got[i].address, k.want[i].address) << i;
            EXPECT_EQ(got[i].value, k.want[i].value) << i;
        }
    }
}

TEST(instructions, addressing_edge_cases)
{
    cpu_fixture f;
    // abs.W $8000 reaches $FF8000 on the bus.
    f.code(0x1000, {0x3038, 0x8000});  // MOVE.W $8000.W,D0
    // The address word is sign-extended to 0xFFFF8000, and the 24-bit bus drops the top byte.
    f.set_word(0xFF8000, 0xBEEF);
    m68k_step(&f.c);
    // MOVE.W replaces just the low half of D0, so the upper half is masked off.
    EXPECT_EQ(f.c.d[0] & 0xFFFF, 0xBEEFu);

    // A brief extension word with bits 10-8 set addresses like one without.
    for (uint16_t ext : {0x0004, 0x0704}) {
        // LEA overwrites A0, its own base, so each extension word needs its own fixture.
        cpu_fixture g;
        // Bits 15-11 are zero in both words, choosing D0 as a word index, and the low byte is the
        // displacement: 0x2000 + 0x10 + 4 = 0x2014. Later processors of the family read bits 10-8
        // as scale and format; the 68000 ignores them.
        g.code(0x1000, {0x41F0, ext});  // LEA 4(A0,D0.W),A0
        g.c.a[0] = 0x2000;
        g.c.d[0] = 0x10;
        m68k_step(&g.c);
        EXPECT_EQ(g.c.a[0], 0x2014u);
    }

    // A byte (A6)+ moves A6 by 1, a byte (A7)+ by 2.
    cpu_fixture h;
    // One fixture runs both instructions in turn, hence two steps. The extra byte for A7 keeps the
    // stack pointer even: 0x8000 becomes 0x8002.
    h.code(0x1000, {0x101E, 0x101F});  // MOVE.B (A6)+,D0; MOVE.B (A7)+,D0
    h.c.a[6] = 0x2000;
    m68k_step(&h.c);
    m68k_step(&h.c);
    EXPECT_EQ(h.c.a[6], 0x2001u);
    EXPECT_EQ(h.c.a[7], 0x8002u);

    // d16(PC) is relative to the extension word.
    cpu_fixture p;
    p.code(0x1000, {0x43FA, 0x0274});  // LEA $274(PC),A1
    m68k_step(&p.c);
    // The base is 0x1002, where the extension word lies, not the opcode's 0x1000, so A1 becomes
    // 0x1276.
    EXPECT_EQ(p.c.a[1], 0x1002u + 0x274);
}

// The recompiled-code twins take extension words from a pool and must leave
// the context exactly as the interpreter does.
struct twin { m68k_handler interp, pool; };
// Keyed by interpreter handler rather than opcode, since many opcodes share one handler. A program
// added to the test below needs its handler listed here.
static const twin twins[] = {
    {m68k_op_addq_subq, rc_op_addq_subq}, {m68k_op_add_sub, rc_op_add_sub}, {m68k_op_bcc, rc_op_bcc},
    {m68k_op_bit, rc_op_bit}, {m68k_op_cmp, rc_op_cmp}, {m68k_op_dbcc, rc_op_dbcc}, {m68k_op_divs, rc_op_divs},
    {m68k_op_divu, rc_op_divu}, {m68k_op_immediate, rc_op_immediate}, {m68k_op_jsr, rc_op_jsr},
    {m68k_op_and_or, rc_op_and_or}, {m68k_op_eor, rc_op_eor}, {m68k_op_move, rc_op_move},
    {m68k_op_movem, rc_op_movem}, {m68k_op_movep, rc_op_movep}, {m68k_op_muls, rc_op_muls},
    {m68k_op_mulu, rc_op_mulu}, {m68k_op_unary, rc_op_unary}, {m68k_op_scc, rc_op_scc},
    {m68k_op_shift_memory, rc_op_shift_memory}, {m68k_op_move_from_sr, rc_op_move_from_sr},
    {m68k_op_move_to_sr, rc_op_move_to_sr}, {m68k_op_cmpa, rc_op_cmpa},
};

// Searches the table in order and returns null for a handler with no twin; the caller must check
// before calling the result.
static m68k_handler pool_twin(m68k_handler h)
{
    for (const twin& t : twins)
        if (t.interp == h) return t.pool;
    return nullptr;
}

// Fixture a runs each program from memory through m68k_step. Fixture b calls the twin directly
// with the extension words in an array. Both start from the same state, so a difference afterwards
// comes from the way they ran.
TEST(instructions, pool_twins_match_the_interpreter)
{
    // The first word is the opcode and the rest are extension words in the order the handler
    // consumes them. For example, 4(A0,D1.L) with A0 = 0x2000 and D1 = 4 reads the long at 0x2008.
    static const std::vector<uint16_t> programs[] = {
        {0x11FC, 0x0000, 0x8003},          // MOVE.B #0,$8003.W
        {0x23F0, 0x1804, 0x0000, 0x2000},  // MOVE.L 4(A0,D1.L),$2000
        {0x6100, 0x0100},                  // BSR.W
        {0x6700, 0x0010},                  // BEQ.W
        {0x4EB9, 0x0000, 0x3000},          // JSR $3000
        {0x4EBB, 0x0006},                  // JSR 6(PC,D0.W)
        {0x0C7A, 0x1234, 0x0010},          // CMPI.W #$1234,$10(PC)
        {0x0690, 0x0001, 0x0001},          // ADDI.L #$10001,(A0)
        {0x08E8, 0x0003, 0x0010},          // BSET #3,$10(A0)
        {0xD068, 0x0004},                  // ADD.W 4(A0),D0
        {0x5468, 0x0002},                  // ADDQ.W #2,2(A0)
        {0xB0B8, 0x2000},                  // CMP.L $2000.W,D0
        {0xB3E8, 0x0002},                  // CMPA.L 2(A0),A1
        {0x51C9, 0xFFFC},                  // DBF D1
        {0x81FC, 0x0007},                  // DIVS #7,D0
        {0x80FC, 0x0000},                  // DIVU #0,D0
        {0xC1FC, 0x1234},                  // MULS #$1234,D0
        {0xC0E8, 0x0002},                  // MULU 2(A0),D0
        {0xC068, 0x0002},                  // AND.W 2(A0),D0
        {0xB168, 0x0002},                  // EOR.W D0,2(A0)
        {0x48E8, 0x00FF, 0x0004},          // MOVEM.L D0-D7,4(A0)
        {0x4CE8, 0x0300, 0x0004},          // MOVEM.L 4(A0),A0-A1
        {0x0188, 0x0002},                  // MOVEP.W D0,2(A0)
        {0x4468, 0x0002},                  // NEG.W 2(A0)
        {0x57E8, 0x0005},                  // SEQ 5(A0)
        {0xE1E8, 0x0002},                  // ASL.W 2(A0)
        {0x40E8, 0x0002},                  // MOVE SR,2(A0)
        {0x46FC, 0x2300},                  // MOVE #$2300,SR
    };
    for (const std::vector<uint16_t>& words : programs) {
        SCOPED_TRACE(words[0]);
        cpu_fixture a, b;
        for (cpu_fixture* f : {&a, &b}) {
            f->set_long(0x2000, 0x80017FFF);
            f->set_long(0x2004, 0x00001234);
            f->set_long(0x2008, 0x11223344);
            f->c.a[0] = 0x2000;
            f->c.a[1] = 0x2010;
            f->c.d[0] = 0x00012345;
            f->c.d[1] = 0x00000004;
            // Z is set, so BEQ.W takes its branch and SEQ writes 0xFF.
            f->c.sr = 0x2704;
        }
        // A vector does not convert to an initializer_list, so code gets an empty list and the
        // loop stores the words.
        a.code(0x1000, std::initializer_list<uint16_t>{});
        for (size_t i = 0; i < words.size(); i++) a.set_word(0x1000 + 2 * uint32_t(i), words[i]);
        m68k_step(&a.c);

        // The twin must not read its words from memory: leave other words there.
        for (size_t i = 0; i < words.size(); i++) b.set_word(0x1000 + 2 * uint32_t(i), i == 0 ? words[0] : 0xDEAD);
        // The dispatch table turns the opcode into the interpreter's handler, which is the key for
        // the twin.
        m68k_handler h = pool_twin(m68k_handler_table[words[0]]);
        ASSERT_NE(h, nullptr);
        // Calling the handler directly bypasses m68k_step, so its preparation is done by hand: ppc
        // at the opcode, ir holding it and pc just past it.
        b.c.ppc = 0x1000;
        b.c.ir = words[0];
        b.c.pc = 0x1002;
        // Skips the opcode, which is passed as an argument. The array is static, so the pointer
        // stays valid during the call.
        b.c.operand_ptr = words.data() + 1;
        b.bus.logging = true;
        h(&b.c, words[0]);
        // The range covers extension words, not the opcode or data. CMPI.W #$1234,$10(PC) occupies
        // 0x1000 to 0x1005 and reads its operand at 0x1004 + 0x10 = 0x1014, which is allowed.
        for (const bus_access& x : b.bus.log)
            EXPECT_FALSE(x.kind == 'r' && x.address > 0x1000 && x.address < 0x1000 + 2 * words.size())
                << "read an extension word from the bus";

        EXPECT_EQ(memcmp(a.c.d, b.c.d, sizeof a.c.d), 0);
        EXPECT_EQ(memcmp(a.c.a, b.c.a, sizeof a.c.a), 0);
        EXPECT_EQ(a.c.other_sp, b.c.other_sp);
        // The twin has to advance pc past words it never fetched: after ADDI.L #$10001,(A0) both
        // must stand at 0x1006.
        EXPECT_EQ(a.c.pc, b.c.pc);
        EXPECT_EQ(a.c.sr, b.c.sr);
        // b was charged by the handler alone, so equality also requires that m68k_step adds no
        // cycles of its own.
        EXPECT_EQ(a.c.cycles, b.c.cycles);
        // MOVEM.L D0-D7,4(A0) writes 0x2004 to 0x2023, inside the first ten longs. The last two
        // cover the stack: the return address of BSR and JSR at 0x7FFC, and the six-byte frame
        // that DIVU #0 pushes from 0x7FFA.
        for (uint32_t addr : {0x2000u, 0x2004u, 0x2008u, 0x200Cu, 0x2010u, 0x2014u, 0x2018u, 0x201Cu, 0x2020u, 0x2024u, 0x7FF8u, 0x7FFCu})
            EXPECT_EQ(a.long_at(addr), b.long_at(addr)) << std::hex << addr;
    }
}
