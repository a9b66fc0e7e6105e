// console/sub_irq.h — the sub CPU's interrupt controller: levels requested
// by the devices, masked by the gate array, acknowledged by the CPU.
#pragma once

int sub_irq_ack(int level);       // clears the level's request; always the autovector
void sub_irq_raise(int level);    // requests a level (1 ASIC, 2 main CPU, 3 timer)
void sub_irq_update();            // recomputes the sub CPU's level after a mask change
