// Deterministic mutation fuzzing of the cue, CloneCD and CHD readers, or of the
// track decoders: the fixture sheets and CHDs, or its short FLAC, MP3, Ogg Vorbis and
// WAV tracks, damaged in many small ways, must open or fail without a crash.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "disc_fixtures.h"
#include "disc_fuzz_target.h"
#include "ogg_craft.h"
#include "tests/fuzz_random.h"

namespace {

// Values at the edges of 32-bit integers and of minute:second:frame times, where 74 is the last
// valid frame and 75 the first invalid one, besides malformed pieces.
const char* const numbers[] = {"0", "-1", "99", "4294967295", "2147483647", "-2147483648", "00:00:00", "99:59:74",
                               "1:2", ":", "75", "999999999999", "01 00:00:00", "\"", ""};
// Keywords of both sheet formats, a UTF-8 byte order mark and track file names, which random bytes
// would hardly ever produce.
const char* const words[] = {"FILE ", "TRACK ", "INDEX ", "PREGAP ", "POSTGAP ", "AUDIO", "MODE2/2336", "MODE1/2048",
                             "[TRACK 1]\n", "MODE=", "INDEX 1=", "\n", "\xEF\xBB\xBF", "\"image.bin\"", "track2.flac"};

// Applies one to four edits in place. The position may equal the size, so insertions can also
// append, and every case must cope with an input that an earlier edit has emptied.
void mutate_text(std::vector<uint8_t>& d, fuzz_random& r)
{
    int edits = 1 + (int)r.below32(4);
    for (int e = 0; e < edits; e++) {
        size_t at = r.below32((uint32_t)d.size() + 1);
        switch (r.below32(6)) {
        // The position can be one past the last byte, hence the modulo, and the modulo in turn
        // needs the check for an empty input.
        case 0: if (!d.empty()) d[at % d.size()] ^= (uint8_t)(1u << r.below32(8)); break;
        case 1: { const char* n = numbers[r.below32(sizeof numbers / sizeof *numbers)]; d.insert(d.begin() + at, n, n + strlen(n)); break; }
        case 2: { const char* w = words[r.below32(sizeof words / sizeof *words)]; d.insert(d.begin() + at, w, w + strlen(w)); break; }
        case 3: d.erase(d.begin() + at, d.begin() + std::min(d.size(), at + r.below32(40))); break;
        // Duplicates up to 59 bytes elsewhere. The piece is copied out first, because inserting a
        // vector's own range into itself is not allowed.
        case 4: { size_t from = r.below32((uint32_t)d.size() + 1), n = std::min<size_t>(r.below32(60), d.size() - from);
                  std::vector<uint8_t> piece(d.begin() + from, d.begin() + from + n); d.insert(d.begin() + at, piece.begin(), piece.end()); break; }
        case 5: d.resize(at); break;
        }
    }
}

// Apart from the rare truncation, edits overwrite bytes without moving any, so the offsets stored
// in a binary file still point where they did.
void mutate_binary(std::vector<uint8_t>& d, fuzz_random& r)
{
    int edits = 1 + (int)r.below32(3);
    for (int e = 0; e < edits; e++) {
        // Checked on each round, since a truncation at position 0 leaves nothing for the next
        // edit.
        if (d.empty()) return;
        // Mostly the header, map and metadata, where one byte decides the most.
        size_t at = r.below32(2) ? r.below32(std::min<uint32_t>(512, (uint32_t)d.size())) : r.below32((uint32_t)d.size());
        switch (r.below32(5)) {
        case 0: d[at] ^= (uint8_t)(1u << r.below32(8)); break;
        case 1: d[at] = (uint8_t)r.next32(); break;
        case 2: d[at] = r.below32(2) ? 0xFF : 0; break;
        // Only one in eight of these picks truncates, about one edit in forty, so most inputs keep
        // their full length.
        case 3: if (r.below32(8) == 0) d.resize(at); break;
        // Flips a bit in the last 2000 bytes. For a shorter input the unsigned subtraction wraps
        // to a huge value, the comparison fails and tail becomes 0: 5000 bytes give positions 3000
        // to 4999, 1500 bytes give 0 to 1499.
        case 4: { size_t tail = d.size() - 2000 < d.size() ? d.size() - 2000 : 0; d[tail + r.below32(2000) % (d.size() - tail)] ^= 0x10; break; }
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: ck_disc_fuzz FIXTURE_FOLDER [ITERATIONS [sheets|tracks]]\n");
        return 2;
    }
    setenv("CK_DISC_FIXTURES", argv[1], 1);
    const disc_fixture& f = disc_fixture_get();
    int iterations = argc > 2 ? atoi(argv[2]) : 3000;
    // Any other third argument, or none, selects the sheets and CHDs.
    bool tracks = argc > 3 && strcmp(argv[3], "tracks") == 0;
    scratch_dir d;
    // The fuzzed sheets name the fixture's track files; link them in beside the input.
    if (!disc_fuzz_link_tracks(f.dir, d.path)) return 1;

    // share is a weight: a seed gets its part of the iterations in proportion to the sum of the
    // shares in the chosen list.
    struct seed { disc_fuzz_kind kind; std::string file; int share; };
    const std::vector<seed> sheet_seeds = {
        {fuzz_cue, "image.cue", 4}, {fuzz_cue, "flac.cue", 2}, {fuzz_cue, "wav.cue", 2}, {fuzz_cue, "ogg.cue", 1},
        {fuzz_cue, "mp3.cue", 1}, {fuzz_ccd, "image.ccd", 4}, {fuzz_chd, "image_cdzl.chd", 3},
        {fuzz_chd, "image_cdlz.chd", 2}, {fuzz_chd, "image_cdfl.chd", 2}, {fuzz_chd, "image_none.chd", 1},
        {fuzz_chd, "image_huff.chd", 2}, {fuzz_chd, "image_flac.chd", 2},
    };
    const std::vector<seed> track_seeds = {
        {fuzz_flac, "short.flac", 3}, {fuzz_mp3, "short.mp3", 3}, {fuzz_ogg, "short.ogg", 3}, {fuzz_wav, "short.wav", 1},
        {fuzz_wav, "short22k.wav", 1}, {fuzz_wav, "short24x6.wav", 1},
    };
    const std::vector<seed>& seeds = tracks ? track_seeds : sheet_seeds;
    int total_share = 0;
    for (const seed& s : seeds) total_share += s.share;
    // One fixed-seed generator runs through all seeds in turn, so a run can be repeated exactly.
    // Changing a share, the seed order or the iteration count also changes the inputs of the seeds
    // that come after.
    fuzz_random r{0x9E3779B97F4A7C15ull};
    // Indexed by kind. The closing message for sheets reads entries 0, 1 and 2 as cue, ccd and
    // chd, so it depends on the order of the enum.
    int counts[disc_fuzz_kinds] = {};
    for (const seed& s : seeds) {
        std::vector<uint8_t> original = read_bytes(f.dir + "/" + s.file);
        if (original.empty()) {
            fprintf(stderr, "missing fuzz seed %s\n", s.file.c_str());
            return 1;
        }
        // Rounded down, so the total can fall short of the request. The sheet shares add up to 26,
        // and 3000 iterations give image.cue 3000 * 4 / 26 = 461 inputs.
        int n = iterations * s.share / total_share;
        for (int i = 0; i < n; i++) {
            std::vector<uint8_t> input = original;
            // Inputs 0, 4, 8 and so on step through the crafted damages in turn, and an empty
            // result keeps the original file. Inputs 0, 8, 16 also keep whatever checksums they
            // end up with, while 4, 12, 20 have them recomputed after the mutation.
            if (s.kind == fuzz_ogg && i % 4 == 0) {
                // A quarter of the Ogg inputs start from a damaged header, the rest from the sound file.
                std::vector<uint8_t> damaged = ogg_damaged(original, ogg_crafts[i / 4 % ogg_craft_count].damage);
                if (!damaged.empty()) input = damaged;
            }
            if (s.kind == fuzz_cue || s.kind == fuzz_ccd) mutate_text(input, r);
            else mutate_binary(input, r);
            // Most Ogg inputs get their page checksums again, so that the damage reaches the decoder.
            if (s.kind == fuzz_ogg && i % 8 != 0) ogg_fix_checksums(input);
            disc_fuzz_one(input.data(), input.size(), s.kind, d.path);
            counts[s.kind]++;
        }
    }
    if (tracks)
        printf("fuzzed %d FLAC, %d MP3, %d Ogg, %d WAV inputs without a crash\n", counts[fuzz_flac], counts[fuzz_mp3],
               counts[fuzz_ogg], counts[fuzz_wav]);
    else
        printf("fuzzed %d cue, %d ccd, %d chd inputs without a crash\n", counts[0], counts[1], counts[2]);
    return 0;
}
