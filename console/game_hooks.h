// console/game_hooks.h — the few points where code written for one game
// (game/) joins the console. Each is null until that code installs itself;
// the console runs the same without them, and knows nothing of the game.
// The VDP's extra-column hooks (vdp_wide, console/vdp.h) and the ASIC's side
// samples (asic_side_connect) are the game code's other two doors.
#pragma once
#include <cstdint>
#include "cpu/m68k.h"

struct game_hook_points {
    void (*power_on)();            // the machine was just cleared, before any device resets
    void (*frame_start)();         // the VDP began a frame; no line of it has run yet
    void (*word_ram_returned)();   // gate array: 2M word RAM handed back to the main CPU
    void (*state_loaded)();        // a save state was loaded into the machine
    // Main-CPU line-A opcodes 0xA800-0xA9FF, kept for game patches; non-zero when handled.
    int (*main_line_a)(m68k_context* c, uint16_t opcode);
};

extern game_hook_points game_hooks;
