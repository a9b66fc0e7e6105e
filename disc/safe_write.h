// disc/safe_write.h — writing a file so that a failure never costs the file it
// replaces, and nothing that is not ours is ever written or replaced.
//
// The bytes go into a new temporary file beside the target, created
// exclusively under a unique name (never through a planted link; the target's
// name and ".tmp-" and six characters, the name shortened where the folder's
// limit on a name's length leaves no room for all of it), flushed to
// the disk, and moved over the target in one rename; then the folder is
// synced, so a crash or power loss leaves the old file or the new one, whole.
// A target that is a symbolic link is written at the link's final target, so
// the link stays and its target is updated. A target that is a folder or any
// other file that is not regular is refused and left as it is. A file that is
// replaced keeps its permission bits.
//
// Every failure gives false and one line of text, "can't write PATH: why".
//
//   safe_file f;
//   if (!safe_file_begin(f, path, err, sizeof err)) ...   // nothing was created
//   fwrite(..., f.fp);                                     // any stdio calls, fseek too
//   if (!safe_file_commit(f, err, sizeof err)) ...        // the old file is as it was
//
// or, for bytes already in memory, safe_file_write(path, bytes, size, err, size).
#pragma once
#include <cstddef>
#include <cstdio>

struct safe_file {
    FILE* fp = nullptr;          // the temporary file, open for writing ("wb"); not a descriptor's stream
    int fd = -1;                 // its descriptor
    int error = 0;               // the first write error (errno), kept for the message
    char path[4096] = "";        // the path as given, for messages
    char target[4096] = "";      // where the file lands: the path with its links followed
    char temp[4096 + 32] = "";   // the temporary file beside the target
};

bool safe_file_begin(safe_file& f, const char* path, char* err, size_t err_size);
// Flushes and syncs the temporary file, moves it over the target and syncs the
// folder. False when any step failed; the temporary file is gone either way.
bool safe_file_commit(safe_file& f, char* err, size_t err_size);
void safe_file_abandon(safe_file& f);   // closes and deletes the temporary file; the target is untouched
bool safe_file_write(const char* path, const void* bytes, size_t size, char* err, size_t err_size);

// A new file that must never replace another (a picture named for the time):
// the temporary file is made in path's folder without following a link at
// path, and the commit gives it a name only where no file (or link) has it yet.
bool safe_file_begin_new(safe_file& f, const char* path, char* err, size_t err_size);
// 1: the file now has that name. 0: the name is taken; the temporary file stays
// for another name (or safe_file_abandon). -1: failed; the temporary file is gone.
// The name must be in the same folder as the path given to the begin.
int safe_file_commit_new(safe_file& f, const char* name, char* err, size_t err_size);

// Where a write to path would land: its symbolic links followed to the end
// (the last may be dangling: the file is then created there). False for a
// loop of links or a path that does not fit.
bool safe_file_resolve(const char* path, char* out, size_t out_size, char* err, size_t err_size);
