// console/cdc_standin.cpp — until the data controller exists: the destination
// reads back, no transfer is ever active, the register index counts.
#include "console/cdc.h"
#include "console/machine.h"
#include "console/state_stream.h"

static uint8_t cdc_reg_index_standin;

void cdc_reset() { cdc_reg_index_standin = 0; }
void cdc_write_mode(uint8_t value)
{
    machine.cdc_mode = uint16_t((value & 7) << 8 | (machine.cdc_mode & 0xF));
}
uint16_t cdc_host_read_word(bool is_sub) { return 0; }
uint8_t cdc_reg_index_inc()
{
    cdc_reg_index_standin = (cdc_reg_index_standin + 1) & 15;
    return 0;
}
uint8_t cdc_reg_index_next(uint8_t value)
{
    cdc_reg_index_standin = (cdc_reg_index_standin + 1) & 15;
    return cdc_reg_index_standin;
}
void cd_save_state(state_stream& s) {}
