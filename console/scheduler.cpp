// console/scheduler.cpp — runs the machine in master-clock time: the main CPU
// in slices of up to 40 cycles, then the sub CPU, its timers, the ASIC and the
// drive in slices of up to 64 sub cycles, then the Z80 and the sound sources.
#include "console/scheduler.h"
#include "console/game_hooks.h"
#include "console/machine.h"
#include "console/machine_debug.h"
#include "console/asic.h"
#include "console/cd_drive.h"
#include "console/mixer.h"
#include "console/sub_irq.h"
#include "console/sub_map.h"
#include "console/vdp.h"
#include "console/z80_bus.h"
#include "cpu/m68k_run.h"
#include <cstdio>

static void sub_timers_advance(uint32_t consumed)
{
    sub_timer_acc += consumed;
    while (sub_timer_acc >= SUB_TICK_CYCLES) {
        sub_timer_acc -= SUB_TICK_CYCLES;
        machine.stopwatch = (machine.stopwatch + 1) & 0xFFF;
        if (machine.timer_reload == 0) continue;
        if (machine.timer_count != 0) {
            machine.timer_count--;
        } else {
            machine.int_pending |= 1 << 3;
            machine.timer_count = machine.timer_reload;
            sub_irq_update();
        }
    }
}

static bool sub_pc_looks_wrong(uint32_t pc)
{
    return (pc & 1) || (pc >= 0x400 && pc <= 0x5EFF);
}

// Debug mode steps the sub CPU one instruction at a time to keep its PC history.
static void sub_run_debug(int32_t slice)
{
    while (sub_cpu.cycles < slice) {
        uint32_t pc = sub_cpu.pc;
        debug_ring.pcs[debug_ring.count & (DEBUG_RING_SIZE - 1)] = pc;
        debug_ring.count++;
        if (sub_pc_looks_wrong(pc) && !debug_ring.dumped) {
            debug_ring.dumped = true;
            fprintf(stderr, "sub pc %06x looks wrong; recent pcs:\n", pc);
            for (uint32_t i = 256; i >= 1; i--)
                fprintf(stderr, " %06x", debug_ring.pcs[(debug_ring.count - i) & (DEBUG_RING_SIZE - 1)]);
            fprintf(stderr, "\n");
        }
        m68k_step(&sub_cpu);
    }
}

static void sub_catch_up()
{
    uint64_t target = sys_sub_target(master_clock);
    while (machine.sub_total < target) {
        uint64_t left = target - machine.sub_total;
        int32_t slice = left < SUB_SLICE_CYCLES ? int32_t(left) : int32_t(SUB_SLICE_CYCLES);
        uint32_t consumed;
        sub_cpu.cycles = 0;
        if (machine.sub_running == 1 && machine.busreq_sub == 0) {
            if (debug_ring.pcs) sub_run_debug(slice);
            else m68k_run(&sub_cpu, slice);
            consumed = uint32_t(sub_cpu.cycles);
        } else {
            consumed = uint32_t(slice);
        }
        sub_cpu.cycles = 0;
        machine.sub_total += consumed;
        sub_timers_advance(consumed);
        asic_run(consumed);
        cd_tick(consumed);
    }
}

// The sound sources are generated at the end of the run in one stretch; an
// access to them in between generates up to the end of the slice before it
// (and a register write up to its own time), which gives the same samples as
// generating after every slice. Mixing also waits for the end of the run,
// where the resamplers take the input in long batches.
static void run_until(uint64_t t)
{
    while (master_clock < t) {
        uint64_t left = t - master_clock;
        uint32_t d = left < MAIN_SLICE_CLOCKS ? uint32_t(left) : MAIN_SLICE_CLOCKS;
        int32_t limit = int32_t((d + 6) / 7);
        // A DMA stall is owed in one piece: at or above the limit, no instruction runs.
        main_cpu.cycles = vdp.dma_stall;
        vdp.dma_stall = 0;
        m68k_run(&main_cpu, limit);
        master_clock += uint64_t(int64_t(main_cpu.cycles) * 7);
        main_cpu.cycles = 0;

        sub_catch_up();
        z80_run_until(master_clock);
        audio_slice_end(master_clock);
    }
    audio_generate(master_clock);
}

void sys_run_until(uint64_t t)
{
    run_until(t);
    audio_mix();
}

void sys_run_frame()
{
    vdp_frame_start();
    if (game_hooks.frame_start) game_hooks.frame_start();
    for (uint32_t line = 0; line < LINES_PER_FRAME; line++) {
        machine.line = line;
        uint64_t base = (machine.frame_count * LINES_PER_FRAME + line) * LINE_CLOCKS;
        run_until(base + LINE_RENDER_CLOCK);
        vdp_render_line(int(line));
        main_cpu.irq_level = uint8_t(vdp_irq_level());
        run_until(base + LINE_CLOCKS);
    }
    audio_mix();
    machine.frame_count++;
}
