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

// Temporary names begin with this, then the name they stand for and the
// writer's process id (a write removes its own when it fails;
// install_remove_leftovers and install_remove_stale those of a crash).
constexpr const char install_temp_prefix[] = ".ck-new-";

// On failure errno tells why.
int install_write_bytes(const char* folder, const char* name, const void* data, size_t size, unsigned mode);
// With every missing parent; true when it is a folder. The folders made now
// are added to *made (may be null), parents first. On failure errno tells why
// (ENOTDIR: a file stands where a folder goes).
bool install_make_folders(const char* folder, unsigned mode, std::vector<std::string>* made = nullptr);

// Files written into one folder as a set: each is staged whole under a
// temporary name, and only once every one is whole are they renamed over
// their names. What a name held before is kept under a temporary name until
// the whole set is in, so a failure at any step leaves the folder as it was.
struct install_batch {
    std::string folder;
    struct staged {
        std::string name, temp, kept;   // kept: the earlier file, while the set goes in
    };
    std::vector<staged> files;
    int result = write_done;   // the first failure, an install_write_result
    int error = 0;             // its errno
    std::string failed;        // the name it happened on
};
// Stages one file; after a failure the batch stages nothing more.
void install_batch_stage(install_batch* b, const char* name, const void* data, size_t size, unsigned mode);
// Renames the staged files into place; false, with the folder as it was and
// no staged file left, when staging or a rename failed.
bool install_batch_commit(install_batch* b);
void install_batch_discard(install_batch* b);   // the staged files go, nothing is renamed

// Removes the temporary files a crashed write left in folder (only what
// install_temp_prefix begins, plain files and links). Call it only while no
// other write can be going on there: with the install's lock held.
void install_remove_leftovers(const char* folder);
// Where others may write at the same time (the menu's folder, the desktop):
// only the temporary files for name whose writing process has ended.
void install_remove_stale(const char* folder, const char* name);

// The game program keeps a shared lock on its own file while it runs. This
// takes the exclusive one on the installed program at path: false while any
// copy of it runs. Otherwise the lock is held until install_unlock_program;
// *fd is the open file, or -1 when there is no file (nothing to wait for).
bool install_lock_program(const char* path, int* fd);
void install_unlock_program(int* fd);
