// game/resume_patch.cpp — finding the game's act starts in work RAM and
// patching them. Every frame looks again, so a freshly loaded main program is
// patched at the next frame and anything else at these addresses is left alone.
#include "game/resume_patch.h"
#include "console/machine.h"
#include "game/resume_patch_sites.h"
#include <cstring>

static uint8_t* work_at(uint32_t address) { return &machine.work_ram[address & 0xFFFF]; }
static uint16_t work_word(uint32_t address) { return uint16_t(work_at(address)[0] << 8 | work_at(address)[1]); }

int resume_patch_check()
{
    const uint8_t* check = work_at(RESUME_LEVEL_CHECK);
    bool all_unpatched = memcmp(check, RESUME_CHECK_UNPATCHED, 8) == 0;
    bool all_patched = memcmp(check, RESUME_CHECK_PATCHED, 8) == 0;
    for (int level = 0; level < RESUME_LEVELS; level++)
        for (int act = 0; act < RESUME_ACTS; act++) {
            uint32_t site = resume_sites[level][act];
            if (work_word(site + 2) != uint16_t(resume_targets[level][act] - site - 2)) return -1;
            uint16_t opcode = work_word(site);
            all_unpatched = all_unpatched && opcode == RESUME_BSR_W;
            all_patched = all_patched && opcode == RESUME_ACT_HOOK;
        }
    if (all_patched) return 1;
    if (all_unpatched) return 0;
    return -1;
}

int resume_patch_apply()
{
    int found = resume_patch_check();
    if (found != 0) return found;
    memcpy(work_at(RESUME_LEVEL_CHECK), RESUME_CHECK_PATCHED, 8);
    for (int level = 0; level < RESUME_LEVELS; level++)
        for (int act = 0; act < RESUME_ACTS; act++) {
            uint8_t* opcode = work_at(resume_sites[level][act]);
            opcode[0] = uint8_t(RESUME_ACT_HOOK >> 8);
            opcode[1] = uint8_t(RESUME_ACT_HOOK);  // the displacement stays for the hook to follow
        }
    return 0;
}
