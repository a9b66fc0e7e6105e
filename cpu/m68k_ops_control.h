// cpu/m68k_ops_control.h — conditions, branches, jumps, calls and returns,
// traps, the status-register instructions, STOP, RESET, NOP, and the opcodes
// the processor does not execute itself (line A, line F, illegal).
#pragma once
#include "cpu/m68k_internal.h"

// Steers execution: it tests conditions, moves pc, saves and restores return addresses through
// a[7], and enters exceptions. The handlers share pc, ppc, sr, a[7] and cycles in the
// m68k_context. Conditional ones pass opcode bits 11-8 to test_condition, which reads sr without
// changing it. Privileged ones call privilege_violation before any other work and give up if it
// returns true. Line A, line F and illegal opcodes put pc back to ppc before m68k_exception, while
// TRAP and TRAPV leave it past the instruction.
M68K_INLINE bool test_condition(const m68k_context* c, int condition)
{
    uint16_t sr = c->sr;
    bool C = sr & SR_C, V = sr & SR_V, Z = sr & SR_Z, N = sr & SR_N;
    switch (condition) {
    case 0: return true;
    case 1: return false;
    case 2: return !C && !Z;
    case 3: return C || Z;
    case 4: return !C;
    case 5: return C;
    case 6: return !Z;
    case 7: return Z;
    case 8: return !V;
    case 9: return V;
    case 10: return !N;
    case 11: return N;
    case 12: return N == V;
    case 13: return N != V;
    case 14: return !Z && N == V;
    default: return Z || N != V;
    }
}

// Privileged instructions in user mode restart at the instruction, through
// vector 8, before consuming any extension word.
M68K_INLINE bool privilege_violation(m68k_context* c)
{
    // A true result means the exception has been entered and its 34 cycles charged, so the caller
    // must return without doing or charging anything more.
    if (c->sr & SR_S) return false;
    c->pc = c->ppc;
    m68k_exception(c, 8);
    c->cycles += 34;
    return true;
}

template <bool POOL>
M68K_INLINE void op_bcc(m68k_context* c, uint16_t opcode)
{
    int condition = (opcode >> 8) & 15;
    // Displacements count from here, so this is taken before ext_word moves pc by 2. Opcode 0x6006
    // goes to base + 6; 0x6000 followed by 0x0100 goes to base + 0x100.
    uint32_t base = c->pc;
    uint32_t disp = uint32_t(int32_t(int8_t(opcode)));
    bool word = disp == 0;
    if (word) disp = uint32_t(int32_t(int16_t(ext_word<POOL>(c))));
    uint32_t target = base + disp;
    // test_condition would answer false for condition 1, so BSR must be caught first. pc is
    // already past any displacement word and is therefore the return address.
    if (condition == 1) {  // BSR
        c->cycles += 18;
        push_long(c, c->pc);
        c->pc = target;
    } else if (test_condition(c, condition)) {
        c->cycles += 10;
        c->pc = target;
    } else {
        c->cycles += word ? 12 : 8;
    }
}

template <bool POOL>
M68K_INLINE void op_dbcc(m68k_context* c, uint16_t opcode)
{
    uint32_t base = c->pc;
    uint32_t disp = uint32_t(int32_t(int16_t(ext_word<POOL>(c))));
    if (test_condition(c, (opcode >> 8) & 15)) {
        c->cycles += 12;
        return;
    }
    uint32_t& d = c->d[opcode & 7];
    uint16_t old = uint16_t(d);
    // Only the low word counts; the upper half is kept. Starting from 2, the branch is taken at
    // old values 2 and 1 and falls through at 0, leaving 0xFFFF, so a loop body ahead of it runs
    // three times.
    d = (d & 0xFFFF0000) | uint16_t(old - 1);
    if (old != 0) {
        c->cycles += 10;
        c->pc = base + disp;
    } else {
        c->cycles += 14;
    }
}

template <bool POOL>
M68K_INLINE void op_scc(m68k_context* c, uint16_t opcode)
{
    bool t = test_condition(c, (opcode >> 8) & 15);
    uint8_t value = t ? 0xFF : 0x00;
    int mode = (opcode >> 3) & 7, reg = opcode & 7;
    if (mode == 0) {
        c->cycles += t ? 6 : 4;
        c->d[reg] = (c->d[reg] & 0xFFFFFF00) | value;
        return;
    }
    c->cycles += 8 + ea_time_bw[ea_index(mode, reg)];
    uint32_t address = ea_address<POOL>(c, mode, reg, 1) & 0xFFFFFF;
    c->read8(c, address);  // the processor reads the destination before writing it
    c->write8(c, address, value);
}

template <bool POOL>
M68K_INLINE void op_jmp(m68k_context* c, uint16_t opcode)
{
    int mode = (opcode >> 3) & 7, reg = opcode & 7;
    c->pc = ea_address<false>(c, mode, reg, 4);
    c->cycles += jmp_time[ea_index(mode, reg)];
}

template <bool POOL>
M68K_INLINE void op_jsr(m68k_context* c, uint16_t opcode)
{
    int mode = (opcode >> 3) & 7, reg = opcode & 7;
    // The target is settled before the push: its extension words must be consumed for pc to be the
    // return address, and JSR (A7) needs a[7] as it was before push_long lowers it.
    uint32_t target = ea_address<POOL>(c, mode, reg, 4);
    c->cycles += jsr_time[ea_index(mode, reg)];
    push_long(c, c->pc);
    c->pc = target;
}

template <bool POOL>
M68K_INLINE void op_rts(m68k_context* c, uint16_t)
{
    c->cycles += 16;
    c->pc = pop_long(c);
}

template <bool POOL>
M68K_INLINE void op_rtr(m68k_context* c, uint16_t)
{
    c->cycles += 20;
    uint32_t s = c->a[7];
    uint16_t ccr = c->read16(c, s & 0xFFFFFE);
    // Only the five condition bits come from the stack. S and the interrupt mask stay, so unlike
    // RTE this cannot change which stack is active.
    c->sr = uint16_t((c->sr & 0xFF00) | (ccr & 0x1F));
    uint32_t hi = c->read16(c, (s + 2) & 0xFFFFFE);
    uint32_t lo = c->read16(c, (s + 4) & 0xFFFFFE);
    c->a[7] = s + 6;
    c->pc = (hi << 16) | lo;
}

template <bool POOL>
M68K_INLINE void op_rte(m68k_context* c, uint16_t)
{
    if (privilege_violation(c)) return;
    c->cycles += 20;
    uint32_t s = c->a[7];
    uint16_t sr = c->read16(c, s & 0xFFFFFE);
    uint32_t hi = c->read16(c, (s + 2) & 0xFFFFFE);
    uint32_t lo = c->read16(c, (s + 4) & 0xFFFFFE);
    c->a[7] = s + 6;
    c->pc = (hi << 16) | lo;
    // SR goes last because S selects which stack pointer A7 stands for; the six-byte frame must
    // first be read and released on the current stack.
    m68k_set_sr(c, sr);
}

template <bool POOL>
M68K_INLINE void op_trap(m68k_context* c, uint16_t opcode)
{
    // TRAP #0 to #15 use vectors 32 to 47; TRAP #3 takes 35.
    m68k_exception(c, 32 + (opcode & 15));
    c->cycles += 34;
}

template <bool POOL>
M68K_INLINE void op_trapv(m68k_context* c, uint16_t)
{
    c->cycles += 4;
    if (c->sr & SR_V) {
        m68k_exception(c, 7);
        c->cycles += 30;
    }
}

template <bool POOL>
M68K_INLINE void op_nop(m68k_context* c, uint16_t) { c->cycles += 4; }

template <bool POOL>
M68K_INLINE void op_stop(m68k_context* c, uint16_t)
{
    if (privilege_violation(c)) return;
    uint16_t sr = ext_word<false>(c);
    m68k_set_sr(c, sr);
    c->cycles += 4;
    c->stopped = 1;
}

template <bool POOL>
M68K_INLINE void op_reset(m68k_context* c, uint16_t)
{
    if (privilege_violation(c)) return;
    if (c->reset_devices) c->reset_devices(c);
    c->cycles += 132;
}

template <bool POOL>
M68K_INLINE void op_logic_ccr_sr(m68k_context* c, uint16_t opcode)
{
    bool to_sr = opcode & 0x0040;
    if (to_sr && privilege_violation(c)) return;
    uint16_t imm = ext_word<false>(c);
    if (!to_sr) imm &= 0xFF;
    uint16_t v;
    switch (opcode & 0x0F00) {
    case 0x0000: v = imm | c->sr; break;
    case 0x0200: v = c->sr & (to_sr ? imm : uint16_t(imm | 0xFF00)); break;
    default: v = imm ^ c->sr; break;
    }
    c->cycles += 20;
    // The SR form can change S and the interrupt mask, so it goes through m68k_set_sr. The CCR
    // form stores five bits directly and keeps the upper byte.
    if (to_sr)
        m68k_set_sr(c, v);
    else
        c->sr = uint16_t((c->sr & 0xFF00) | (v & 0x1F));
}

// There is no privilege check, since the 68000 lets user mode read SR.
template <bool POOL>
M68K_INLINE void op_move_from_sr(m68k_context* c, uint16_t opcode)
{
    int mode = (opcode >> 3) & 7, reg = opcode & 7;
    if (mode == 0) {
        c->cycles += 6;
        c->d[reg] = (c->d[reg] & 0xFFFF0000) | c->sr;
        return;
    }
    c->cycles += 8 + ea_time_bw[ea_index(mode, reg)];
    uint32_t address = ea_address<POOL>(c, mode, reg, 2) & 0xFFFFFE;
    c->read16(c, address);  // read before write, as the processor does
    c->write16(c, address, c->sr);
}

template <bool POOL>
M68K_INLINE void op_move_to_ccr(m68k_context* c, uint16_t opcode)
{
    uint32_t v = read_operand<false>(c, (opcode >> 3) & 7, opcode & 7, 2);
    c->cycles += 12;
    c->sr = uint16_t((c->sr & 0xFF00) | (v & 0x1F));
}

template <bool POOL>
M68K_INLINE void op_move_to_sr(m68k_context* c, uint16_t opcode)
{
    // Checked before the operand is read, so a user-mode attempt neither steps an (An)+ register
    // nor touches the operand on the bus.
    if (privilege_violation(c)) return;
    uint32_t v = read_operand<POOL>(c, (opcode >> 3) & 7, opcode & 7, 2);
    c->cycles += 12;
    m68k_set_sr(c, uint16_t(v));
}

template <bool POOL>
M68K_INLINE void op_move_usp(m68k_context* c, uint16_t opcode)
{
    if (privilege_violation(c)) return;
    int reg = opcode & 7;
    // Past the privilege check the processor is in supervisor state, so other_sp is the user stack
    // pointer. Bit 3 set copies it to An, clear loads it from An.
    if (opcode & 0x0008)
        c->a[reg] = c->other_sp;
    else
        c->other_sp = c->a[reg];
    c->cycles += 4;
}

template <bool POOL>
M68K_INLINE void op_line_a(m68k_context* c, uint16_t)
{
    // A hook that handles the opcode owns the whole charge.
    if (c->line_a_hook && c->line_a_hook(c)) return;
    // Reached when there is no hook or the hook returns false; pc is then rewound whatever the
    // hook did to it.
    c->pc = c->ppc;
    m68k_exception(c, 10);
    c->cycles += 34;
}

template <bool POOL>
M68K_INLINE void op_line_f(m68k_context* c, uint16_t)
{
    c->pc = c->ppc;
    m68k_exception(c, 11);
    c->cycles += 34;
}

template <bool POOL>
M68K_INLINE void op_illegal(m68k_context* c, uint16_t)
{
    c->pc = c->ppc;
    m68k_exception(c, 4);
    c->cycles += 34;
}
