// installer/install_write.h — installed files are written whole or not at all:
// into a temporary file created beside the target, made durable, then renamed
// over the name. An old file, even a program that is running, stays intact
// until that moment, so an update is safe while the game runs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum install_write_result : int {
    write_done = 0,
    write_cant_create = 1,   // no file could be made in the folder, or the rename failed
    write_short = 2,         // the bytes did not all reach the disk
    write_no_space = 3,      // ... because the disk or the user's quota is full, or the file too big for it
};

// Temporary names begin with this (a write removes its own when it fails).
constexpr const char install_temp_prefix[] = ".ck-new-";

int install_write_bytes(const char* folder, const char* name, const void* data, size_t size, unsigned mode);
// With every missing parent; true when it is a folder. The folders made now
// are added to *made (may be null), parents first.
bool install_make_folders(const char* folder, unsigned mode, std::vector<std::string>* made = nullptr);

// The game program keeps a shared lock on its own file while it runs. This
// takes the exclusive one on the installed program at path: false while any
// copy of it runs. Otherwise the lock is held until install_unlock_program;
// *fd is the open file, or -1 when there is no file (nothing to wait for).
bool install_lock_program(const char* path, int* fd);
void install_unlock_program(int* fd);
