// Writes the libFuzzer seed corpora: the fixture's sheets and a few small CHDs, each
// behind the byte that picks its reader; and, when a second folder is named, the
// short track of every kind and the damaged Ogg headers behind the byte that picks
// the decoder. The folders are emptied first, since a run adds the inputs it finds.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "chd_craft.h"
#include "disc_fixtures.h"
#include "disc_fuzz_target.h"
#include "ogg_craft.h"

static void seed(const std::string& out, const std::string& name, uint8_t kind, const std::vector<uint8_t>& file)
{
    std::vector<uint8_t> data(file.size() + 1);
    data[0] = kind;
    std::copy(file.begin(), file.end(), data.begin() + 1);
    write_bytes(out + "/" + name, data);
}

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: make_disc_fuzz_seeds FIXTURE_FOLDER OUT_FOLDER [TRACK_OUT_FOLDER]\n");
        return 2;
    }
    std::string fixtures = argv[1], out = argv[2];
    if (argc == 4) {
        std::string tracks = argv[3];
        std::filesystem::remove_all(tracks);
        std::filesystem::create_directories(tracks);
        // The track entry's first byte: the kind in its low two bits, from FLAC on.
        for (int kind = fuzz_flac; kind <= fuzz_wav; kind++)
            seed(tracks, std::string("track_") + disc_fuzz_ext[kind], (uint8_t)(kind - fuzz_flac),
                 read_bytes(fixtures + "/short." + disc_fuzz_ext[kind]));
        seed(tracks, "track_wav_22k", (uint8_t)(fuzz_wav - fuzz_flac), read_bytes(fixtures + "/short22k.wav"));
        seed(tracks, "track_wav_24x6", (uint8_t)(fuzz_wav - fuzz_flac), read_bytes(fixtures + "/short24x6.wav"));
        std::vector<uint8_t> ogg = read_bytes(fixtures + "/short.ogg");
        std::vector<uint8_t> skeleton = ogg_with_skeleton(ogg);
        if (!skeleton.empty()) seed(tracks, "track_ogg_skeleton", (uint8_t)(fuzz_ogg - fuzz_flac), skeleton);
        for (int i = 0; i < ogg_craft_count; i++)
            seed(tracks, "track_ogg_damaged_" + std::to_string(i), (uint8_t)(fuzz_ogg - fuzz_flac),
                 ogg_damaged(ogg, ogg_crafts[i].damage));
        // Damaged pages that once made the decoder's seek loop, in the shortest track with
        // pages of sound enough for them.
        std::vector<uint8_t> trap = ogg_seek_trap(read_bytes(fixtures + "/track3.ogg"));
        if (!trap.empty()) seed(tracks, "track_ogg_seek_trap", (uint8_t)(fuzz_ogg - fuzz_flac), trap);
    }
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    for (const char* sheet : {"image", "wav", "flac", "mp3", "ogg"})
        seed(out, std::string("cue_") + sheet, fuzz_cue, read_bytes(fixtures + "/" + sheet + ".cue"));
    seed(out, "ccd_image", fuzz_ccd, read_bytes(fixtures + "/image.ccd"));

    // The fixture's CHDs are far past the length the fuzzer tries: a disc of 24 data and
    // 8 audio sectors instead, small enough to be taken whole.
    for (const char* codec : {"cdzl", "cdlz", "cdfl", "cdlz,cdzl,cdfl", "huff", "flac"}) {
        std::string name = std::string("chd_") + codec;
        for (char& c : name) if (c == ',') c = '_';
        seed(out, name, fuzz_chd, chd_small_cd(codec));
    }
    // Stored hunks: one hunk of data sectors only.
    scratch_dir d;
    std::vector<uint8_t> bin;
    build_mode1_sectors(build_iso_volume({{"OPN.STM", std::vector<uint8_t>(3000, 0x5A)}}, 24), bin);
    bin.resize(8 * 2352);
    write_bytes(d.file("small.bin"), bin);
    d.text("small.cue", "FILE \"small.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    make_chd(d.file("small.cue"), d.file("small.chd"), "none");
    seed(out, "chd_none", fuzz_chd, read_bytes(d.file("small.chd")));
    // Headers that claim 2^24 hunks, which once cost seconds and hundreds of MB to refuse.
    for (const char* codec : {"cdzl", "none"})
        seed(out, std::string("chd_claims_2_24_hunks_") + codec, fuzz_chd, chd_claiming_hunks(chd_small_cd(codec), 1u << 24));
    // Metadata chains that loop, which once cost seconds on every open.
    std::vector<uint8_t> looped = chd_small_cd("cdzl");
    chd_set_field(looped, chd_field(looped, 48, 8) + 8, 8, chd_field(looped, 48, 8));
    seed(out, "chd_metadata_loops_to_itself", fuzz_chd, looped);
    seed(out, "chd_metadata_ring", fuzz_chd, chd_with_more_metadata(chd_small_cd("cdzl"), 40, true));
    return 0;
}
