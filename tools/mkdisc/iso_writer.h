// tools/mkdisc/iso_writer.h — lays out a small ISO 9660 volume (one root
// directory, no subfolders) behind a 32 KiB system area that the caller fills.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct iso_file {
    std::string name;            // as stored, without ";1" (uppercase 8.3 or a longer name)
    std::vector<uint8_t> data;
};

// Builds the whole image: system_area (at most 32 KiB) in sectors 0-15, the
// volume descriptors, path tables, root directory and the files, each file
// starting on its own sector. False with a message when the volume does not fit.
bool iso_build(const std::vector<uint8_t>& system_area, const std::vector<iso_file>& files,
               const char* volume_id, std::vector<uint8_t>& image, char* err, size_t err_size);
