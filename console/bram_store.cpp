// console/bram_store.cpp — the table of saved files.
#include "console/bram.h"
#include <cstring>

bram_store bram;

bool bram_is_dirty() { return bram.dirty != 0; }
void bram_mark_dirty() { bram.dirty = 1; }

uint32_t bram_data_size(uint8_t mode, uint32_t blocks) { return blocks * (mode ? 32u : 64u); }

int bram_used_blocks()
{
    int used = 0;
    for (int i = 0; i < bram.count; i++) used += bram.files[i].blocks;
    return used;
}

uint8_t* bram_find(const uint8_t* name, uint32_t* data_size)
{
    for (int i = 0; i < bram.count; i++) {
        bram_file& f = bram.files[i];
        if (memcmp(f.name, name, BRAM_NAME_BYTES) != 0) continue;
        if (data_size) *data_size = bram_data_size(f.mode, f.blocks);
        return f.data;
    }
    return nullptr;
}
