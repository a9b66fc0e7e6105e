// installer/payload.cpp — the payload trailer at the end of an installer build.
#include "installer/payload.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// Builds, finds and verifies the trailer behind an installer's program. payload_read takes the
// last 36 bytes and works out where each part starts from the file's size; payload_load then reads
// the parts at those offsets and checks their CRCs, so it needs the info payload_read gave for the
// same file. Numbers are taken apart and joined byte by byte, which keeps the layout independent
// of the machine's byte order.
uint64_t get_le(const uint8_t* p, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; i--) v = v << 8 | p[i];
    return v;
}

void put_le(uint8_t* p, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; i++) p[i] = uint8_t(v >> (8 * i));
}

bool read_at(int fd, int64_t offset, int64_t size, std::vector<uint8_t>& out)
{
    out.resize(size_t(size));
    size_t done = 0;
    while (done < out.size()) {
        ssize_t r = pread(fd, out.data() + done, out.size() - done, offset + int64_t(done));
        if (r < 0 && errno == EINTR) continue;
        // Zero means the file ended before the part did, which counts as a failure too.
        if (r <= 0) return false;
        done += size_t(r);
    }
    return true;
}

}  // namespace

uint32_t payload_crc(const void* data, size_t size)
{
    // crc32_z takes a size_t length, so a large part's size is not cut to 32 bits.
    return uint32_t(crc32_z(crc32_z(0, nullptr, 0), static_cast<const Bytef*>(data), size));
}

void payload_trailer(uint8_t out[payload_trailer_size], const void* program, size_t program_size, const void* game,
                     size_t game_size, const void* pack, size_t pack_size)
{
    put_le(out, game_size, 8);
    put_le(out + 8, pack_size, 8);
    put_le(out + 16, payload_crc(program, program_size), 4);
    put_le(out + 20, payload_crc(game, game_size), 4);
    put_le(out + 24, payload_crc(pack, pack_size), 4);
    memcpy(out + 28, payload_magic, 8);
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
    if (memcmp(t + 28, payload_magic, 8) != 0) return true;
    uint64_t game = get_le(t, 8), pack = get_le(t + 8, 8);
    // The pack is compared with what the game leaves, because game + pack could wrap around 64
    // bits and seem to fit.
    uint64_t room = uint64_t(file_size - payload_trailer_size);
    // Sizes that do not fit the file are no payload at all.
    if (game > room || pack > room - game || game == 0) return true;
    out->present = true;
    // In a file of 1036 bytes room is 1000; a game of 600 and a pack of 300 leave a program of
    // 100, so the game starts at 100 and the pack at 700.
    out->program_size = int64_t(room - game - pack);
    out->game_offset = out->program_size;
    out->game_size = int64_t(game);
    out->pack_offset = out->game_offset + out->game_size;
    out->pack_size = int64_t(pack);
    out->program_crc = uint32_t(get_le(t + 16, 4));
    out->game_crc = uint32_t(get_le(t + 20, 4));
    out->pack_crc = uint32_t(get_le(t + 24, 4));
    return true;
}

bool payload_load(int fd, const payload_info& info, payload_bytes* out)
{
    if (!info.present) return false;
    // Stops at the first failure, so after false out may be partly filled.
    return read_at(fd, 0, info.program_size, out->program) &&
           payload_crc(out->program.data(), out->program.size()) == info.program_crc &&
           read_at(fd, info.game_offset, info.game_size, out->game) &&
           payload_crc(out->game.data(), out->game.size()) == info.game_crc &&
           read_at(fd, info.pack_offset, info.pack_size, out->pack) &&
           payload_crc(out->pack.data(), out->pack.size()) == info.pack_crc;
}
