// installer/payload.h — what an installer build carries after its own program:
// the game program and the file pack, appended by a build step, followed by a
// trailer that gives their sizes:
//
//   [installer program][game program][file pack][trailer: game size u64,
//    pack size u64 (least significant byte first), "CKPAYLD1"]
//
// A program without the trailer carries nothing: the uninstall-only build,
// and the "uninstall" an install writes (the program part alone).
#pragma once
#include <cstdint>

constexpr int payload_trailer_size = 24;
constexpr char payload_magic[9] = "CKPAYLD1";

struct payload_info {
    bool present;                 // a valid trailer with a game program in it
    int64_t program_size;         // the installer program itself
    int64_t game_offset, game_size;
    int64_t pack_offset, pack_size;
};

// Reads the trailer of an open program file; false on a read error. Without
// a valid trailer the whole file is the program and present is false.
bool payload_read(int fd, payload_info* out);
void payload_trailer(uint8_t out[payload_trailer_size], uint64_t game_size, uint64_t pack_size);
