// tests/z80/z80_core_test.cpp — what single-instruction data cannot show:
// interrupt acceptance, the EI delay, HALT, R counting across prefixes,
// repeating block instructions, Q across instructions and the saved record.
#include "console/state_stream.h"
#include "console/z80_core.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

// The core's callbacks are plain functions without a context argument, so the memory they serve
// has to be global. It is shared by all tests and cleared in SetUp.
uint8_t ram[65536];
uint8_t port_value = 0xFF;

uint8_t flat_read(uint16_t a) { return ram[a]; }
void flat_write(uint16_t a, uint8_t v) { ram[a] = v; }
uint8_t flat_in(uint16_t) { return port_value; }
void flat_out(uint16_t, uint8_t) {}

class z80_core : public ::testing::Test {
protected:
    z80_state s{};

    // Also called by hand inside the table loops, since the framework runs it once per test and
    // not once per case. It therefore rebuilds everything a case can change.
    void SetUp() override
    {
        memset(ram, 0, sizeof ram);
        // A reset keeps BC, IX, the interrupt line and more, so the state is replaced first;
        // otherwise values would carry over from the previous case.
        s = z80_state{};
        s.read = flat_read;
        s.write = flat_write;
        s.in = flat_in;
        s.out = flat_out;
        z80_reset(s);
        // Set after the reset, which puts SP at 0xFFFF. The first push then ends at 0xEFFE.
        s.sp = 0xF000;
    }
    void load(uint16_t at, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes) ram[at++] = b;
    }
    // The word on top of the stack, low byte first. The cast wraps the second address, so SP =
    // 0xFFFF reads its high byte from address 0.
    uint16_t stacked() const { return uint16_t(ram[s.sp] | (ram[uint16_t(s.sp + 1)] << 8)); }
};

TEST_F(z80_core, reset_sets_documented_values_and_keeps_the_rest)
{
    // Every field gets a value unlike its reset value, so the checks can tell cleared from kept.
    s.bc = 0x1234;
    s.ix = 0x5678;
    s.int_line = 1;
    s.prev_q = 0x55;
    s.pc = 0x4000;
    s.iff1 = s.iff2 = 1;
    s.im = 2;
    s.halted = 1;
    s.ei_delay = 1;
    z80_reset(s);
    EXPECT_EQ(s.af, 0xFFFF);
    EXPECT_EQ(s.sp, 0xFFFF);
    EXPECT_EQ(s.pc, 0);
    EXPECT_EQ(s.im, 0);
    // The OR is 0 only if each field is 0, so one check covers all seven.
    EXPECT_EQ(s.iff1 | s.iff2 | s.halted | s.ei_delay | s.r | s.i | s.q, 0);
    EXPECT_EQ(s.memptr, 0);
    EXPECT_EQ(s.bc, 0x1234);
    EXPECT_EQ(s.ix, 0x5678);
    EXPECT_EQ(s.int_line, 1);
    EXPECT_EQ(s.prev_q, 0x55);
}

struct interrupt_case {
    const char* name;
    uint8_t im;
    bool halted;       // HALT at 0x1000 was executed first
    // T-states for the acceptance alone: 13 in IM 0 and IM 1, 19 in IM 2, which also reads two
    // vector bytes.
    int want_cycles;
    uint16_t want_pc;
    uint16_t want_return;
};
const interrupt_case interrupt_cases[] = {
    {"IM 0 executes RST 38h from the floating bus", 0, false, 13, 0x0038, 0x1000},
    {"IM 1 calls 0x0038", 1, false, 13, 0x0038, 0x1000},
    {"IM 2 reads its vector at I*256+0xFF and the next byte", 2, false, 19, 0xBEEF, 0x1000},
    {"an interrupt ends HALT and returns after the HALT", 1, true, 13, 0x0038, 0x1001},
    {"IM 2 out of HALT", 2, true, 19, 0xBEEF, 0x1001},
};

TEST_F(z80_core, interrupt_acceptance)
{
    for (const interrupt_case& c : interrupt_cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        load(0x1000, {0x76});  // HALT
        // The vector address 0x12FF is the last byte of its page, so the high byte comes from
        // 0x1300; a read that wrapped inside the page would miss it.
        ram[0x12FF] = 0xEF;     // IM 2 vector with I = 0x12
        ram[0x1300] = 0xBE;
        s.pc = 0x1000;
        s.i = 0x12;
        s.im = c.im;
        s.iff1 = s.iff2 = 1;
        if (c.halted) {
            // HALT has to run before the line is raised. With IFF1 already set, the interrupt
            // would otherwise be taken in its place.
            ASSERT_EQ(z80_step(s), 4);
            ASSERT_EQ(s.halted, 1);
        }
        uint8_t r_before = s.r;
        s.int_line = 1;
        // One step accepts the interrupt and stops at the handler's address without running its
        // first instruction, so PC can be compared directly.
        EXPECT_EQ(z80_step(s), c.want_cycles);
        EXPECT_EQ(s.pc, c.want_pc);
        EXPECT_EQ(s.memptr, c.want_pc);
        EXPECT_EQ(stacked(), c.want_return);
        EXPECT_EQ(s.sp, 0xEFFE);
        EXPECT_EQ(s.iff1, 0);
        EXPECT_EQ(s.iff2, 0);
        EXPECT_EQ(s.halted, 0);
        // The acknowledge cycle counts as one M1 cycle, so R advances by one.
        EXPECT_EQ(s.r, uint8_t(r_before + 1));
    }
}

TEST_F(z80_core, interrupt_waits_while_disabled)
{
    load(0x0000, {0x00, 0x00});
    s.int_line = 1;
    s.im = 1;
    EXPECT_EQ(z80_step(s), 4);  // IFF1 clear: the NOP runs
    EXPECT_EQ(s.pc, 1);
}

TEST_F(z80_core, ei_delays_acceptance_by_one_instruction)
{
    load(0x0000, {0xFB, 0xFB, 0x00, 0x00});  // EI, EI, NOP, NOP
    s.im = 1;
    // The line is held from the start, so only the enable state and the EI delay keep the
    // interrupt out.
    s.int_line = 1;
    EXPECT_EQ(z80_step(s), 4);  // EI
    EXPECT_EQ(z80_step(s), 4);  // EI again: still delayed
    EXPECT_EQ(s.pc, 2);
    EXPECT_EQ(z80_step(s), 4);  // the NOP after the last EI runs
    EXPECT_EQ(s.pc, 3);
    EXPECT_EQ(z80_step(s), 13);  // now the interrupt
    // The return address is the second NOP, which has not run yet.
    EXPECT_EQ(stacked(), 3);
    EXPECT_EQ(s.pc, 0x38);
}

TEST_F(z80_core, halt_idles_four_t_states_advancing_r)
{
    load(0x2000, {0x76, 0x3C});  // HALT, INC A
    s.pc = 0x2000;
    // Bits 6-0 start at 0x7E, so the four fetches carry them past 0x7F to 0x02 while bit 7 stays
    // set: 0x82.
    s.r = 0xFE;
    EXPECT_EQ(z80_step(s), 4);
    EXPECT_EQ(s.pc, 0x2001);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(z80_step(s), 4);
        EXPECT_EQ(s.pc, 0x2001);
    }
    EXPECT_EQ(s.r, 0x82);  // bit 7 kept, bits 6-0 count 4 M1 cycles
    // AF still has its reset value, so the INC A behind the HALT was never executed.
    EXPECT_EQ(s.af, 0xFFFF);
}

struct sequence_case {
    const char* name;
    std::vector<uint8_t> code;  // at 0x0100
    int want_cycles;            // of one step
    uint16_t want_pc;
    // Counts opcode fetches, not bytes: each prefix adds one, while after DD CB the displacement
    // and the final opcode are not counted.
    uint8_t want_r;             // from R = 0
};
const std::vector<sequence_case> sequence_cases = {
    {"NOP", {0x00}, 4, 0x0101, 1},
    {"DD DD FD 21 nn nn loads IY after three prefixes", {0xDD, 0xDD, 0xFD, 0x21, 0x34, 0x12}, 22, 0x0106, 4},
    {"CB 00 counts two M1 cycles", {0xCB, 0x00}, 8, 0x0102, 2},
    {"DD CB d 06 counts two M1 cycles, not four", {0xDD, 0xCB, 0x05, 0x06}, 23, 0x0104, 2},
    {"DD CB d 46 (BIT) costs 20", {0xDD, 0xCB, 0x05, 0x46}, 20, 0x0104, 2},
    {"ED 00 is an 8 T-state no-op", {0xED, 0x00}, 8, 0x0102, 2},
    {"ED FF is an 8 T-state no-op", {0xED, 0xFF}, 8, 0x0102, 2},
    {"ED 77 is an 8 T-state no-op", {0xED, 0x77}, 8, 0x0102, 2},
    {"DD ED 44 ignores the index prefix", {0xDD, 0xED, 0x44}, 12, 0x0103, 3},
    {"DD 00 costs the prefix and a NOP", {0xDD, 0x00}, 8, 0x0102, 2},
};

TEST_F(z80_core, prefixes_cycles_and_r)
{
    for (const sequence_case& c : sequence_cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        for (size_t i = 0; i < c.code.size(); i++) ram[0x0100 + i] = c.code[i];
        s.pc = 0x0100;
        s.r = 0;
        // A is 1 and not 0, so an ED 44 (NEG) run by mistake in place of a no-op would change it.
        s.af = 0x0100;
        s.bc = 0x2233;
        s.de = 0x4455;
        s.hl = 0x6677;
        s.ix = 0x8000;
        z80_state before = s;
        EXPECT_EQ(z80_step(s), c.want_cycles);
        EXPECT_EQ(s.pc, c.want_pc);
        EXPECT_EQ(s.r, c.want_r);
        // Each entry that starts with ED is a no-op. DD ED 44 starts with DD and skips these
        // checks, because its NEG does change AF.
        if (c.code[0] == 0xED) {  // the no-ops change nothing else
            EXPECT_EQ(s.af, before.af);
            EXPECT_EQ(s.bc, before.bc);
            EXPECT_EQ(s.hl, before.hl);
            EXPECT_EQ(s.memptr, before.memptr);
        }
    }
}

TEST_F(z80_core, ddcb_shift_copies_the_result_into_the_register)
{
    // The displacement 0xFE is signed, -2, so the address is 0x3002 - 2 = 0x3000. The low three
    // bits of the last opcode name B as the second destination.
    load(0x0000, {0xDD, 0xCB, 0xFE, 0x00});  // RLC (IX-2),B
    s.ix = 0x3002;
    ram[0x3000] = 0x81;
    EXPECT_EQ(z80_step(s), 23);
    // 0x81 rotated left moves bit 7 round into bit 0: 0x03.
    EXPECT_EQ(ram[0x3000], 0x03);
    EXPECT_EQ(s.bc >> 8, 0x03);
    EXPECT_EQ(s.memptr, 0x3000);
}

TEST_F(z80_core, ldir_repeats_until_bc_is_zero)
{
    load(0x0000, {0xED, 0xB0});
    ram[0x4000] = 0xAA;
    ram[0x4001] = 0xBB;
    s.hl = 0x4000;
    s.de = 0x5000;
    s.bc = 2;
    // A step copies one byte. While BC is not yet 0 it costs 21 T-states and PC goes back to the
    // instruction; the last one costs 16 and moves on.
    EXPECT_EQ(z80_step(s), 21);
    EXPECT_EQ(s.pc, 0);  // back on the LDIR
    EXPECT_EQ(s.memptr, 1);
    EXPECT_EQ(z80_step(s), 16);
    EXPECT_EQ(s.pc, 2);
    EXPECT_EQ(s.bc, 0);
    EXPECT_EQ(ram[0x5000], 0xAA);
    EXPECT_EQ(ram[0x5001], 0xBB);
    EXPECT_EQ(s.af & 0x04, 0);  // P/V: BC reached 0
}

TEST_F(z80_core, ldir_with_bc_one_copies_once)
{
    load(0x0000, {0xED, 0xB0});
    ram[0x4000] = 0x5A;
    s.hl = 0x4000;
    s.de = 0x5000;
    // BC is decremented before it is tested, so 1 means a single copy at the shorter cost.
    s.bc = 1;
    EXPECT_EQ(z80_step(s), 16);
    EXPECT_EQ(s.pc, 2);
    EXPECT_EQ(ram[0x5000], 0x5A);
}

TEST_F(z80_core, an_interrupt_can_break_into_a_repeating_block)
{
    load(0x0000, {0xED, 0xB0});
    s.hl = 0x4000;
    s.de = 0x5000;
    s.bc = 3;
    s.iff1 = s.iff2 = 1;
    s.im = 1;
    EXPECT_EQ(z80_step(s), 21);
    // Raised between two iterations: the first has moved one byte, taking BC from 3 to 2, and the
    // next step accepts the interrupt and copies nothing.
    s.int_line = 1;
    EXPECT_EQ(z80_step(s), 13);
    EXPECT_EQ(stacked(), 0);  // returns to the LDIR, which resumes
    EXPECT_EQ(s.bc, 2);
}

struct q_case {
    const char* name;
    std::vector<uint8_t> code;  // A = 0 first; run until PC passes the SCF/CCF at the end
    uint8_t want_53;
};
// CP 0x28 with A = 0 copies bits 5 and 3 of its operand into F while A has neither. The result
// then shows the source: 0x00 if they came from A alone, 0x28 if F was ORed in.
const std::vector<q_case> q_cases = {
    {"SCF right after a flag write takes bits 5 and 3 from A", {0xFE, 0x28, 0x37}, 0x00},
    {"SCF after an instruction without flag write ORs in F", {0xFE, 0x28, 0x06, 0x00, 0x37}, 0x28},
    {"CCF right after a flag write takes bits 5 and 3 from A", {0xFE, 0x28, 0x3F}, 0x00},
    {"CCF after an instruction without flag write ORs in F", {0xFE, 0x28, 0x00, 0x3F}, 0x28},
    {"an index prefix writes no flags, so SCF after it ORs in F", {0xFE, 0x28, 0xDD, 0x37}, 0x28},
};

TEST_F(z80_core, scf_and_ccf_follow_q)
{
    for (const q_case& c : q_cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        for (size_t i = 0; i < c.code.size(); i++) ram[i] = c.code[i];
        s.af = 0x0000;
        while (s.pc < c.code.size()) z80_step(s);
        EXPECT_EQ(s.af & 0x28, c.want_53);
    }
}

TEST_F(z80_core, register_record_round_trips_and_keeps_callbacks)
{
    // The register words all differ, so two fields swapped in the record would be noticed.
    s.af = 0x1122;
    s.bc = 0x3344;
    s.de = 0x5566;
    s.hl = 0x7788;
    s.ix = 0x99AA;
    s.iy = 0xBBCC;
    s.af2 = 0x0102;
    s.bc2 = 0x0304;
    s.de2 = 0x0506;
    s.hl2 = 0x0708;
    s.sp = 0xFFF0;
    s.pc = 0x1234;
    s.memptr = 0x4321;
    s.i = 0x12;
    s.r = 0x9A;
    s.im = 2;
    s.iff1 = 1;
    s.iff2 = 1;
    s.q = 0x28;
    s.prev_q = 0x80;
    s.ei_delay = 1;
    s.halted = 1;
    s.int_line = 1;
    s.ld_a_ir = 1;
    s.extra_cycles = 0x01020304;

    std::vector<uint8_t> buf;
    state_stream w = state_writer(buf);
    z80_regs_serialize(s, w);
    // 13 words make 26 bytes, 11 single bytes reach 37, 3 reserved reach 40, the 4-byte cycle
    // count reaches 44, and 36 reserved bytes fill up to 80.
    ASSERT_EQ(buf.size(), 80u);
    const uint8_t head[] = {0x22, 0x11, 0x44, 0x33};  // F, A, C, B
    EXPECT_EQ(memcmp(buf.data(), head, sizeof head), 0);
    EXPECT_EQ(buf[26], 0x12);                          // I after the 13 words
    EXPECT_EQ(buf[40], 0x04);                          // extra cycles after 3 reserved bytes
    for (size_t i = 44; i < 80; i++) EXPECT_EQ(buf[i], 0) << "reserved byte " << i;

    z80_state back{};
    // The callbacks are not part of the record, so they are set before reading, and the last
    // checks show that reading leaves them alone.
    back.read = flat_read;
    back.write = flat_write;
    back.in = flat_in;
    back.out = flat_out;
    state_stream r = state_reader(buf);
    // The same function reads and writes, depending on the stream it is given, so both directions
    // share one field order.
    z80_regs_serialize(back, r);
    EXPECT_FALSE(r.error);
    // All 80 bytes are consumed, the reserved ones included, so whatever follows in a larger
    // stream stays aligned.
    EXPECT_EQ(r.pos, 80u);
    const uint16_t z80_state::*words[] = {&z80_state::af,  &z80_state::bc,  &z80_state::de, &z80_state::hl,
                                          &z80_state::ix,  &z80_state::iy,  &z80_state::af2, &z80_state::bc2,
                                          &z80_state::de2, &z80_state::hl2, &z80_state::sp, &z80_state::pc,
                                          &z80_state::memptr};
    for (auto m : words) EXPECT_EQ(back.*m, s.*m);
    const uint8_t z80_state::*bytes[] = {&z80_state::i,      &z80_state::r,        &z80_state::im,
                                         &z80_state::iff1,   &z80_state::iff2,     &z80_state::q,
                                         &z80_state::prev_q, &z80_state::ei_delay, &z80_state::halted,
                                         &z80_state::int_line, &z80_state::ld_a_ir};
    for (auto m : bytes) EXPECT_EQ(back.*m, s.*m);
    EXPECT_EQ(back.extra_cycles, s.extra_cycles);
    EXPECT_EQ(back.read, flat_read);
    EXPECT_EQ(back.out, flat_out);
}

TEST_F(z80_core, truncated_record_sets_the_error)
{
    // 30 bytes hold the 13 words and four single bytes, so the data ends in the middle of the
    // record.
    std::vector<uint8_t> buf(30, 0xAB);
    state_stream r = state_reader(buf);
    z80_regs_serialize(s, r);
    EXPECT_TRUE(r.error);
    // Only the error and the callback are checked; what the registers hold after a failed read is
    // left open.
    EXPECT_EQ(s.read, flat_read);
}

}  // namespace
