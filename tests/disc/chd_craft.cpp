/*
 * Builds a small CHD in memory, alters copies of it by writing big-endian fields straight into the
 * bytes, and opens a CHD through a stream that counts what is read. The altering functions take
 * the file by value, so one good CHD can seed many variants. No checksum is recomputed after a
 * change.
 */
#include "chd_craft.h"

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "disc_fixtures.h"

std::vector<uint8_t> chd_small_cd(const char* codecs)
{
    scratch_dir d;
    std::vector<uint8_t> bin;
    build_mode1_sectors(build_iso_volume({{"OPN.STM", std::vector<uint8_t>(3000, 0x5A)}}, 24), bin);
    // The audio follows the 24 data sectors directly, which is why the cue sheet puts track 2 at
    // 00:00:24.
    for (int i = 0; i < 8 * 2352; i++) bin.push_back((uint8_t)(i * 7 / 5));
    write_bytes(d.file("small.bin"), bin);
    d.text("small.cue", "FILE \"small.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                        "  TRACK 02 AUDIO\n    INDEX 01 00:00:24\n");
    make_chd(d.file("small.cue"), d.file("small.chd"), codecs);
    return read_bytes(d.file("small.chd"));
}

uint64_t chd_field(const std::vector<uint8_t>& chd, size_t at, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; i++) v = v << 8 | chd[at + (size_t)i];
    return v;
}

void chd_set_field(std::vector<uint8_t>& chd, size_t at, int bytes, uint64_t value)
{
    // The highest byte goes first: with 4 bytes the shifts are 24, 16, 8 and 0. Bits above the
    // field's width are dropped.
    for (int i = 0; i < bytes; i++) chd[at + (size_t)i] = (uint8_t)(value >> (8 * (bytes - 1 - i)));
}

std::vector<uint8_t> chd_claiming_hunks(std::vector<uint8_t> chd, uint64_t hunks)
{
    chd_set_field(chd, 32, 8, hunks * chd_field(chd, 56, 4));
    return chd;
}

std::vector<uint8_t> chd_with_more_metadata(std::vector<uint8_t> chd, uint32_t items, bool ring)
{
    // The last item of the chain as written: its next field is where the new ones hang.
    uint64_t link = 48;
    // The walk stops at a next field of 0, so the chain passed in must end. With no metadata at
    // all, link stays at the header's own field, 48.
    for (uint64_t at = chd_field(chd, 48, 8); at != 0; at = chd_field(chd, at + 8, 8)) link = at + 8;
    uint64_t first = chd.size();
    chd_set_field(chd, (size_t)link, 8, first);
    static const char text[] = "EXTRA";
    for (uint32_t i = 0; i < items; i++) {
        size_t at = chd.size();
        chd.resize(at + 16 + sizeof text);
        chd_set_field(chd, at, 4, 0x58545241);  // "XTRA"
        chd_set_field(chd, at + 4, 4, sizeof text);
        // Each item takes 22 bytes, a 16-byte header and "EXTRA" with its NUL, so the next one
        // starts where this one ends.
        uint64_t next = i + 1 < items ? at + 16 + sizeof text : ring ? first : 0;
        chd_set_field(chd, at + 8, 8, next);
        memcpy(&chd[at + 16], text, sizeof text);
    }
    return chd;
}

namespace {

// The stream owns the cookie and its descriptor; the counter is the caller's and must outlive the
// stream.
struct counting_cookie {
    int fd;
    uint64_t* bytes_read;
};

ssize_t counting_read(void* c, char* buf, size_t size)
{
    counting_cookie* k = (counting_cookie*)c;
    ssize_t n = read(k->fd, buf, size);
    // End of file (0) and errors (-1) leave the count alone.
    if (n > 0) *k->bytes_read += (uint64_t)n;
    return n;
}

int counting_seek(void* c, off64_t* pos, int whence)
{
    off64_t at = lseek64(((counting_cookie*)c)->fd, *pos, whence);
    if (at < 0) return -1;
    *pos = at;
    return 0;
}

int counting_close(void* c)
{
    counting_cookie* k = (counting_cookie*)c;
    int r = close(k->fd);
    delete k;
    return r;
}

}  // namespace

FILE* chd_counting_open(const char* path, uint64_t* bytes_read)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    counting_cookie* k = new counting_cookie{fd, bytes_read};
    FILE* fp = fopencookie(k, "rb", cookie_io_functions_t{counting_read, nullptr, counting_seek, counting_close});
    // Without a stream, counting_close will not run, so both are released here.
    if (!fp) {
        close(fd);
        delete k;
        return nullptr;
    }
    setvbuf(fp, nullptr, _IONBF, 0);
    return fp;
}
