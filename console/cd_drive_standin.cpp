// console/cd_drive_standin.cpp — until the drive exists: no disc turns.
#include "console/cd_drive.h"

void cd_tick(uint32_t sub_cycles) {}
