// console/main_map.h — the main CPU's bus and its interrupt acknowledge. The
// registers and word RAM it reaches: console/gate_array.h, console/word_ram.h.
#pragma once
#include <cstdint>

extern bool cell_image_warned;                      // the 1M cell-image message was printed

uint8_t main_read8(uint32_t address);
uint16_t main_read16(uint32_t address);             // address made even
void main_write8(uint32_t address, uint8_t value);
void main_write16(uint32_t address, uint16_t value); // address made even
int main_irq_ack(int level);                        // always the autovector

// The same bus as the main CPU's callbacks.
struct m68k_context;
uint8_t main_cpu_read8(m68k_context* c, uint32_t address);
uint16_t main_cpu_read16(m68k_context* c, uint32_t address);
void main_cpu_write8(m68k_context* c, uint32_t address, uint8_t value);
void main_cpu_write16(m68k_context* c, uint32_t address, uint16_t value);
