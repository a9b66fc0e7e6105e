// libFuzzer entry: the first byte picks the reader, the rest is the file.
#include <cstdlib>
#include <string>

#include "disc_fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string dir = [] {
        char pattern[] = "/tmp/ck_disc_libfuzzer_XXXXXX";
        return std::string(mkdtemp(pattern) ? pattern : "/tmp");
    }();
    if (size < 1) return 0;
    disc_fuzz_one(data + 1, size - 1, (disc_fuzz_kind)(data[0] % 3), dir);
    return 0;
}
