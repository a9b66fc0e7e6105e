// console/z80_core.cpp — reset, the step (prefixes and interrupt acceptance)
// and the register record of save states.
#include "console/z80_internal.h"
#include "console/state_stream.h"

z80_state z80;

uint8_t z80_parity_table[256];
uint8_t z80_sz53_table[256];
uint8_t z80_sz53p_table[256];

static bool z80_tables_built;

static void z80_build_tables()
{
    for (int v = 0; v < 256; v++) {
        int bits = 0;
        for (int b = 0; b < 8; b++) bits += (v >> b) & 1;
        z80_parity_table[v] = (bits & 1) ? 0 : Z80_FPV;
        z80_sz53_table[v] = uint8_t((v & (Z80_FS | Z80_F53)) | (v == 0 ? Z80_FZ : 0));
        z80_sz53p_table[v] = uint8_t(z80_sz53_table[v] | z80_parity_table[v]);
    }
    z80_tables_built = true;
}

void z80_reset(z80_state& s)
{
    if (!z80_tables_built) z80_build_tables();
    s.af = 0xFFFF;
    s.sp = 0xFFFF;
    s.pc = 0;
    s.memptr = 0;
    s.i = 0;
    s.r = 0;
    s.im = 0;
    s.iff1 = s.iff2 = 0;
    s.q = 0;
    s.ei_delay = 0;
    s.halted = 0;
}

// The data bus floats to 0xFF during acknowledge, so IM 0 executes RST 38h
// exactly as IM 1 does, and IM 2 always reads its vector at I*256 + 0xFF.
static int z80_accept_interrupt(z80_state& s)
{
    s.halted = 0;
    s.iff1 = s.iff2 = 0;
    z80_r_advance(s);
    z80_push(s, s.pc);
    if (s.im == 2) {
        s.pc = z80_read16(s, uint16_t((s.i << 8) | 0xFF));
        s.memptr = s.pc;
        return 19;
    }
    s.pc = 0x0038;
    s.memptr = 0x0038;
    return 13;
}

int z80_step(z80_state& s)
{
    s.prev_q = s.q;
    s.q = 0;
    s.ld_a_ir = 0;
    if (s.int_line && s.iff1 && !s.ei_delay) return z80_accept_interrupt(s);
    s.ei_delay = 0;
    if (s.halted) {
        z80_r_advance(s);
        return 4;
    }

    uint8_t op = z80_fetch8(s);
    z80_r_advance(s);
    int prefix_cycles = 0;
    int index = 0;
    while (op == 0xDD || op == 0xFD) {
        // Each prefix is an instruction of its own that writes no flags.
        index = op == 0xDD ? 1 : 2;
        s.prev_q = 0;
        prefix_cycles += 4;
        op = z80_fetch8(s);
        z80_r_advance(s);
    }

    if (op == 0xED) {
        uint8_t op2 = z80_fetch8(s);
        z80_r_advance(s);
        return prefix_cycles + z80_exec_ed(s, op2);
    }
    if (op == 0xCB) {
        if (index) {
            // Displacement and opcode are plain reads, not M1 cycles: R does not move.
            uint16_t base = index == 1 ? s.ix : s.iy;
            uint16_t addr = uint16_t(base + int8_t(z80_fetch8(s)));
            s.memptr = addr;
            uint8_t op2 = z80_fetch8(s);
            return prefix_cycles + z80_exec_cb(s, op2, true, addr);
        }
        uint8_t op2 = z80_fetch8(s);
        z80_r_advance(s);
        return z80_exec_cb(s, op2, false, 0);
    }
    return prefix_cycles + z80_exec_main(s, op, index);
}

void z80_regs_serialize(z80_state& s, state_stream& st)
{
    // Each pair moves low byte first: F A, C B, E D, L H, IXL IXH, IYL IYH.
    state_u16(st, s.af);
    state_u16(st, s.bc);
    state_u16(st, s.de);
    state_u16(st, s.hl);
    state_u16(st, s.ix);
    state_u16(st, s.iy);
    state_u16(st, s.af2);
    state_u16(st, s.bc2);
    state_u16(st, s.de2);
    state_u16(st, s.hl2);
    state_u16(st, s.sp);
    state_u16(st, s.pc);
    state_u16(st, s.memptr);
    state_u8(st, s.i);
    state_u8(st, s.r);
    state_u8(st, s.im);
    state_u8(st, s.iff1);
    state_u8(st, s.iff2);
    state_u8(st, s.q);
    state_u8(st, s.prev_q);
    state_u8(st, s.ei_delay);
    state_u8(st, s.halted);
    state_u8(st, s.int_line);
    state_u8(st, s.ld_a_ir);
    uint8_t reserved3[3] = {};
    state_io_bytes(st, reserved3, sizeof reserved3);
    state_u32(st, s.extra_cycles);
    // The rest of the 80-byte record once held the bus callbacks: zeros on
    // saving, skipped on loading, so the running callbacks stay installed.
    uint8_t reserved36[36] = {};
    state_io_bytes(st, reserved36, sizeof reserved36);
}
