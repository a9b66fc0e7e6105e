// console/hle_bios.h — the high-level BIOS: the images of vectors and stubs that
// stand in for the two BIOS ROMs, the disc boot, the line-A service traps of
// both CPUs and the sub CPU's reset.
#pragma once
#include <cstddef>
#include "cpu/m68k.h"

bool boot_disc(char* err, size_t err_size);   // boots the open image on a freshly powered machine
void hle_setup_main();                        // vectors, stubs and jump table of the main CPU
void hle_setup_sub();                         // the same for the sub CPU; reads the loaded SP's header
int hle_main_trap(m68k_context* c);           // line-A hook of the main CPU; non-zero = handled
int hle_sub_trap(m68k_context* c);            // line-A hook of the sub CPU; always handled
void hle_log_unimplemented(const char* name, uint32_t address);  // once per address
void sub_reset();                             // processor reset of the sub CPU
// The services the sub traps reach: hle_cdbios (console/cdbios.h) and
// hle_buram (console/bram.h).
