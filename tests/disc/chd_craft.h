// Small CD CHDs made with our own writer, and copies of them whose header claims what
// no file of theirs holds: for the reader's bounds and as fuzz seeds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// A disc of 24 data sectors and 8 audio sectors in eight-frame hunks, with the codec
// list given ("cdzl", "none" and the like). Fails the program loudly.
std::vector<uint8_t> chd_small_cd(const char* codecs);

// Big-endian header fields: the total bytes at 32, the map at 40, the metadata at 48,
// the hunk size at 56.
uint64_t chd_field(const std::vector<uint8_t>& chd, size_t at, int bytes);
void chd_set_field(std::vector<uint8_t>& chd, size_t at, int bytes, uint64_t value);

// A copy whose header claims the given number of hunks (the total bytes raised), and
// nothing else changed.
std::vector<uint8_t> chd_claiming_hunks(std::vector<uint8_t> chd, uint64_t hunks);

// A copy with `items` metadata items of another tag added behind its own chain; with
// `ring` the last of them leads back to the first added instead of ending the chain.
std::vector<uint8_t> chd_with_more_metadata(std::vector<uint8_t> chd, uint32_t items, bool ring);

// The file opened for reading through a stream that adds the bytes read from it to
// *bytes_read. It reads unbuffered, so the count is what the reader asked for, not what
// a buffer fetched ahead. Null when the file does not open.
FILE* chd_counting_open(const char* path, uint64_t* bytes_read);
