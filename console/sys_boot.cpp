// console/sys_boot.cpp — starting a game: open the disc image, power on, boot.
#include "console/sys_boot.h"
#include "console/machine.h"
#include "console/hle_bios.h"
#include "disc/disc.h"

bool sys_boot_disc(const char* path, char* err, size_t err_size)
{
    if (!disc_open(path, err, err_size)) return false;
    sys_power_on();
    return boot_disc(err, err_size);
}
