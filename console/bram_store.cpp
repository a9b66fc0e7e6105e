// console/bram_store.cpp — the table of saved files.
#include "console/bram.h"
#include <cstring>

// Holds the default store and a per-thread pointer to the store in use; the dirty flag, the block
// count and the search go through that pointer.
bram_store bram;
static thread_local bram_store* in_use = &bram;

bram_store& bram_current() { return *in_use; }

// Redirects the calling thread only, and returns the previous store so the caller can put it back.
bram_store* bram_use(bram_store* store)
{
    bram_store* before = in_use;
    in_use = store;
    return before;
}

bool bram_is_dirty() { return bram_current().dirty != 0; }
void bram_mark_dirty() { bram_current().dirty = 1; }

uint32_t bram_data_size(uint8_t mode, uint32_t blocks) { return blocks * (mode ? 32u : 64u); }

int bram_used_blocks()
{
    bram_store& store = bram_current();
    int used = 0;
    for (int i = 0; i < store.count; i++) used += store.files[i].blocks;
    return used;
}

// The result points into the store itself, so writing through it changes the saved file.
uint8_t* bram_find(const uint8_t* name, uint32_t* data_size)
{
    bram_store& store = bram_current();
    for (int i = 0; i < store.count; i++) {
        bram_file& f = store.files[i];
        if (memcmp(f.name, name, BRAM_NAME_BYTES) != 0) continue;
        if (data_size) *data_size = bram_data_size(f.mode, f.blocks);
        return f.data;
    }
    return nullptr;
}
