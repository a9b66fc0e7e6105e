// console/machine.h — the machine core: the memories both 68000s address, the
// gate-array and port registers, the two CPU contexts, the master clock and
// power-on. The frame loop that drives them is console/scheduler.h; starting a
// disc is console/sys_boot.h.
//
// The machine block is written byte for byte into save states, so its layout is
// fixed (checked in machine.cpp). Emulated memories hold 68000 (big-endian)
// byte order; register fields are host values.
#pragma once
#include <cstddef>
#include <cstdint>
#include "cpu/m68k.h"

constexpr uint64_t MASTER_CLOCK_HZ = 53693175;
constexpr uint64_t SUB_CLOCK_HZ = 12500000;
constexpr uint32_t LINE_CLOCKS = 3420;
constexpr uint32_t LINES_PER_FRAME = 262;
constexpr uint32_t FRAME_CLOCKS = LINE_CLOCKS * LINES_PER_FRAME;   // 896,040
constexpr uint32_t LINE_RENDER_CLOCK = 2560;   // where in a line the VDP draws it
constexpr uint32_t MAIN_SLICE_CLOCKS = 280;    // 40 main cycles
constexpr uint32_t SUB_SLICE_CYCLES = 64;
constexpr uint32_t SUB_TICK_CYCLES = 384;      // stopwatch and timer period

struct machine_block {
    uint8_t work_ram[0x10000];
    uint8_t boot_rom[0x20000];
    uint8_t prg_ram[0x80000];
    uint8_t word_ram[0x40000];        // 2M order; 1M bank b byte k at (k >> 1) * 4 + 2b + (k & 1)
    uint8_t backup_ram_raw[0x2000];
    uint16_t comm_cmd[8];
    uint16_t comm_status[8];
    uint8_t comm_flag_main;
    uint8_t comm_flag_sub;
    uint8_t sub_running;
    uint8_t busreq_sub;
    uint8_t level2_enable;
    uint8_t prg_bank;
    uint8_t write_protect;            // PRG-RAM below write_protect * 512 is read-only to the sub CPU
    uint8_t wram_1m;
    uint8_t dmna;
    uint8_t ret;
    uint8_t priority_mode;
    uint8_t reserved0;
    uint16_t hint_vector;
    uint8_t int_mask;
    uint8_t timer_reload;
    uint8_t timer_count;
    uint8_t reserved1;
    uint16_t stopwatch;
    uint8_t led;
    uint8_t reserved2;
    uint16_t cdc_mode;
    uint16_t dma_address;
    uint16_t fader;
    uint16_t cdd_control;
    uint8_t cdd_status[10];
    uint8_t cdd_command[10];
    uint16_t font_colour;
    uint16_t font_bits;
    uint16_t subcode[128];
    uint8_t reserved3[272];
    uint8_t int_pending;              // sub levels as bits 1-6
    uint8_t z80_busreq;
    uint8_t z80_reset_line;           // 1 = the Z80 runs
    uint8_t io_data[3];
    uint8_t io_ctrl[3];
    uint8_t th_level[2];
    uint8_t pad_phase[2];
    uint8_t reserved4[5];
    uint64_t th_change_time[2];
    uint8_t reserved5[16];
    uint32_t line;
    uint8_t reserved6[4];
    uint64_t frame_count;
    uint64_t sub_total;
};

extern machine_block machine;
extern m68k_context main_cpu;
extern m68k_context sub_cpu;
extern uint64_t master_clock;         // 53,693,175 Hz clocks since power-on
extern uint32_t sub_timer_acc;        // sub cycles not yet turned into timer ticks (< 384)

void sys_power_on();                                            // zeroes the machine, resets every device
uint64_t sys_clock_now();                                       // master_clock plus the running main slice
uint64_t sys_sub_target(uint64_t master);                       // sub cycles due by a master time, rounded down

void debug_ring_enable(bool on);                                // record recent sub PCs (--debug)
