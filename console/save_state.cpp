// console/save_state.cpp — save states. Loading first serialises the running
// machine as a backup, so a file that fails half way is rolled back whole.
#include "console/save_state.h"
#include "console/game_hooks.h"
#include "console/asic.h"
#include "console/cdc.h"
#include "console/machine.h"
#include "console/machine_state.h"
#include "console/mixer.h"
#include "console/vdp.h"
#include "console/z80_bus.h"
#include "disc/path_utf8.h"
#include "disc/safe_write.h"
#include <cstdio>
#include <cstring>
#include <string>

void (*state_after_load)();

void state_io_cpu(state_stream& s, m68k_context& c)
{
    for (uint32_t& r : c.d) state_u32(s, r);
    for (uint32_t& r : c.a) state_u32(s, r);
    state_u32(s, c.other_sp);
    state_u32(s, c.pc);
    state_u16(s, c.sr);
    state_u16(s, c.ir);
    state_u8(s, c.stopped);
    state_u8(s, c.halted);
    state_u8(s, c.irq_level);
    state_u8(s, c.reserved);
    state_i32(s, c.cycles);
    state_u32(s, c.ppc);
}

void state_serialize(state_stream& s)
{
    char magic[4] = {'C', 'K', 'P', 'S'};
    uint32_t version = STATE_VERSION;
    state_io_bytes(s, magic, 4);
    state_u32(s, version);
    if (s.reading && (memcmp(magic, "CKPS", 4) != 0 || version != STATE_VERSION)) {
        s.error = true;
        return;
    }
    // The block's multi-byte fields are little-endian in memory, as the file wants them.
    state_io_bytes(s, &machine, sizeof machine);
    state_io_cpu(s, main_cpu);
    state_io_cpu(s, sub_cpu);
    state_u64(s, master_clock);
    state_u32(s, sub_timer_acc);
    vdp_save_state(s);
    z80_save_state(s);
    cd_save_state(s);
    asic_save_state(s);
    audio_save_state(s);
}

bool state_save_file(const char* path, char* err, size_t err_size)
{
    std::vector<uint8_t> bytes;
    state_stream s = state_writer(bytes);
    state_serialize(s);
    // Written beside the target and moved over it, so a failed write never
    // leaves half a state under the slot's name.
    return safe_file_write(path, bytes.data(), bytes.size(), err, err_size);
}

bool state_save_file(const char* path) { return state_save_file(path, nullptr, 0); }

// A state file is outside input: after it was read, every value that indexes
// an array, bounds a copy or sets a cycle count must be one the machine itself
// could have saved. The devices keep their own repairs as a second line.
static bool loaded_state_valid()
{
    return machine_state_valid() && vdp_state_valid() && z80_state_valid() && cd_state_valid() &&
           asic_state_valid() && audio_state_valid();
}

bool state_load_bytes(std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> backup;
    state_stream save = state_writer(backup);
    state_serialize(save);

    state_stream load = state_reader(bytes);
    state_serialize(load);
    if (load.error || !loaded_state_valid()) {
        state_stream restore = state_reader(backup);
        state_serialize(restore);
        return false;
    }
    if (state_after_load) state_after_load();
    if (game_hooks.state_loaded) game_hooks.state_loaded();
    return true;
}

bool state_load_file(const char* path, char* err, size_t err_size)
{
    // A whole state is a little over 1 MiB; anything past this cap is no state
    // of ours and must not make the load ask for memory it cannot have.
    constexpr size_t max_state_file = size_t(8) << 20;
    std::vector<uint8_t> bytes;
    char why[160];
    input_status status = read_input_utf8(path, max_state_file, bytes, why, sizeof why);
    if (status == input_ok && bytes.empty()) {
        status = input_too_large;
        snprintf(why, sizeof why, "an empty file");
    }
    if (status != input_ok) {
        if (err && err_size) snprintf(err, err_size, "%s", why);
        return false;
    }
    if (!state_load_bytes(bytes)) {
        if (err && err_size) snprintf(err, err_size, "not a state this program can load");
        return false;
    }
    return true;
}

bool state_load_file(const char* path) { return state_load_file(path, nullptr, 0); }
