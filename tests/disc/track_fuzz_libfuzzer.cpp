// libFuzzer entry for the track decoders. The first byte picks the kind (its low two
// bits: FLAC, MP3, Ogg Vorbis, WAV) and, for Ogg, whether the pages keep the checksums
// they have (bit 7 set) or get right ones, so that changes inside a page reach the
// decoder; the rest is the file. CK_FUZZ_TRACK_KIND=flac|mp3|ogg|wav fixes the kind
// for a run of one kind alone.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "disc_fuzz_target.h"
#include "ogg_craft.h"

static std::string fuzz_dir;
static int forced_kind = -1;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* kind = getenv("CK_FUZZ_TRACK_KIND");
    for (int k = fuzz_flac; kind && k <= fuzz_wav; k++)
        if (strcmp(kind, disc_fuzz_ext[k]) == 0) forced_kind = k;
    if (kind && forced_kind < 0) abort();
    char pattern[] = "/tmp/ck_track_libfuzzer_XXXXXX";
    if (!mkdtemp(pattern)) abort();
    fuzz_dir = pattern;
    atexit([] { std::filesystem::remove_all(fuzz_dir); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    disc_fuzz_kind kind = (disc_fuzz_kind)(forced_kind >= 0 ? forced_kind : fuzz_flac + (data[0] & 3));
    if (kind == fuzz_ogg && !(data[0] & 0x80)) {
        std::vector<uint8_t> file(data + 1, data + size);
        ogg_fix_checksums(file);
        disc_fuzz_one(file.data(), file.size(), kind, fuzz_dir);
        return 0;
    }
    disc_fuzz_one(data + 1, size - 1, kind, fuzz_dir);
    return 0;
}
