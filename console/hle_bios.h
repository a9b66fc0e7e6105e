// console/hle_bios.h — the high-level BIOS: disc boot, the line-A service traps
// of both CPUs and the sub CPU's reset.
#pragma once
#include <cstddef>
#include "cpu/m68k.h"

bool boot_disc(char* err, size_t err_size);   // boots the open image on a freshly powered machine
void hle_setup_main();
void hle_setup_sub();
int hle_main_trap(m68k_context* c);           // line-A hook of the main CPU; non-zero = handled
int hle_sub_trap(m68k_context* c);            // line-A hook of the sub CPU
void hle_log_unimplemented(const char* name, uint32_t address);
void sub_reset();                             // processor reset of the sub CPU
