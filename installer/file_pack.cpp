// installer/file_pack.cpp — reading the file pack and unpacking it.
#include "installer/file_pack.h"
#include "installer/install_places.h"
#include "installer/install_write.h"
#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Lengths are compared first because record names point into the pack and no zero ends them.
// Letter case is ignored, so "Readme" and "README" are one name.
bool same_name(const char* a, size_t a_size, const char* b, size_t b_size)
{
    return a_size == b_size && strncasecmp(a, b, a_size) == 0;
}

}  // namespace

// A name becomes a file directly inside the install folder, so separators, control characters,
// ".." and a leading dot are refused. Lines of the list file pass through here too, before their
// names reach unlinkat.
bool pack_name_ok(const char* name, size_t size)
{
    if (!name || size == 0 || size > pack_name_max || name[0] == '.') return false;
    for (size_t i = 0; i < size; i++) {
        // Where char is signed, bytes from 0x80 up would be negative and fail the
        // control-character test; the cast lets UTF-8 names pass.
        uint8_t c = uint8_t(name[i]);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
        // The bound on i + 1 keeps the look-ahead inside the name. "a..b" is refused, "a.b" and
        // "a." are accepted.
        if (c == '.' && i + 1 < size && name[i + 1] == '.') return false;
    }
    return true;
}

// Case is ignored because, on a file system that ignores it, a shipped file in another spelling
// would overwrite the installer's own.
bool pack_name_reserved(const char* name, size_t size)
{
    for (const char* own : {game_file, uninstall_file, list_file, folders_file, WIN_INSTALL_LOCK_FILE})
        if (same_name(name, size, own, strlen(own))) return true;
    return false;
}

// Walks the pack with pack_next, the reader the unpacking uses, and accepts it only when the
// records end exactly at size. A pack of just the magic passes with no records.
bool pack_check(const uint8_t* pack, size_t size, char* err, size_t err_size)
{
    pack_reader r;
    if (!pack_begin(&r, pack, size)) {
        snprintf(err, err_size, "the pack does not begin with \"%s\"", pack_magic);
        return false;
    }
    std::vector<pack_record> seen;
    pack_record rec;
    while (pack_next(&r, &rec)) {
        std::string name(rec.name, rec.name_size);
        if (pack_name_reserved(rec.name, rec.name_size)) {
            snprintf(err, err_size, "the record \"%s\" names a file the installer writes itself", name.c_str());
            return false;
        }
        for (const pack_record& s : seen)
            if (same_name(s.name, s.name_size, rec.name, rec.name_size)) {
                snprintf(err, err_size, "the name \"%s\" is in the pack twice", name.c_str());
                return false;
            }
        seen.push_back(rec);
    }
    if (r.pos == size) return true;
    // Why the records stopped short of the end.
    const uint8_t* p = pack + r.pos;
    // pack_next leaves pos at the record it refused, so the header can be read again here. The
    // count starts at 1: after three good records the message says record 4. The tests below keep
    // pack_next's order, so the first that holds is the one that stopped it.
    size_t left = size - r.pos, n = left >= 2 ? size_t(p[0]) | size_t(p[1]) << 8 : 0, at = seen.size() + 1;
    if (left < 2)
        snprintf(err, err_size, "%zu stray byte follows the last record", left);
    else if (n > size_t(pack_name_max))
        snprintf(err, err_size, "record %zu has a name longer than %d bytes", at, pack_name_max);
    else if (6 + n > left)
        snprintf(err, err_size, "record %zu is cut short", at);
    else if (!pack_name_ok(reinterpret_cast<const char*>(p + 2), n))
        snprintf(err, err_size, "record %zu's name is not a plain file name", at);
    else
        snprintf(err, err_size, "record %zu runs past the end of the pack", at);
    return false;
}

// ended starts as true, so a reader whose pack was refused yields no records even if pack_next is
// called on it.
bool pack_begin(pack_reader* r, const uint8_t* pack, size_t size)
{
    *r = {pack, size, 4, true};
    if (!pack || size < 4 || memcmp(pack, pack_magic, 4) != 0) return false;
    r->ended = size < 6;
    return true;
}

// A record is a two-byte little-endian name length, the name, a four-byte little-endian data size
// and the data. A 5-byte name with 3 bytes of data takes 6 + 5 + 3 = 14 bytes and moves pos from 4
// to 18. out points into the pack, which must outlive it.
bool pack_next(pack_reader* r, pack_record* out)
{
    if (r->ended) return false;
    const uint8_t* p = r->pack + r->pos;
    size_t left = r->size - r->pos;
    // Set before the checks, so each early return below ends the reading for good; only a fully
    // accepted record can lift it again.
    r->ended = true;
    if (left < 2) return false;
    size_t n = size_t(p[0]) | size_t(p[1]) << 8;
    if (n > pack_name_max || 6 + n > left) return false;
    uint32_t s = uint32_t(p[2 + n]) | uint32_t(p[3 + n]) << 8 | uint32_t(p[4 + n]) << 16 | uint32_t(p[5 + n]) << 24;
    // 6 + n is known to be at most left, so this subtraction cannot wrap, whereas 6 + n + s could
    // where size_t has 32 bits.
    if (s > left - 6 - n) return false;
    // A name that could reach outside the install folder ends the pack like a
    // record that does not fit: nothing of it is written or listed.
    if (!pack_name_ok(reinterpret_cast<const char*>(p + 2), n)) return false;
    *out = {reinterpret_cast<const char*>(p + 2), uint16_t(n), p + 6 + n, s};
    r->pos += 6 + n + s;
    r->ended = r->size - r->pos < 2;
    return true;
}

// lines is emptied first, so callers that ignore the result see an unreadable file as an empty
// list.
bool list_lines_read(int dir, const char* name, size_t max_line, std::vector<std::string>* lines)
{
    lines->clear();
    // O_NOFOLLOW refuses a symbolic link in the file's place and O_NONBLOCK keeps a FIFO from
    // blocking the open. fstat then examines the opened file, not whatever the name means by then.
    int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > list_size_max) {
        close(fd);
        return false;
    }
    // Read to the end (a file that grew meanwhile is still bounded).
    std::string text;
    char buf[8192];
    ssize_t n;
    while (text.size() <= list_size_max && (n = read(fd, buf, sizeof buf)) != 0) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(buf, size_t(n));
    }
    close(fd);
    if (text.size() > list_size_max) return false;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        line.resize(line.find_first_of("\r\n") == std::string::npos ? line.size() : line.find_first_of("\r\n"));
        // The length includes a carriage return: "a.txt\r\n" measures 6 and is stored as "a.txt",
        // hence the extra byte pack_list_read allows. A longer line is skipped whole, since a
        // shortened one would name another file.
        if (end - at <= max_line) lines->push_back(line);
        at = end + 1;
    }
    return true;
}

std::vector<std::string> pack_list_read(int dir)
{
    std::vector<std::string> names, lines;
    list_lines_read(dir, list_file, pack_name_max + 1, &lines);
    for (const std::string& line : lines)
        if (pack_name_ok(line.data(), line.size()) && !pack_name_reserved(line.data(), line.size()))
            names.push_back(line);
    return names;
}

// Only absolute paths are kept; a relative one would depend on the working directory.
std::vector<std::string> made_folders_read(int dir)
{
    std::vector<std::string> made, lines;
    list_lines_read(dir, folders_file, PATH_MAX, &lines);
    for (const std::string& line : lines)
        if (!line.empty() && line[0] == '/') made.push_back(line);
    return made;
}

// The comparison is exact, so a file shipped in a new spelling counts as dropped here and
// pack_drop sorts it out. Without a valid magic there are no records, and every listed name comes
// back.
std::vector<std::string> pack_dropped(const uint8_t* pack, size_t size, int dir)
{
    std::vector<pack_record> records;
    pack_reader r;
    pack_record rec;
    if (pack_begin(&r, pack, size))
        while (pack_next(&r, &rec)) records.push_back(rec);
    std::vector<std::string> dropped;
    for (const std::string& old : pack_list_read(dir)) {
        bool shipped = false;
        for (const pack_record& c : records) shipped = shipped || std::string(c.name, c.name_size) == old;
        if (!shipped) dropped.push_back(old);
    }
    return dropped;
}

// folder and dir must be the same directory: the list is written through one, files are removed
// through the other. The new files must already be in place, because the spelling check looks them
// up on disk.
int pack_drop(const uint8_t* pack, size_t size, const char* folder, int dir, const std::vector<std::string>& dropped)
{
    if (dropped.empty()) return write_done;
    std::vector<pack_record> records;
    pack_reader r;
    pack_record rec;
    if (pack_begin(&r, pack, size))
        while (pack_next(&r, &rec)) records.push_back(rec);
    std::string list;
    for (const pack_record& c : records) list.append(c.name, c.name_size).push_back('\n');
    // A dropped file that will not go stays listed, so it stays ours.
    for (const std::string& d : dropped) {
        // Where letter case is ignored, a name shipped in another case is
        // the very file just written: it stays, listed by its new name.
        bool written = false;
        struct stat a, b;
        // Say the list held "Readme.txt" and the pack ships "README.TXT": if both reach the same
        // device and inode, the old name is neither unlinked nor listed; if they are two files,
        // the old one is removed.
        for (const pack_record& c : records)
            written = written || (same_name(c.name, c.name_size, d.data(), d.size()) &&
                                  fstatat(dir, std::string(c.name, c.name_size).c_str(), &a, AT_SYMLINK_NOFOLLOW) == 0 &&
                                  fstatat(dir, d.c_str(), &b, AT_SYMLINK_NOFOLLOW) == 0 && a.st_dev == b.st_dev &&
                                  a.st_ino == b.st_ino);
        if (!written && unlinkat(dir, d.c_str(), 0) != 0 && errno != ENOENT) list += d + "\n";
    }
    return install_write_bytes(folder, list_file, list.data(), list.size(), 0644);
}

// With write false only total is worked out. A pack without the magic counts as success with
// nothing to unpack.
bool unpack_file_pack(const uint8_t* pack, size_t size, const char* folder, bool write, uint64_t* total,
                      bool* no_space)
{
    if (total) *total = 0;
    if (no_space) *no_space = false;
    pack_reader r;
    if (!pack_begin(&r, pack, size)) return true;
    std::vector<pack_record> records;
    pack_record rec;
    while (pack_next(&r, &rec)) records.push_back(rec);
    bool ok = true;
    uint64_t sum = 0;
    for (const pack_record& c : records) sum += c.data_size;
    if (total) *total = sum;
    if (!write) return true;
    // What the earlier install listed and this pack no longer ships (an
    // update): removed once the new files are in, and listed until then.
    int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<std::string> dropped;
    // This reads the old list, so it must run before the new one replaces it below.
    if (dir >= 0) dropped = pack_dropped(pack, size, dir);
    // The list comes first: should the unpacking stop half way, an uninstall
    // still finds every file it may have written.
    std::string list;
    for (const pack_record& c : records) list.append(c.name, c.name_size).push_back('\n');
    for (const std::string& d : dropped) list += d + "\n";
    int w = install_write_bytes(folder, list_file, list.data(), list.size(), 0644);
    // Each turn judges the write before it, the first turn the list's; the last file's is judged
    // after the loop. A failure does not end the loop, so the remaining files are still tried.
    for (const pack_record& c : records) {
        if (w != write_done) ok = false;
        if (w == write_no_space && no_space) *no_space = true;
        std::string name(c.name, c.name_size);
        w = install_write_bytes(folder, name.c_str(), c.data, c.data_size, 0644);
    }
    if (w != write_done) ok = false;
    if (w == write_no_space && no_space) *no_space = true;
    // After any failed write the old files and their list entries are left as they are.
    if (ok && dir >= 0) {
        w = pack_drop(pack, size, folder, dir, dropped);
        ok = w == write_done;
        if (w == write_no_space && no_space) *no_space = true;
    }
    if (dir >= 0) close(dir);
    return ok;
}

// Unlike in unpack_file_pack, total must not be null. The caller supplies dropped, whose names
// stay in the staged list because nothing here removes those files.
void pack_stage(const uint8_t* pack, size_t size, install_batch* batch, uint64_t* total,
                const std::vector<std::string>& dropped)
{
    *total = 0;
    pack_reader r;
    if (!pack_begin(&r, pack, size)) return;
    std::vector<pack_record> records;
    pack_record rec;
    while (pack_next(&r, &rec)) records.push_back(rec);
    std::string list;
    for (const pack_record& c : records) {
        list.append(c.name, c.name_size).push_back('\n');
        *total += c.data_size;
    }
    for (const std::string& d : dropped) list += d + "\n";
    install_batch_stage(batch, list_file, list.data(), list.size(), 0644);
    for (const pack_record& c : records)
        install_batch_stage(batch, std::string(c.name, c.name_size).c_str(), c.data, c.data_size, 0644);
}
