// mkdisc OUT.iso IP.bin SP.bin [FILE...] — the homebrew test disc: the disc
// header, the initial program at 0x200 and the system program at 0x2000 in
// the system area, and the given files in the root directory (named by their
// base name in upper case).
#include "tools/mkdisc/iso_writer.h"
#include <cctype>
#include <cstdio>
#include <cstring>

static bool read_file(const char* path, std::vector<uint8_t>& out)
{
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    out.clear();
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

static void put_be32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (24 - 8 * i)); }

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: mkdisc OUT.iso IP.bin SP.bin [FILE...]\n");
        return 2;
    }
    const uint32_t ip_offset = 0x200, sp_offset = 0x2000, boot_end = 0x8000;
    std::vector<uint8_t> ip, sp;
    if (!read_file(argv[2], ip) || !read_file(argv[3], sp)) {
        fprintf(stderr, "mkdisc: cannot read %s or %s\n", argv[2], argv[3]);
        return 1;
    }
    if (ip_offset + ip.size() > sp_offset || sp_offset + sp.size() > boot_end) {
        fprintf(stderr, "mkdisc: IP (%zu bytes) or SP (%zu bytes) too large for the boot area\n", ip.size(), sp.size());
        return 1;
    }
    std::vector<uint8_t> system_area(boot_end, 0);
    memcpy(system_area.data(), "ORVADISCSYSTEM", 14);
    memcpy(system_area.data() + 0x10, "CKTEST  ", 8);
    put_be32(system_area.data() + 0x30, ip_offset);
    put_be32(system_area.data() + 0x34, uint32_t(ip.size()));
    put_be32(system_area.data() + 0x40, sp_offset);
    put_be32(system_area.data() + 0x44, uint32_t(sp.size()));
    memcpy(system_area.data() + ip_offset, ip.data(), ip.size());
    memcpy(system_area.data() + sp_offset, sp.data(), sp.size());

    std::vector<iso_file> files;
    for (int i = 4; i < argc; i++) {
        iso_file f;
        if (!read_file(argv[i], f.data)) {
            fprintf(stderr, "mkdisc: cannot read %s\n", argv[i]);
            return 1;
        }
        const char* base = strrchr(argv[i], '/');
        base = base ? base + 1 : argv[i];
        for (const char* p = base; *p; p++) f.name += char(toupper(uint8_t(*p)));
        files.push_back(f);
    }
    std::vector<uint8_t> image;
    char err[256];
    if (!iso_build(system_area, files, "CKTEST", image, err, sizeof err)) {
        fprintf(stderr, "mkdisc: %s\n", err);
        return 1;
    }
    FILE* out = fopen(argv[1], "wb");
    if (!out || fwrite(image.data(), 1, image.size(), out) != image.size() || fclose(out) != 0) {
        fprintf(stderr, "mkdisc: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
