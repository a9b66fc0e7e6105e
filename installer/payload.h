// installer/payload.h — what an installer build carries after its own program:
// the game program and the file pack, appended by a build step, followed by a
// trailer that gives their sizes and a CRC-32 of every part:
//
//   [installer program][game program][file pack][trailer: game size u64,
//    pack size u64, CRC-32 of the program, of the game and of the pack (u32
//    each; all numbers least significant byte first), "CKPAYLD2"]
//
// A program without the trailer carries nothing: the uninstall-only build,
// and the "uninstall" an install writes (the program part alone).
//
// The CRCs catch a download or a copy that went wrong (bytes cut out, bytes
// changed); an installer is never checked against a published digest here,
// so a cryptographic one would buy nothing over them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int payload_trailer_size = 36;
constexpr char payload_magic[9] = "CKPAYLD2";

struct payload_info {
    bool present;                 // a valid trailer with a game program in it
    int64_t program_size;         // the installer program itself
    int64_t game_offset, game_size;
    int64_t pack_offset, pack_size;
    uint32_t program_crc, game_crc, pack_crc;
};

// The three parts, read whole.
struct payload_bytes {
    std::vector<uint8_t> program, game, pack;
};

// Reads the trailer of an open program file; false on a read error. Without
// a valid trailer the whole file is the program and present is false.
bool payload_read(int fd, payload_info* out);
// Reads every part the trailer names; false when a read fails or a part's
// CRC is not the trailer's (the file was damaged after the build made it).
bool payload_load(int fd, const payload_info& info, payload_bytes* out);
void payload_trailer(uint8_t out[payload_trailer_size], const void* program, size_t program_size, const void* game,
                     size_t game_size, const void* pack, size_t pack_size);
uint32_t payload_crc(const void* data, size_t size);
