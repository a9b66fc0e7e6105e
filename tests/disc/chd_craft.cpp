#include "chd_craft.h"

#include <string>

#include "disc_fixtures.h"

std::vector<uint8_t> chd_small_cd(const char* codecs)
{
    scratch_dir d;
    std::vector<uint8_t> bin;
    build_mode1_sectors(build_iso_volume({{"OPN.STM", std::vector<uint8_t>(3000, 0x5A)}}, 24), bin);
    for (int i = 0; i < 8 * 2352; i++) bin.push_back((uint8_t)(i * 7 / 5));
    write_bytes(d.file("small.bin"), bin);
    d.text("small.cue", "FILE \"small.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                        "  TRACK 02 AUDIO\n    INDEX 01 00:00:24\n");
    make_chd(d.file("small.cue"), d.file("small.chd"), codecs);
    return read_bytes(d.file("small.chd"));
}

uint64_t chd_field(const std::vector<uint8_t>& chd, size_t at, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; i++) v = v << 8 | chd[at + (size_t)i];
    return v;
}

void chd_set_field(std::vector<uint8_t>& chd, size_t at, int bytes, uint64_t value)
{
    for (int i = 0; i < bytes; i++) chd[at + (size_t)i] = (uint8_t)(value >> (8 * (bytes - 1 - i)));
}

std::vector<uint8_t> chd_claiming_hunks(std::vector<uint8_t> chd, uint64_t hunks)
{
    chd_set_field(chd, 32, 8, hunks * chd_field(chd, 56, 4));
    return chd;
}
