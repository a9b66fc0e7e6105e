// app/screenshot.cpp — screenshots that never replace an earlier picture.
#include "app/screenshot.h"
#include "app/media_files.h"
#include "disc/safe_write.h"
#include "platform/platform.h"
#include <cstdio>
#include <cstring>

namespace {

// The player is told the folder and the system's reason, short enough for a
// toast; the safe writer's "can't write NAME: why" gives the reason.
bool failed(char* err, size_t err_size, const char* why)
{
    const char* prefix = "can't write ";
    const char* colon = strncmp(why, prefix, strlen(prefix)) == 0 ? strstr(why, ": ") : nullptr;
    if (err_size) snprintf(err, err_size, "%s: %s", SCREENSHOT_FOLDER, colon ? colon + 2 : why);
    return false;
}

}  // namespace

bool screenshot_save(const uint32_t* pixels, int32_t width, int32_t height, time_t when, char* path,
                     size_t path_size, char* err, size_t err_size)
{
    if (path_size) path[0] = 0;
    if (err_size) err[0] = 0;
    char why[4400];
    if (!win_make_dir(SCREENSHOT_FOLDER, why, sizeof why)) return failed(err, err_size, why);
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
    if (!safe_file_begin_new(f, name, why, sizeof why)) return failed(err, err_size, why);
    if (!bmp_write(f.fp, pixels, width, height)) {
        int e = f.error;
        safe_file_abandon(f);
        return failed(err, err_size, e ? strerror(e) : "no picture to write");
    }
    for (int32_t k = 1; k <= SCREENSHOT_MAX_SUFFIX; k++) {
        if (k > 1) snprintf(name, sizeof name, "%s_%d.bmp", stem, k);
        int placed = safe_file_commit_new(f, name, why, sizeof why);
        if (placed < 0) return failed(err, err_size, why);
        if (placed == 0) continue;
        snprintf(path, path_size, "%s", name);
        return true;
    }
    safe_file_abandon(f);
    return failed(err, err_size, "every name of this second is taken");
}
