// disc/cd_bounds.h — the longest disc the readers and the CHD writer take.
#pragma once
#include <cstdint>

// 100 minutes of 75 sectors a second: every time a drive can address, past the 80 to
// 90 minutes of real discs. A layout longer than this is no CD and is refused.
constexpr int32_t cd_max_sectors = 100 * 60 * 75;
constexpr int32_t cd_max_minutes = 100;
