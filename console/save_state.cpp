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

bool state_save_file(const char* path)
{
    std::vector<uint8_t> bytes;
    state_stream s = state_writer(bytes);
    state_serialize(s);
    // Written beside the target and moved over it, so a failed write never
    // leaves half a state under the slot's name.
    std::string temp = std::string(path) + ".tmp";
    FILE* f = fopen_utf8(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = (fflush(f) == 0) && ok;
    ok = (fclose(f) == 0) && ok;
    if (!ok || !replace_file_utf8(temp.c_str(), path)) {
        remove_utf8(temp.c_str());
        return false;
    }
    return true;
}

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

bool state_load_file(const char* path)
{
    FILE* f = fopen_utf8(path, "rb");
    if (!f) return false;
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    // A whole state is a little over 1 MiB; anything past this cap is no state
    // of ours and must not make the load ask for memory it cannot have.
    constexpr long max_state_file = 8l << 20;
    if (size <= 0 || size > max_state_file || fseek(f, 0, SEEK_SET) != 0) {
        fclose(f);
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    bool ok = fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    fclose(f);
    if (!ok) return false;
    return state_load_bytes(bytes);
}
