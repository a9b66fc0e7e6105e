// tests/audio/audio_rig.h — a powered-on console whose clock the test moves
// by hand: the 68000 does not run, its accesses are made through the main
// memory map, and time passes in scheduler-sized slices for the Z80 and sound.
#pragma once
#include "console/machine.h"
#include "console/main_map.h"
#include "console/mixer.h"
#include "console/z80_bus.h"
#include "console/z80_core.h"
#include <cstdio>
#include <string>
#include <vector>

namespace rig {

inline void power_on()
{
    sys_power_on();
    main_cpu.cycles = 0;
    // The front end's flags survive power-on; each test starts from the defaults.
    mixer.accurate_filter = 0;
    mixer.dual_output = 0;
}

// The bytes of a Z80 program assembled at build time.
inline std::vector<uint8_t> z80_program(const char* name)
{
    std::string path = std::string(CK_Z80_PROGRAM_DIR) + "/" + name + ".bin";
    std::vector<uint8_t> bytes;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        int c;
        while ((c = fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
        fclose(f);
    }
    return bytes;
}

// As a game does it: take the bus, copy the program through 0xA00000, release
// reset, give the bus back.
inline void load_and_start(const std::vector<uint8_t>& program)
{
    main_write8(0xA11100, 1);
    main_write8(0xA11200, 0);
    for (size_t i = 0; i < program.size(); i++) main_write8(0xA00000 + uint32_t(i), program[i]);
    main_write8(0xA11200, 1);
    main_write8(0xA11100, 0);
}

// Moves master time to t the way the scheduler does: slices of at most 280
// master clocks, each followed by the Z80 and the sound catching up.
inline void advance_to(uint64_t t)
{
    while (master_clock < t) {
        uint64_t left = t - master_clock;
        master_clock += left < MAIN_SLICE_CLOCKS ? left : MAIN_SLICE_CLOCKS;
        z80_run_until(master_clock);
        audio_catch_up(master_clock);
    }
}

inline uint16_t z80_word_via_68000(uint16_t z)
{
    return uint16_t(main_read8(0xA00000u + z) | main_read8(0xA00000u + z + 1) << 8);
}

} // namespace rig
