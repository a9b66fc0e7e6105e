// tests/scenes/bram_host_image.h — backup RAM host files built byte by byte
// ("CKBRAM01", u32 count, then per file an 11-byte name, mode, u16 blocks and
// blocks x 64 bytes; integers little-endian), and the file the test disc's
// backup-RAM scene (7) saves after its n-th run.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

struct host_file {
    char name[12];
    uint8_t mode;
    uint16_t blocks;
    std::vector<uint8_t> data;
};

inline std::vector<uint8_t> store_bytes(const std::vector<host_file>& files)
{
    std::vector<uint8_t> b = {'C', 'K', 'B', 'R', 'A', 'M', '0', '1', uint8_t(files.size()), 0, 0, 0};
    for (const host_file& f : files) {
        b.insert(b.end(), f.name, f.name + 11);
        b.push_back(f.mode);
        b.push_back(uint8_t(f.blocks));
        b.push_back(uint8_t(f.blocks >> 8));
        b.insert(b.end(), f.data.begin(), f.data.end());
    }
    return b;
}

// "RUNS", n, then bytes 6-63 holding their own offsets.
inline host_file saved_by_run(uint16_t n)
{
    host_file f{"CKTEST_SAVE", 0, 1, std::vector<uint8_t>(64)};
    memcpy(f.data.data(), "RUNS", 4);
    f.data[4] = uint8_t(n >> 8);
    f.data[5] = uint8_t(n);
    for (int i = 6; i < 64; i++) f.data[size_t(i)] = uint8_t(i);
    return f;
}
