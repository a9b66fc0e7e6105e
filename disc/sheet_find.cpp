// The sheet a track file belongs to: a user who picks "game.bin" or
// "track02.wav" means the whole disc its sheet describes, not the one file.
// Opening an image, the command line's check of its outputs and the picker's
// copy all ask here, so they always agree on the files of a disc.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>

#include "disc/disc.h"
#include "disc/path_utf8.h"

namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool is_file(const std::string& path, const struct stat& target)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && same_file(st, target);
}

// Whether one of the sheet's FILE lines names the file (by any spelling: a
// full path, "./name", a Windows backslash, a link).
bool sheet_names(const std::string& sheet, const struct stat& target)
{
    FILE* fp = sheet_open(sheet.c_str(), sheet_max_bytes, "cue sheet", nullptr, 0);
    if (!fp) return false;
    char line[1200], name[1024];
    sheet_reader reader = {fp, false};
    bool found = false;
    while (!found && sheet_next_line(reader, line, sizeof line))
        found = cue_file_line(line, sheet.c_str(), name, sizeof name) && utf8_path_valid(name, 1024) &&
                is_file(name, target);
    fclose(fp);
    return found;
}

// The name up to its last '.'.
std::string stem_of(const char* name)
{
    const char* dot = strrchr(name, '.');
    return std::string(name, dot ? size_t(dot - name) : strlen(name));
}

// Where the path leads: the path as given when its last part is no link (so
// texts keep the user's spelling), else the file its links end at. A file
// kept behind a link has its sheet beside the file, not beside the link.
bool file_behind(const char* path, std::string& out)
{
    struct stat st;
    if (lstat(path, &st) != 0) return false;
    if (!S_ISLNK(st.st_mode)) {
        out = path;
        return true;
    }
    char* real = realpath(path, nullptr);
    if (!real) return false;
    out = real;
    free(real);
    return true;
}

}  // namespace

bool disc_sheet_for(const char* path, char* out, size_t out_size)
{
    if (!path || !out || out_size == 0) return false;
    out[0] = 0;
    // A sheet is its own disc, and so is a CHD.
    if (disc_ext_is(path, "cue") || disc_ext_is(path, "ccd") || disc_ext_is(path, "chd")) return false;
    std::string file;
    struct stat target;
    if (!utf8_path_valid(path, 1024) || !file_behind(path, file) || stat(file.c_str(), &target) != 0 ||
        !S_ISREG(target.st_mode))
        return false;
    const int folder_length = disc_folder_length(file.c_str());
    const std::string folder(file, 0, size_t(folder_length));
    const std::string stem = stem_of(file.c_str() + folder_length);

    // Of several sheets naming it, the one of its own name first, then the
    // first by name, so that a pick always leads to the same disc. A sheet
    // that names other files only is no sheet of this one, whatever its name.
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
    // A CloneCD sheet names no files: the image and the subchannel file of
    // its own name are its files.
    for (const char* ext : {".ccd", ".CCD"}) {
        if (!best.empty()) break;
        const std::string sheet = folder + stem + ext;
        struct stat st;
        if (stat(sheet.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        char image[1200], sub[1200];
        if ((disc_ccd_companion(sheet.c_str(), ".img", image, sizeof image) && is_file(image, target)) ||
            (disc_ccd_companion(sheet.c_str(), ".sub", sub, sizeof sub) && is_file(sub, target)))
            best = sheet;
    }
    if (best.empty() || best.size() >= out_size) return false;
    memcpy(out, best.c_str(), best.size() + 1);
    return true;
}

bool disc_sheet_beside(const char* path, char* out, size_t out_size)
{
    if (!path || !(disc_ext_is(path, "bin") || disc_ext_is(path, "img"))) return false;
    return disc_sheet_for(path, out, out_size);
}
