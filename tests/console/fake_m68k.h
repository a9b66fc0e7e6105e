// tests/console/fake_m68k.h — the scripted 68000 stand-in's controls and log.
#pragma once
#include "cpu/m68k.h"
#include <cstdint>
#include <vector>

struct fake_run {
    uint8_t cpu_id;
    int32_t preset;          // cycles before the run (a stall, or 0)
    int32_t limit;
    int32_t instructions;    // instructions executed
};

struct fake_cpu_script {
    int32_t cost[2];                      // cycles per instruction, main and sub
    std::vector<fake_run> runs;
    uint32_t steps;
    uint32_t resets;
    void (*on_run)(m68k_context* c);      // called at the end of each run, cycles still counted
};

extern fake_cpu_script fake_cpu;
void fake_cpu_clear();
