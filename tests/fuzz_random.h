// The tests' random source: a 64-bit xorshift, small and the same on
// every machine, so a failing seed replays exactly.
#pragma once
#include <cstddef>
#include <cstdint>

struct fuzz_random {
    uint64_t state;

    uint64_t next64()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    // The well-mixed upper bits, for callers that want 32.
    uint32_t next32() { return uint32_t(next64() >> 11); }
    size_t below(size_t n) { return n ? size_t(next64() % n) : 0; }
    uint32_t below32(uint32_t n) { return n ? next32() % n : 0; }
};
