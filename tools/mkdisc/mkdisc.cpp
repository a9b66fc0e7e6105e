// mkdisc [--cue SHEET.cue AUDIO.bin] [--title TEXT] OUT.iso IP.bin SP.bin [FILE...]
// — the homebrew test disc: the disc header, the initial program at 0x200 and
// the system program at 0x2000 in the system area, and the given files in the
// root directory (named by their base name in upper case). --title puts a
// title (at most 48 bytes) in the header's overseas title field at 0x150,
// padded with spaces, where a picker looks for a game's name. With --cue it also writes
// a cue sheet that makes the ISO track 1 and AUDIO.bin (raw 2352-byte CD-DA
// sectors) track 2; both files must lie in the sheet's folder, which the sheet
// names them relative to.
#include "tools/mkdisc/iso_writer.h"
#include <cctype>
#include <cstdio>
#include <cstring>

static bool read_file(const char* path, std::vector<uint8_t>& out)
{
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    out.clear();
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

static void put_be32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (24 - 8 * i)); }

static std::string folder_of(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash ? std::string(path, size_t(slash - path + 1)) : std::string();
}

// Checked before anything is written, so a refused run leaves no files.
static bool check_cue(const char* sheet, const char* iso, const char* audio)
{
    std::vector<uint8_t> samples;
    if (!read_file(audio, samples)) {
        fprintf(stderr, "mkdisc: cannot read %s\n", audio);
        return false;
    }
    if (samples.empty() || samples.size() % 2352 != 0) {
        fprintf(stderr, "mkdisc: %s is %zu bytes, not whole 2352-byte audio sectors\n", audio, samples.size());
        return false;
    }
    if (folder_of(iso) != folder_of(sheet) || folder_of(audio) != folder_of(sheet)) {
        fprintf(stderr, "mkdisc: %s and %s must lie in the folder of %s\n", iso, audio, sheet);
        return false;
    }
    if (strchr(iso, '"') || strchr(audio, '"')) {
        fprintf(stderr, "mkdisc: a cue sheet cannot name a file with a double quote\n");
        return false;
    }
    return true;
}

// The sheet goes through "<sheet>.tmp" and a rename, so a failed run leaves no half sheet.
static bool write_cue(const char* sheet, const char* iso, const char* audio)
{
    std::string base_iso = iso + folder_of(iso).size(), base_audio = audio + folder_of(audio).size();
    std::string tmp = std::string(sheet) + ".tmp";
    FILE* f = fopen(tmp.c_str(), "w");
    bool ok = f != nullptr;
    if (f) {
        ok = fprintf(f, "FILE \"%s\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n", base_iso.c_str()) > 0 &&
             fprintf(f, "FILE \"%s\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n", base_audio.c_str()) > 0;
        ok = fclose(f) == 0 && ok;
    }
    if (!ok || rename(tmp.c_str(), sheet) != 0) {
        remove(tmp.c_str());
        fprintf(stderr, "mkdisc: cannot write %s\n", sheet);
        return false;
    }
    return true;
}

int main(int argc, char** argv)
{
    const char* cue_sheet = nullptr;
    const char* cue_audio = nullptr;
    const char* title = nullptr;
    static const char usage[] = "usage: mkdisc [--cue SHEET.cue AUDIO.bin] [--title TEXT] OUT.iso IP.bin SP.bin [FILE...]\n";
    for (;;) {
        if (argc > 3 && strcmp(argv[1], "--cue") == 0) {
            cue_sheet = argv[2];
            cue_audio = argv[3];
            argv += 3;
            argc -= 3;
        } else if (argc > 2 && strcmp(argv[1], "--title") == 0) {
            title = argv[2];
            argv += 2;
            argc -= 2;
        } else {
            break;
        }
    }
    if (argc < 4 || (argc > 1 && strncmp(argv[1], "--", 2) == 0)) {
        fprintf(stderr, "%s", usage);
        return 2;
    }
    const size_t title_offset = 0x150, title_size = 48;
    if (title && strlen(title) > title_size) {
        fprintf(stderr, "mkdisc: the title is %zu bytes, at most %zu fit\n", strlen(title), title_size);
        return 1;
    }
    if (cue_sheet && !check_cue(cue_sheet, argv[1], cue_audio)) return 1;
    const uint32_t ip_offset = 0x200, sp_offset = 0x2000, boot_end = 0x8000;
    std::vector<uint8_t> ip, sp;
    if (!read_file(argv[2], ip) || !read_file(argv[3], sp)) {
        fprintf(stderr, "mkdisc: cannot read %s or %s\n", argv[2], argv[3]);
        return 1;
    }
    if (ip_offset + ip.size() > sp_offset || sp_offset + sp.size() > boot_end) {
        fprintf(stderr, "mkdisc: IP (%zu bytes) or SP (%zu bytes) too large for the boot area\n", ip.size(), sp.size());
        return 1;
    }
    std::vector<uint8_t> system_area(boot_end, 0);
    memcpy(system_area.data(), "ORVADISCSYSTEM", 14);
    memcpy(system_area.data() + 0x10, "CKTEST  ", 8);
    if (title) {
        memset(system_area.data() + title_offset, ' ', title_size);
        memcpy(system_area.data() + title_offset, title, strlen(title));
    }
    put_be32(system_area.data() + 0x30, ip_offset);
    put_be32(system_area.data() + 0x34, uint32_t(ip.size()));
    put_be32(system_area.data() + 0x40, sp_offset);
    put_be32(system_area.data() + 0x44, uint32_t(sp.size()));
    memcpy(system_area.data() + ip_offset, ip.data(), ip.size());
    memcpy(system_area.data() + sp_offset, sp.data(), sp.size());

    std::vector<iso_file> files;
    for (int i = 4; i < argc; i++) {
        iso_file f;
        if (!read_file(argv[i], f.data)) {
            fprintf(stderr, "mkdisc: cannot read %s\n", argv[i]);
            return 1;
        }
        const char* base = strrchr(argv[i], '/');
        base = base ? base + 1 : argv[i];
        for (const char* p = base; *p; p++) f.name += char(toupper(uint8_t(*p)));
        files.push_back(f);
    }
    std::vector<uint8_t> image;
    char err[256];
    if (!iso_build(system_area, files, "CKTEST", image, err, sizeof err)) {
        fprintf(stderr, "mkdisc: %s\n", err);
        return 1;
    }
    FILE* out = fopen(argv[1], "wb");
    if (!out || fwrite(image.data(), 1, image.size(), out) != image.size() || fclose(out) != 0) {
        fprintf(stderr, "mkdisc: cannot write %s\n", argv[1]);
        return 1;
    }
    if (cue_sheet && !write_cue(cue_sheet, argv[1], cue_audio)) return 1;
    return 0;
}
