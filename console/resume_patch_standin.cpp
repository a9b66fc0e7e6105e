// console/resume_patch_standin.cpp — until the act-resume patch exists: the
// game's code is left alone.
#include "console/resume_patch.h"

int resume_patch_check() { return -1; }
int resume_patch_apply() { return -1; }
int resume_hook(m68k_context* c, int hook) { return 0; }
