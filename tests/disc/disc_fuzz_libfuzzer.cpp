// libFuzzer entry: the first byte picks the reader, the rest is the file. With
// CK_DISC_FIXTURES set, the fixture's track files sit beside the input, so that
// sheets from the seed corpus open whole discs.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "disc_fuzz_target.h"

static std::string fuzz_dir;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (fuzz_dir.empty()) {
        char pattern[] = "/tmp/ck_disc_libfuzzer_XXXXXX";
        if (!mkdtemp(pattern)) return 0;
        fuzz_dir = pattern;
        atexit([] { std::filesystem::remove_all(fuzz_dir); });
        const char* fixtures = getenv("CK_DISC_FIXTURES");
        if (fixtures && *fixtures && !disc_fuzz_link_tracks(fixtures, fuzz_dir)) abort();
    }
    if (size < 1) return 0;
    disc_fuzz_one(data + 1, size - 1, (disc_fuzz_kind)(data[0] % 3), fuzz_dir);
    return 0;
}
