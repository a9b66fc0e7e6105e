// screens/picker_copy.cpp — copying the chosen image and its track files into
// "disc/", a step at a time so the window stays alive. Every file goes through
// a temporary file beside its destination and is renamed into place once
// whole; "disc/disc.txt", which makes the copy the program's disc, is written
// last, so a copy that fails is never used.
#include "disc/disc.h"
#include "disc/path_utf8.h"
#include "platform/platform.h"
#include "screens/picker.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The name after the last '/' or '\'.
const char* base_name(const char* path)
{
    const char* base = path;
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

// A name that can stand inside "disc/" without reaching anywhere else or
// taking the place of the list file.
bool name_fits_folder(const char* name)
{
    return name[0] && strcmp(name, ".") != 0 && strcmp(name, "..") != 0 && strcmp(name, "disc.txt") != 0 &&
           strlen(name) < 256;
}

bool failed(const char* text);

// A name the copy cannot give a file in "disc/", said as such: no disk space
// would help.
bool name_refused(const char* name)
{
    char text[sizeof picker.reason];
    if (!strcmp(name, "disc.txt"))
        snprintf(text, sizeof text, "the disc names a file disc.txt, the name its copy keeps for the list of the disc");
    else if (strlen(name) >= 256)
        snprintf(text, sizeof text, "the disc names a file whose name is longer than 255 bytes");
    else snprintf(text, sizeof text, "the disc names \"%s\", which is no name of a file", name);
    return failed(text);
}

// The step buffer, made once.
uint8_t* chunk_buffer()
{
    static uint8_t* buffer = static_cast<uint8_t*>(malloc(picker_chunk));
    return buffer;
}

// Why the copy failed, for the page and standard error: the safe write's
// "can't write PATH: why", or the same for a file that could not be read.
bool failed(const char* text)
{
    fprintf(stderr, "copperkettle: %s\n", text);
    picker.failure = picker_failed_said;
    snprintf(picker.reason, sizeof picker.reason, "%s", text);
    // The page's sentence starts with a capital.
    if (picker.reason[0] >= 'a' && picker.reason[0] <= 'z') picker.reason[0] = char(picker.reason[0] - 'a' + 'A');
    size_t n = strlen(picker.reason);
    if (n + 1 < sizeof picker.reason && n > 0 && picker.reason[n - 1] != '.') memcpy(picker.reason + n, ".", 2);
    return false;
}

bool read_failed(const char* path, const char* why)
{
    char text[sizeof picker.reason];
    snprintf(text, sizeof text, "can't read %s: %s", base_name(path), why);
    return failed(text);
}

// Opens a new temporary file beside dest for writing (picker.dest).
bool open_temp(const char* dest)
{
    char err[sizeof picker.reason];
    return safe_file_begin(picker.dest, dest, err, sizeof err) || failed(err);
}

// Flushes the temporary file to the disk and moves it over dest.
bool finish_temp()
{
    char err[sizeof picker.reason];
    return safe_file_commit(picker.dest, err, sizeof err) || failed(err);
}

// Opens a file of the image for reading; false with the reason kept.
FILE* open_source(const char* path)
{
    char why[256] = "";
    FILE* f = fopen_input_utf8(path, why, sizeof why);
    if (!f) read_failed(path, why[0] ? why : strerror(errno));
    return f;
}

// Closes and deletes a temporary file that will not be finished.
void drop_temp()
{
    safe_file_abandon(picker.dest);
}

// A cue sheet, rewritten so its FILE lines name the copies beside it: the name
// cut after its last '/' or '\', the rest of the line kept. Other lines are
// copied as they are.
bool copy_cue(const char* src, const char* dest)
{
    FILE* in = open_source(src);
    if (!in) return false;
    if (!open_temp(dest)) {
        fclose(in);
        return false;
    }
    FILE* out = picker.dest.fp;
    // Lines are copied whole, in pieces; only a line's first piece can be a
    // FILE line, as the disc layer reads it.
    char line[1200];
    sheet_reader sheet = {in, false};
    bool ok = true, start;
    size_t n;
    while (ok && (n = sheet_next(sheet, line, sizeof line, &start)) > 0) {
        const char* name;
        const char* rest;
        size_t length;
        if (start && cue_file_name(line, &name, &length, &rest)) {
            const char* base = name;
            for (size_t i = 0; i < length; i++)
                if (name[i] == '/' || name[i] == '\\') base = name + i + 1;
            // The rest of the line by its length, not as text: a NUL byte in it must
            // not cut the line short and join the next one to it.
            size_t rest_length = size_t(line + n - rest);
            ok = fprintf(out, "FILE \"%.*s\"", int(length - size_t(base - name)), base) > 0 &&
                 fwrite(rest, 1, rest_length, out) == rest_length;
        } else {
            ok = fwrite(line, 1, n, out) == n;
        }
    }
    const int read_error = ferror(in) ? (errno ? errno : EIO) : 0;
    fclose(in);
    if (read_error) {
        drop_temp();
        return read_failed(src, strerror(read_error));
    }
    // A failed write is kept by the stream; the commit says why.
    return finish_temp();
}

// "disc/disc.txt": the image's base name and a line feed.
bool write_disc_txt()
{
    static const char list[] = "disc/disc.txt";
    if (!open_temp(list)) return false;
    // A failed write is kept by the stream; the commit says why.
    fprintf(picker.dest.fp, "%s\n", picker.image_name);
    return finish_temp();
}

// Whether two paths name one file (the same file reached by two spellings, or by a link).
bool same_file(const char* a, const char* b)
{
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The copy, opened as the program will open it: one that does not open is a
// failed copy, and "disc/disc.txt" must not name it.
bool copy_opens()
{
    char path[600], err[256];
    snprintf(path, sizeof path, "disc/%s", picker.image_name);
    if (!disc_open(path, err, sizeof err)) {
        fprintf(stderr, "copperkettle: the copied disc doesn't open: %s\n", err);
        return false;
    }
    disc_close();
    return true;
}

}  // namespace

bool picker_begin_copy()
{
    picker_copy_abort();
    picker.failure = picker_failed_writing;
    picker.file_count = disc_list_files(picker.image_path, picker.files, picker_max_files);
    // Every copy lands in "disc/" under its base name: a name that would reach
    // outside it makes the image one that cannot be copied. A file the sheet
    // names twice (two tracks of one BIN on two FILE lines) is copied once;
    // two different files of one base name would overwrite each other.
    for (int i = 0; i < picker.file_count; i++) {
        const char* name = base_name(picker.files[i]);
        if (!name_fits_folder(name)) return name_refused(name);
        for (int j = 0; j < i; j++) {
            if (strcmp(base_name(picker.files[j]), name) != 0) continue;
            if (!same_file(picker.files[j], picker.files[i])) {
                picker.failure = picker_failed_same_name;
                return false;
            }
            memmove(picker.files[i], picker.files[i + 1], sizeof picker.files[0] * size_t(picker.file_count - i - 1));
            picker.file_count--;
            i--;
            break;
        }
    }
    const char* image = base_name(picker.image_path);
    if (!name_fits_folder(image)) return name_refused(image);
    char why[256];
    if (!win_make_dir("disc", why, sizeof why)) {
        char text[sizeof picker.reason];
        snprintf(text, sizeof text, "can't make the folder disc: %s", why);
        return failed(text);
    }
    picker.copied = 0;
    picker.total = 0;
    for (int i = 0; i < picker.file_count; i++) {
        // Regular files only, opened without waiting on a FIFO or device.
        FILE* f = open_source(picker.files[i]);
        if (!f) return false;
        struct stat st;
        bool known = fstat(fileno(f), &st) == 0;
        fclose(f);
        if (!known) return false;
        picker.total += int64_t(st.st_size);
    }
    memcpy(picker.image_name, image, strlen(image) + 1);
    picker.file_index = 0;
    return chunk_buffer() != nullptr;
}

int32_t picker_copy_one()
{
    if (picker.file_index >= picker.file_count) {
        if (!copy_opens()) {
            picker.failure = picker_failed_copy_unopened;
            return -1;
        }
        if (!write_disc_txt()) return -1;
        // New previews come from the new disc.
        remove("preview_cache.bin");
        return 1;
    }
    const char* src = picker.files[picker.file_index];
    char dest[1300];
    snprintf(dest, sizeof dest, "disc/%s", base_name(src));
    // Sheets by extension in any letter case, as the disc layer reads them.
    if (disc_ext_is(src, "cue")) {
        if (!copy_cue(src, dest)) return -1;
        picker.file_index++;
        return 0;
    }
    if (!picker.source) {
        picker.source = open_source(src);
        if (!picker.source) return -1;
        if (!open_temp(dest)) return -1;
    }
    uint8_t* buffer = chunk_buffer();
    size_t n = fread(buffer, 1, picker_chunk, picker.source);
    const int read_error = ferror(picker.source) ? (errno ? errno : EIO) : 0;
    if (n > 0 && fwrite(buffer, 1, n, picker.dest.fp) != n) {
        // The stream keeps the first write error's reason.
        char text[sizeof dest + 64];
        snprintf(text, sizeof text, "can't write %s: %s", dest, strerror(picker.dest.error ? picker.dest.error : EIO));
        failed(text);
        return -1;
    }
    picker.copied += int64_t(n);
    if (n < size_t(picker_chunk)) {
        // A short read ends the file only when it is the end, not an error.
        if (read_error) {
            read_failed(src, strerror(read_error));
            return -1;
        }
        fclose(picker.source);
        picker.source = nullptr;
        if (!finish_temp()) return -1;
        picker.file_index++;
    }
    return 0;
}

int32_t picker_copy_step()
{
    for (int i = 0; i < picker_steps_per_frame; i++) {
        int32_t r = picker_copy_one();
        if (r != 0) return r;
    }
    return 0;
}

void picker_copy_abort()
{
    if (picker.source) fclose(picker.source);
    picker.source = nullptr;
    drop_temp();
}
