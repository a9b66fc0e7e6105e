// Reading text sheets (cue, CloneCD) in pieces that know where lines begin.
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "disc/disc.h"

// Opens text sheets under a size limit and hands them out in buffer-sized pieces, remembering in
// the reader whether the last piece ended its line. On success the caller owns the stream; a
// failure after opening closes it here and sets the reason and status where given. A file of
// exactly max_bytes is accepted.
FILE* sheet_open(const char* path, uint64_t max_bytes, const char* what, char* why, size_t why_size,
                 input_status* status)
{
    FILE* fp = fopen_input_utf8(path, why, why_size, status);
    if (!fp) return nullptr;
    struct stat st;
    if (fstat(fileno(fp), &st) != 0) {
        if (why && why_size) snprintf(why, why_size, "%s", strerror(errno));
        if (status) *status = input_unreadable;
    } else if ((uint64_t)st.st_size > max_bytes) {
        if (why && why_size)
            snprintf(why, why_size, "larger than any %s (over %llu MiB)", what, (unsigned long long)(max_bytes >> 20));
        if (status) *status = input_too_large;
    } else {
        return fp;
    }
    fclose(fp);
    return nullptr;
}

// A line longer than size - 1 comes in several pieces, and only the first sets line_start. With
// size 4, "abcde\n" gives "abc", then "de\n". Returns 0 at the end of the file.
size_t sheet_next(sheet_reader& r, char* buf, size_t size, bool* line_start)
{
    if (size == 0) return 0;
    *line_start = !r.in_line;
    size_t n = 0;
    int c;
    while (n + 1 < size && (c = getc(r.fp)) != EOF) {
        buf[n++] = char(c);
        if (c == '\n') break;
    }
    buf[n] = 0;
    if (n > 0) r.in_line = buf[n - 1] != '\n';
    return n;
}

// Continuation pieces are skipped, so the tail of an overlong line is never taken for a line of
// its own.
bool sheet_next_line(sheet_reader& r, char* buf, size_t size)
{
    bool start;
    while (sheet_next(r, buf, size, &start))
        if (start) return true;
    return false;
}

void disc_open_failed(char* err, size_t err_size, const char* path, input_status status, const char* why)
{
    // A missing file, or one that opened but did not decode, needs no reason.
    if (status == input_missing || status == input_ok || !why || !why[0]) disc_error(err, err_size, "can't open %s", path);
    else disc_error(err, err_size, "can't open %s: %s", path, why);
}
