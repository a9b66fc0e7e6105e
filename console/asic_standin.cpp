// console/asic_standin.cpp — until the ASIC exists: eight registers that read
// back; no operation ever runs.
#include "console/asic.h"
#include "console/state_stream.h"

static uint16_t asic_regs_standin[8];

void asic_init_tables()
{
    for (uint16_t& r : asic_regs_standin) r = 0;
}
void asic_write_reg(int index, uint16_t value) { asic_regs_standin[index & 7] = value; }
uint16_t asic_read_reg(int index) { return asic_regs_standin[index & 7]; }
void asic_run(uint32_t sub_cycles) {}
void asic_save_state(state_stream& s) {}
uint8_t asic_fetch_pixel(int32_t x, int32_t y) { return 0; }
