// game/resume_patch_hook.cpp — the two hooks the patch places. 0xA900 at an
// act start records the act reached and then makes the replaced BSR.W; 0xA901
// at the level entry sends the game to the recorded act, or makes the replaced
// CMPI.B. Without the game's save file they only do what they replaced.
#include "console/bram.h"
#include "console/machine.h"
#include "game/resume_patch.h"
#include "game/resume_patch_sites.h"
#include <cstring>

static uint8_t& work_byte(uint32_t address) { return machine.work_ram[address & 0xFFFF]; }

// The save file's data when it is large enough to hold the record.
static uint8_t* save_data()
{
    uint32_t size = 0;
    uint8_t* data = bram_find(RESUME_SAVE_NAME, &size);
    return data && size >= RESUME_SAVE_MIN ? data : nullptr;
}

static void record_act(uint8_t* save, int level, int act)
{
    if (act == 0) {
        // A level started from its beginning is entered normally next time.
        if (save[RESUME_RECORD_ACT] != 0) {
            save[RESUME_RECORD_ACT] = 0;
            bram_mark_dirty();
        }
        return;
    }
    work_byte(RESUME_FLAGS_BYTE) |= 0x40;
    uint8_t record[RESUME_RECORD_BYTES];
    memcpy(record, save + RESUME_RECORD, RESUME_RECORD_BYTES);  // bytes 681-683 are kept
    record[0] = work_byte(0xFF0F02);
    record[1] = work_byte(0xFF0F18);
    record[2] = work_byte(0xFF0F19);
    record[3] = work_byte(0xFF0F1A);
    record[4] = work_byte(RESUME_FLAGS_BYTE);
    record[8] = work_byte(0xFF0F21);
    record[9] = work_byte(0xFF0F20);
    record[RESUME_RECORD_ACT - RESUME_RECORD] = uint8_t(act);
    record[RESUME_RECORD_LEVEL - RESUME_RECORD] = uint8_t(level);
    for (int i = 0; i < 3; i++) record[RESUME_RECORD_RESTORED - RESUME_RECORD + i] = work_byte(resume_restored_bytes[i]);
    if (memcmp(record, save + RESUME_RECORD, RESUME_RECORD_BYTES) != 0) {
        memcpy(save + RESUME_RECORD, record, RESUME_RECORD_BYTES);
        bram_mark_dirty();
    }
}

static int act_start(m68k_context* c)
{
    uint32_t site = c->ppc & 0xFFFFFF;
    int level = 0, act = 0;
    for (; level < RESUME_LEVELS; level++) {
        for (act = 0; act < RESUME_ACTS; act++)
            if (resume_sites[level][act] == site) break;
        if (act < RESUME_ACTS) break;
    }
    if (level == RESUME_LEVELS) return 0;

    if (uint8_t* save = save_data()) record_act(save, level, act);

    // The replaced BSR.W.
    uint32_t displacement = uint32_t(int32_t(int16_t(c->read16(c, site + 2))));
    uint32_t return_address = site + 4;
    c->a[7] -= 4;
    c->write16(c, c->a[7] & 0xFFFFFE, uint16_t(return_address >> 16));
    c->write16(c, (c->a[7] + 2) & 0xFFFFFE, uint16_t(return_address));
    c->pc = site + 2 + displacement;
    c->cycles += 14;
    return 1;
}

static int level_entry(m68k_context* c)
{
    uint8_t level = work_byte(RESUME_LEVEL_BYTE);
    uint8_t* save = save_data();
    if (save && level < RESUME_LEVELS && save[RESUME_RECORD_LEVEL] == level) {
        uint8_t act = save[RESUME_RECORD_ACT];
        if (act == 1 || act == 2) {
            for (int i = 0; i < 3; i++) work_byte(resume_restored_bytes[i]) = save[RESUME_RECORD_RESTORED + i];
            c->pc = resume_entries[level][act];
            return 1;
        }
    }
    // The replaced CMPI.B #0: the three NOPs behind the opcode follow.
    c->cycles += 4;
    uint16_t sr = c->sr & uint16_t(~(SR_N | SR_Z | SR_V | SR_C));
    if (level & 0x80) sr |= SR_N;
    if (level == 0) sr |= SR_Z;
    c->sr = sr;
    return 1;
}

int resume_hook(m68k_context* c, int hook)
{
    if (hook == 0) return act_start(c);
    if (hook == 1) return level_entry(c);
    return 0;
}
