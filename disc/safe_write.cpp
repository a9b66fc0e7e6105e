// Writing through a temporary file beside the target and one rename.
#include "disc/safe_write.h"
#include "disc/path_utf8.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <climits>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

static bool say(char* err, size_t err_size, const char* path, const char* why)
{
    if (err && err_size) snprintf(err, err_size, "can't write %s: %s", path, why);
    return false;
}

// Length of the folder part of a path, its last '/' included; 0 when it has none.
static size_t folder_length(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash ? size_t(slash - path) + 1 : 0;
}

bool safe_file_resolve(const char* path, char* out, size_t out_size, char* err, size_t err_size)
{
    if (snprintf(out, out_size, "%s", path) >= int(out_size)) return say(err, err_size, path, strerror(ENAMETOOLONG));
    // Only the last part of the path decides what a rename replaces; links in
    // the folders before it are followed by the system as usual.
    for (int hops = 0;; hops++) {
        struct stat st;
        if (lstat(out, &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        if (hops == 40) return say(err, err_size, path, strerror(ELOOP));
        char link[4096];
        ssize_t n = readlink(out, link, sizeof link - 1);
        if (n < 0) return say(err, err_size, path, strerror(errno));
        link[n] = 0;
        char next[4096];
        int len = link[0] == '/' ? snprintf(next, sizeof next, "%s", link)
                                 : snprintf(next, sizeof next, "%.*s%s", int(folder_length(out)), out, link);
        if (len < 0 || size_t(len) >= sizeof next || size_t(len) >= out_size)
            return say(err, err_size, path, strerror(ENAMETOOLONG));
        memcpy(out, next, size_t(len) + 1);
    }
}

// Six characters that make the temporary file's name unique in practice; the
// exclusive create makes it certain.
static void random_tag(char out[7])
{
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    uint8_t bytes[6];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != ssize_t(sizeof bytes)) {
        static uint32_t counter;
        uint64_t x = uint64_t(time(nullptr)) ^ (uint64_t(getpid()) << 20) ^ (uint64_t(++counter) << 40) ^ uint64_t(clock());
        for (uint8_t& b : bytes) {
            x = x * 6364136223846793005ull + 1442695040888963407ull;
            b = uint8_t(x >> 56);
        }
    }
    for (int i = 0; i < 6; i++) out[i] = digits[bytes[i] % 36];
    out[6] = 0;
}

// The temporary file's stream writes through these, so the reason for the
// first failed write (a full disk, a file-size limit) is kept for the
// message: stdio keeps only the fact that a write failed.
static ssize_t temp_write(void* cookie, const char* buf, size_t size)
{
    safe_file* f = static_cast<safe_file*>(cookie);
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(f->fd, buf + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (!f->error) f->error = n < 0 ? errno : ENOSPC;
            return -1;
        }
        done += size_t(n);
    }
    return ssize_t(done);
}

static int temp_seek(void* cookie, off64_t* pos, int whence)
{
    off_t at = lseek(static_cast<safe_file*>(cookie)->fd, off_t(*pos), whence);
    if (at < 0) return -1;
    *pos = at;
    return 0;
}

static int temp_close(void* cookie)
{
    safe_file* f = static_cast<safe_file*>(cookie);
    int r = close(f->fd);
    if (r != 0 && !f->error) f->error = errno;
    f->fd = -1;
    return r;
}

// The longest name a file may have in the folder of path.
static size_t name_limit(const char* path)
{
    char folder[4096];
    size_t n = folder_length(path);
    if (n == 0) snprintf(folder, sizeof folder, ".");
    else snprintf(folder, sizeof folder, "%.*s", int(n), path);
    long limit = pathconf(folder, _PC_NAME_MAX);
    return limit > 0 ? size_t(limit) : size_t(NAME_MAX);
}

// The temporary file's path: the target's name with ".tmp-" and the tag, so
// a stray one tells whose it was. A target whose name leaves no room for
// that (a long name in Japanese) lends only as much of its name as fits,
// ended before a whole UTF-8 character: the temporary name is ours to
// choose and must always be a name the folder takes.
static bool temp_path(safe_file& f, const char* tag)
{
    const char* name = f.target + folder_length(f.target);
    const size_t suffix = strlen(".tmp-") + strlen(tag);
    const size_t limit = name_limit(f.target);
    size_t keep = strlen(name);
    if (keep + suffix > limit) {
        keep = limit > suffix ? limit - suffix : 0;
        while (keep > 0 && (uint8_t(name[keep]) & 0xC0) == 0x80) keep--;
    }
    int len = snprintf(f.temp, sizeof f.temp, "%.*s%.*s.tmp-%s", int(name - f.target), f.target, int(keep), name, tag);
    return len >= 0 && size_t(len) < sizeof f.temp;
}

// Creates the temporary file beside f.target.
static bool create_temp(safe_file& f, const struct stat* replaced, char* err, size_t err_size)
{
    int fd = -1;
    for (int attempt = 0; attempt < 32 && fd < 0; attempt++) {
        char tag[7];
        random_tag(tag);
        if (!temp_path(f, tag)) {
            f.temp[0] = 0;
            return say(err, err_size, f.path, strerror(ENAMETOOLONG));
        }
        // Exclusive and not through a link: whatever was planted at this name stays as it is.
        fd = open(f.temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        int e = errno;
        f.temp[0] = 0;
        return say(err, err_size, f.path, strerror(e));
    }
    if (replaced) fchmod(fd, replaced->st_mode & 07777);
    f.fd = fd;
    f.error = 0;
    f.fp = fopencookie(&f, "wb", cookie_io_functions_t{nullptr, temp_write, temp_seek, temp_close});
    if (!f.fp) {
        f.fd = -1;
        int e = errno;
        close(fd);
        unlink(f.temp);
        f.temp[0] = 0;
        return say(err, err_size, f.path, strerror(e));
    }
    return true;
}

static bool start(safe_file& f, const char* path, char* err, size_t err_size)
{
    f.fp = nullptr;
    f.temp[0] = 0;
    if (!path) path = "";
    snprintf(f.path, sizeof f.path, "%s", path);
    if (!utf8_path_valid(path, 1024)) return say(err, err_size, path, "not a valid path");
    return true;
}

bool safe_file_begin(safe_file& f, const char* path, char* err, size_t err_size)
{
    if (!start(f, path, err, err_size)) return false;
    if (!safe_file_resolve(f.path, f.target, sizeof f.target, err, err_size)) return false;
    struct stat st;
    bool exists = stat(f.target, &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return say(err, err_size, f.path, strerror(EISDIR));
    if (exists && !S_ISREG(st.st_mode)) return say(err, err_size, f.path, "not a regular file");
    return create_temp(f, exists ? &st : nullptr, err, err_size);
}

bool safe_file_begin_new(safe_file& f, const char* path, char* err, size_t err_size)
{
    if (!start(f, path, err, err_size)) return false;
    snprintf(f.target, sizeof f.target, "%s", f.path);
    return create_temp(f, nullptr, err, err_size);
}

void safe_file_abandon(safe_file& f)
{
    if (f.fp) fclose(f.fp);
    f.fp = nullptr;
    if (f.temp[0]) unlink(f.temp);
    f.temp[0] = 0;
}

// Syncs the folder that holds path, so the rename itself survives a crash.
// A file system that cannot sync folders (EINVAL) has nothing more to offer.
static int sync_folder(const char* path)
{
    char folder[4096];
    size_t n = folder_length(path);
    if (n == 0) snprintf(folder, sizeof folder, ".");
    else snprintf(folder, sizeof folder, "%.*s", int(n), path);
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int e = fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    close(fd);
    return e;
}

// Flushes the temporary file to the disk and closes it; 0 or the error.
static int finish_temp(safe_file& f)
{
    if (!f.fp) return 0;
    int e = 0;
    if (fflush(f.fp) != 0 || ferror(f.fp)) e = f.error ? f.error : EIO;
    if (!e && fsync(f.fd) != 0) e = errno;
    if (fclose(f.fp) != 0 && !e) e = f.error ? f.error : EIO;
    f.fp = nullptr;
    return e;
}

static bool fail_commit(safe_file& f, int e, char* err, size_t err_size)
{
    if (f.fp) fclose(f.fp);
    f.fp = nullptr;
    if (f.temp[0]) unlink(f.temp);
    f.temp[0] = 0;
    return say(err, err_size, f.path, strerror(e));
}

bool safe_file_commit(safe_file& f, char* err, size_t err_size)
{
    if (!f.fp) return say(err, err_size, f.path, "nothing was written");
    int e = finish_temp(f);
    if (!e && rename(f.temp, f.target) != 0) e = errno;
    if (e) return fail_commit(f, e, err, err_size);
    f.temp[0] = 0;
    e = sync_folder(f.target);
    if (e) return say(err, err_size, f.path, strerror(e));
    return true;
}

int safe_file_commit_new(safe_file& f, const char* name, char* err, size_t err_size)
{
    if (!f.temp[0]) {
        say(err, err_size, f.path, "nothing was written");
        return -1;
    }
    int e = finish_temp(f);
    if (e) {
        fail_commit(f, e, err, err_size);
        return -1;
    }
    // A rename that never replaces; where the file system lacks it, a hard
    // link does the same (it too fails on a name that is taken).
    if (renameat2(AT_FDCWD, f.temp, AT_FDCWD, name, RENAME_NOREPLACE) != 0) {
        e = errno;
        if (e == EINVAL || e == ENOSYS) {
            e = link(f.temp, name) == 0 ? 0 : errno;
            if (!e) unlink(f.temp);
        }
        if (e == EEXIST) return 0;
        if (e) {
            fail_commit(f, e, err, err_size);
            return -1;
        }
    }
    f.temp[0] = 0;
    e = sync_folder(name);
    if (e) {
        say(err, err_size, name, strerror(e));
        return -1;
    }
    return 1;
}

bool safe_file_write(const char* path, const void* bytes, size_t size, char* err, size_t err_size)
{
    safe_file f;
    if (!safe_file_begin(f, path, err, err_size)) return false;
    // A short write leaves the stream's error set; the commit reports it.
    if (size) fwrite(bytes, 1, size, f.fp);
    return safe_file_commit(f, err, err_size);
}
