// UTF-8 path helpers. The platform takes UTF-8 paths directly; the checks keep the
// limits of the wide-character build: valid UTF-8, under 1024 UTF-16 code units.
#include "disc/path_utf8.h"
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <unistd.h>

bool utf8_path_valid(const char* path, int max_units)
{
    if (!path) return false;
    const uint8_t* p = (const uint8_t*)path;
    int units = 0;
    while (*p) {
        uint32_t c = *p;
        int extra;
        uint32_t min;
        if (c < 0x80) { extra = 0; min = 0; }
        else if ((c & 0xE0) == 0xC0) { extra = 1; c &= 0x1F; min = 0x80; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; c &= 0x0F; min = 0x800; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; c &= 0x07; min = 0x10000; }
        else return false;
        p++;
        for (int i = 0; i < extra; i++, p++) {
            if ((*p & 0xC0) != 0x80) return false;
            c = (c << 6) | (*p & 0x3F);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        units += c >= 0x10000 ? 2 : 1;
        if (units + 1 > max_units) return false;
    }
    return true;
}

FILE* fopen_utf8(const char* path, const char* mode)
{
    if (!utf8_path_valid(path, 1024) || !mode || strlen(mode) >= 16) return nullptr;
    return fopen(path, mode);
}

bool remove_utf8(const char* path)
{
    if (!utf8_path_valid(path, 1024)) return false;
    return unlink(path) == 0;
}

bool replace_file_utf8(const char* source, const char* target)
{
    if (!utf8_path_valid(source, 1024) || !utf8_path_valid(target, 1024)) return false;
    return rename(source, target) == 0;
}

bool path_exists_utf8(const char* path)
{
    struct stat st;
    return utf8_path_valid(path, 1024) && stat(path, &st) == 0;
}
