// tests/picker/program_rig.h — the picker's discs and files, and the game
// program run as a user starts it.
#pragma once
#include "tests/picker/picker_rig.h"
#include "tests/platform/program_run_rig.h"
