// game/resume_patch.h — the act-resume patch of the game's code. The act
// starts and the level-entry test of the game's main program (in main work RAM)
// are replaced by line-A hooks that record the act reached in the game's own
// backup-RAM save file and, on entering that level again, go to that act.
// It keeps no state of its own: the patch lives in work RAM, the progress in
// the backup RAM store.
#pragma once
#include "cpu/m68k.h"

int resume_patch_check();                    // 0 unpatched code present, 1 patched, -1 anything else
int resume_patch_apply();                    // once per frame: patches when the check gives 0; the check's result, or 0 after patching
int resume_hook(m68k_context* c, int hook);  // main-CPU line-A 0xA9xx, low byte given; 1 handled, 0 not
