// console/wide_patch.h — the True16:9 code patches of the running game module.
#pragma once
#include <cstdint>
#include "cpu/m68k.h"

void wide_set_enabled(uint8_t on);
bool wide_patch_active();
void wide_forget_module();
void wide_reset();                          // power-on
int wide_patch_match(int set_index);        // 1 patched, 0 unpatched, -1 neither
void wide_patch_update();                   // applies or reverts the running module's set
int wide_hook(m68k_context* c, int hook);   // main-CPU line-A 0xA8xx
