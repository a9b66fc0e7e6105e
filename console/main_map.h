// console/main_map.h — the main CPU's bus, the main side of the gate array and
// the main CPU's interrupt acknowledge.
#pragma once
#include <cstdint>

extern bool cell_image_warned;                      // the 1M cell-image message was printed

uint8_t main_read8(uint32_t address);
uint16_t main_read16(uint32_t address);             // address made even
void main_write8(uint32_t address, uint8_t value);
void main_write16(uint32_t address, uint16_t value); // address made even
int main_irq_ack(int level);                        // always the autovector

uint16_t gate_main_read(uint32_t address);          // register word at address & 0x3E
void gate_main_write8(uint32_t address, uint8_t value); // register byte at address & 0x3F

uint8_t word_ram_main_read8(uint32_t address);      // word RAM at 0x200000-0x23FFFF, main view
uint16_t word_ram_main_read16(uint32_t address);    // the same, a word at an even address
void word_ram_main_write8(uint32_t address, uint8_t value);
uint8_t word_ram_read8(uint32_t address);           // the same view, for the VDP's DMA
