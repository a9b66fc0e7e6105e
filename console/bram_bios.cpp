// console/bram_bios.cpp — the backup-RAM BIOS calls on the store. Names and
// data move byte by byte through the sub CPU's memory map.
#include "console/bram.h"
#include "console/sub_map.h"
#include <cstdio>
#include <cstring>

// Answers the game's backup-RAM calls by working directly on the calling thread's store. hle_buram
// takes the function code from D0.w, handles the short calls itself and passes read, write,
// directory and verify to the call_ functions, whose bool becomes the carry flag: clear for true,
// set for false. Names, headers and data pass through sub_read8 and sub_write8 at the addresses in
// A0 and A1, and results go into the low parts of D0 and D1. Calls that change the store set its
// dirty flag; nothing here touches the host file.
static void set_d0w(m68k_context* c, uint16_t v) { c->d[0] = (c->d[0] & 0xFFFF0000u) | v; }
static void set_d1w(m68k_context* c, uint16_t v) { c->d[1] = (c->d[1] & 0xFFFF0000u) | v; }
static void set_d1b(m68k_context* c, uint8_t v) { c->d[1] = (c->d[1] & 0xFFFFFF00u) | v; }

static void read_name(uint32_t address, uint8_t* name)
{
    for (int i = 0; i < BRAM_NAME_BYTES; i++) name[i] = sub_read8(address + uint32_t(i));
}

// Only the first count entries are live; slots past them may still hold deleted files, so the
// search must stop there.
static int find_index(const uint8_t* name)
{
    bram_store& store = bram_current();
    for (int i = 0; i < store.count; i++)
        if (memcmp(store.files[i].name, name, BRAM_NAME_BYTES) == 0) return i;
    return -1;
}

// Keeps a copy inside the fixed data array: 126 blocks in mode 0 would be 8,064 bytes and is cut
// to 8,000.
static uint32_t clamped_size(uint8_t mode, uint32_t blocks)
{
    uint32_t size = bram_data_size(mode, blocks);
    return size > BRAM_DATA_BYTES ? BRAM_DATA_BYTES : size;
}

static bool call_read(m68k_context* c)
{
    uint8_t name[BRAM_NAME_BYTES];
    read_name(c->a[0], name);
    int i = find_index(name);
    if (i < 0) return false;
    const bram_file& f = bram_current().files[i];
    uint32_t size = clamped_size(f.mode, f.blocks);
    for (uint32_t k = 0; k < size; k++) sub_write8(c->a[1] + k, f.data[k]);
    set_d0w(c, f.blocks);
    set_d1b(c, f.mode);
    // Both modes come to 8 cycles per data byte: 512 for a 64-byte block, 256 for a 32-byte one.
    c->cycles += int32_t(f.blocks) * (f.mode ? 256 : 512);
    return true;
}

// The file header a write or verify names at A0: name, mode byte, block count.
struct file_header {
    uint8_t name[BRAM_NAME_BYTES];
    uint8_t mode;
    uint32_t blocks;
};

static file_header read_header(uint32_t address)
{
    file_header h;
    read_name(address, h.name);
    h.mode = sub_read8(address + 11);
    h.blocks = uint32_t(sub_read8(address + 12)) << 8 | sub_read8(address + 13);
    return h;
}

static bool call_write(m68k_context* c)
{
    bram_store& store = bram_current();
    file_header h = read_header(c->a[0]);
    int i = find_index(h.name);
    uint32_t existing = i < 0 ? 0 : store.files[i].blocks;
    // A file being replaced gives its own blocks back first: with 120 of 125 used and an old copy
    // of 10, up to 15 fit.
    uint32_t free_blocks = uint32_t(BRAM_CAPACITY_BLOCKS - bram_used_blocks()) + existing;
    if (h.blocks > free_blocks || h.blocks > uint32_t(BRAM_CAPACITY_BLOCKS)) return false;
    if (i < 0 && store.count == BRAM_MAX_FILES) return false;
    // All refusals come before this point, so a failed write leaves the store unchanged.
    if (i < 0) i = store.count++;
    bram_file& f = store.files[i];
    memcpy(f.name, h.name, BRAM_NAME_BYTES);
    f.mode = h.mode;
    f.blocks = uint16_t(h.blocks);
    // Clears what a longer earlier file left in the slot beyond the new data.
    memset(f.data, 0, sizeof f.data);
    uint32_t size = clamped_size(h.mode, h.blocks);
    for (uint32_t k = 0; k < size; k++) f.data[k] = sub_read8(c->a[1] + k);
    store.dirty = 1;
    c->cycles += int32_t(h.blocks) * (h.mode ? 512 : 1024);
    return true;
}

static bool call_verify(m68k_context* c)
{
    bram_store& store = bram_current();
    file_header h = read_header(c->a[0]);
    int i = find_index(h.name);
    if (i < 0 || store.files[i].blocks != h.blocks) return false;
    uint32_t size = clamped_size(h.mode, h.blocks);
    for (uint32_t k = 0; k < size; k++)
        if (store.files[i].data[k] != sub_read8(c->a[1] + k)) return false;
    return true;
}

// D1 holds the number of files to skip in its high word and the most to list in its low word; each
// entry takes 14 bytes at A0. With 5 files, skip 2 and limit 2, entries 2 and 3 are written and
// the result is false, since 4 < 5.
static bool call_directory(m68k_context* c)
{
    bram_store& store = bram_current();
    uint32_t skip = c->d[1] >> 16, wanted = c->d[1] & 0xFFFF;
    uint32_t count = uint32_t(store.count);
    if (skip >= count) return true;
    uint32_t written = 0;
    uint32_t out = c->a[0];
    for (uint32_t n = skip; n < count && written < wanted; n++, written++, out += 14) {
        const bram_file& f = store.files[n];
        for (int k = 0; k < BRAM_NAME_BYTES; k++) sub_write8(out + uint32_t(k), f.name[k]);
        sub_write8(out + 11, f.mode);
        sub_write8(out + 12, uint8_t(f.blocks >> 8));
        sub_write8(out + 13, uint8_t(f.blocks));
    }
    return skip + written >= count;   // carry: more files remain
}

void hle_buram(m68k_context* c)
{
    bram_store& store = bram_current();
    bool ok = true;
    uint16_t code = uint16_t(c->d[0]);
    switch (code) {
    case 0: {
        static const char id[] = "RAM_CARTRIDG";
        // Twelve characters go out, without the terminator.
        for (uint32_t k = 0; k < 12; k++) sub_write8(c->a[1] + k, uint8_t(id[k]));
        set_d0w(c, BRAM_CAPACITY_BLOCKS);
        set_d1w(c, 0);
        break;
    }
    case 1:
        set_d0w(c, uint16_t(BRAM_CAPACITY_BLOCKS - bram_used_blocks()));
        set_d1w(c, uint16_t(store.count));
        break;
    case 2: {
        uint8_t name[BRAM_NAME_BYTES];
        read_name(c->a[0], name);
        int i = find_index(name);
        if (i < 0) {
            ok = false;
            break;
        }
        set_d0w(c, store.files[i].blocks);
        set_d1b(c, store.files[i].mode);
        break;
    }
    case 3: ok = call_read(c); break;
    case 4: ok = call_write(c); break;
    case 5: {
        uint8_t name[BRAM_NAME_BYTES];
        read_name(c->a[0], name);
        int i = find_index(name);
        if (i < 0) {
            ok = false;
            break;
        }
        // Closes the gap so live entries stay contiguous and in order; deleting the last one moves
        // zero bytes.
        memmove(&store.files[i], &store.files[i + 1], sizeof(bram_file) * size_t(store.count - i - 1));
        store.count--;
        store.dirty = 1;
        break;
    }
    case 6:
        // Dropping the count is enough, because call_write refills every field of a slot it
        // reuses.
        store.count = 0;
        store.dirty = 1;
        break;
    case 7: ok = call_directory(c); break;
    case 8: ok = call_verify(c); break;
    default:
        fprintf(stderr, "hle: BURAM function %d\n", code);
        ok = false;
        break;
    }
    if (ok) c->sr &= uint16_t(~SR_C);
    else c->sr |= SR_C;
}
