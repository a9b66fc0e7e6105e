// console/cdbios.h — the CD BIOS calls of the sub CPU (line-A 0xA102): the
// only way the drive is commanded. Arguments and results are the sub CPU's
// registers; failure is the carry flag.
#pragma once
#include <cstdint>
#include "cpu/m68k.h"

// The decode call (0x8B) gives the sector's header in D0 and its error status
// in D1: 0 for a sector read whole, this for one the drive could not read
// (its data are zeros). The carry stays clear: the sector was delivered.
constexpr uint32_t CDBIOS_SECTOR_ERROR = 1;

void hle_cdbios(m68k_context* c);          // function code in D0.w; 100 cycles per call
uint32_t sub_read32(uint32_t address);     // two sub_read16, high word first
