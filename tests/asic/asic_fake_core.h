// tests/asic/asic_fake_core.h — the two things the ASIC needs from the machine
// core, faked: the machine block and the sub interrupt request.
#pragma once
#include <vector>

extern std::vector<int> raised_levels;    // every sub_irq_raise, in order
