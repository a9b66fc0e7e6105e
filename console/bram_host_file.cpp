// console/bram_host_file.cpp — the store on the host: "CKBRAM01", a u32 file
// count, then per file its name, mode, u16 blocks and blocks x 64 data bytes,
// integers least significant byte first.
//
// A user's saves are precious: a file that does not read back completely is
// moved aside before any save could replace it, and a save reaches the path
// only through the final replace of a fully written temporary file.
#include "console/bram.h"
#include "disc/path_utf8.h"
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
    if (b.size() > BRAM_FILE_MAX) return "longer than any backup RAM file";
    if (b.size() < 12) return "cut short in its header";
    if (memcmp(b.data(), bram_magic, 8) != 0) return "not a backup RAM file";
    uint32_t count = uint32_t(b[8] | b[9] << 8 | b[10] << 16 | uint32_t(b[11]) << 24);
    if (count > uint32_t(BRAM_MAX_FILES)) return "more than 32 files";
    size_t pos = 12;
    int used = 0;
    for (uint32_t i = 0; i < count; i++) {
        if (b.size() - pos < BRAM_ENTRY_HEADER) return "cut short";
        bram_file& f = bram.files[bram.count];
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
        bram.count++;
    }
    if (pos != b.size()) return "followed by unknown data";
    return nullptr;
}

// Moves a damaged file out of the way of the next save, without replacing an
// earlier damaged file. False when no free name is left or the move fails.
static bool set_aside(const char* path, char* aside, size_t aside_size)
{
    for (int n = 1; n <= 9; n++) {
        int len = n == 1 ? snprintf(aside, aside_size, "%s.bad", path)
                         : snprintf(aside, aside_size, "%s.bad%d", path, n);
        if (len < 0 || size_t(len) >= aside_size) return false;
        // An earlier damaged file is never replaced, readable or not.
        if (path_exists_utf8(aside)) continue;
        return replace_file_utf8(path, aside);
    }
    return false;
}

static bool damaged(const char* path, const char* why, char* err, size_t err_size)
{
    char aside[4200];
    if (set_aside(path, aside, sizeof aside)) {
        set_err(err, err_size, "backup RAM file %s is damaged (%s); it was kept as %s", path, why, aside);
        return false;
    }
    snprintf(bram.blocked_path, sizeof bram.blocked_path, "%s", path);
    set_err(err, err_size, "backup RAM file %s is damaged (%s) and could not be moved aside; it will not be saved over",
            path, why);
    return false;
}

bool bram_load(const char* path, char* err, size_t err_size)
{
    bram.count = 0;
    if (strcmp(bram.blocked_path, path) == 0) bram.blocked_path[0] = 0;
    errno = 0;
    FILE* f = fopen_utf8(path, "rb");
    if (!f) {
        if (errno == ENOENT || !utf8_path_valid(path, 1024)) {
            set_err(err, err_size, "no backup RAM file %s", path);
            return false;
        }
        return damaged(path, strerror(errno), err, err_size);
    }
    // Reading one byte past the largest possible file tells an over-long one.
    std::vector<uint8_t> bytes(BRAM_FILE_MAX + 1);
    size_t got = fread(bytes.data(), 1, bytes.size(), f);
    bool read_error = ferror(f) != 0;
    fclose(f);
    if (read_error) return damaged(path, "a read failed", err, err_size);
    bytes.resize(got);
    const char* why = parse(bytes);
    if (why) return damaged(path, why, err, err_size);
    return true;
}

static void put_u32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}

bool bram_save(const char* path, char* err, size_t err_size)
{
    if (bram.blocked_path[0] && strcmp(bram.blocked_path, path) == 0) {
        set_err(err, err_size, "backup RAM not saved: %s is a damaged file kept for recovery", path);
        return false;
    }
    char tmp[4200];
    int len = snprintf(tmp, sizeof tmp, "%s.tmp", path);
    if (len < 0 || size_t(len) >= sizeof tmp) {
        set_err(err, err_size, "backup RAM not saved: the path %s is too long", path);
        return false;
    }
    std::vector<uint8_t> image(bram_magic, bram_magic + 8);
    put_u32(image, uint32_t(bram.count));
    for (int i = 0; i < bram.count; i++) {
        const bram_file& f = bram.files[i];
        image.insert(image.end(), f.name, f.name + BRAM_NAME_BYTES);
        image.push_back(f.mode);
        image.push_back(uint8_t(f.blocks));
        image.push_back(uint8_t(f.blocks >> 8));
        size_t size = size_t(f.blocks > BRAM_CAPACITY_BLOCKS ? BRAM_CAPACITY_BLOCKS : f.blocks) * 64;
        image.insert(image.end(), f.data, f.data + size);
    }
    FILE* out = fopen_utf8(tmp, "wb");
    if (!out) {
        set_err(err, err_size, "backup RAM not saved: cannot create %s", tmp);
        return false;
    }
    bool ok = fwrite(image.data(), 1, image.size(), out) == image.size();
    ok = fflush(out) == 0 && ok;
    ok = fclose(out) == 0 && ok;
    if (ok && replace_file_utf8(tmp, path)) {
        bram.dirty = 0;
        return true;
    }
    remove_utf8(tmp);
    set_err(err, err_size, "backup RAM not saved: cannot %s %s; the old file is unchanged",
            ok ? "replace" : "write", ok ? path : tmp);
    return false;
}
