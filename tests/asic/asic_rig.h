// tests/asic/asic_rig.h — setting up the ASIC and word RAM from scratch for a
// test, and running an operation the way the scheduler does.
#pragma once
#include "console/asic.h"
#include "console/machine.h"
#include "tests/asic/asic_fake_core.h"
#include <cstdint>
#include <cstring>
#include <random>

inline void rig_power_on()
{
    memset(&machine, 0, sizeof machine);
    raised_levels.clear();
    asic_side_connect(nullptr, nullptr);
    asic_init_tables();
}

inline void rig_put_word(uint32_t address, uint16_t value)
{
    machine.word_ram[address & 0x3FFFE] = uint8_t(value >> 8);
    machine.word_ram[(address & 0x3FFFE) + 1] = uint8_t(value);
}

inline void rig_put_trace(uint32_t address, uint16_t x, uint16_t y, int16_t dx, int16_t dy)
{
    rig_put_word(address, x);
    rig_put_word(address + 2, y);
    rig_put_word(address + 4, uint16_t(dx));
    rig_put_word(address + 6, uint16_t(dy));
}

inline uint8_t rig_nibble(const uint8_t* wram, uint32_t pixel)
{
    uint8_t b = wram[(pixel >> 1) & 0x3FFFF];
    return (pixel & 1) ? uint8_t(b & 15) : uint8_t(b >> 4);
}

// Registers 0-6, then register 7, which starts the operation.
inline void rig_start(const uint16_t* regs)
{
    for (int i = 0; i < 7; i++) asic_write_reg(i, regs[i]);
    asic_write_reg(7, regs[7]);
}

// Runs in the scheduler's slices of 64 sub cycles until the operation ends;
// returns the sub cycles it took (counted to the end of the last slice).
inline uint64_t rig_run_to_end(uint32_t slice = 64, uint64_t limit = 1u << 26)
{
    uint64_t spent = 0;
    while ((asic_read_reg(0) & 0x8000) && spent < limit) {
        asic_run(slice);
        spent += slice;
    }
    return spent;
}

inline void rig_fill_random(std::mt19937& rng)
{
    for (uint32_t i = 0; i < sizeof machine.word_ram; i += 4) {
        uint32_t r = rng();
        memcpy(machine.word_ram + i, &r, 4);
    }
}
