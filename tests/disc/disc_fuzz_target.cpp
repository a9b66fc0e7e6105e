/*
 * Writes each fuzz input to a file with a fixed name in the given folder, opens it through the
 * disc layer and reads from whatever opens. Sheets and CHDs are opened directly, while a sound
 * file is first wrapped in a small cue sheet as its second track. Read results are ignored, since
 * the only failure looked for is a crash. The disc layer holds one open disc at a time, so each
 * input is closed before the next. Sheets that name the fixture's tracks need
 * disc_fuzz_link_tracks to have run on the folder first.
 */
#include "disc_fuzz_target.h"

#include <cstdio>
#include <unistd.h>

#include "disc/disc.h"
#include "disc/iso9660.h"
#include "disc/sha1.h"

// Indexed by disc_fuzz_kind, so the order must match the enum.
const char* const disc_fuzz_ext[disc_fuzz_kinds] = {"cue", "ccd", "chd", "flac", "mp3", "ogg", "wav"};

static bool write_file(const std::string& path, const void* data, size_t size)
{
    FILE* fp = fopen(path.c_str(), "wb");
    if (!fp) return false;
    // fclose runs even after a short write, and its result counts too, because buffered data may
    // fail to reach the disk only then.
    bool ok = fwrite(data, 1, size, fp) == size;
    return fclose(fp) == 0 && ok;
}

// The track's sectors from its start on, then jumps that make the decoder seek:
// to the end, back to the middle, back to the start and on from there.
static void read_track(int32_t first, int32_t end)
{
    uint8_t sector[2352];
    // Reads at most 150 sectors in sequence, plus two more, which for a shorter track lie past its
    // end.
    int32_t sequential = end - first < 150 ? end : first + 150;
    for (int32_t lba = first; lba < sequential + 2; lba++) disc_read_audio(lba, sector);
    // For a track from 300 to 500 this reads 499, 400, 401, 300, 301, 500 and 299. The last two
    // fall just outside the track.
    for (int32_t lba : {end - 1, first + (end - first) / 2, first + (end - first) / 2 + 1, first, first + 1, end, first - 1})
        disc_read_audio(lba, sector);
}

static void fuzz_track(const uint8_t* data, size_t size, disc_fuzz_kind kind, const std::string& dir)
{
    std::string name = std::string("fuzz.") + disc_fuzz_ext[kind];
    std::string data_track = dir + "/fuzz_track.bin", sheet = dir + "/fuzz_track.cue";
    static const uint8_t zeros[2048] = {};
    // One zeroed sector serves as the data track and is written only when it is not there yet.
    if (access(data_track.c_str(), R_OK) != 0 && !write_file(data_track, zeros, sizeof zeros)) return;
    // The sheet changes only with the kind.
    static std::string sheet_names;
    std::string text = "FILE \"fuzz_track.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                       "FILE \"" + name + "\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n";
    // The remembered string holds folder and file name, so a change of either rewrites the sheet.
    // It is updated only after a successful write, so a failed one is tried again.
    if (sheet_names != sheet + name) {
        if (!write_file(sheet, text.data(), text.size())) return;
        sheet_names = sheet + name;
    }
    if (!write_file(dir + "/" + name, data, size)) return;
    char err[256];
    if (disc_open(sheet.c_str(), err, sizeof err)) {
        const disc_toc& toc = disc_get_toc();
        if (toc.track_count >= 2) read_track(toc.tracks[1].lba, toc.lead_out);
    }
    disc_close();
}

void disc_fuzz_one(const uint8_t* data, size_t size, disc_fuzz_kind kind, const std::string& dir)
{
    // Relies on the enum listing the sound file kinds from fuzz_flac on, after the sheets and
    // CHDs.
    if (kind >= fuzz_flac) {
        fuzz_track(data, size, kind, dir);
        return;
    }
    std::string path = dir + "/fuzz." + disc_fuzz_ext[kind];
    if (!write_file(path, data, size)) return;
    char err[256];
    if (disc_open(path.c_str(), err, sizeof err)) {
        // Read the start of the image and a spread of sectors up to its end, through every public path.
        const disc_toc& toc = disc_get_toc();
        int32_t end = toc.lead_out < 3000 ? toc.lead_out : 3000;
        uint8_t sector[2352];
        // Every sector from -2 to 24, then every 37th: 61, 98 and so on. The bounds let reads fall
        // before the start and, on a short image, past the end.
        for (int32_t lba = -2; lba < end + 2; lba += lba < 24 ? 1 : 37) {
            disc_read_data(lba, sector);
            disc_read_audio(lba, sector);
        }
        iso_entry entries[8];
        iso_list_root(entries, 8);
        iso_find_file("OPN.STM", entries);
        if (toc.lead_out < 3000) {
            char digest[41];
            disc_sha1_hex(digest);
        }
    }
    char names[4][1024];
    // Called whether or not the open succeeded, so listing also meets sheets that cannot be
    // opened.
    disc_list_files(path.c_str(), names, 4);
    disc_close();
}

// symlink fails when the name already exists, so this works once per folder. A relative
// fixture_dir would be resolved from the link's own folder.
bool disc_fuzz_link_tracks(const std::string& fixture_dir, const std::string& dir)
{
    for (const char* name : {"image.bin", "data.bin", "track2.wav", "track3.wav", "track2.flac", "track3.flac",
                             "track2.mp3", "track3.mp3", "track2.ogg", "track3.ogg"})
        if (symlink((fixture_dir + "/" + name).c_str(), (dir + "/" + name).c_str()) != 0) return false;
    // Named to sit beside fuzz.ccd, as a CloneCD sheet shares its base name with its image.
    return symlink((fixture_dir + "/image.img").c_str(), (dir + "/fuzz.img").c_str()) == 0;
}
