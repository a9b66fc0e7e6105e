// ISO 9660 root directory, read through the disc image layer.
#include "disc/iso9660.h"

#include <cstring>
#include <strings.h>

#include "disc/disc.h"

// Looks up and lists the entries of the root directory. iso_find_file and iso_list_root take the
// root's extent from read_root and pass it to iso_scan_dir, which walks the records through
// disc_read_data; nothing is kept, so each call reads the open disc again. le32 builds numbers
// byte by byte, whatever their alignment.
static uint32_t le32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

// A non-null name selects the search. A listing goes on counting past capacity: 300 records with
// room for 256 return 300.
int iso_scan_dir(int32_t extent_lba, uint32_t extent_bytes, iso_entry* entries, int capacity, const char* name, iso_entry* out)
{
    int count = 0;
    uint8_t sector[2048];
    if (extent_bytes > iso_max_dir_bytes) extent_bytes = iso_max_dir_bytes;
    for (uint32_t k = 0; (uint64_t)k * 2048 < extent_bytes; k++) {
        if (!disc_read_data(extent_lba + (int32_t)k, sector)) break;
        uint32_t pos = 0;
        while (pos < 2048) {
            uint32_t len = sector[pos];
            uint32_t name_len = sector[pos + 32 < 2048 ? pos + 32 : 0];
            // A zero length ends the records of a sector, which never cross into the next, so only
            // the inner loop stops. The test also rejects a record too near the end to have a name
            // length, for which byte 0 was read instead.
            if (len < 34 || pos + len > 2048 || len < name_len + 33) break;
            const uint8_t* rec = sector + pos;
            pos += len;
            if (name_len == 1 && (rec[33] == 0 || rec[33] == 1)) continue;
            iso_entry e;
            memset(&e, 0, sizeof e);
            uint32_t n = 0;
            while (n < name_len && n < 31 && rec[33 + n] != ';') {
                e.name[n] = (char)rec[33 + n];
                n++;
            }
            e.lba = (int32_t)le32(rec + 2);
            e.size = (int32_t)le32(rec + 10);
            if (name) {
                if (strcasecmp(e.name, name) == 0) {
                    if (out) *out = e;
                    return 1;
                }
            } else if (count < capacity) {
                entries[count] = e;
            }
            count++;
        }
    }
    return name ? 0 : count;
}

// The root's extent, cut to the sectors the volume holds: a directory that claims
// to run past the volume's end has nothing of it there.
static bool read_root(int32_t* lba, uint32_t* bytes)
{
    uint8_t pvd[2048];
    if (!disc_read_data(16, pvd) || memcmp(pvd + 1, "CD001", 5) != 0) return false;
    // The root's own record starts at byte 156 of the descriptor, which puts its extent at 158 and
    // its length at 166.
    uint32_t volume_sectors = le32(pvd + 80);
    uint32_t start = le32(pvd + 158);
    uint32_t length = le32(pvd + 166);
    // A root at sector 990 of 1000 has room for 10 * 2048 = 20480 bytes.
    uint64_t room = start < volume_sectors ? (uint64_t)(volume_sectors - start) * 2048 : 0;
    *lba = (int32_t)start;
    *bytes = length < room ? length : (uint32_t)room;
    return true;
}

bool iso_find_file(const char* name, iso_entry* out)
{
    int32_t lba;
    uint32_t bytes;
    if (!name || !read_root(&lba, &bytes)) return false;
    return iso_scan_dir(lba, bytes, nullptr, 0, name, out) == 1;
}

int iso_list_root(iso_entry* entries, int capacity)
{
    int32_t lba;
    uint32_t bytes;
    if (!read_root(&lba, &bytes)) return 0;
    return iso_scan_dir(lba, bytes, entries, capacity, nullptr, nullptr);
}
