// console/sub_irq.cpp — the sub CPU's interrupt controller: levels 1-6 pending
// and masked as bits 1-6; the highest unmasked pending level drives the CPU.
#include "console/sub_irq.h"
#include "console/machine.h"
#include <cassert>

void sub_irq_update()
{
    uint8_t active = machine.int_pending & machine.int_mask & 0x7E;
    uint8_t level = 0;
    for (int n = 6; n >= 1; n--) {
        if (active & (1 << n)) {
            level = uint8_t(n);
            break;
        }
    }
    sub_cpu.irq_level = level;
}

void sub_irq_raise(int level)
{
    assert(level >= 1 && level <= 6);
    machine.int_pending |= uint8_t(1 << level);
    sub_irq_update();
}

int sub_irq_ack(int level)
{
    machine.int_pending &= uint8_t(~(1 << level));
    sub_irq_update();
    return -1;
}
