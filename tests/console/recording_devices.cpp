// tests/console/recording_devices.cpp — recording doubles of the devices.
#include "tests/console/recording_devices.h"
#include "console/asic.h"
#include "console/cd_drive.h"
#include "console/cdc.h"
#include "console/game_hooks.h"
#include "console/hle_bios.h"
#include "console/machine.h"
#include "console/mixer.h"
#include "console/mixer_writes.h"
#include "console/pcm.h"
#include "console/vdp.h"
#include "console/z80_bus.h"

// Replaces the devices with functions that append their name, one argument and the current
// master_clock to a shared log, in call order. Tests call devices_clear first, drive the scheduler
// or a bus, and then read the log directly or through devices_named. Calls of no interest to the
// tests do nothing or return 0, while a few also change machine or VDP state that the core reads
// back.
device_recorder devices;
vdp_state vdp;

// The clock is sampled inside the call, so an entry shows how far time had advanced when the
// scheduler reached the device.
static void record(const char* name, uint64_t arg = 0) { devices.log.push_back({name, arg, master_clock}); }
static void record_game_power_on() { record("game_power_on"); }
static void record_game_frame_start() { record("game_frame_start"); }

void devices_clear()
{
    devices.log.clear();
    devices.log_sub_devices = false;
    devices.irq_level_line = -1;
    devices.last_rendered = -1;
    devices.asic_cycles = devices.cd_cycles = 0;
    devices.asic_calls = devices.largest_asic_step = 0;
    // A callback left from an earlier test would otherwise keep firing in the next one.
    devices.on_asic_run = nullptr;
    // The hook table is emptied before the two recording hooks go in, so no other hook carries
    // over. Power-on does not install them, so this has to run before sys_power_on for
    // game_power_on to be logged.
    game_hooks = {};
    game_hooks.power_on = record_game_power_on;
    game_hooks.frame_start = record_game_frame_start;
}

// The entries are copied in log order, so the result stays valid after the log is cleared or
// grows. The name is compared as text, not by pointer.
std::vector<device_event> devices_named(const char* name)
{
    std::vector<device_event> out;
    for (const device_event& e : devices.log)
        if (e.name == name) out.push_back(e);
    return out;
}


uint16_t vdp_read_word(uint32_t address) { return 0; }
uint8_t vdp_read_byte(uint32_t address) { return 0; }
void vdp_write_word(uint32_t address, uint16_t value) {}
void vdp_write_byte(uint32_t address, uint8_t value) {}
int vdp_irq_level() { return devices.last_rendered == devices.irq_level_line ? 6 : 0; }
void vdp_irq_ack(int level) {}
// Assigning a fresh state also clears dma_stall, so a stall set by one test ends at the next
// power-on.
void vdp_reset() { record("vdp_reset"); vdp = {}; }
void vdp_frame_start() { record("vdp_frame_start"); }
void vdp_render_line(int line)
{
    devices.last_rendered = line;
    record("vdp_render_line", uint64_t(line));
}

void z80_init() { record("z80_init"); }
void z80_run_until(uint64_t t) { record("z80_run_until", t); }
// Bit 0 of the value is kept in the machine, where the core can read it back although no Z80 runs.
void z80_set_busreq(uint8_t value) { machine.z80_busreq = value & 1; }
void z80_set_reset(int value) { machine.z80_reset_line = uint8_t(value & 1); }
uint8_t z80_bus_read(uint32_t address) { return 0; }
void z80_bus_write(uint32_t address, uint8_t value) {}

void audio_init() { record("audio_init"); }
void audio_catch_up(uint64_t t) { record("audio_catch_up", t); }
void audio_generate(uint64_t t) { record("audio_generate", t); }
void audio_mix() { record("audio_mix"); }
void audio_slice_end(uint64_t t) { record("audio_slice_end", t); }
void audio_sync(uint64_t t) { record("audio_sync", t); }
// The read goes on to pcm_read, so what it returns depends on the pcm_read that is linked in.
uint8_t pcm_bus_read(uint16_t index) { return pcm_read(index); }
void cdda_fader_write(uint16_t value) {}
void pcm_write(uint16_t index, uint8_t value) {}

void cd_tick(uint32_t sub_cycles)
{
    // The total is kept even when logging is off, so tests can compare consumed cycles without
    // filling the log.
    devices.cd_cycles += sub_cycles;
    if (devices.log_sub_devices) record("cd_tick", sub_cycles);
}

void cdc_reset() { record("cdc_reset"); }
void cdc_write_mode(uint8_t value) {}
uint16_t cdc_host_read_word(bool is_sub) { return 0; }
uint8_t cdc_reg_index_inc() { return 0; }
uint8_t cdc_reg_index_next(uint8_t value) { return 0; }

void asic_init_tables() { record("asic_init_tables"); }
void asic_write_reg(int index, uint16_t value) {}
uint16_t asic_read_reg(int index) { return 0; }
void asic_run(uint32_t sub_cycles)
{
    devices.asic_cycles += sub_cycles;
    devices.asic_calls++;
    // The largest single step lets a test check the slice limit without storing the calls one by
    // one.
    if (sub_cycles > devices.largest_asic_step) devices.largest_asic_step = sub_cycles;
    if (devices.log_sub_devices) record("asic_run", sub_cycles);
    // The callback comes last, after the totals and the log include this step.
    if (devices.on_asic_run) devices.on_asic_run(sub_cycles);
}

int hle_main_trap(m68k_context* c) { return 0; }
int hle_sub_trap(m68k_context* c) { return 0; }
void sub_reset() { m68k_reset(&sub_cpu); }

