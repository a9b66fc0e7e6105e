// cpu/m68k.h — one cycle-counting MC68000, used for both emulated CPUs.
//
// A context holds the registers, the run state and the bus callbacks through
// which the CPU reaches memory. The core has no bus or address errors: word
// and long accesses at odd addresses are made even, and addresses are 24 bits
// on the bus while registers and the PC keep 32 bits.
#pragma once
#include <cstdint>

struct m68k_context;

// Bus callbacks get the context they serve: its bus_user names the memory
// behind it, so one bus implementation can serve several contexts.
using m68k_read8_fn = uint8_t (*)(m68k_context* c, uint32_t address);
using m68k_read16_fn = uint16_t (*)(m68k_context* c, uint32_t address);
using m68k_write8_fn = void (*)(m68k_context* c, uint32_t address, uint8_t value);
using m68k_write16_fn = void (*)(m68k_context* c, uint32_t address, uint16_t value);
using m68k_irq_ack_fn = int (*)(m68k_context* c, int level); // vector number, or < 0 for the autovector
using m68k_reset_devices_fn = void (*)(m68k_context* c);
using m68k_line_a_fn = int (*)(m68k_context* c);          // non-zero: the opcode was handled
using m68k_instruction_hook_fn = void (*)(m68k_context* c);

struct m68k_context {
    uint32_t d[8];
    uint32_t a[8];            // a[7] is always the active stack pointer
    uint32_t other_sp;        // the inactive stack pointer (USP while S is set, SSP while clear)
    uint32_t pc;              // next word to fetch
    uint16_t sr;              // T . S . . I2 I1 I0 . . . X N Z V C; the flags live only here
    uint16_t ir;              // opcode being executed
    uint8_t stopped;
    uint8_t halted;
    uint8_t irq_level;        // pending interrupt level 0-7, written by the console
    uint8_t cpu_id;           // 0 main, 1 sub
    uint8_t reserved;         // always 0; save states keep it
    int32_t cycles;           // preset by the caller, only ever grows inside the core
    uint32_t ppc;             // address of the instruction being executed
    m68k_read8_fn read8;
    m68k_read16_fn read16;
    m68k_write8_fn write8;
    m68k_write16_fn write16;
    m68k_irq_ack_fn irq_ack;                   // may be null: autovector
    m68k_reset_devices_fn reset_devices;       // may be null
    m68k_line_a_fn line_a_hook;                // may be null: vector 10
    m68k_instruction_hook_fn instruction_hook; // may be null; set by the coverage recorder
    const uint16_t* operand_ptr;               // extension words of recompiled code
    void* bus_user;                            // for the bus callbacks; the core never reads it
};

using m68k_handler = void (*)(m68k_context* c, uint16_t opcode);
extern m68k_handler m68k_handler_table[65536];

// SR bits
constexpr uint16_t SR_C = 0x0001, SR_V = 0x0002, SR_Z = 0x0004, SR_N = 0x0008, SR_X = 0x0010;
constexpr uint16_t SR_S = 0x2000, SR_T = 0x8000, SR_MASK = 0xA71F;

void m68k_build_opcode_table();                           // fills the handler table once
bool m68k_ea_mode_allowed(uint16_t opcode, uint16_t mask); // used while building the table

// An interrupt would be taken before the next instruction: the level is 7, or above the mask.
inline bool m68k_irq_pending(const m68k_context* c)
{
    int level = c->irq_level;
    return level && (level == 7 || level > ((c->sr >> 8) & 7));
}

void m68k_step(m68k_context* c);                          // one interrupt entry, idle step or instruction
void m68k_exception(m68k_context* c, int vector);         // enter an exception; charges no cycles
void m68k_set_sr(m68k_context* c, uint16_t value);        // masks and swaps stacks on an S change
void m68k_reset(m68k_context* c);                         // processor reset: SSP and PC from 0 and 4

// Bus access without extension words.
uint32_t m68k_read_sized(m68k_context* c, uint32_t address, int size);
void m68k_write_sized(m68k_context* c, uint32_t address, int size, uint32_t value);

// Addressing primitives, interpreter (bus) and recompiled-code (operand pool) variants.
uint32_t m68k_ea_address(m68k_context* c, int mode, int reg, int size);
uint32_t m68k_ea_indexed(m68k_context* c, uint32_t base);
uint32_t m68k_read_operand(m68k_context* c, int mode, int reg, int size);
uint32_t m68k_fetch_long(m68k_context* c);
uint32_t rc_ea_address(m68k_context* c, int mode, int reg, int size);
uint32_t rc_ea_indexed(m68k_context* c, uint32_t base);
uint32_t rc_read_operand(m68k_context* c, int mode, int reg, int size);
