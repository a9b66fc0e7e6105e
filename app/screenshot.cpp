// app/screenshot.cpp — screenshots that never replace an earlier picture.
#include "app/screenshot.h"
#include "app/media_files.h"
#include "platform/platform.h"
#include <cerrno>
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
    for (int32_t k = 1; k <= SCREENSHOT_MAX_SUFFIX; k++) {
        char name[128];
        if (k == 1) snprintf(name, sizeof name, "%s.bmp", stem);
        else snprintf(name, sizeof name, "%s_%d.bmp", stem, k);
        // "x": the name is taken only when no file has it, so an earlier
        // picture of the same second is never overwritten.
        FILE* f = fopen(name, "wbx");
        if (!f && errno == EEXIST) continue;
        if (!f) return false;
        bool ok = bmp_write(f, pixels, width, height);
        ok = fclose(f) == 0 && ok;
        if (!ok) {
            remove(name);
            return false;
        }
        snprintf(path, path_size, "%s", name);
        return true;
    }
    return false;
}
