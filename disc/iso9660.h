// disc/iso9660.h — the root directory of the data track's ISO 9660 volume.
#pragma once
#include <cstdint>

struct iso_entry {
    char name[32];  // up to 31 characters, without the ";1" version
    int32_t lba;
    int32_t size;
};

bool iso_find_file(const char* name, iso_entry* out);      // root entry by name, ignoring case
int iso_list_root(iso_entry* entries, int capacity);        // all root entries counted, the first capacity stored
int iso_scan_dir(int32_t extent_lba, uint32_t extent_bytes, iso_entry* entries, int capacity,
                 const char* name, iso_entry* out);         // listing: count; name search: 1 found, 0 not
