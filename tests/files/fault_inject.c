/* tests/files/fault_inject.c — a preloaded library that makes chosen file
 * calls of the program under test fail, for the faults a test cannot cause
 * for real (an I/O error on a disk, or a full or read-only file system where
 * the test may not mount one).
 *
 * CK_FAULT holds rules separated by ';', each "call:errno:text": the call
 * fails with that errno when the file it works on has the text in its path.
 *   read     read(2) on a file descriptor           e.g. read:EIO:backup_ram.bin
 *   fsync    fsync(2) on a file descriptor          e.g. fsync:ENOSPC:/out/
 *   create   open(2)/openat(2) with O_CREAT         e.g. create:EROFS:/out/
 *   rename   rename(2), either path                 e.g. rename:EIO:/out/
 *   unlink   unlink(2) and unlinkat(2)              e.g. unlink:KILL:install.ini
 *   rmdir    rmdir(2)                               e.g. rmdir:KILL:/.local
 *   mkdir    mkdir(2)                               e.g. mkdir:EROFS:/.config
 *   symlink  symlink(2), the link's path            e.g. symlink:ENOSPC:/bin/
 * The errno KILL ends the process there with SIGKILL instead, as a crash or
 * a kill -9 would, before the call is made. KILL@N does so at the N-th call
 * that any KILL@ rule matches (counted from 1), so that a test can cut a
 * run at each of its steps in turn: "unlink:KILL@3:;rmdir:KILL@3:" ends the
 * program at its third removal of a file or folder.
 * Only the program's own calls are caught, not those the C library makes
 * inside stdio; the program's file code calls these directly. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static int errno_named(const char* name, size_t n)
{
    static const struct { const char* name; int value; } names[] = {
        {"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EROFS", EROFS}, {"EACCES", EACCES}, {"EDQUOT", EDQUOT},
    };
    for (size_t i = 0; i < sizeof names / sizeof *names; i++)
        if (strlen(names[i].name) == n && strncmp(names[i].name, name, n) == 0) return names[i].value;
    return EIO;
}

/* The errno to fail with when a rule for this call matches the path, else 0. */
static int fault_for(const char* call, const char* path)
{
    const char* rules = getenv("CK_FAULT");
    if (!rules || !path) return 0;
    size_t call_len = strlen(call);
    for (const char* r = rules; *r;) {
        const char* end = strchr(r, ';');
        size_t len = end ? (size_t)(end - r) : strlen(r);
        const char* c1 = memchr(r, ':', len);
        const char* c2 = c1 ? memchr(c1 + 1, ':', len - (size_t)(c1 + 1 - r)) : NULL;
        if (c2 && (size_t)(c1 - r) == call_len && strncmp(r, call, call_len) == 0) {
            char text[512];
            size_t tlen = len - (size_t)(c2 + 1 - r);
            if (tlen < sizeof text) {
                memcpy(text, c2 + 1, tlen);
                text[tlen] = 0;
                if (strstr(path, text)) {
                    if (c2 - c1 - 1 == 4 && strncmp(c1 + 1, "KILL", 4) == 0) raise(SIGKILL);
                    if (c2 - c1 - 1 > 5 && strncmp(c1 + 1, "KILL@", 5) == 0) {
                        static long counted;
                        if (++counted == strtol(c1 + 6, NULL, 10)) raise(SIGKILL);
                        return 0;
                    }
                    return errno_named(c1 + 1, (size_t)(c2 - c1 - 1));
                }
            }
        }
        r += len;
        if (*r == ';') r++;
    }
    return 0;
}

static int fd_fault(const char* call, int fd)
{
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n < 0) return 0;
    path[n] = 0;
    return fault_for(call, path);
}

ssize_t read(int fd, void* buf, size_t count)
{
    static ssize_t (*real)(int, void*, size_t);
    if (!real) real = (ssize_t (*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
    int e = fd_fault("read", fd);
    if (e) {
        errno = e;
        return -1;
    }
    return real(fd, buf, count);
}

int fsync(int fd)
{
    static int (*real)(int);
    if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    int e = fd_fault("fsync", fd);
    if (e) {
        errno = e;
        return -1;
    }
    return real(fd);
}

int rename(const char* from, const char* to)
{
    static int (*real)(const char*, const char*);
    if (!real) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    int e = fault_for("rename", from);
    if (!e) e = fault_for("rename", to);
    if (e) {
        errno = e;
        return -1;
    }
    return real(from, to);
}

/* A create under a faulty path fails with the rule's error: errno set, 1. */
static int refuse_create(const char* path, int flags)
{
    int e = (flags & O_CREAT) ? fault_for("create", path) : 0;
    if (e) errno = e;
    return e != 0;
}

/* The mode argument that follows the flags of a create. */
#define MODE_ARG(flags, mode)                              \
    mode_t mode = 0;                                       \
    if (flags & (O_CREAT | O_TMPFILE)) {                   \
        va_list ap;                                        \
        va_start(ap, flags);                               \
        mode = (mode_t)va_arg(ap, int);                    \
        va_end(ap);                                        \
    }

typedef int (*open_call)(const char*, int, ...);
typedef int (*openat_call)(int, const char*, int, ...);

int open(const char* path, int flags, ...)
{
    static open_call real;
    if (!real) real = (open_call)dlsym(RTLD_NEXT, "open");
    MODE_ARG(flags, mode)
    return refuse_create(path, flags) ? -1 : real(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    static open_call real;
    if (!real) real = (open_call)dlsym(RTLD_NEXT, "open64");
    MODE_ARG(flags, mode)
    return refuse_create(path, flags) ? -1 : real(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...)
{
    static openat_call real;
    if (!real) real = (openat_call)dlsym(RTLD_NEXT, "openat");
    MODE_ARG(flags, mode)
    return refuse_create(path, flags) ? -1 : real(dirfd, path, flags, mode);
}

int unlink(const char* path)
{
    static int (*real)(const char*);
    if (!real) real = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
    int e = fault_for("unlink", path);
    if (e) {
        errno = e;
        return -1;
    }
    return real(path);
}

int unlinkat(int dirfd, const char* path, int flags)
{
    static int (*real)(int, const char*, int);
    if (!real) real = (int (*)(int, const char*, int))dlsym(RTLD_NEXT, "unlinkat");
    int e = fault_for("unlink", path);
    if (e) {
        errno = e;
        return -1;
    }
    return real(dirfd, path, flags);
}

int rmdir(const char* path)
{
    static int (*real)(const char*);
    if (!real) real = (int (*)(const char*))dlsym(RTLD_NEXT, "rmdir");
    int e = fault_for("rmdir", path);
    if (e) {
        errno = e;
        return -1;
    }
    return real(path);
}

int mkdir(const char* path, mode_t mode)
{
    static int (*real)(const char*, mode_t);
    if (!real) real = (int (*)(const char*, mode_t))dlsym(RTLD_NEXT, "mkdir");
    int e = fault_for("mkdir", path);
    if (e) {
        errno = e;
        return -1;
    }
    return real(path, mode);
}

int symlink(const char* target, const char* path)
{
    static int (*real)(const char*, const char*);
    if (!real) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "symlink");
    int e = fault_for("symlink", path);
    if (e) {
        errno = e;
        return -1;
    }
    return real(target, path);
}
