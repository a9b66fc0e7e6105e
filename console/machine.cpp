// console/machine.cpp — the machine block, the two CPU contexts, power-on and
// the debug ring of recent sub-CPU PCs.
#include "console/machine.h"
#include "console/game_hooks.h"
#include "console/asic.h"
#include "console/cdc.h"
#include "console/io_pads.h"
#include "console/main_map.h"
#include "console/mixer.h"
#include "console/sub_irq.h"
#include "console/sub_map.h"
#include "console/vdp.h"
#include "console/z80_bus.h"
#include "console/hle_bios.h"
#include "console/machine_debug.h"
#include "cpu/m68k_run.h"
#include <cstdlib>
#include <cstring>

// Save states copy the block byte for byte, so its layout is part of the file format.
static_assert(sizeof(machine_block) == 991920);
// The size check alone would miss two fields trading places, so each offset is pinned too. An
// offset follows from what precedes it: work_ram takes 0x10000 bytes, so boot_rom starts there,
// and its 0x20000 bytes put prg_ram at 0x30000. A new field has to come out of a reserved array
// without moving its neighbours.
static_assert(offsetof(machine_block, work_ram) == 0x00000);
static_assert(offsetof(machine_block, boot_rom) == 0x10000);
static_assert(offsetof(machine_block, prg_ram) == 0x30000);
static_assert(offsetof(machine_block, word_ram) == 0xB0000);
static_assert(offsetof(machine_block, backup_ram_raw) == 0xF0000);
static_assert(offsetof(machine_block, comm_cmd) == 0xF2000);
static_assert(offsetof(machine_block, comm_status) == 0xF2010);
static_assert(offsetof(machine_block, comm_flag_main) == 0xF2020);
static_assert(offsetof(machine_block, comm_flag_sub) == 0xF2021);
static_assert(offsetof(machine_block, sub_running) == 0xF2022);
static_assert(offsetof(machine_block, busreq_sub) == 0xF2023);
static_assert(offsetof(machine_block, level2_enable) == 0xF2024);
static_assert(offsetof(machine_block, prg_bank) == 0xF2025);
static_assert(offsetof(machine_block, write_protect) == 0xF2026);
static_assert(offsetof(machine_block, wram_1m) == 0xF2027);
static_assert(offsetof(machine_block, dmna) == 0xF2028);
static_assert(offsetof(machine_block, ret) == 0xF2029);
static_assert(offsetof(machine_block, priority_mode) == 0xF202A);
static_assert(offsetof(machine_block, hint_vector) == 0xF202C);
static_assert(offsetof(machine_block, int_mask) == 0xF202E);
static_assert(offsetof(machine_block, timer_reload) == 0xF202F);
static_assert(offsetof(machine_block, timer_count) == 0xF2030);
static_assert(offsetof(machine_block, stopwatch) == 0xF2032);
static_assert(offsetof(machine_block, led) == 0xF2034);
static_assert(offsetof(machine_block, cdc_mode) == 0xF2036);
static_assert(offsetof(machine_block, dma_address) == 0xF2038);
static_assert(offsetof(machine_block, fader) == 0xF203A);
static_assert(offsetof(machine_block, cdd_control) == 0xF203C);
static_assert(offsetof(machine_block, cdd_status) == 0xF203E);
static_assert(offsetof(machine_block, cdd_command) == 0xF2048);
static_assert(offsetof(machine_block, font_colour) == 0xF2052);
static_assert(offsetof(machine_block, font_bits) == 0xF2054);
static_assert(offsetof(machine_block, subcode) == 0xF2056);
static_assert(offsetof(machine_block, reserved3) == 0xF2156);
static_assert(offsetof(machine_block, int_pending) == 0xF2266);
static_assert(offsetof(machine_block, z80_busreq) == 0xF2267);
static_assert(offsetof(machine_block, z80_reset_line) == 0xF2268);
static_assert(offsetof(machine_block, io_data) == 0xF2269);
static_assert(offsetof(machine_block, io_ctrl) == 0xF226C);
static_assert(offsetof(machine_block, th_level) == 0xF226F);
static_assert(offsetof(machine_block, pad_phase) == 0xF2271);
// The five bytes of reserved4 fill 0xF2273 to 0xF2277, so this 64-bit field lands on a multiple of
// 8 without hidden padding.
static_assert(offsetof(machine_block, th_change_time) == 0xF2278);
static_assert(offsetof(machine_block, line) == 0xF2298);
static_assert(offsetof(machine_block, frame_count) == 0xF22A0);
static_assert(offsetof(machine_block, sub_total) == 0xF22A8);

machine_block machine;
m68k_context main_cpu;
m68k_context sub_cpu;
uint64_t master_clock;
uint32_t sub_timer_acc;
debug_ring_state debug_ring;
game_hook_points game_hooks;

// The order matters: the block is cleared before the power-on hook runs, so this memset cannot
// wipe what the hook writes there. Both CPU records, the clocks and the devices are set up after
// the hook and override anything it did to them.
void sys_power_on()
{
    memset(&machine, 0, sizeof machine);
    if (game_hooks.power_on) game_hooks.power_on();
    m68k_build_opcode_table();
    memset(&main_cpu, 0, sizeof main_cpu);
    memset(&sub_cpu, 0, sizeof sub_cpu);

    // The callbacks go in after the memset of the CPU records, which would otherwise clear them.
    main_cpu.cpu_id = 0;
    main_cpu.read8 = main_cpu_read8;
    main_cpu.read16 = main_cpu_read16;
    main_cpu.write8 = main_cpu_write8;
    main_cpu.write16 = main_cpu_write16;
    main_cpu.irq_ack = [](m68k_context*, int level) { return main_irq_ack(level); };
    main_cpu.line_a_hook = hle_main_trap;

    sub_cpu.read8 = sub_cpu_read8;
    sub_cpu.read16 = sub_cpu_read16;
    sub_cpu.write8 = sub_cpu_write8;
    sub_cpu.write16 = sub_cpu_write16;
    sub_cpu.irq_ack = [](m68k_context*, int level) { return sub_irq_ack(level); };
    sub_cpu.line_a_hook = hle_sub_trap;
    sub_cpu.cpu_id = 1;

    // Block verification reads these two memories without a bus call.
    rc_prg_ram = machine.prg_ram;
    rc_work_ram = machine.work_ram;

    // These two are written after the hook, so they hold whatever it stored. With its reset line
    // at 0 the Z80 does not run until the line is raised.
    machine.ret = 1;
    machine.z80_reset_line = 0;
    // The clocks return to zero before the devices are reset. audio_init restarts its own time at
    // 0 as well, and audio_state_valid requires the two to stay within a line of each other.
    master_clock = 0;
    sub_timer_acc = 0;

    vdp_reset();
    z80_init();
    audio_init();
    io_reset();
    cdc_reset();
    asic_init_tables();
}

uint64_t sys_clock_now()
{
    // A main cycle lasts 7 master clocks, so 40 cycles add 280. Widening to signed 64 bits first
    // keeps the product from overflowing, and a negative cycle count would subtract correctly
    // through unsigned wraparound.
    return master_clock + uint64_t(int64_t(main_cpu.cycles) * 7);
}

// Works from the absolute master time rather than adding up per-slice amounts, so rounding never
// accumulates. One frame of 896,040 clocks gives 208,601.93, returned as 208,601.
uint64_t sys_sub_target(uint64_t master)
{
    // Split so that the product stays below 2^64 for any master time.
    return (master / MASTER_CLOCK_HZ) * SUB_CLOCK_HZ
         + ((master % MASTER_CLOCK_HZ) * SUB_CLOCK_HZ) / MASTER_CLOCK_HZ;
}

// The pcs pointer doubles as the on/off switch. Turning the ring off twice is harmless because
// free accepts null.
void debug_ring_enable(bool on)
{
    if (!on) {
        free(debug_ring.pcs);
        debug_ring.pcs = nullptr;
        return;
    }
    // A ring that already exists is kept with its entries. If calloc fails, pcs stays null, which
    // reads as debug mode off.
    if (!debug_ring.pcs) debug_ring.pcs = static_cast<uint32_t*>(calloc(DEBUG_RING_SIZE, sizeof(uint32_t)));
}
