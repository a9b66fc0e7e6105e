// ui/app_icon.h — the program icon (drawn at build time into a PNG that both
// programs carry and the installer ships beside the game).
#pragma once
#include <cstdint>
#include <vector>

// The embedded PNG decoded into 0xAARRGGBB rows; false when it does not decode.
bool app_icon_pixels(std::vector<uint32_t>& pixels, int* width, int* height);
// Hands the icon to the platform for every window made from now on.
bool app_icon_use();
