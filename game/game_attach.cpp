// game/game_attach.cpp — which patch runs at which of the console's hook
// points, in the order the patches rely on.
#include "game/game_attach.h"
#include "console/game_hooks.h"
#include "game/resume_patch.h"
#include "game/wide_frame.h"
#include "game/wide_patch.h"

static void game_frame_start()
{
    wide_patch_update();
    wide_frame_setup();
    resume_patch_apply();
}

// A returned word RAM may hold a newly loaded module, and the side samples
// taken while the sub CPU drew belong to the picture just handed over.
static void game_word_ram_returned()
{
    wide_side_snapshot();
    wide_patch_update();
}

// The patch state is not saved: the set and module are searched again.
static void game_state_loaded()
{
    wide_forget_module();
    wide_patch_update();
}

// 0xA8xx are the True16:9 hooks, 0xA9xx the act-resume hooks.
static int game_main_line_a(m68k_context* c, uint16_t opcode)
{
    if ((opcode & 0x0F00) == 0x0800) return wide_hook(c, opcode & 0xFF);
    return resume_hook(c, opcode & 0xFF);
}

void game_attach()
{
    game_hooks.power_on = wide_reset;
    game_hooks.frame_start = game_frame_start;
    game_hooks.word_ram_returned = game_word_ram_returned;
    game_hooks.state_loaded = game_state_loaded;
    game_hooks.main_line_a = game_main_line_a;
}
