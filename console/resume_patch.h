// console/resume_patch.h — the act-resume patch of the game's code.
#pragma once
#include "cpu/m68k.h"

int resume_patch_check();                    // 0 unpatched, 1 patched, -1 neither
int resume_patch_apply();                    // once per frame
int resume_hook(m68k_context* c, int hook);  // main-CPU line-A 0xA9xx
