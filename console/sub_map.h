// console/sub_map.h — the sub CPU's bus, the sub side of the gate array, word
// RAM as the sub CPU sees it and the sub CPU's interrupt controller.
#pragma once
#include <cstdint>

uint8_t sub_read8(uint32_t address);
uint16_t sub_read16(uint32_t address);
void sub_write8(uint32_t address, uint8_t value);
void sub_write16(uint32_t address, uint16_t value);

uint16_t gate_sub_read(uint32_t address);                 // register word at address & 0x1FE
void gate_sub_write16(uint32_t address, uint16_t value);
void gate_sub_write8(uint32_t address, uint8_t value);    // register byte at address & 0x1FF

uint8_t word_ram_sub_read8(uint32_t address);             // 0x080000-0x0DFFFF, sub view
void word_ram_sub_write8(uint32_t address, uint8_t value);

int sub_irq_ack(int level);       // clears the level's request; always the autovector
void sub_irq_raise(int level);    // requests a level (1 ASIC, 2 main CPU, 3 timer)
void sub_irq_update();            // recomputes the sub CPU's level after a mask change
