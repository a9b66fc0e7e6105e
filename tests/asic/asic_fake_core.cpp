// tests/asic/asic_fake_core.cpp — the machine block and a recording
// sub_irq_raise in place of the machine core.
#include "tests/asic/asic_fake_core.h"
#include "console/machine.h"
#include "console/sub_irq.h"
#include "console/sub_map.h"

machine_block machine;
std::vector<int> raised_levels;

void sub_irq_raise(int level)
{
    raised_levels.push_back(level);
    machine.int_pending |= uint8_t(1 << level);
}
