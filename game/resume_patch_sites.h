// game/resume_patch_sites.h — where the act-resume patch acts in the game's
// main program, and where its progress record lies in the save file.
#pragma once
#include <cstdint>

constexpr int RESUME_LEVELS = 7;
constexpr int RESUME_ACTS = 3;

// The level-entry test: CMPI.B #0,($FF1506).L, patched to the hook and three NOPs.
constexpr uint32_t RESUME_LEVEL_CHECK = 0xFF011C;
constexpr uint8_t RESUME_CHECK_UNPATCHED[8] = {0x0C, 0x39, 0x00, 0x00, 0x00, 0xFF, 0x15, 0x06};
constexpr uint8_t RESUME_CHECK_PATCHED[8] = {0xA9, 0x01, 0x4E, 0x71, 0x4E, 0x71, 0x4E, 0x71};

constexpr uint16_t RESUME_BSR_W = 0x6100;
constexpr uint16_t RESUME_ACT_HOOK = 0xA900;

// The BSR.W that starts each act, per level and act.
constexpr uint32_t resume_sites[RESUME_LEVELS][RESUME_ACTS] = {
    {0xFF019A, 0xFF019E, 0xFF01A2}, {0xFF01EA, 0xFF01F6, 0xFF01FA}, {0xFF022A, 0xFF022E, 0xFF0232},
    {0xFF0262, 0xFF0266, 0xFF026A}, {0xFF029A, 0xFF029E, 0xFF02A2}, {0xFF02D2, 0xFF02D6, 0xFF02DA},
    {0xFF030A, 0xFF030E, 0xFF0312},
};

// Where each of those calls must lead; a site calling anywhere else is not the game's code.
constexpr uint32_t resume_targets[RESUME_LEVELS][RESUME_ACTS] = {
    {0xFF03CC, 0xFF03DC, 0xFF03EC}, {0xFF03FC, 0xFF040C, 0xFF041C}, {0xFF042C, 0xFF043C, 0xFF044C},
    {0xFF045C, 0xFF046C, 0xFF047C}, {0xFF048C, 0xFF049A, 0xFF04A8}, {0xFF04B8, 0xFF04C6, 0xFF04D4},
    {0xFF04E4, 0xFF04F2, 0xFF0500},
};

// Where entering a level continues for a recorded act 1 or 2 (index 0 unused).
constexpr uint32_t resume_entries[RESUME_LEVELS][RESUME_ACTS] = {
    {0, 0xFF019E, 0xFF01A2}, {0, 0xFF01EE, 0xFF01FA}, {0, 0xFF022E, 0xFF0232}, {0, 0xFF0266, 0xFF026A},
    {0, 0xFF029E, 0xFF02A2}, {0, 0xFF02D6, 0xFF02DA}, {0, 0xFF030E, 0xFF0312},
};

// The game's save file and the progress record inside its data.
constexpr uint8_t RESUME_SAVE_NAME[11] = {'V', 'A', 'S', 'K', 'O', 'C', 'D', '_', '_', '_', '_'};
constexpr uint32_t RESUME_RECORD = 676;        // first record byte
constexpr uint32_t RESUME_RECORD_BYTES = 15;   // 676-690
constexpr uint32_t RESUME_SAVE_MIN = 691;      // smaller files carry no record
constexpr uint32_t RESUME_RECORD_ACT = 686;
constexpr uint32_t RESUME_RECORD_LEVEL = 687;
constexpr uint32_t RESUME_RECORD_RESTORED = 688;  // 688-690 go back to 0xFF156A, 0xFF156D, 0xFF158E

constexpr uint32_t RESUME_LEVEL_BYTE = 0xFF1506;
constexpr uint32_t RESUME_FLAGS_BYTE = 0xFF0F1D;  // bit 6 set once an act beyond the first is reached
constexpr uint32_t resume_restored_bytes[3] = {0xFF156A, 0xFF156D, 0xFF158E};
