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
