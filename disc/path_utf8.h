// disc/path_utf8.h — open, delete and replace files by UTF-8 path.
// A path must be valid UTF-8 and fit 1024 UTF-16 code units with its terminator;
// otherwise the call fails without touching the file system.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

FILE* fopen_utf8(const char* path, const char* mode);      // null on failure
bool remove_utf8(const char* path);                        // deletes a file
bool replace_file_utf8(const char* source, const char* target);  // moves source over target
bool path_exists_utf8(const char* path);                   // something (readable or not) is there
bool utf8_path_valid(const char* path, int max_units);     // valid UTF-8 under max_units UTF-16 units (terminator included)
// The text for a message: its valid UTF-8 as it is, each other byte as \xNN
// (a window's text drops such bytes, a terminal shows them as one sign).
void utf8_shown(const char* text, char* out, size_t out_size);

// Input files. These never wait: a FIFO, device or socket is refused at once
// (opening one without a writer would block for ever), and so is a folder; a
// symbolic link to a regular file is followed. On failure, `why` gets the
// reason ("No such file or directory", "not a regular file", ...).
enum input_status : int32_t {
    input_ok = 0,
    input_missing,        // no such file (or an invalid path)
    input_not_regular,    // a folder, FIFO, device or socket
    input_unreadable,     // it is there but could not be opened or read (permissions, I/O error)
    input_too_large,      // longer than the caller accepts
};
FILE* fopen_input_utf8(const char* path, char* why, size_t why_size, input_status* status = nullptr);  // "rb"
int open_input_utf8(const char* path, char* why, size_t why_size, input_status* status = nullptr);     // fd or -1
// Reads a whole regular file of at most max_bytes into out (a read error is
// input_unreadable, never a short result).
input_status read_input_utf8(const char* path, size_t max_bytes, std::vector<uint8_t>& out, char* why, size_t why_size);

// A log written as it goes (the runner's hash log): opened in place for
// writing ("w", truncating), so it can also be a pipe or a terminal, and a
// crashed run leaves the lines written so far. A FIFO without a reader is
// refused instead of waited on, and so is a folder. Null with why on failure.
FILE* fopen_log_utf8(const char* path, char* why, size_t why_size);
