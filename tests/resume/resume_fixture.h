// tests/resume/resume_fixture.h — the level-selection fixture program in main
// work RAM, the game's save file in the backup RAM store, and the main CPU set
// to run them.
#pragma once
#include "console/bram.h"
#include <cstdint>
#include <vector>

// Fixture addresses (testdata/resume/act_select.s).
constexpr uint32_t FIXTURE_LEVEL = 0xFF1506;
constexpr uint32_t FIXTURE_LOG_COUNT = 0xFF1800;
constexpr uint32_t FIXTURE_LOG = 0xFF1802;
constexpr uint32_t FIXTURE_DONE = 0xFF1810;
constexpr uint32_t FIXTURE_MARK = 0xFF1812;
constexpr uint32_t FIXTURE_STACK = 0xFFFD00;

extern std::vector<uint8_t> act_select_image;  // the assembled program, loaded once

bool power_on_with_fixture();                  // fresh machine, fixture at 0xFF0000, empty store
void load_fixture();                           // the unpatched program again over work RAM
void start_main_at(uint32_t pc);               // supervisor, interrupts masked, empty stack, cycles 0

uint8_t& work_byte(uint32_t address);
uint16_t work_word(uint32_t address);
uint32_t work_long(uint32_t address);

void clear_store();
bram_file* add_save_file(uint8_t mode, uint16_t blocks);  // "VASKOCD____", data zeroed

std::vector<uint8_t> fixture_log();            // the act ids the fixture logged
int64_t run_fixture(int max_steps);            // steps from the current PC to DONE; cycles, or -1
