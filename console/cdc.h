// console/cdc.h — the CD data controller's registers as both CPUs reach them.
#pragma once
#include <cstdint>

struct state_stream;

void cdc_reset();                          // power-on
void cdc_write_mode(uint8_t value);        // destination write, sub register 0x04
uint16_t cdc_host_read_word(bool is_sub);  // host data port
uint8_t cdc_reg_index_inc();               // read of sub register 0x06; returns 0
uint8_t cdc_reg_index_next(uint8_t value); // write of sub register 0x07; returns the new index
void cd_save_state(state_stream& s);
