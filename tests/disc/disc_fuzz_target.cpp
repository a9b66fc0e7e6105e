#include "disc_fuzz_target.h"

#include <cstdio>
#include <unistd.h>

#include "disc/disc.h"
#include "disc/iso9660.h"
#include "disc/sha1.h"

void disc_fuzz_one(const uint8_t* data, size_t size, disc_fuzz_kind kind, const std::string& dir)
{
    static const char* const ext[] = {"cue", "ccd", "chd"};
    std::string path = dir + "/fuzz." + ext[kind];
    FILE* fp = fopen(path.c_str(), "wb");
    if (!fp) return;
    fwrite(data, 1, size, fp);
    fclose(fp);
    char err[256];
    if (disc_open(path.c_str(), err, sizeof err)) {
        // Read the start of the image and a spread of sectors up to its end, through every public path.
        const disc_toc& toc = disc_get_toc();
        int32_t end = toc.lead_out < 3000 ? toc.lead_out : 3000;
        uint8_t sector[2352];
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
    disc_list_files(path.c_str(), names, 4);
    disc_close();
}

bool disc_fuzz_link_tracks(const std::string& fixture_dir, const std::string& dir)
{
    for (const char* name : {"image.bin", "data.bin", "track2.wav", "track3.wav", "track2.flac", "track3.flac",
                             "track2.mp3", "track3.mp3", "track2.ogg", "track3.ogg"})
        if (symlink((fixture_dir + "/" + name).c_str(), (dir + "/" + name).c_str()) != 0) return false;
    return symlink((fixture_dir + "/image.img").c_str(), (dir + "/fuzz.img").c_str()) == 0;
}
