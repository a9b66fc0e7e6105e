// disc/path_utf8.h — open, delete and replace files by UTF-8 path.
// A path must be valid UTF-8 and fit 1024 UTF-16 code units with its terminator;
// otherwise the call fails without touching the file system.
#pragma once
#include <cstdio>

FILE* fopen_utf8(const char* path, const char* mode);      // null on failure
bool remove_utf8(const char* path);                        // deletes a file
bool replace_file_utf8(const char* source, const char* target);  // moves source over target
bool path_exists_utf8(const char* path);                   // something (readable or not) is there
bool utf8_path_valid(const char* path, int max_units);     // valid UTF-8 under max_units UTF-16 units (terminator included)
