// console/machine_state.cpp — what a loaded machine block, CPU records and
// clocks may hold. States are saved between frames, so the clocks stand at
// the end of a frame: master_clock at or just past the frame's last line
// (past it by a DMA stall at most), the sub CPU just past its target.
#include "console/machine_state.h"
#include "console/machine.h"

namespace {

// A 68000 DMA of 65,536 words at the slowest rate owes 1,998,848 cycles; a
// few may be owed at once, and the clock overshoots the frame by that much.
constexpr uint64_t max_frame_overshoot = uint64_t(FRAME_CLOCKS) + 4ull * 65536 * 488 / 16 * 7;
// A sub CPU slice ends after its last instruction, which may be a backup-RAM
// call charging up to 131,072 cycles.
constexpr uint64_t max_sub_overshoot = uint64_t(1) << 20;

bool cpu_valid(const m68k_context& c)
{
    if (c.sr & ~SR_MASK) return false;
    if (c.irq_level > 7 || c.stopped > 1 || c.halted > 1) return false;
    return c.cycles >= 0 && c.cycles < (int32_t(1) << 24);
}

bool flags_valid(const machine_block& m)
{
    const uint8_t flags[] = {m.sub_running, m.busreq_sub, m.level2_enable, m.wram_1m, m.dmna, m.ret,
                             m.z80_busreq, m.z80_reset_line, m.th_level[0], m.th_level[1]};
    for (uint8_t f : flags)
        if (f > 1) return false;
    return true;
}

}  // namespace

bool machine_state_valid()
{
    const machine_block& m = machine;
    if (!flags_valid(m)) return false;
    // prg_bank and ret index PRG-RAM and word RAM directly.
    if (m.prg_bank > 3 || m.priority_mode > 3) return false;
    if ((m.int_mask & ~0x7E) || (m.int_pending & ~0x7E)) return false;
    if (m.stopwatch > 0xFFF) return false;
    for (uint8_t c : m.cdd_command)
        if (c > 0xF) return false;
    if (m.pad_phase[0] > 4 || m.pad_phase[1] > 4) return false;
    if (m.line >= LINES_PER_FRAME) return false;
    if (!cpu_valid(main_cpu) || !cpu_valid(sub_cpu)) return false;

    uint64_t frame_start = m.frame_count * FRAME_CLOCKS;
    if (m.frame_count > (~uint64_t(0) - max_frame_overshoot) / FRAME_CLOCKS) return false;
    if (master_clock < frame_start || master_clock - frame_start > max_frame_overshoot) return false;
    uint64_t sub_target = sys_sub_target(master_clock);
    if (m.sub_total < sub_target || m.sub_total - sub_target > max_sub_overshoot) return false;
    if (sub_timer_acc >= SUB_TICK_CYCLES) return false;
    for (uint64_t t : m.th_change_time)
        if (t > master_clock + LINE_CLOCKS) return false;
    return true;
}
