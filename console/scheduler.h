// console/scheduler.h — the scheduler: runs the main CPU in slices and
// brings the sub CPU, the Z80 and the audio up to it, one video frame of 262
// lines at a time.
#pragma once
#include <cstdint>

void sys_run_frame();                                           // one video frame of 262 lines
void sys_run_until(uint64_t t);                                 // until master_clock >= t
