// ui/app_icon_png.h — the icon PNG the build draws (tools/icon), as bytes.
#pragma once
#include <cstdint>

extern const unsigned char* const app_icon_png_data[1];
extern const uint32_t app_icon_png_size[1];
