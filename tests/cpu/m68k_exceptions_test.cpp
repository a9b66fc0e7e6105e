// Interrupts, STOP, trace, the line-A hook, reset, privilege violations and
// the halted state: what m68k_step does around the instructions.
#include "test_bus.h"
#include <gtest/gtest.h>

// Sets up one CPU state per test, steps it once or a few times through m68k_step, and compares
// registers, stack frames and cycle totals with fixed expectations. Larger groups are tables of
// rows, with a new cpu_fixture for each row so that no CPU or memory state carries over. The
// acknowledge, line-A and reset callbacks are plain functions that report through static
// variables. Those statics outlive a test, so each test sets the ones it depends on before
// stepping. The fixture starts in supervisor mode at PC 0x1000 with A7 at 0x8000 and the other
// stack pointer at 0x4000.
static constexpr uint16_t NOP = 0x4E71;

// --- interrupts ------------------------------------------------------------

static int ack_result;
// Written only by test_ack and not reset between rows, so it means something only once ack_calls
// shows that a call happened.
static int ack_level_seen;
static uint16_t ack_sr_seen;
static int ack_calls;
// Copies SR at the moment of the call, which lets the test prove that the acknowledge comes before
// the core raises the mask or changes mode.
static int test_ack(m68k_context* c, int level)
{
    ack_level_seen = level;
    ack_sr_seen = c->sr;
    ack_calls++;
    return ack_result;
}

struct irq_case {
    const char* name;
    uint16_t sr;
    uint8_t level;
    // In these rows -1 selects the autovector, 24 plus the level, so level 4 gives 28. The values
    // 0 and 0x40 are used as the vector itself, which is why 0 cannot serve as "no vector".
    int ack;         // what the acknowledge returns
    bool taken;
    int vector;      // expected when taken
};

// The rule covered is level greater than the mask in SR bits 8 to 10, with level 7 as the
// exception that ignores the mask. Rows sit on both sides of the boundary: level 4 is taken with
// mask 3 but waits with mask 4.
static const irq_case irq_cases[] = {
    {"level above the mask is taken with its autovector", 0x2300, 4, -1, true, 28},
    {"level equal to the mask waits", 0x2400, 4, -1, false, 0},
    {"level below the mask waits", 0x2500, 4, -1, false, 0},
    {"level 7 is taken even with mask 7", 0x2700, 7, -1, true, 31},
    {"an acknowledged vector replaces the autovector", 0x2000, 2, 0x40, true, 0x40},
    {"vector 0 from the acknowledge is a vector", 0x2000, 6, 0, true, 0},
    {"level 0 is never taken", 0x2000, 0, -1, false, 0},
};

TEST(interrupts, levels_masks_and_vectors)
{
    for (const irq_case& k : irq_cases) {
        SCOPED_TRACE(k.name);
        cpu_fixture f;
        ack_result = k.ack;
        ack_calls = 0;
        f.c.irq_ack = test_ack;
        // Sets all five condition flags so the checks below can show that the entry keeps them
        // both in the pushed SR and in the live one.
        f.c.sr = uint16_t(k.sr | 0x001F);
        f.c.irq_level = k.level;
        f.code(0x1000, {NOP});
        m68k_step(&f.c);
        // When the interrupt waits, the same step runs the NOP instead: PC moves on by 2, 4 cycles
        // are charged and the acknowledge is not called.
        if (!k.taken) {
            EXPECT_EQ(f.c.pc, 0x1002u);
            EXPECT_EQ(f.c.cycles, 4);
            EXPECT_EQ(ack_calls, 0);
            continue;
        }
        EXPECT_EQ(ack_calls, 1);
        EXPECT_EQ(ack_level_seen, k.level);
        EXPECT_EQ(ack_sr_seen, uint16_t(k.sr | 0x001F)) << "acknowledge must run before the context changes";
        EXPECT_EQ(f.c.pc, cpu_fixture::handler(k.vector));
        // The mask becomes the accepted level while S and the flags stay set. For level 4 with an
        // old SR of 0x231F the result is 0x241F.
        EXPECT_EQ(f.c.sr, uint16_t(0x2000 | (k.level << 8) | 0x001F));
        EXPECT_EQ(f.c.a[7], 0x8000u - 6);
        EXPECT_EQ(f.word(0x8000 - 6), uint16_t(k.sr | 0x001F));
        // The six-byte frame has SR at the lowest address and the return PC above it. That PC is
        // still 0x1000 because the NOP has not run, which also explains why only the 44 cycles of
        // the entry are charged.
        EXPECT_EQ(f.long_at(0x8000 - 4), 0x1000u);
        EXPECT_EQ(f.c.cycles, 44);
    }
}

// The entry leaves irq_level alone, so with nothing lowering it the second step enters again
// before the handler's first instruction. Two frames take 12 bytes and two entries cost 2 * 44 =
// 88 cycles.
TEST(interrupts, level_7_is_taken_again_while_it_stays_pending)
{
    cpu_fixture f;
    f.c.irq_level = 7;
    m68k_step(&f.c);
    EXPECT_EQ(f.c.pc, cpu_fixture::handler(31));
    m68k_step(&f.c);
    EXPECT_EQ(f.c.pc, cpu_fixture::handler(31));
    EXPECT_EQ(f.c.a[7], 0x8000u - 12);
    EXPECT_EQ(f.c.cycles, 88);
}

TEST(interrupts, taken_in_user_mode_goes_on_the_supervisor_stack)
{
    cpu_fixture f;
    // SR is written directly, not through m68k_set_sr, so no stack swap happens here and both
    // stack pointers must be placed by hand.
    f.c.sr = 0x0000;   // user mode: A7 is the user stack pointer
    f.c.a[7] = 0x3000;
    f.c.other_sp = 0x8000;
    f.c.irq_level = 3;
    m68k_step(&f.c);
    EXPECT_EQ(f.c.other_sp, 0x3000u);
    EXPECT_EQ(f.c.a[7], 0x8000u - 6);
    EXPECT_EQ(f.word(0x8000 - 6), 0x0000) << "the pushed SR has S clear";
    EXPECT_EQ(f.c.sr, 0x2300);
}

TEST(interrupts, trace_bit_is_cleared_on_entry_and_no_trace_follows)
{
    cpu_fixture f;
    // T and S set with mask 0. The total stays at 44, where a trace after the entry would add 34
    // more and end at vector 9.
    f.c.sr = 0xA000;
    f.c.irq_level = 5;
    m68k_step(&f.c);
    EXPECT_EQ(f.c.sr, 0x2500);
    EXPECT_EQ(f.c.pc, cpu_fixture::handler(29));
    EXPECT_EQ(f.c.cycles, 44);
}

// --- STOP ------------------------------------------------------------------

TEST(stop, idles_until_an_interrupt_above_the_new_mask)
{
    cpu_fixture f;
    f.code(0x1000, {0x4E72, 0x2300, NOP});  // STOP #$2300
    m68k_step(&f.c);
    EXPECT_TRUE(f.c.stopped);
    EXPECT_EQ(f.c.sr, 0x2300);
    EXPECT_EQ(f.c.cycles, 4);
    // Each idle step costs 4 cycles, so 4 for the STOP plus 3 * 4 gives 16. PC already points past
    // the opcode and its operand word.
    for (int i = 0; i < 3; i++) m68k_step(&f.c);
    EXPECT_EQ(f.c.cycles, 16);
    EXPECT_EQ(f.c.pc, 0x1004u);

    f.c.irq_level = 3;  // equal to the mask: still stopped
    m68k_step(&f.c);
    EXPECT_TRUE(f.c.stopped);
    EXPECT_EQ(f.c.cycles, 20);

    // Wakes the CPU: the interrupt entry adds 44 to the 20 cycles so far, giving 64.
    f.c.irq_level = 4;
    m68k_step(&f.c);
    EXPECT_FALSE(f.c.stopped);
    EXPECT_EQ(f.c.cycles, 64);
    EXPECT_EQ(f.long_at(f.c.a[7] + 2), 0x1004u) << "the frame returns after the STOP";
}

// Calls m68k_exception directly, without a step, to show that clearing the flag belongs to the
// common entry. Callers add the cycles themselves.
TEST(stop, an_exception_entry_clears_stopped)
{
    cpu_fixture f;
    f.c.stopped = 1;
    m68k_exception(&f.c, 32);
    EXPECT_FALSE(f.c.stopped);
    EXPECT_EQ(f.c.cycles, 0) << "m68k_exception charges nothing itself";
}

// Unlike stopped, the halted flag survives the exception entry: PC moves to the level 6
// autovector, 24 + 6 = 30, yet the CPU remains halted.
TEST(halted, idles_but_still_takes_interrupts)
{
    cpu_fixture f;
    f.c.halted = 1;
    f.c.sr = 0x2000;
    f.code(0x1000, {NOP});
    m68k_step(&f.c);
    EXPECT_EQ(f.c.pc, 0x1000u);
    EXPECT_EQ(f.c.cycles, 4);
    f.c.irq_level = 6;
    m68k_step(&f.c);
    EXPECT_EQ(f.c.pc, cpu_fixture::handler(30));
    EXPECT_TRUE(f.c.halted);
}

// --- trace -----------------------------------------------------------------

struct trace_case {
    const char* name;
    std::vector<uint16_t> code;
    uint16_t sr;
    bool traced;
    // Where execution would have continued without the trace: the next instruction, a branch
    // target, or the first address of another exception's handler.
    uint32_t pushed_pc;    // PC in the trace frame
    // Written as a sum whose last term, 34, is the trace entry. A row that is not traced has only
    // the instruction's own cost.
    int cycles;
    // Defaulted because only DIVU and CHK need operands. DIVU divides D0 = 1000 by D1 = 0, and CHK
    // tests D0 = 9 against the bound D1 = 5.
    uint32_t d0 = 0, d1 = 0;
};

// Whether a step is traced depends on T before the instruction, not after it. One row clears T and
// is still traced, another sets T and is not. The taken branch shows how the pushed PC is derived:
// 0x1000 + 2 + 2 = 0x1004.
static const trace_case trace_cases[] = {
    {"NOP is traced", {NOP}, 0xA700, true, 0x1002, 4 + 34},
    {"a taken branch is traced at its target", {0x6002}, 0xA700, true, 0x1004, 10 + 34},
    {"an instruction that clears T is still traced", {0x027C, 0x7FFF}, 0xA700, true, 0x1004, 20 + 34},
    {"MOVE to SR that sets T does not trace itself", {0x46FC, 0xA700}, 0x2700, false, 0, 16},
    {"a traced TRAP leaves the trace frame on top", {0x4E41}, 0xA700, true, 0x100000 + 33 * 0x100, 34 + 34},
    {"a traced illegal opcode traces the handler entry", {0x4AFC}, 0xA700, true, 0x100000 + 4 * 0x100, 34 + 34},
    // Every other exception an instruction enters is traced at its handler too.
    {"a privilege violation in user mode", {0x46FC, 0x2700}, 0x8000, true, 0x100000 + 8 * 0x100, 34 + 34},
    {"an unhooked line-A opcode", {0xA000}, 0xA700, true, 0x100000 + 10 * 0x100, 34 + 34},
    {"a line-F opcode", {0xF000}, 0xA700, true, 0x100000 + 11 * 0x100, 34 + 34},
    {"DIVU by zero", {0x80C1}, 0xA700, true, 0x100000 + 5 * 0x100, 38 + 34, 1000, 0},
    {"CHK above the bound", {0x4181}, 0xA700, true, 0x100000 + 6 * 0x100, 10 + 28 + 34, 9, 5},
    {"TRAPV with V set", {0x4E76}, 0xA702, true, 0x100000 + 7 * 0x100, 4 + 30 + 34},
};

TEST(trace, follows_the_instruction_in_the_same_step)
{
    for (const trace_case& k : trace_cases) {
        SCOPED_TRACE(k.name);
        cpu_fixture f;
        f.c.sr = k.sr;
        f.c.d[0] = k.d0;
        f.c.d[1] = k.d1;
        uint32_t at = 0x1000;
        for (uint16_t w : k.code) { f.set_word(at, w); at += 2; }
        m68k_step(&f.c);
        EXPECT_EQ(f.c.cycles, k.cycles);
        if (!k.traced) {
            // This row ends with T set in SR, so only the next step could be traced.
            EXPECT_NE(f.c.pc, cpu_fixture::handler(9));
            continue;
        }
        EXPECT_EQ(f.c.pc, cpu_fixture::handler(9));
        EXPECT_EQ(f.long_at(f.c.a[7] + 2), k.pushed_pc);
        // T must be clear on entry, otherwise the first instruction of the trace handler would be
        // traced as well.
        EXPECT_FALSE(f.c.sr & SR_T);
    }
}

// The TRAP entry pushes SR with T still set and then clears it, so the trace frame below it holds
// 0x2700. The trace still happens although T is already clear by then.
TEST(trace, traced_trap_leaves_two_frames)
{
    cpu_fixture f;
    f.c.sr = 0xA700;
    f.code(0x1000, {0x4E41});
    m68k_step(&f.c);
    EXPECT_EQ(f.c.a[7], 0x8000u - 12);
    EXPECT_EQ(f.long_at(0x8000 - 4), 0x1002u) << "TRAP frame returns after the TRAP";
    EXPECT_EQ(f.word(0x8000 - 6), 0xA700);
    EXPECT_EQ(f.word(0x8000 - 12), 0x2700) << "trace frame holds the SR of the trap handler";
}

// --- line A ----------------------------------------------------------------

static uint16_t hook_ir;
static uint32_t hook_ppc, hook_pc;
static int hook_result;
// Touches the context only when it reports the opcode as handled. With a result of 0 it leaves
// everything as it was, and the core goes on to the exception.
static int line_a_test_hook(m68k_context* c)
{
    hook_ir = c->ir;
    hook_ppc = c->ppc;
    hook_pc = c->pc;
    if (hook_result) {
        c->d[0] = 0x1234;
        c->pc = 0x2000;
        c->cycles += 7;
    }
    return hook_result;
}

// PC, D0 and the cycle count must stay exactly as the hook left them, and A7 shows that no frame
// was pushed.
TEST(line_a, a_handling_hook_owns_the_result)
{
    cpu_fixture f;
    f.c.line_a_hook = line_a_test_hook;
    hook_result = 1;
    f.code(0x1000, {0xA123});
    m68k_step(&f.c);
    EXPECT_EQ(hook_ir, 0xA123);
    EXPECT_EQ(hook_ppc, 0x1000u);
    EXPECT_EQ(hook_pc, 0x1002u);
    EXPECT_EQ(f.c.d[0], 0x1234u);
    EXPECT_EQ(f.c.pc, 0x2000u);
    EXPECT_EQ(f.c.cycles, 7) << "the core charges nothing for a handled line-A opcode";
    EXPECT_EQ(f.c.a[7], 0x8000u);
}

TEST(line_a, an_unhandled_opcode_enters_vector_10_at_its_own_address)
{
    for (bool with_hook : {true, false}) {
        SCOPED_TRACE(with_hook ? "hook returns 0" : "no hook");
        cpu_fixture f;
        // The previous test leaves this static at 1, so it has to be cleared before the hook is
        // used here.
        hook_result = 0;
        f.c.line_a_hook = with_hook ? line_a_test_hook : nullptr;
        f.code(0x1000, {0xA001});
        m68k_step(&f.c);
        EXPECT_EQ(f.c.pc, cpu_fixture::handler(10));
        // PC was already 0x1002 when the hook ran, but the frame holds the opcode's own address. A
        // handler that returns without changing it would meet the same opcode again.
        EXPECT_EQ(f.long_at(f.c.a[7] + 2), 0x1000u);
        EXPECT_EQ(f.c.cycles, 34);
    }
}

// --- exceptions raised by instructions -------------------------------------

struct exception_case {
    const char* name;
    std::vector<uint16_t> code;
    uint16_t sr;
    int vector;
    // Illegal, line-F and privileged opcodes push their own address. TRAP, TRAPV, DIVU and CHK
    // push the address after the whole instruction, for example 0x1004 for the two-word DIVU.
    uint32_t pushed_pc;
    // Differs from the starting SR where the instruction changes flags before the entry: DIVU by
    // zero turns 0x2700 into 0x2704, and CHK turns 0x270F into 0x2700.
    uint16_t pushed_sr;
    // Immediate operands add 4 for the extension word, so the CHK row is 4 + 10 + 28 = 42.
    int cycles;
};

// D0 holds 6 in every case.
static const exception_case exception_cases[] = {
    {"ILLEGAL", {0x4AFC}, 0x2700, 4, 0x1000, 0x2700, 34},
    {"line F", {0xF123}, 0x2700, 11, 0x1000, 0x2700, 34},
    {"TRAP #15", {0x4E4F}, 0x2700, 47, 0x1002, 0x2700, 34},
    {"TRAPV with V set", {0x4E76}, 0x2702, 7, 0x1006 - 4, 0x2702, 4 + 30},
    {"DIVU by zero sets Z for a small dividend", {0x80FC, 0x0000}, 0x2700, 5, 0x1004, 0x2704, 4 + 38},
    {"CHK above the bound", {0x41BC, 0x0005}, 0x270F, 6, 0x1004, 0x2700, 4 + 10 + 28},
    {"MOVE to SR in user mode", {0x46FC, 0x2700}, 0x0000, 8, 0x1000, 0x0000, 34},
    {"ANDI to SR in user mode", {0x027C, 0x2700}, 0x0000, 8, 0x1000, 0x0000, 34},
    {"ORI to SR in user mode", {0x007C, 0x2700}, 0x0000, 8, 0x1000, 0x0000, 34},
    {"EORI to SR in user mode", {0x0A7C, 0x2700}, 0x0000, 8, 0x1000, 0x0000, 34},
    {"MOVE USP in user mode", {0x4E68}, 0x0000, 8, 0x1000, 0x0000, 34},
    {"RESET in user mode", {0x4E70}, 0x0000, 8, 0x1000, 0x0000, 34},
    {"RTE in user mode", {0x4E73}, 0x0000, 8, 0x1000, 0x0000, 34},
    {"STOP in user mode", {0x4E72, 0x2000}, 0x0000, 8, 0x1000, 0x0000, 34},
};

TEST(exceptions, vectors_frames_and_charges)
{
    for (const exception_case& k : exception_cases) {
        SCOPED_TRACE(k.name);
        cpu_fixture f;
        f.c.sr = k.sr;
        // User-mode rows start on their own stack with the supervisor one in other_sp. The frame
        // therefore lands below 0x8000 in both modes and one set of checks fits every row.
        if (!(k.sr & SR_S)) {
            f.c.a[7] = 0x3000;
            f.c.other_sp = 0x8000;
        }
        f.c.d[0] = 6;
        uint32_t at = 0x1000;
        for (uint16_t w : k.code) { f.set_word(at, w); at += 2; }
        // Switched on after the setup, so the log covers just the step.
        f.bus.logging = true;
        m68k_step(&f.c);
        EXPECT_EQ(f.c.pc, cpu_fixture::handler(k.vector));
        EXPECT_EQ(f.c.a[7], 0x8000u - 6);
        EXPECT_EQ(f.long_at(0x8000 - 4), k.pushed_pc);
        EXPECT_EQ(f.word(0x8000 - 6), k.pushed_sr);
        EXPECT_TRUE(f.c.sr & SR_S);
        EXPECT_EQ(f.c.cycles, k.cycles);
        if (k.vector == 8) {
            // A privilege violation reads no extension word.
            for (const bus_access& a : f.bus.log)
                EXPECT_FALSE(a.kind == 'r' && a.address == 0x1002) << "extension word was read";
            // The user stack pointer must be kept unchanged, since the frame went to the other
            // stack.
            if (!(k.sr & SR_S)) {
                EXPECT_EQ(f.c.other_sp, 0x3000u);
            }
        }
    }
}

// Checks the flag that the table loop above does not look at: the privilege test has to come
// before STOP takes effect.
TEST(exceptions, stop_in_user_mode_does_not_stop)
{
    cpu_fixture f;
    f.c.sr = 0;
    f.code(0x1000, {0x4E72, 0x2000});
    m68k_step(&f.c);
    EXPECT_FALSE(f.c.stopped);
}

// Both pops use the supervisor stack, taking A7 from 0x7FFA to 0x8000, and only then does the new
// SR clear S and exchange the pointers. Swapping first would read the PC from the user stack and
// leave a different value in other_sp.
TEST(exceptions, rte_to_user_mode_swaps_the_stacks_after_the_pops)
{
    cpu_fixture f;
    f.c.a[7] = 0x7FFA;
    f.c.other_sp = 0x3000;
    f.set_word(0x7FFA, 0x0011);
    f.set_long(0x7FFC, 0x00012344);
    f.code(0x1000, {0x4E73});
    m68k_step(&f.c);
    EXPECT_EQ(f.c.sr, 0x0011);
    EXPECT_EQ(f.c.pc, 0x12344u);
    EXPECT_EQ(f.c.a[7], 0x3000u);
    EXPECT_EQ(f.c.other_sp, 0x8000u);
    EXPECT_EQ(f.c.cycles, 20);
}

// --- reset -----------------------------------------------------------------

static int reset_calls;
static void count_reset(m68k_context*) { reset_calls++; }

// Starts from user mode with both idle flags set, to show what reset overrides. The new SSP goes
// straight into A7 without a swap, so the old 0x3000 is lost and other_sp keeps its value. Data
// registers and the interrupt level are left alone.
TEST(reset, loads_ssp_and_pc_from_the_first_four_words)
{
    cpu_fixture f;
    f.set_long(0, 0x00FFFE00);
    f.set_long(4, 0x00000200);
    f.c.stopped = 1;
    f.c.halted = 1;
    f.c.sr = 0x0000;
    f.c.a[7] = 0x3000;
    f.c.other_sp = 0x5555;
    f.c.d[3] = 0x33;
    f.c.irq_level = 2;
    f.bus.logging = true;
    m68k_reset(&f.c);
    // Each long is read as two words, high half first, in ascending address order.
    std::vector<bus_access> want = {{'r', 2, 0, 0x00FF}, {'r', 2, 2, 0xFE00}, {'r', 2, 4, 0}, {'r', 2, 6, 0x0200}};
    EXPECT_EQ(f.bus.log, want);
    EXPECT_EQ(f.c.a[7], 0x00FFFE00u);
    EXPECT_EQ(f.c.other_sp, 0x5555u);
    EXPECT_EQ(f.c.pc, 0x200u);
    EXPECT_EQ(f.c.sr, 0x2700);
    EXPECT_EQ(f.c.cycles, 40);
    EXPECT_FALSE(f.c.stopped);
    EXPECT_FALSE(f.c.halted);
    EXPECT_EQ(f.c.d[3], 0x33u);
    EXPECT_EQ(f.c.irq_level, 2);
}

// The callback is optional: without one the instruction still costs 132 cycles and continues at
// the next word. The CPU's own SR is not reset.
TEST(reset, reset_instruction_calls_the_devices_and_charges_132)
{
    for (bool with_callback : {true, false}) {
        cpu_fixture f;
        reset_calls = 0;
        f.c.reset_devices = with_callback ? count_reset : nullptr;
        f.code(0x1000, {0x4E70});
        m68k_step(&f.c);
        EXPECT_EQ(reset_calls, with_callback ? 1 : 0);
        EXPECT_EQ(f.c.cycles, 132);
        EXPECT_EQ(f.c.pc, 0x1002u);
        EXPECT_EQ(f.c.sr, 0x2700);
    }
}

// --- the status register ---------------------------------------------------

TEST(status_register, writes_keep_only_the_implemented_bits_and_swap_stacks_on_s)
{
    cpu_fixture f;
    // 0xFFFF is reduced to 0xA71F: T, S, the three mask bits and the five flags. S was already
    // set, so the stacks stay in place.
    m68k_set_sr(&f.c, 0xFFFF);
    EXPECT_EQ(f.c.sr, 0xA71F);
    EXPECT_EQ(f.c.a[7], 0x8000u);
    // S goes from 1 to 0 here, which exchanges A7 with other_sp.
    m68k_set_sr(&f.c, 0x0000);
    EXPECT_EQ(f.c.a[7], 0x4000u);
    EXPECT_EQ(f.c.other_sp, 0x8000u);
    EXPECT_EQ(f.c.cycles, 0);
}

// 0x2700 & 0x0700 leaves 0x0700, so the swap must also happen when an instruction, not a direct
// call, clears S.
TEST(status_register, andi_to_sr_clearing_s_swaps_the_stacks)
{
    cpu_fixture f;
    f.code(0x1000, {0x027C, 0x0700});
    m68k_step(&f.c);
    EXPECT_EQ(f.c.sr, 0x0700);
    EXPECT_EQ(f.c.a[7], 0x4000u);
    EXPECT_EQ(f.c.other_sp, 0x8000u);
}

// No exception is raised for the odd address. The fetch ignores the low bit, while ppc keeps the
// odd value as it was.
TEST(status_register, odd_pc_fetches_the_word_below)
{
    cpu_fixture f;
    f.c.pc = 0x1001;
    f.code(0x1000, {0x7005});  // MOVEQ #5,D0
    m68k_step(&f.c);
    EXPECT_EQ(f.c.d[0], 5u);
    EXPECT_EQ(f.c.ppc, 0x1001u);
}
