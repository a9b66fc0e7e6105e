// Fixture discs for boot tests: an ISO image whose header and programs the
// test chooses, written to a temporary file and opened as the current disc.
#pragma once
#include "console/machine.h"
#include "disc/disc.h"
#include "tools/mkdisc/iso_writer.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

struct boot_disc_spec {
    const char* signature = "ORVADISCSYSTEM";
    uint32_t ip_offset = 0x200, ip_size = 0;
    uint32_t sp_offset = 0x800, sp_size = 0;
    std::vector<uint16_t> ip;   // words placed at 0x200
    std::vector<uint16_t> sp;   // words placed at sp_offset
    uint32_t system_area = 0x8000;
};

inline void put_be32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (24 - 8 * i)); }

// Writes the image and opens it; returns its path (removed by the caller).
inline std::string open_fixture_disc(const boot_disc_spec& spec)
{
    std::vector<uint8_t> area(spec.system_area, 0);
    memcpy(area.data(), spec.signature, strlen(spec.signature));
    put_be32(area.data() + 0x30, spec.ip_offset);
    put_be32(area.data() + 0x34, spec.ip_size ? spec.ip_size : uint32_t(spec.ip.size() * 2));
    put_be32(area.data() + 0x40, spec.sp_offset);
    put_be32(area.data() + 0x44, spec.sp_size ? spec.sp_size : uint32_t(spec.sp.size() * 2));
    for (size_t i = 0; i < spec.ip.size(); i++) {
        area[0x200 + 2 * i] = uint8_t(spec.ip[i] >> 8);
        area[0x201 + 2 * i] = uint8_t(spec.ip[i]);
    }
    for (size_t i = 0; i < spec.sp.size() && spec.sp_offset + 2 * i + 1 < area.size(); i++) {
        area[spec.sp_offset + 2 * i] = uint8_t(spec.sp[i] >> 8);
        area[spec.sp_offset + 2 * i + 1] = uint8_t(spec.sp[i]);
    }
    std::vector<uint8_t> image;
    char err[256];
    iso_build(std::vector<uint8_t>(area.begin(), area.begin() + (area.size() < 0x8000 ? area.size() : 0x8000)), {}, "FIXTURE",
              image, err, sizeof err);
    // Bytes of the boot area past 32 KiB land in the volume descriptors' sectors.
    if (area.size() > 0x8000) memcpy(image.data() + 0x8000, area.data() + 0x8000, area.size() - 0x8000);
    char path[] = "/tmp/ck_boot_XXXXXX.iso";
    int fd = mkstemps(path, 4);
    FILE* f = fdopen(fd, "wb");
    fwrite(image.data(), 1, image.size(), f);
    fclose(f);
    char open_err[512];
    disc_open(path, open_err, sizeof open_err);
    return path;
}

// An SP that does nothing: header with the entry table at 0x20, all routines 0.
inline std::vector<uint16_t> idle_sp()
{
    std::vector<uint16_t> sp(0x18, 0);
    sp[0x0C] = 0x0000;
    sp[0x0D] = 0x0020;  // the long at 0x18: table at 0x6020
    sp.resize(0x10 + 4, 0);
    return sp;
}
