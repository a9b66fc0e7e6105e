// Small CD CHDs made with our own writer, and copies of them whose header claims what
// no file of theirs holds: for the reader's bounds and as fuzz seeds.
#pragma once
#include <cstddef>
#include <cstdint>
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
