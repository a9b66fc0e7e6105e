// app/screenshot.cpp — screenshots that never replace an earlier picture.
#include "app/screenshot.h"
#include "app/media_files.h"
#include "platform/platform.h"
#include "disc/safe_write.h"
#include <cstdio>

bool screenshot_save(const uint32_t* pixels, int32_t width, int32_t height, time_t when, char* path,
                     size_t path_size)
{
    if (path_size) path[0] = 0;
    win_make_dir(SCREENSHOT_FOLDER);
    struct tm t = {};
    localtime_r(&when, &t);
    char stem[96];
    snprintf(stem, sizeof stem, "%s/vasko_%04d%02d%02d_%02d%02d%02d", SCREENSHOT_FOLDER, t.tm_year + 1900,
             t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    // The picture is written whole into a temporary file first and then given
    // the first name no file has yet, so an earlier picture of the same second
    // is never overwritten and a failed write leaves no half picture.
    char name[128];
    snprintf(name, sizeof name, "%s.bmp", stem);
    static safe_file f;
    if (!safe_file_begin_new(f, name, nullptr, 0)) return false;
    if (!bmp_write(f.fp, pixels, width, height)) {
        safe_file_abandon(f);
        return false;
    }
    for (int32_t k = 1; k <= SCREENSHOT_MAX_SUFFIX; k++) {
        if (k > 1) snprintf(name, sizeof name, "%s_%d.bmp", stem, k);
        int placed = safe_file_commit_new(f, name, nullptr, 0);
        if (placed < 0) return false;
        if (placed == 0) continue;
        snprintf(path, path_size, "%s", name);
        return true;
    }
    safe_file_abandon(f);
    return false;
}
