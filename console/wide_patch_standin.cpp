// console/wide_patch_standin.cpp — until True16:9 exists: nothing is patched.
#include "console/wide_patch.h"

void wide_set_enabled(uint8_t on) {}
bool wide_patch_active() { return false; }
void wide_forget_module() {}
void wide_reset() {}
int wide_patch_match(int set_index) { return -1; }
void wide_patch_update() {}
int wide_hook(m68k_context* c, int hook) { return 0; }
