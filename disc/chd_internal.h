// disc/chd_internal.h — the reader's own state, shared by its map decoder and its hunk reads.
#pragma once
#include <cstdint>
#include <cstdio>
#include <sys/types.h>

#include "disc/chd.h"

enum chd_map_type : uint8_t {
    chd_map_codec0 = 0, chd_map_codec1, chd_map_codec2, chd_map_codec3, chd_map_none, chd_map_self, chd_map_parent,
    chd_map_rle_small, chd_map_rle_large, chd_map_self0, chd_map_self1, chd_map_parent_self, chd_map_parent0, chd_map_parent1,
};

struct chd_map_entry {
    uint8_t type;
    uint32_t length;
    uint64_t offset;  // file byte position, or the hunk a self reference repeats
    uint16_t crc;
};

// Limits that keep a corrupt header from asking for absurd memory or time.
constexpr uint32_t chd_max_hunk_bytes = 16u << 20;
// The frames of the longest disc any drive addresses (100 minutes: every MSF time,
// past the 80 to 90 minutes of real discs), and the padding of 99 tracks to four
// frames each. The file's hunk count is bounded by these frames at its hunk size.
constexpr uint32_t chd_max_cd_frames = 100 * 60 * 75 + 99 * 3;
uint32_t chd_max_hunks(uint32_t hunk_bytes);
constexpr int chd_max_metadata_items = 100000;

inline uint32_t chd_be32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }
inline uint64_t chd_be48(const uint8_t* p) { return (uint64_t)chd_be32(p) << 16 | (uint32_t)p[4] << 8 | p[5]; }
inline uint64_t chd_be64(const uint8_t* p) { return (uint64_t)chd_be32(p) << 32 | chd_be32(p + 4); }

inline bool chd_read_at(FILE* fp, uint64_t pos, void* out, size_t n)
{
    if (pos > (uint64_t)INT64_MAX || fseeko(fp, (off_t)pos, SEEK_SET) != 0) return false;
    return fread(out, 1, n, fp) == n;
}

struct chd_file {
    FILE* fp;
    uint64_t file_size;
    chd_header header;
    chd_map_entry* map;
    uint32_t* raw_map;  // uncompressed files: hunk block numbers
    uint8_t* compressed;
    chd_codecs* codecs;
    chd_error last_error;
};

chd_error chd_decode_compressed_map(chd_file* chd);   // allocates and fills chd->map from the Huffman-coded map
