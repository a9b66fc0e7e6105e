// installer/file_pack.cpp — reading the file pack and unpacking it.
#include "installer/file_pack.h"
#include "installer/install_write.h"

#include <cstring>
#include <string>
#include <vector>

bool pack_name_ok(const char* name, size_t size)
{
    if (!name || size == 0 || size > pack_name_max || name[0] == '.') return false;
    for (size_t i = 0; i < size; i++) {
        uint8_t c = uint8_t(name[i]);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
        if (c == '.' && i + 1 < size && name[i + 1] == '.') return false;
    }
    return true;
}

bool pack_begin(pack_reader* r, const uint8_t* pack, size_t size)
{
    *r = {pack, size, 4, true};
    if (!pack || size < 4 || memcmp(pack, pack_magic, 4) != 0) return false;
    r->ended = size < 6;
    return true;
}

bool pack_next(pack_reader* r, pack_record* out)
{
    if (r->ended) return false;
    const uint8_t* p = r->pack + r->pos;
    size_t left = r->size - r->pos;
    r->ended = true;
    if (left < 2) return false;
    size_t n = size_t(p[0]) | size_t(p[1]) << 8;
    if (n > pack_name_max || 6 + n > left) return false;
    uint32_t s = uint32_t(p[2 + n]) | uint32_t(p[3 + n]) << 8 | uint32_t(p[4 + n]) << 16 | uint32_t(p[5 + n]) << 24;
    if (s > left - 6 - n) return false;
    // A name that could reach outside the install folder ends the pack like a
    // record that does not fit: nothing of it is written or listed.
    if (!pack_name_ok(reinterpret_cast<const char*>(p + 2), n)) return false;
    *out = {reinterpret_cast<const char*>(p + 2), uint16_t(n), p + 6 + n, s};
    r->pos += 6 + n + s;
    r->ended = r->size - r->pos < 2;
    return true;
}

bool unpack_file_pack(const uint8_t* pack, size_t size, const char* folder, bool write, uint64_t* total)
{
    if (total) *total = 0;
    pack_reader r;
    if (!pack_begin(&r, pack, size)) return true;
    std::vector<pack_record> records;
    pack_record rec;
    while (pack_next(&r, &rec)) records.push_back(rec);
    bool ok = true;
    uint64_t sum = 0;
    for (const pack_record& c : records) sum += c.data_size;
    if (total) *total = sum;
    if (!write) return true;
    // The list comes first: should the unpacking stop half way, an uninstall
    // still finds every file it may have written.
    std::string list;
    for (const pack_record& c : records) list.append(c.name, c.name_size).push_back('\n');
    if (install_write_bytes(folder, "files.txt", list.data(), list.size(), 0644) != write_done) ok = false;
    for (const pack_record& c : records) {
        std::string name(c.name, c.name_size);
        if (install_write_bytes(folder, name.c_str(), c.data, c.data_size, 0644) != write_done) ok = false;
    }
    return ok;
}
