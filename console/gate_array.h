// console/gate_array.h — the gate array's registers: the block at 0xA12000 as
// the main CPU sees it (gate_array_main.cpp) and the block at 0xFF8000 as the
// sub CPU sees it (gate_array_sub.cpp).
#pragma once
#include <cstdint>

uint16_t gate_main_read(uint32_t address);                 // register word at address & 0x3E
void gate_main_write8(uint32_t address, uint8_t value);    // register byte at address & 0x3F

uint16_t gate_sub_read(uint32_t address);                  // register word at address & 0x1FE
void gate_sub_write16(uint32_t address, uint16_t value);
void gate_sub_write8(uint32_t address, uint8_t value);     // register byte at address & 0x1FF
