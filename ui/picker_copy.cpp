// ui/picker_copy.cpp — copying the chosen image and its track files into
// "disc/", a step at a time so the window stays alive. Every file goes through
// a temporary file beside its destination and is renamed into place once
// whole; "disc/disc.txt", which makes the copy the program's disc, is written
// last, so a copy that fails is never used.
#include "disc/disc.h"
#include "disc/path_utf8.h"
#include "platform/platform.h"
#include "ui/picker.h"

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

// The step buffer, made once.
uint8_t* chunk_buffer()
{
    static uint8_t* buffer = static_cast<uint8_t*>(malloc(picker_chunk));
    return buffer;
}

// Opens a new temporary file beside dest for writing; its name goes to picker.dest_temp.
FILE* open_temp(const char* dest)
{
    if (snprintf(picker.dest_temp, sizeof picker.dest_temp, "%s.XXXXXX", dest) >= int(sizeof picker.dest_temp))
        return nullptr;
    int fd = mkstemp(picker.dest_temp);
    if (fd < 0) {
        picker.dest_temp[0] = 0;
        return nullptr;
    }
    fchmod(fd, 0644);   // an ordinary file once it is in place
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        unlink(picker.dest_temp);
        picker.dest_temp[0] = 0;
    }
    return f;
}

// Flushes the temporary file to the disk and moves it over dest.
bool finish_temp(const char* dest)
{
    FILE* f = picker.dest;
    picker.dest = nullptr;
    bool ok = fflush(f) == 0 && fsync(fileno(f)) == 0;
    ok = fclose(f) == 0 && ok;
    ok = ok && replace_file_utf8(picker.dest_temp, dest);
    if (!ok) unlink(picker.dest_temp);
    picker.dest_temp[0] = 0;
    return ok;
}

// Closes and deletes a temporary file that will not be finished.
void drop_temp()
{
    if (picker.dest) fclose(picker.dest);
    picker.dest = nullptr;
    if (picker.dest_temp[0]) unlink(picker.dest_temp);
    picker.dest_temp[0] = 0;
}

// A cue sheet, rewritten so its FILE lines name the copies beside it: the name
// cut after its last '/' or '\', the rest of the line kept. Other lines are
// copied as they are.
bool copy_cue(const char* src, const char* dest)
{
    FILE* in = fopen_utf8(src, "rb");
    if (!in) return false;
    picker.dest = open_temp(dest);
    if (!picker.dest) {
        fclose(in);
        return false;
    }
    char line[1200];
    bool ok = true;
    while (ok && fgets(line, sizeof line, in)) {
        const char* name;
        const char* rest;
        size_t length;
        if (cue_file_name(line, &name, &length, &rest)) {
            const char* base = name;
            for (size_t i = 0; i < length; i++)
                if (name[i] == '/' || name[i] == '\\') base = name + i + 1;
            ok = fprintf(picker.dest, "FILE \"%.*s\"%s", int(length - size_t(base - name)), base, rest) > 0;
        } else {
            ok = fputs(line, picker.dest) >= 0;
        }
    }
    ok = ok && !ferror(in);
    fclose(in);
    if (!ok) {
        drop_temp();
        return false;
    }
    return finish_temp(dest);
}

// "disc/disc.txt": the image's base name and a line feed.
bool write_disc_txt()
{
    static const char list[] = "disc/disc.txt";
    picker.dest = open_temp(list);
    if (!picker.dest) return false;
    if (fprintf(picker.dest, "%s\n", picker.image_name) <= 0) {
        drop_temp();
        return false;
    }
    return finish_temp(list);
}

}  // namespace

bool picker_begin_copy()
{
    picker_copy_abort();
    picker.file_count = disc_list_files(picker.image_path, picker.files, picker_max_files);
    // Every copy lands in "disc/" under its base name: a name that would
    // reach outside it, or two files of one base name, which would overwrite
    // each other, make the image one that cannot be copied.
    for (int i = 0; i < picker.file_count; i++) {
        const char* name = base_name(picker.files[i]);
        if (!name_fits_folder(name)) return false;
        for (int j = 0; j < i; j++)
            if (strcmp(base_name(picker.files[j]), name) == 0) return false;
    }
    const char* image = base_name(picker.image_path);
    if (!name_fits_folder(image)) return false;
    win_make_dir("disc");
    picker.copied = 0;
    picker.total = 0;
    for (int i = 0; i < picker.file_count; i++) {
        FILE* f = fopen_utf8(picker.files[i], "rb");
        if (!f) return false;
        struct stat st;
        bool regular = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
        fclose(f);
        if (!regular) return false;
        picker.total += int64_t(st.st_size);
    }
    memcpy(picker.image_name, image, strlen(image) + 1);
    picker.file_index = 0;
    return chunk_buffer() != nullptr;
}

int32_t picker_copy_one()
{
    if (picker.file_index >= picker.file_count) {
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
        picker.source = fopen_utf8(src, "rb");
        if (!picker.source) return -1;
        picker.dest = open_temp(dest);
        if (!picker.dest) return -1;
    }
    uint8_t* buffer = chunk_buffer();
    size_t n = fread(buffer, 1, picker_chunk, picker.source);
    if (n > 0 && fwrite(buffer, 1, n, picker.dest) != n) return -1;
    picker.copied += int64_t(n);
    if (n < size_t(picker_chunk)) {
        // A short read ends the file only when it is the end, not an error.
        if (ferror(picker.source)) return -1;
        fclose(picker.source);
        picker.source = nullptr;
        if (!finish_temp(dest)) return -1;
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
