// cpu/m68k_step.cpp — one step of a context: interrupt entry, idling while
// stopped, or one instruction through the handler table; exceptions and reset.
#include "cpu/m68k_internal.h"

static M68K_INLINE void push_frame(m68k_context* c, uint16_t old_sr)
{
    c->a[7] -= 4;
    c->write16(c, c->a[7] & 0xFFFFFE, uint16_t(c->pc >> 16));
    c->write16(c, (c->a[7] + 2) & 0xFFFFFE, uint16_t(c->pc));
    c->a[7] -= 2;
    c->write16(c, c->a[7] & 0xFFFFFE, old_sr);
}

static M68K_INLINE uint32_t read_vector(m68k_context* c, int vector)
{
    uint32_t address = uint32_t(vector) * 4;
    uint32_t hi = c->read16(c, address & 0xFFFFFE);
    uint32_t lo = c->read16(c, (address + 2) & 0xFFFFFE);
    return (hi << 16) | lo;
}

// Switches to supervisor mode with new_sr, pushes the frame and jumps.
static M68K_INLINE void enter(m68k_context* c, int vector, uint16_t new_sr)
{
    uint16_t old = c->sr;
    c->sr = new_sr;
    if (!(old & SR_S)) {
        uint32_t t = c->a[7];
        c->a[7] = c->other_sp;
        c->other_sp = t;
    }
    push_frame(c, old);
    c->pc = read_vector(c, vector);
    c->stopped = 0;
}

static void take_interrupt(m68k_context* c, int level)
{
    // The acknowledge runs before anything of the context changes.
    int v = c->irq_ack ? c->irq_ack(c, level) : -1;
    int vector = v >= 0 ? v : 24 + level;
    enter(c, vector, uint16_t(0x2000 | (level << 8) | (c->sr & 0x001F)));
    c->cycles += 44;
}

void m68k_exception(m68k_context* c, int vector)
{
    enter(c, vector, uint16_t((c->sr & 0x071F) | 0x2000));
}

void m68k_set_sr(m68k_context* c, uint16_t value)
{
    value &= SR_MASK;
    if ((value ^ c->sr) & SR_S) {
        uint32_t t = c->a[7];
        c->a[7] = c->other_sp;
        c->other_sp = t;
    }
    c->sr = value;
}

void m68k_step(m68k_context* c)
{
    if (m68k_irq_pending(c)) {
        take_interrupt(c, c->irq_level);
        return;
    }
    if (c->stopped | c->halted) {
        c->cycles += 4;
        return;
    }
    bool traced = c->sr & SR_T;
    if (c->instruction_hook) c->instruction_hook(c);
    c->ppc = c->pc;
    uint16_t opcode = c->read16(c, c->pc & 0xFFFFFE);
    c->pc += 2;
    c->ir = opcode;
    m68k_handler_table[opcode](c, opcode);
    if (traced) {
        m68k_exception(c, 9);
        c->cycles += 34;
    }
}

void m68k_reset(m68k_context* c)
{
    m68k_build_opcode_table();
    c->stopped = 0;
    c->halted = 0;
    c->sr = 0x2700;  // written directly: A7 is taken as the supervisor stack pointer
    c->a[7] = read_vector(c, 0);
    c->pc = read_vector(c, 1);
    c->cycles += 40;
}
