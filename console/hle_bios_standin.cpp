// console/hle_bios_standin.cpp — until the HLE BIOS exists: no service is
// handled (line-A opcodes take their exception) and no disc boots.
#include "console/hle_bios.h"
#include "console/machine.h"
#include <cstdio>

bool boot_disc(char* err, size_t err_size)
{
    if (err && err_size) snprintf(err, err_size, "the BIOS services are not built in");
    return false;
}
void hle_setup_main() {}
void hle_setup_sub() {}
int hle_main_trap(m68k_context* c) { return 0; }
int hle_sub_trap(m68k_context* c) { return 0; }
void hle_log_unimplemented(const char* name, uint32_t address) {}
void sub_reset() { m68k_reset(&sub_cpu); }
