// Mutation fuzzer over the save-state loader, built with AddressSanitizer and
// UndefinedBehaviorSanitizer. It starts from a real state of the test disc and
// feeds the loader bit flips, truncations, overwritten fields and trailing
// junk, deterministically. A refused load must leave the machine exactly as it
// was; an accepted one must run a frame without fault.
//
//   savestate_fuzz <iterations> <scratch state path> [random seed]
#include "console/machine.h"
#include "console/main_map.h"
#include "console/save_state.h"
#include "console/scheduler.h"
#include "console/sys_boot.h"
#include "tests/fuzz_random.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

fuzz_random rng{0x9E3779B97F4A7C15ull};

std::vector<uint8_t> save_now()
{
    std::vector<uint8_t> b;
    state_stream s = state_writer(b);
    state_serialize(s);
    return b;
}

// Where the fields that index, bound or count lie: the machine block's
// registers, both CPU records and the clocks, the VDP's registers and latches,
// the Z80 record and bank, the CD drive and CDC positions, the ASIC, and the
// audio section (its blob length, the FM timing, PSG, PCM registers, counters).
struct region { size_t at, size; };

std::vector<region> field_regions(size_t blob)
{
    const size_t audio = 1117894;
    return {
        {0, 8},
        {8 + 0xF2000, 0x2B0},
        {991928, 188},
        {992116 + 65536, 593},
        {1058245, 80},
        {1058245 + 8272, 18},
        {1066535, 40},
        {1066535 + 16456, 8},
        {1066535 + 18512, 18},
        {1066535 + 51298, 8},
        {1117841, 53},
        {audio, 4},
        {audio + 4, blob},
        {audio + 4 + blob, 60},
        {audio + 64 + blob + 65536, 100},
        {audio + 65700 + blob, 42},
    };
}

const uint64_t extremes[] = {0, 1, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000,
                             0xFFFFFFFF, 0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull, ~0ull};

void mutate(std::vector<uint8_t>& b, const std::vector<region>& regions)
{
    switch (rng.below(6)) {
    case 0:   // a few bit flips among the fields
    case 1: {
        int flips = 1 + int(rng.below(8));
        for (int i = 0; i < flips; i++) {
            const region& r = regions[rng.below(regions.size())];
            size_t at = r.at + rng.below(r.size);
            if (at < b.size()) b[at] ^= uint8_t(1u << rng.below(8));
        }
        break;
    }
    case 2: {   // a field overwritten with an extreme or random value
        const region& r = regions[rng.below(regions.size())];
        size_t at = r.at + rng.below(r.size);
        int width = 1 << rng.below(4);
        uint64_t v = rng.below(2) ? extremes[rng.below(sizeof extremes / sizeof extremes[0])] : rng.next64();
        for (int i = 0; i < width && at + size_t(i) < b.size(); i++) b[at + size_t(i)] = uint8_t(v >> (8 * i));
        break;
    }
    case 3: {   // truncated, often near a field
        const region& r = regions[rng.below(regions.size())];
        size_t cut = rng.below(2) ? r.at + rng.below(r.size + 1) : rng.below(b.size());
        if (cut < b.size()) b.resize(cut);
        break;
    }
    case 4: {   // bit flips anywhere, memories included
        int flips = 1 + int(rng.below(16));
        for (int i = 0; i < flips; i++) b[rng.below(b.size())] ^= uint8_t(1u << rng.below(8));
        break;
    }
    default: {   // trailing junk after a damaged field
        const region& r = regions[rng.below(regions.size())];
        b[r.at + rng.below(r.size)] ^= 0xFF;
        size_t extra = rng.below(64);
        for (size_t i = 0; i < extra; i++) b.push_back(uint8_t(rng.next64()));
        break;
    }
    }
}

bool write_file(const char* path, const std::vector<uint8_t>& b)
{
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
    return fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: savestate_fuzz <iterations> <scratch state path> [random seed]\n");
        return 2;
    }
    long iterations = strtol(argv[1], nullptr, 10);
    const char* scratch = argv[2];
    if (argc > 3) rng.state ^= strtoull(argv[3], nullptr, 10) * 0xD1B54A32D192ED03ull;
    if (rng.state == 0) rng.state = 1;
    char err[256];
    if (!sys_boot_disc(CK_TEST_DISC, err, sizeof err)) {
        fprintf(stderr, "%s\n", err);
        return 2;
    }
    main_write8(0xFFF0FF, 4);   // every sound source busy
    for (int f = 0; f < 30; f++) sys_run_frame();
    const std::vector<uint8_t> seed = save_now();
    std::vector<uint8_t> copy = seed;
    if (!state_load_bytes(copy) || save_now() != seed) {
        fprintf(stderr, "the seed state does not load back\n");
        return 1;
    }
    const std::vector<region> regions = field_regions(seed[1117894] | seed[1117895] << 8 | seed[1117896] << 16 |
                                                      size_t(seed[1117897]) << 24);
    long accepted = 0, refused = 0;
    for (long i = 0; i < iterations; i++) {
        std::vector<uint8_t> bytes = seed;
        mutate(bytes, regions);
        if (rng.next64() % 2) mutate(bytes, regions);
        bool loaded;
        if (i % 64 == 0) {
            if (!write_file(scratch, bytes)) {
                fprintf(stderr, "can't write %s\n", scratch);
                return 2;
            }
            loaded = state_load_file(scratch);
        } else {
            loaded = state_load_bytes(bytes);
        }
        if (!loaded) {
            refused++;
            // A full comparison costs a save; every fourth refusal is checked.
            if (refused % 4 == 1 && save_now() != seed) {
                fprintf(stderr, "iteration %ld: a refused load changed the machine\n", i);
                return 1;
            }
            continue;
        }
        accepted++;
        // Accepted states must be safe to run; a frame every few keeps it brief.
        if (accepted % 8 == 1) sys_run_frame();
        copy = seed;
        if (!state_load_bytes(copy)) {
            fprintf(stderr, "iteration %ld: the seed state no longer loads\n", i);
            return 1;
        }
    }
    remove(scratch);
    printf("%ld iterations: %ld loaded, %ld refused\n", iterations, accepted, refused);
    return 0;
}
