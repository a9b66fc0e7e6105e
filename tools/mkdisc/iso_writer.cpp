// tools/mkdisc/iso_writer.cpp — a deterministic ISO 9660 writer: fixed dates,
// files in the order given, so the same inputs always give the same image.
#include "tools/mkdisc/iso_writer.h"
#include <cstdio>
#include <cstring>

// Every extent in the volume is counted in these units, so a byte offset in the image is a sector
// number times 2048.
static constexpr size_t sector = 2048;

static void put_le32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i)); }
static void put_be32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (24 - 8 * i)); }
static void put_both32(uint8_t* p, uint32_t v) { put_le32(p, v); put_be32(p + 4, v); }
// Little-endian copy first, then big-endian: 2048 (0x0800) becomes 00 08 08 00.
static void put_both16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v); p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 8); p[3] = uint8_t(v);
}
// Fills the whole field with spaces first; longer text is cut at n bytes and no terminating zero
// is stored.
static void put_text(uint8_t* p, size_t n, const char* s)
{
    memset(p, ' ', n);
    memcpy(p, s, strnlen(s, n));
}

// 2026-12-16 00:00:00 UTC in the directory record's seven-byte form.
static void put_record_date(uint8_t* p)
{
    // The year counts from 1900, so 126 is 2026; the last byte is the offset from UTC.
    const uint8_t date[7] = {126, 12, 16, 0, 0, 0, 0};
    memcpy(p, date, 7);
}

// 33 fixed bytes plus the name, rounded up to even: a 1-byte name gives 34, a 12-byte name 46.
static size_t record_size(size_t name_len) { return (33 + name_len + 1) & ~size_t(1); }

static size_t put_record(uint8_t* p, uint32_t lba, uint32_t size, bool dir, const uint8_t* name, size_t name_len)
{
    size_t len = record_size(name_len);
    memset(p, 0, len);
    p[0] = uint8_t(len);
    put_both32(p + 2, lba);
    put_both32(p + 10, size);
    put_record_date(p + 18);
    p[25] = dir ? 2 : 0;
    put_both16(p + 28, 1);
    p[32] = uint8_t(name_len);
    memcpy(p + 33, name, name_len);
    return len;
}

// Works in two passes: the first sizes the directory and places the files, the second writes. Both
// refusals come before image is assigned, so a failed call leaves it as it was.
bool iso_build(const std::vector<uint8_t>& system_area, const std::vector<iso_file>& files,
               const char* volume_id, std::vector<uint8_t>& image, char* err, size_t err_size)
{
    if (system_area.size() > 16 * sector) {
        snprintf(err, err_size, "system area of %zu bytes does not fit in 16 sectors", system_area.size());
        return false;
    }
    // Root directory size: '.', '..' and one record per file, never split over sectors.
    size_t dir_bytes = 2 * record_size(1), used = dir_bytes;
    for (const iso_file& f : files) {
        std::string stored = f.name + ";1";
        if (stored.size() > 222) {
            snprintf(err, err_size, "file name too long: %s", f.name.c_str());
            return false;
        }
        size_t r = record_size(stored.size());
        // A record that would cross a sector end moves to the next sector, and the gap counts
        // towards the directory size. With 2030 bytes used, a 46-byte record skips 18 bytes and
        // starts at 2048.
        if (used % sector + r > sector) { dir_bytes += sector - used % sector; used += sector - used % sector; }
        dir_bytes += r;
        used += r;
    }
    uint32_t dir_sectors = uint32_t((dir_bytes + sector - 1) / sector);
    const uint32_t pvd = 16, path_l = 18, path_m = 19, root = 20;
    uint32_t next = root + dir_sectors;
    std::vector<uint32_t> file_lba;
    for (const iso_file& f : files) {
        // An empty file takes no sectors, so it shares its start with the file after it; 2049
        // bytes take two.
        file_lba.push_back(next);
        next += uint32_t((f.data.size() + sector - 1) / sector);
    }
    // Only short images are padded: one ending at sector 25 grows to 32, one ending at 40 stays at
    // 40.
    uint32_t total = next < 32 ? 32 : next;  // a little slack after the last file
    // The zero fill matters: reserved fields, directory gaps and the tails of file sectors are not
    // written again.
    image.assign(size_t(total) * sector, 0);
    memcpy(image.data(), system_area.data(), system_area.size());

    uint8_t* d = image.data() + pvd * sector;
    d[0] = 1;
    memcpy(d + 1, "CD001", 5);
    d[6] = 1;
    put_text(d + 8, 32, "");
    put_text(d + 40, 32, volume_id);
    put_both32(d + 80, total);
    put_both16(d + 120, 1);
    put_both16(d + 124, 1);
    put_both16(d + 128, uint16_t(sector));
    // Path table size in bytes: one root entry of 8 fixed bytes, a 1-byte name and a pad byte.
    put_both32(d + 132, 10);
    put_le32(d + 140, path_l);
    put_be32(d + 148, path_m);
    const uint8_t dot = 0;
    // The root's own record fills exactly the 34 bytes from 156 to 189.
    put_record(d + 156, root, dir_sectors * uint32_t(sector), true, &dot, 1);
    put_text(d + 190, 128, "");
    put_text(d + 318, 128, "COPPER KETTLE");
    put_text(d + 446, 128, "COPPER KETTLE");
    put_text(d + 574, 128, "COPPER KETTLE TEST DISC");
    put_text(d + 702, 37 * 3, "");
    for (int i = 0; i < 4; i++) {
        uint8_t* t = d + 813 + 17 * i;
        // Entry 2 is the expiration date; all zero digits mean none is set.
        memcpy(t, i == 2 ? "0000000000000000" : "2026121600000000", 16);
        t[16] = 0;
    }
    d[881] = 1;

    uint8_t* term = image.data() + (pvd + 1) * sector;
    term[0] = 255;
    memcpy(term + 1, "CD001", 5);
    term[6] = 1;

    for (uint32_t t : {path_l, path_m}) {
        uint8_t* p = image.data() + t * sector;
        p[0] = 1;
        if (t == path_l) put_le32(p + 2, root); else put_be32(p + 2, root);
        p[6] = 0; p[7] = 1;
        // The root is its own parent, directory number 1, stored in the byte order of each table.
        if (t == path_m) { p[6] = 0; p[7] = 1; } else { p[6] = 1; p[7] = 0; }
    }

    uint8_t* r = image.data() + root * sector;
    size_t pos = 0;
    const uint8_t dotdot = 1;
    pos += put_record(r + pos, root, dir_sectors * uint32_t(sector), true, &dot, 1);
    pos += put_record(r + pos, root, dir_sectors * uint32_t(sector), true, &dotdot, 1);
    for (size_t i = 0; i < files.size(); i++) {
        std::string stored = files[i].name + ";1";
        size_t len = record_size(stored.size());
        // Must skip exactly as the sizing pass did, or the records would outgrow the sectors
        // reserved before the first file.
        if (pos % sector + len > sector) pos += sector - pos % sector;
        pos += put_record(r + pos, file_lba[i], uint32_t(files[i].data.size()), false,
                          reinterpret_cast<const uint8_t*>(stored.data()), stored.size());
        memcpy(image.data() + size_t(file_lba[i]) * sector, files[i].data.data(), files[i].data.size());
    }
    return true;
}
