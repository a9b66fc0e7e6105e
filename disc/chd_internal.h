// disc/chd_internal.h — the reader's own state, shared by its map decoder and its hunk reads.
#pragma once
#include <cstdint>
#include <cstdio>
#include <sys/types.h>

#include "disc/cd_bounds.h"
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
// The frames of the longest disc, and the padding of 99 tracks to four frames each.
// The file's hunk count is bounded by these frames at its hunk size.
constexpr uint32_t chd_max_cd_frames = cd_max_sectors + 99 * 3;
uint32_t chd_max_hunks(uint32_t hunk_bytes);
// The compressed map's longest form: the type code lengths (16 symbols of 4 bits, each
// at most an escape and its value), then per hunk a type of at most 8 bits and at
// most a 32-bit length with a 16-bit checksum. Anything longer is no map of its hunks.
constexpr uint64_t chd_max_map_bytes(uint32_t hunk_count) { return 16 + (uint64_t)hunk_count * 7; }
// The metadata chain is walked once, when the file opens. A CD needs an item a track
// (99 at most); the bound leaves room for items of other kinds beside them.
constexpr uint32_t chd_max_metadata_items = 256;

struct chd_meta_entry {
    uint32_t tag;
    uint32_t length;  // bytes of data behind the 16-byte head
    uint64_t offset;  // the head's file position
};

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
    chd_meta_entry meta[chd_max_metadata_items];
    uint32_t meta_count;
};

chd_error chd_decode_compressed_map(chd_file* chd);   // allocates and fills chd->map from the Huffman-coded map
