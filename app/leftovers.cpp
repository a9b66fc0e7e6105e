// app/leftovers.cpp — a write killed between the creation of its temporary
// file and the rename leaves "NAME.tmp-XXXXXX" (a state is 1.2 MB) that
// nothing else would ever remove. Only the exact temporary names of the
// program's own files go: a user's file with a look-alike name stays.
#include "app/leftovers.h"
#include "app/app_run.h"
#include "app/previews.h"
#include "app/screenshot.h"
#include "disc/disc.h"
#include "screens/picker.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The safe writer's tag: ".tmp-" and six lower-case letters or digits, the whole rest of the name.
bool is_temp_tag(const char* tail)
{
    if (strncmp(tail, ".tmp-", 5) != 0) return false;
    for (int i = 5; i < 11; i++)
        if (!(islower((unsigned char)tail[i]) || isdigit((unsigned char)tail[i]))) return false;
    return tail[11] == 0;
}

bool digits(const char* s, int n)
{
    for (int i = 0; i < n; i++)
        if (!isdigit((unsigned char)s[i])) return false;
    return true;
}

// The temporary of one of the working folder's own files.
bool own_file_temp(const char* name)
{
    for (const char* own : {SETTINGS_FILE, BRAM_FILE, PREVIEW_CACHE_FILE}) {
        size_t n = strlen(own);
        if (strncmp(name, own, n) == 0 && is_temp_tag(name + n)) return true;
    }
    return false;
}

// "slotN.state" and its tag.
bool slot_temp(const char* name)
{
    for (int32_t slot = 0; slot < SAVE_SLOTS; slot++) {
        char own[32];
        int n = snprintf(own, sizeof own, "slot%d.state", slot);
        if (strncmp(name, own, size_t(n)) == 0 && is_temp_tag(name + n)) return true;
    }
    return false;
}

// A screenshot's temporary: "vasko_YYYYMMDD_HHMMSS.bmp", or "..._N.bmp" for a
// later one in the same second, and its tag.
bool screenshot_temp(const char* name)
{
    if (strncmp(name, "vasko_", 6) != 0 || !digits(name + 6, 8) || name[14] != '_' || !digits(name + 15, 6))
        return false;
    const char* rest = name + 21;
    if (*rest == '_' && isdigit((unsigned char)rest[1]))
        for (rest++; isdigit((unsigned char)*rest);) rest++;
    return strncmp(rest, ".bmp", 4) == 0 && is_temp_tag(rest + 4);
}

// A copy's temporary: any name and its tag.
bool copy_temp(const char* name)
{
    size_t n = strlen(name);
    return n > 11 && is_temp_tag(name + n - 11);
}

bool regular_file(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int remove_in(const char* folder, bool (*ours)(const char*), const std::vector<std::string>& keep)
{
    DIR* dir = opendir(folder);
    if (!dir) return 0;
    std::vector<std::string> gone;
    while (const dirent* e = readdir(dir)) {
        if (!ours(e->d_name)) continue;
        const std::string path = std::string(folder) + "/" + e->d_name;
        bool kept = false;
        for (const std::string& k : keep) kept = kept || k == e->d_name;
        if (!kept && regular_file(path)) gone.push_back(path);
    }
    closedir(dir);
    int removed = 0;
    for (const std::string& path : gone) removed += unlink(path.c_str()) == 0;
    return removed;
}

// The base names of the files the kept disc reads: a track may have any name.
std::vector<std::string> kept_disc_files()
{
    std::vector<std::string> names;
    char stored[600];
    if (!disc_txt_read(stored, sizeof stored)) return names;
    static char files[disc_max_files + 1][1024];
    int n = disc_list_files(stored, files, disc_max_files + 1);
    for (int i = 0; i < n; i++) {
        const char* base = files[i] + disc_folder_length(files[i]);
        names.push_back(base);
    }
    return names;
}

}  // namespace

int leftovers_remove(bool with_disc_copies)
{
    int removed = remove_in(".", own_file_temp, {});
    removed += remove_in(SAVES_FOLDER, slot_temp, {});
    removed += remove_in(SCREENSHOT_FOLDER, screenshot_temp, {});
    if (with_disc_copies) removed += remove_in("disc", copy_temp, kept_disc_files());
    return removed;
}
