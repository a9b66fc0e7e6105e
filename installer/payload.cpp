// installer/payload.cpp — the payload trailer at the end of an installer build.
#include "installer/payload.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

uint64_t get64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--) v = v << 8 | p[i];
    return v;
}

void put64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; i++) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

void payload_trailer(uint8_t out[payload_trailer_size], uint64_t game_size, uint64_t pack_size)
{
    put64(out, game_size);
    put64(out + 8, pack_size);
    memcpy(out + 16, payload_magic, 8);
}

bool payload_read(int fd, payload_info* out)
{
    *out = {};
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    const int64_t file_size = st.st_size;
    out->program_size = file_size;
    if (file_size < payload_trailer_size) return true;
    uint8_t t[payload_trailer_size];
    ssize_t got;
    while ((got = pread(fd, t, sizeof t, file_size - payload_trailer_size)) < 0 && errno == EINTR) {
    }
    if (got != payload_trailer_size) return false;
    if (memcmp(t + 16, payload_magic, 8) != 0) return true;
    uint64_t game = get64(t), pack = get64(t + 8);
    uint64_t room = uint64_t(file_size - payload_trailer_size);
    // Sizes that do not fit the file are no payload at all.
    if (game > room || pack > room - game || game == 0) return true;
    out->present = true;
    out->program_size = int64_t(room - game - pack);
    out->game_offset = out->program_size;
    out->game_size = int64_t(game);
    out->pack_offset = out->game_offset + out->game_size;
    out->pack_size = int64_t(pack);
    return true;
}
