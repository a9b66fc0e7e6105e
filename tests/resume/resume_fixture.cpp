// tests/resume/resume_fixture.cpp — see resume_fixture.h.
#include "tests/resume/resume_fixture.h"
#include "console/machine.h"
#include "game/game_attach.h"
#include <cstdio>
#include <cstring>

// Puts the assembled fixture program and an empty backup store into a fresh machine, then starts,
// steps and inspects the main CPU. The image is read from disk once and copied into work RAM on
// each power-on; the helpers all act on the global machine, CPU and store, so tests share that
// state and must reset it.
std::vector<uint8_t> act_select_image;

static bool read_image()
{
    if (!act_select_image.empty()) return true;
    FILE* f = fopen(CK_RESUME_PROGRAM, "rb");
    if (!f) return false;
    uint8_t buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) act_select_image.insert(act_select_image.end(), buffer, buffer + n);
    fclose(f);
    return !act_select_image.empty() && act_select_image.size() <= 0x1000;
}

bool power_on_with_fixture()
{
    // The program is copied in last, so nothing power-on does to work RAM can overwrite it.
    if (!read_image()) return false;
    game_attach();
    sys_power_on();
    clear_store();
    load_fixture();
    return true;
}

// Only the image's own length is copied; work RAM beyond it, such as the log and the DONE word,
// keeps its contents.
void load_fixture() { memcpy(machine.work_ram, act_select_image.data(), act_select_image.size()); }

void start_main_at(uint32_t pc)
{
    main_cpu.pc = pc;
    main_cpu.a[7] = FIXTURE_STACK;
    main_cpu.sr = 0x2700;
    main_cpu.cycles = 0;
    main_cpu.stopped = main_cpu.halted = 0;
}

// The low 16 bits index work RAM, so 0xFF1506 becomes 0x1506. The result is a reference, so tests
// also write through it.
uint8_t& work_byte(uint32_t address) { return machine.work_ram[address & 0xFFFF]; }
uint16_t work_word(uint32_t address) { return uint16_t(work_byte(address) << 8 | work_byte(address + 1)); }
uint32_t work_long(uint32_t address) { return uint32_t(work_word(address)) << 16 | work_word(address + 2); }

void clear_store() { memset(&bram, 0, sizeof bram); }

bram_file* add_save_file(uint8_t mode, uint16_t blocks)
{
    // The dirty flag is left alone, so a test that finds it set knows the code under test did it.
    bram_file& f = bram.files[bram.count++];
    memcpy(f.name, "VASKOCD____", BRAM_NAME_BYTES);
    f.mode = mode;
    f.blocks = blocks;
    memset(f.data, 0, sizeof f.data);
    return &f;
}

std::vector<uint8_t> fixture_log()
{
    uint16_t count = work_word(FIXTURE_LOG_COUNT);
    std::vector<uint8_t> log;
    for (uint16_t i = 0; i < count && i < 16; i++) log.push_back(work_byte(FIXTURE_LOG + i));
    return log;
}

// DONE is tested before each step, so a value left from an earlier run returns 0 at once, and
// finishing on the very last step still gives -1.
int64_t run_fixture(int max_steps)
{
    int64_t total = 0;
    for (int i = 0; i < max_steps; i++) {
        if (work_word(FIXTURE_DONE) == 0x600D) return total;
        main_cpu.cycles = 0;
        m68k_step(&main_cpu);
        total += main_cpu.cycles;
    }
    return -1;
}
