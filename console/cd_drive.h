// console/cd_drive.h — the CD drive, advanced in sub-CPU time.
#pragma once
#include <cstdint>

void cd_tick(uint32_t sub_cycles);         // after each sub slice, run or idle
