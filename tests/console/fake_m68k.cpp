// tests/console/fake_m68k.cpp — a scripted stand-in for the 68000 core: every
// "instruction" costs a fixed number of cycles per CPU, and each run is
// recorded, so the scheduler's slicing can be checked from first principles.
#include "tests/console/fake_m68k.h"
#include "cpu/m68k_run.h"

fake_cpu_script fake_cpu;
const uint8_t* rc_prg_ram;
const uint8_t* rc_work_ram;

void fake_cpu_clear()
{
    fake_cpu.cost[0] = fake_cpu.cost[1] = 4;
    fake_cpu.runs.clear();
    fake_cpu.steps = 0;
    fake_cpu.resets = 0;
    fake_cpu.on_run = nullptr;
}

void m68k_build_opcode_table() {}

void m68k_step(m68k_context* c)
{
    fake_cpu.steps++;
    c->cycles += fake_cpu.cost[c->cpu_id & 1];
    c->pc += 2;
}

void m68k_reset(m68k_context* c)
{
    fake_cpu.resets++;
    c->cycles += 40;
}

void m68k_run(m68k_context* c, int32_t limit)
{
    fake_run r{c->cpu_id, c->cycles, limit, 0};
    while (c->cycles < limit) {
        c->cycles += fake_cpu.cost[c->cpu_id & 1];
        r.instructions++;
    }
    fake_cpu.runs.push_back(r);
    if (fake_cpu.on_run) fake_cpu.on_run(c);
}
