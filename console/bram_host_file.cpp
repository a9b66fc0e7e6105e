// console/bram_host_file.cpp — the store on the host: "CKBRAM01", a u32 file
// count, then per file its name, mode, u16 blocks and blocks x 64 data bytes,
// integers least significant byte first.
//
// A user's saves are precious: a file whose contents are damaged is moved
// aside before any save could replace it; one that could not be read at all
// stays where it is and is not saved over; a save reaches the path only
// through the final replace of a fully written temporary file.
#include "console/bram.h"
#include "disc/path_utf8.h"
#include "disc/safe_write.h"
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static const char bram_magic[8] = {'C', 'K', 'B', 'R', 'A', 'M', '0', '1'};
constexpr size_t BRAM_ENTRY_HEADER = BRAM_NAME_BYTES + 1 + 2;
constexpr size_t BRAM_FILE_MAX = 12 + BRAM_MAX_FILES * (BRAM_ENTRY_HEADER + BRAM_DATA_BYTES);

__attribute__((format(printf, 3, 4)))
static void set_err(char* err, size_t err_size, const char* fmt, ...)
{
    if (!err || !err_size) return;
    va_list args;
    va_start(args, fmt);
    vsnprintf(err, err_size, fmt, args);
    va_end(args);
}

// Parses an image into the store; returns null when it is whole, else what is wrong.
// The entries complete before the damage stay in the store.
static const char* parse(const std::vector<uint8_t>& b)
{
    bram_store& store = bram_current();
    if (b.size() > BRAM_FILE_MAX) return "longer than any backup RAM file";
    if (b.size() < 12) return "cut short in its header";
    if (memcmp(b.data(), bram_magic, 8) != 0) return "not a backup RAM file";
    uint32_t count = uint32_t(b[8] | b[9] << 8 | b[10] << 16 | uint32_t(b[11]) << 24);
    if (count > uint32_t(BRAM_MAX_FILES)) return "more than 32 files";
    size_t pos = 12;
    int used = 0;
    for (uint32_t i = 0; i < count; i++) {
        if (b.size() - pos < BRAM_ENTRY_HEADER) return "cut short";
        bram_file& f = store.files[store.count];
        memcpy(f.name, &b[pos], BRAM_NAME_BYTES);
        f.mode = b[pos + 11];
        f.blocks = uint16_t(b[pos + 12] | b[pos + 13] << 8);
        pos += BRAM_ENTRY_HEADER;
        if (f.blocks > BRAM_CAPACITY_BLOCKS) return "a file larger than the store";
        if (used + f.blocks > BRAM_CAPACITY_BLOCKS) return "more blocks than the store holds";
        size_t size = size_t(f.blocks) * 64;
        if (b.size() - pos < size) return "cut short";
        memset(f.data, 0, sizeof f.data);
        memcpy(f.data, &b[pos], size);
        pos += size;
        used += f.blocks;
        store.count++;
    }
    if (pos != b.size()) return "followed by unknown data";
    return nullptr;
}

// Moves a damaged file out of the way of the next save, without replacing an
// earlier damaged file. Through a symbolic link it is the link's target that
// moves (within its own folder), so the link stays for the next save. False
// when no free name is left or the move fails.
static bool set_aside(const char* path, char* aside, size_t aside_size)
{
    char target[4096];
    if (!safe_file_resolve(path, target, sizeof target, nullptr, 0)) return false;
    for (int n = 1; n <= 9; n++) {
        int len = n == 1 ? snprintf(aside, aside_size, "%s.bad", target)
                         : snprintf(aside, aside_size, "%s.bad%d", target, n);
        if (len < 0 || size_t(len) >= aside_size) return false;
        // An earlier damaged file is never replaced, readable or not.
        if (path_exists_utf8(aside)) continue;
        return replace_file_utf8(target, aside);
    }
    return false;
}

// Keeps saves away from a file that is still there but must not be replaced.
static void block(const char* path, const char* why)
{
    bram_store& store = bram_current();
    snprintf(store.blocked_path, sizeof store.blocked_path, "%s", path);
    snprintf(store.blocked_why, sizeof store.blocked_why, "%s", why);
}

static bool damaged(const char* path, const char* why, char* err, size_t err_size)
{
    char aside[4200];
    if (set_aside(path, aside, sizeof aside)) {
        set_err(err, err_size, "backup RAM file %s is damaged (%s); it was kept as %s", path, why, aside);
        return false;
    }
    block(path, "it is damaged and could not be moved aside");
    set_err(err, err_size, "backup RAM file %s is damaged (%s) and could not be moved aside; it will not be saved over",
            path, why);
    return false;
}

bool bram_load(const char* path, char* err, size_t err_size)
{
    bram_store& store = bram_current();
    store.count = 0;
    if (strcmp(store.blocked_path, path) == 0) store.blocked_path[0] = 0;
    // Reading one byte past the largest possible file tells an over-long one.
    std::vector<uint8_t> bytes;
    char why[160];
    switch (read_input_utf8(path, BRAM_FILE_MAX, bytes, why, sizeof why)) {
    case input_ok:
        break;
    case input_missing:
        set_err(err, err_size, "no backup RAM file %s", path);
        return false;
    case input_not_regular:
        block(path, "it is not a regular file");
        set_err(err, err_size, "backup RAM file %s is not a regular file (%s); backup RAM will not be saved there", path,
                why);
        return false;
    case input_unreadable:
        // A failed read says nothing about the contents: the file stays where it
        // is, and no save replaces what could not even be read.
        block(path, "it could not be read");
        set_err(err, err_size, "backup RAM file %s can't be read (%s); it is left as it is and will not be saved over",
                path, why);
        return false;
    case input_too_large:
        return damaged(path, "longer than any backup RAM file", err, err_size);
    }
    const char* damage = parse(bytes);
    if (damage) return damaged(path, damage, err, err_size);
    return true;
}

static void put_u32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}

bool bram_save(const char* path, char* err, size_t err_size)
{
    bram_store& store = bram_current();
    if (store.blocked_path[0] && strcmp(store.blocked_path, path) == 0) {
        set_err(err, err_size, "backup RAM not saved to %s: %s", path, store.blocked_why);
        return false;
    }
    std::vector<uint8_t> image(bram_magic, bram_magic + 8);
    put_u32(image, uint32_t(store.count));
    for (int i = 0; i < store.count; i++) {
        const bram_file& f = store.files[i];
        image.insert(image.end(), f.name, f.name + BRAM_NAME_BYTES);
        image.push_back(f.mode);
        image.push_back(uint8_t(f.blocks));
        image.push_back(uint8_t(f.blocks >> 8));
        size_t size = size_t(f.blocks > BRAM_CAPACITY_BLOCKS ? BRAM_CAPACITY_BLOCKS : f.blocks) * 64;
        image.insert(image.end(), f.data, f.data + size);
    }
    char why[4400];
    if (!safe_file_write(path, image.data(), image.size(), why, sizeof why)) {
        set_err(err, err_size, "backup RAM not saved: %s; the old file is unchanged", why);
        return false;
    }
    store.dirty = 0;
    return true;
}
