// disc/iso9660.h — the root directory of the data track's ISO 9660 volume.
#pragma once
#include <cstdint>

struct iso_entry {
    char name[32];  // up to 31 characters, without the ";1" version
    int32_t lba;
    int32_t size;
};

// The most of a directory that is read. The program looks for a few names and lists
// at most 256 entries; records take at most 255 bytes, so this holds more than 2,000
// of them, and a directory that claims gigabytes is read no further.
constexpr uint32_t iso_max_dir_bytes = 256 * 2048;

bool iso_find_file(const char* name, iso_entry* out);      // root entry by name, ignoring case
int iso_list_root(iso_entry* entries, int capacity);        // all root entries counted, the first capacity stored
int iso_scan_dir(int32_t extent_lba, uint32_t extent_bytes, iso_entry* entries, int capacity,
                 const char* name, iso_entry* out);         // listing: count; name search: 1 found, 0 not
