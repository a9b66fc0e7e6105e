// console/bram.h — the backup RAM store: the game's saved files kept as a
// table of named files counted in blocks, answered to the backup-RAM BIOS calls
// (line-A 0xA103) and kept on the host in one file ("backup_ram.bin").
// It lives apart from the machine: power-on, boot and state loads leave it alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include "cpu/m68k.h"

constexpr int BRAM_MAX_FILES = 32;
constexpr int BRAM_CAPACITY_BLOCKS = 125;
constexpr int BRAM_NAME_BYTES = 11;
constexpr int BRAM_DATA_BYTES = BRAM_CAPACITY_BLOCKS * 64;

struct bram_file {
    uint8_t name[BRAM_NAME_BYTES];  // compared on all 11 bytes, no terminator
    uint8_t mode;                   // 0: 64 data bytes per block; else 32 (the protected form)
    uint16_t blocks;                // 0-125
    uint8_t data[BRAM_DATA_BYTES];  // the first blocks x 64 bytes go to the host file
};

struct bram_store {
    bram_file files[BRAM_MAX_FILES];
    int32_t count;
    uint8_t dirty;                  // set by writes, deletes, formats and the resume hook
    char blocked_path[4096];        // a file that is there but must not be replaced (unreadable, not
                                    // regular, or damaged and not movable): never saved over
    char blocked_why[64];           // which of those, for the refusal
};

extern bram_store bram;   // the program's own store: the player's saves

// The store that the functions below and the backup-RAM BIOS call work on, for
// the calling thread: `bram` unless the thread chose another. A run of the game
// that must leave the player's saves alone (the menu's preview capture, on a
// thread of its own) gives its thread a store of its own.
bram_store& bram_current();
bram_store* bram_use(bram_store* store);   // returns the store used before

// Host file. A file whose contents are damaged is moved aside to "<path>.bad"
// (or ".bad2" ... ".bad9") before anything can replace it; when that fails, or
// when the file could not be read at all or is not a regular file, it stays
// where it is and saves to that path are refused until a load succeeds. The
// message says which. A path that is a symbolic link is loaded, set aside and
// saved at the link's target.
bool bram_load(const char* path, char* err, size_t err_size);  // false: missing, damaged (complete entries kept), unreadable or refused
bool bram_save(const char* path, char* err, size_t err_size);  // through a temporary file and a replace; clears dirty

bool bram_is_dirty();
void bram_mark_dirty();
uint8_t* bram_find(const uint8_t* name, uint32_t* data_size);  // the file's data, or null
int bram_used_blocks();
uint32_t bram_data_size(uint8_t mode, uint32_t blocks);       // blocks x 32, or x 64 for mode 0

void hle_buram(m68k_context* c);   // the backup-RAM BIOS call; code in D0.w, failure = carry
