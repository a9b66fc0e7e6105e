// tests/wide/wide_rig.h — a powered-on console for the True16:9 tests: the
// word-RAM hook program, work-RAM and word-RAM words, stepping the main CPU.
#pragma once
#include "console/machine.h"
#include "console/vdp.h"
#include "game/game_attach.h"
#include "game/wide_frame.h"
#include "game/wide_patch.h"
#include "game/wide_state.h"
#include "disc/disc.h"
#include <cstdint>
#include <cstdio>
#include <vector>

constexpr uint32_t PROGRAM_ENTRY = 0x202E80;
constexpr uint32_t PROGRAM_DONE = 0x203C70;
constexpr uint32_t RECORD_AREA = 0x8000;     // work-RAM offset of the first record
constexpr int RECORD_SIZE = 34;              // SR, then D0-D7

// The patch set the game's first module has, as offset and hook number.
struct known_row { uint32_t offset; int hook; };
static const known_row first_set[18] = {
    {0x3128, 1}, {0x3130, 1}, {0x3140, 1}, {0x314A, 1}, {0x3158, 1}, {0x3160, 1},
    {0x316E, 2}, {0x3178, 2}, {0x31B8, 1}, {0x31F0, 1}, {0x31FE, 2}, {0x326C, 3},
    {0x3500, 7}, {0x350A, 7}, {0x35EE, 1}, {0x3B2A, 4}, {0x3B34, 5}, {0x3C54, 6},
};

// Each hook's instruction words as the game has them and as patched.
struct hook_words { int count; uint16_t game[2]; uint16_t patched[2]; };
static const hook_words words_of_hook[8] = {
    {0, {0, 0}, {0, 0}},
    {1, {0x7AF0, 0}, {0xA801, 0}},
    {2, {0x3A3C, 0x0140}, {0xA802, 0x4E71}},
    {1, {0x7C15, 0}, {0xA803, 0}},
    {1, {0x3203, 0}, {0xA804, 0}},
    {2, {0x0C41, 0x0140}, {0xA805, 0x4E71}},
    {2, {0x3628, 0x0008}, {0xA806, 0x4E71}},
    {1, {0x7A00, 0}, {0xA807, 0}},
};

inline void power_on_clean()
{
    disc_close();
    wide = wide_state{};
    game_attach();
    sys_power_on();
}

inline uint16_t wram_word(uint32_t offset) { return uint16_t(machine.word_ram[offset] << 8 | machine.word_ram[offset + 1]); }
inline void set_wram_word(uint32_t offset, uint16_t w)
{
    machine.word_ram[offset] = uint8_t(w >> 8);
    machine.word_ram[offset + 1] = uint8_t(w);
}
inline uint16_t work_word(uint32_t offset) { return uint16_t(machine.work_ram[offset] << 8 | machine.work_ram[offset + 1]); }
inline void set_work_word(uint32_t offset, int32_t w)
{
    machine.work_ram[offset] = uint8_t(uint32_t(w) >> 8);
    machine.work_ram[offset + 1] = uint8_t(w);
}
inline uint32_t work_long(uint32_t offset) { return uint32_t(work_word(offset)) << 16 | work_word(offset + 2); }

// The assembled hook program, placed at word-RAM offset 0.
inline std::vector<uint8_t> hook_program()
{
    std::vector<uint8_t> image;
    FILE* f = fopen(CK_WIDE_PROGRAM, "rb");
    if (!f) return image;
    uint8_t buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) image.insert(image.end(), buf, buf + n);
    fclose(f);
    return image;
}

inline bool load_hook_program()
{
    std::vector<uint8_t> image = hook_program();
    if (image.empty() || image.size() > sizeof machine.word_ram) return false;
    std::copy(image.begin(), image.end(), machine.word_ram);
    return true;
}

inline void main_cpu_at(uint32_t pc)
{
    main_cpu.pc = pc;
    main_cpu.sr = 0x2700;
    main_cpu.a[7] = 0xFFFD00;
    main_cpu.cycles = 0;
}

// Steps the main CPU until it reaches pc; false after too many steps.
inline bool run_main_to(uint32_t pc, int max_steps = 10000)
{
    for (int i = 0; i < max_steps; i++) {
        if ((main_cpu.pc & 0xFFFFFF) == pc) return true;
        m68k_step(&main_cpu);
    }
    return false;
}

// The camera's memory: the start position, the followed position and the bounds.
inline void camera_memory(int32_t start_x, int32_t x, int32_t left_bound, int32_t right_bound)
{
    set_work_word(0xF700, start_x);
    set_work_word(0x1926, x);
    set_work_word(0xF728, left_bound);
    set_work_word(0xF72A, right_bound);
}
