// The sheet a track file belongs to: a user who picks "game.bin" or
// "track02.wav" means the whole disc its cue sheet describes, not the one file.
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>

#include "disc/disc.h"
#include "disc/path_utf8.h"

namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether one of the sheet's FILE lines names the file (by any spelling: a
// full path, "./name", a Windows backslash).
bool sheet_names(const std::string& sheet, const struct stat& target)
{
    FILE* fp = sheet_open(sheet.c_str(), sheet_max_bytes, "cue sheet", nullptr, 0);
    if (!fp) return false;
    char line[1200], name[1024];
    sheet_reader reader = {fp, false};
    bool found = false;
    while (!found && sheet_next_line(reader, line, sizeof line)) {
        struct stat st;
        found = cue_file_line(line, sheet.c_str(), name, sizeof name) && utf8_path_valid(name, 1024) &&
                stat(name, &st) == 0 && same_file(st, target);
    }
    fclose(fp);
    return found;
}

// The name up to its last '.'.
std::string stem_of(const char* name)
{
    const char* dot = strrchr(name, '.');
    return std::string(name, dot ? size_t(dot - name) : strlen(name));
}

}  // namespace

bool disc_sheet_for(const char* path, char* out, size_t out_size)
{
    if (!path || !out || out_size == 0) return false;
    out[0] = 0;
    // A sheet is its own disc, and so is a CHD.
    if (disc_ext_is(path, "cue") || disc_ext_is(path, "ccd") || disc_ext_is(path, "chd")) return false;
    struct stat target;
    if (!utf8_path_valid(path, 1024) || stat(path, &target) != 0 || !S_ISREG(target.st_mode)) return false;
    const int folder_length = disc_folder_length(path);
    const std::string folder(path, size_t(folder_length));
    const std::string stem = stem_of(path + folder_length);

    // Of several sheets naming it, the one of its own name first, then the
    // first by name, so that a pick always leads to the same disc.
    std::string best;
    bool best_same_stem = false;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir) {
        while (const dirent* e = readdir(dir)) {
            if (!disc_ext_is(e->d_name, "cue")) continue;
            const std::string sheet = folder + e->d_name;
            const bool same_stem = stem_of(e->d_name) == stem;
            if (!best.empty() && (best_same_stem || (!same_stem && sheet >= best))) continue;
            if (!sheet_names(sheet, target)) continue;
            best = sheet;
            best_same_stem = same_stem;
        }
        closedir(dir);
    }
    // A CloneCD image and its subchannel file belong to the sheet of their name.
    if (best.empty() && (disc_ext_is(path, "img") || disc_ext_is(path, "sub"))) {
        for (const char* ext : {".ccd", ".CCD"}) {
            const std::string sheet = folder + stem + ext;
            struct stat st;
            if (stat(sheet.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                best = sheet;
                break;
            }
        }
    }
    if (best.empty() || best.size() >= out_size) return false;
    memcpy(out, best.c_str(), best.size() + 1);
    return true;
}
