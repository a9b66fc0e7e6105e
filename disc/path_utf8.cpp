// UTF-8 path helpers. The platform takes UTF-8 paths directly; the checks keep the
// limits of the wide-character build: valid UTF-8, under 1024 UTF-16 code units.
#include "disc/path_utf8.h"
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// Checks paths as UTF-8 before the system sees them, and opens, reads, renames and removes files
// behind that check. open_input_utf8 is the base for input: it lets through only regular files,
// and fopen_input_utf8 and read_input_utf8 build on its descriptor. Failures travel as a text and
// a status, both optional for the openers. utf8_shown serves messages instead, turning bytes that
// are not UTF-8 into readable escapes.
bool utf8_path_valid(const char* path, int max_units)
{
    if (!path) return false;
    const uint8_t* p = (const uint8_t*)path;
    int units = 0;
    while (*p) {
        uint32_t c = *p;
        int extra;
        uint32_t min;
        if (c < 0x80) { extra = 0; min = 0; }
        else if ((c & 0xE0) == 0xC0) { extra = 1; c &= 0x1F; min = 0x80; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; c &= 0x0F; min = 0x800; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; c &= 0x07; min = 0x10000; }
        else return false;
        p++;
        for (int i = 0; i < extra; i++, p++) {
            // The terminator is no continuation byte either, so a character cut short by the end
            // of the string fails here and nothing past it is read.
            if ((*p & 0xC0) != 0x80) return false;
            c = (c << 6) | (*p & 0x3F);
        }
        // The minimum refuses overlong forms: C0 AF decodes to 0x2F, below 0x80. Surrogate codes
        // and values past the Unicode range go too.
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        units += c >= 0x10000 ? 2 : 1;
        // One unit is kept for a terminator, so a limit of 1024 admits 1023 units. An empty path
        // never gets here and is valid.
        if (units + 1 > max_units) return false;
    }
    return true;
}

// The length of the valid UTF-8 character at p, 0 when none starts there.
static int utf8_char_length(const uint8_t* p)
{
    // Applies the same rules as utf8_path_valid; a change to one belongs in both.
    uint32_t c = *p;
    int extra;
    uint32_t min;
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) { extra = 1; c &= 0x1F; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { extra = 2; c &= 0x0F; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { extra = 3; c &= 0x07; min = 0x10000; }
    else return 0;
    for (int i = 1; i <= extra; i++) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return extra + 1;
}

// Copies whole characters and writes each stray byte as an escape, so 0xFF becomes the four
// characters \xFF. Null text gives an empty string.
void utf8_shown(const char* text, char* out, size_t out_size)
{
    if (!out || out_size == 0) return;
    size_t used = 0;
    const uint8_t* p = (const uint8_t*)(text ? text : "");
    while (*p) {
        int n = utf8_char_length(p);
        char escaped[5];
        const char* piece = (const char*)p;
        size_t length = size_t(n);
        if (n == 0) {
            snprintf(escaped, sizeof escaped, "\\x%02X", *p);
            piece = escaped;
            length = 4;
            n = 1;
        }
        // Stops before a piece that would not fit with the terminator, so a cut never splits a
        // character or an escape.
        if (used + length >= out_size) break;
        memcpy(out + used, piece, length);
        used += length;
        p += n;
    }
    out[used] = 0;
}

FILE* fopen_utf8(const char* path, const char* mode)
{
    if (!utf8_path_valid(path, 1024) || !mode || strlen(mode) >= 16) return nullptr;
    return fopen(path, mode);
}

bool remove_utf8(const char* path)
{
    if (!utf8_path_valid(path, 1024)) return false;
    return unlink(path) == 0;
}

// rename puts source in place of an existing target in one step, but fails when the two lie on
// different file systems.
bool replace_file_utf8(const char* source, const char* target)
{
    if (!utf8_path_valid(source, 1024) || !utf8_path_valid(target, 1024)) return false;
    return rename(source, target) == 0;
}

bool path_exists_utf8(const char* path)
{
    struct stat st;
    return utf8_path_valid(path, 1024) && stat(path, &st) == 0;
}

static void set_why(char* why, size_t why_size, const char* text)
{
    if (why && why_size) snprintf(why, why_size, "%s", text);
}

// The constant -1 lets open_input_utf8 report a failure and return it in one statement.
static int fail(input_status s, const char* text, char* why, size_t why_size, input_status* status)
{
    set_why(why, why_size, text);
    if (status) *status = s;
    return -1;
}

// The caller owns the descriptor and must close it.
int open_input_utf8(const char* path, char* why, size_t why_size, input_status* status)
{
    if (status) *status = input_ok;
    if (!utf8_path_valid(path, 1024)) return fail(input_missing, "not a valid path", why, why_size, status);
    // Non-blocking, so a FIFO without a writer opens at once instead of waiting;
    // it is then refused like any other file that is not regular.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        int e = errno;
        return fail(e == ENOENT || e == ENOTDIR ? input_missing : input_unreadable, strerror(e), why, why_size, status);
    }
    struct stat st;
    // Asking the open descriptor, not the path, makes sure that the file checked is the one that
    // will be read.
    if (fstat(fd, &st) != 0) {
        // errno is saved first because close may change it.
        int e = errno;
        close(fd);
        return fail(input_unreadable, strerror(e), why, why_size, status);
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return fail(input_not_regular, S_ISDIR(st.st_mode) ? strerror(EISDIR) : "not a regular file", why, why_size,
                    status);
    }
    // Regular files never block; reads go on in the ordinary way.
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

FILE* fopen_input_utf8(const char* path, char* why, size_t why_size, input_status* status)
{
    int fd = open_input_utf8(path, why, why_size, status);
    if (fd < 0) return nullptr;
    // On success the stream owns the descriptor and fclose releases it; on failure it is still
    // ours to close.
    FILE* f = fdopen(fd, "rb");
    if (!f) {
        int e = errno;
        close(fd);
        fail(input_unreadable, strerror(e), why, why_size, status);
    }
    return f;
}

// On any failure out is left empty, so a partly read file never reaches the caller.
input_status read_input_utf8(const char* path, size_t max_bytes, std::vector<uint8_t>& out, char* why, size_t why_size)
{
    out.clear();
    input_status status;
    int fd = open_input_utf8(path, why, why_size, &status);
    if (fd < 0) return status;
    // One byte past the limit tells an over-long file; reading stops there.
    size_t room = max_bytes < SIZE_MAX ? max_bytes + 1 : max_bytes;
    // Starts with at most 64 KiB and doubles up to room. For a limit of 100 bytes room is 101, and
    // filling it proves the file too large without reading the rest.
    out.resize(room < 65536 ? room : 65536);
    size_t got = 0;
    for (;;) {
        if (got == out.size()) {
            if (out.size() >= room) break;
            out.resize(out.size() * 2 < room ? out.size() * 2 : room);
        }
        ssize_t n = read(fd, out.data() + got, out.size() - got);
        // A signal came before any data did; the read is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int e = errno;
            close(fd);
            out.clear();
            set_why(why, why_size, strerror(e));
            return input_unreadable;
        }
        if (n == 0) break;
        got += size_t(n);
    }
    close(fd);
    if (got > max_bytes) {
        out.clear();
        set_why(why, why_size, "larger than any such file");
        return input_too_large;
    }
    out.resize(got);
    return input_ok;
}

FILE* fopen_log_utf8(const char* path, char* why, size_t why_size)
{
    if (!utf8_path_valid(path, 1024)) {
        set_why(why, why_size, "not a valid path");
        return nullptr;
    }
    // An existing file is emptied at once. Opened for writing without blocking, a FIFO that has no
    // reader fails with ENXIO instead of waiting for one.
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        set_why(why, why_size, errno == ENXIO ? "a FIFO that nothing reads" : strerror(errno));
        return nullptr;
    }
    // Back to blocking mode, so that writes to a full pipe wait instead of failing.
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE* f = fdopen(fd, "w");
    if (!f) {
        // The text is taken before close, which could overwrite errno.
        set_why(why, why_size, strerror(errno));
        close(fd);
    }
    return f;
}
