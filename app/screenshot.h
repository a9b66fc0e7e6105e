// app/screenshot.h — F12 pictures of the console's frame in "screenshots/",
// named for the local time they were taken. A second picture in the same
// second gets a suffix ("_2", "_3", ...) instead of replacing the first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>

constexpr const char* SCREENSHOT_FOLDER = "screenshots";
constexpr int32_t SCREENSHOT_MAX_SUFFIX = 99;   // pictures per second before giving up

// Creates the folder and writes the picture as a BMP under a name no file has
// yet; path receives that name. False (nothing written, path empty) when no
// file could be created or written, with the folder and the reason in err
// ("screenshots: Read-only file system").
bool screenshot_save(const uint32_t* pixels, int32_t width, int32_t height, time_t when, char* path,
                     size_t path_size, char* err = nullptr, size_t err_size = 0);
