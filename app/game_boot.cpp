// app/game_boot.cpp — the boot with the player's words for its failure.
#include "app/game_boot.h"
#include "console/hle_bios.h"
#include "console/machine.h"
#include "disc/disc.h"
#include <cstdio>
#include <cstring>

int32_t game_boot(const char* path, char* err, size_t err_size)
{
    char why[512];
    // The image layer's own text already names the file and the reason.
    if (!disc_open(path, err, err_size)) return GAME_NO_IMAGE;
    sys_power_on();
    if (boot_disc(why, sizeof why)) return GAME_BOOTED;
    // Random bytes, an empty ISO, another console's disc: the image reads, but
    // its first sector is no boot header. Its own wording ("not a Tarn-CD
    // disc") says no more than the sentence; a damaged header's does.
    if (strstr(why, "not a Tarn-CD disc"))
        snprintf(err, err_size, "Can't start %s: this file is not a game disc for the Tarn-CD.", path);
    else
        snprintf(err, err_size, "Can't start %s: this file is not a game disc for the Tarn-CD (%s).", path, why);
    return GAME_NOT_A_DISC;
}
