// tests/wide/wide_disc.h — fixture discs whose root directory holds the game's
// module files, and the CD drive placed on one of them.
#pragma once
#include "console/cd_drive.h"
#include "disc/disc.h"
#include "disc/iso9660.h"
#include "tools/mkdisc/iso_writer.h"
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

// Writes the image to a temporary file and opens it; returns the path ("" on failure).
inline std::string open_module_disc(const std::vector<iso_file>& files)
{
    std::vector<uint8_t> image;
    char err[256];
    if (!iso_build(std::vector<uint8_t>(0x8000, 0), files, "WIDE", image, err, sizeof err)) return "";
    char path[] = "/tmp/ck_wide_XXXXXX.iso";
    int fd = mkstemps(path, 4);
    if (fd < 0) return "";
    FILE* f = fdopen(fd, "wb");
    fwrite(image.data(), 1, image.size(), f);
    fclose(f);
    if (!disc_open(path, err, sizeof err)) {
        unlink(path);
        return "";
    }
    return path;
}

inline iso_file module_file(const char* name, size_t size) { return {name, std::vector<uint8_t>(size, 0x4E)}; }

// The drive reading sector `sector` of the named file.
inline bool drive_reading(const char* name, int32_t sector = 0, int32_t state = cdd_reading)
{
    iso_entry e;
    if (!iso_find_file(name, &e)) return false;
    cd_drive.state = state;
    cd_drive.lba = uint32_t(e.lba + sector);
    return true;
}
