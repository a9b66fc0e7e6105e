// console/word_ram.h — word RAM as each CPU and the VDP's DMA see it, in 2M
// and 1M mode (machine.word_ram holds it in 2M order).
#pragma once
#include <cstdint>

uint8_t word_ram_main_read8(uint32_t address);             // 0x200000-0x23FFFF, main view
uint16_t word_ram_main_read16(uint32_t address);           // the same, a word at an even address
void word_ram_main_write8(uint32_t address, uint8_t value);
uint8_t word_ram_read8(uint32_t address);                  // the main view, for the VDP's DMA

uint8_t word_ram_sub_read8(uint32_t address);              // 0x080000-0x0DFFFF, sub view
void word_ram_sub_write8(uint32_t address, uint8_t value);
