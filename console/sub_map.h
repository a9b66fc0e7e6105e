// console/sub_map.h — the sub CPU's bus. The registers, word RAM and
// interrupt controller it reaches: console/gate_array.h, console/word_ram.h,
// console/sub_irq.h.
#pragma once
#include <cstdint>

uint8_t sub_read8(uint32_t address);
uint16_t sub_read16(uint32_t address);
void sub_write8(uint32_t address, uint8_t value);
void sub_write16(uint32_t address, uint16_t value);

// The same bus as the sub CPU's callbacks.
struct m68k_context;
uint8_t sub_cpu_read8(m68k_context* c, uint32_t address);
uint16_t sub_cpu_read16(m68k_context* c, uint32_t address);
void sub_cpu_write8(m68k_context* c, uint32_t address, uint8_t value);
void sub_cpu_write16(m68k_context* c, uint32_t address, uint16_t value);
