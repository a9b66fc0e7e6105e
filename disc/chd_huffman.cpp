// Canonical Huffman codes as the compressed-hunk format stores them: only the code
// length of every symbol is written; codes are then numbered from the longest length
// down, so the lengths alone rebuild the code.
#include "disc/chd_huffman.h"

#include <cstring>

bool chd_huffman_build(chd_huffman& h)
{
    uint32_t start_of[33] = {};
    for (uint32_t i = 0; i < h.codes; i++) {
        if (h.length[i] > h.max_bits) return false;
        start_of[h.length[i]]++;
    }
    // Every length below the longest must take up an even number of code slots.
    uint32_t start = 0;
    for (int len = 32; len > 0; len--) {
        uint32_t next = (start + start_of[len]) >> 1;
        if (len != 1 && next * 2 != start + start_of[len]) return false;
        start_of[len] = start;
        start = next;
    }
    memset(h.lookup, 0, sizeof(uint16_t) << h.max_bits);
    for (uint32_t i = 0; i < h.codes; i++) {
        int len = h.length[i];
        if (len == 0) continue;
        uint32_t code = start_of[len]++;
        if (code >> len) return false;
        int shift = h.max_bits - len;
        uint32_t first = code << shift, last = ((code + 1) << shift) - 1;
        for (uint32_t k = first; k <= last; k++) h.lookup[k] = (uint16_t)(i << 5 | (uint32_t)len);
    }
    return true;
}

bool chd_huffman_read_rle_lengths(chd_huffman& h, chd_bits& in)
{
    int width = h.max_bits >= 16 ? 5 : h.max_bits >= 8 ? 4 : 3;
    uint32_t node = 0;
    // A length of 1 is an escape: 1 again is a real 1, anything else repeats.
    while (node < h.codes) {
        uint32_t n = in.read(width);
        if (n != 1) {
            h.length[node++] = (uint8_t)n;
            continue;
        }
        n = in.read(width);
        if (n == 1) {
            h.length[node++] = 1;
            continue;
        }
        uint32_t repeat = in.read(width) + 3;
        if (node + repeat > h.codes) return false;
        while (repeat--) h.length[node++] = (uint8_t)n;
    }
    return !in.overflow() && chd_huffman_build(h);
}

bool chd_huffman_read_coded_lengths(chd_huffman& h, chd_bits& in)
{
    // The lengths are themselves coded: symbol 0 repeats the previous length, symbol
    // k > 0 is length k - 1. That small code's own lengths come first, 3 bits each:
    // the one of symbol 0, then from a given symbol on until a 7 ends them.
    uint16_t small_table[1 << 6];
    chd_huffman small = {24, 6, {}, small_table};
    small.length[0] = (uint8_t)in.read(3);
    uint32_t first = in.read(3) + 1;
    uint32_t n = 0;
    for (uint32_t i = 1; i < small.codes; i++) {
        if (i < first || n == 7) continue;
        n = in.read(3);
        small.length[i] = n == 7 ? 0 : (uint8_t)n;
    }
    if (!chd_huffman_build(small)) return false;

    // A long run carries its extra count in as many bits as codes - 9 needs.
    int run_bits = 0;
    for (uint32_t t = h.codes > 9 ? h.codes - 9 : 0; t != 0; t >>= 1) run_bits++;
    uint32_t node = 0;
    uint8_t last = 0;
    while (node < h.codes) {
        uint32_t v;
        if (!chd_huffman_decode(small, in, &v)) return false;
        if (v != 0) {
            h.length[node++] = last = (uint8_t)(v - 1);
            continue;
        }
        uint32_t repeat = in.read(3) + 2;
        if (repeat == 9) repeat += in.read(run_bits);
        for (; repeat != 0 && node < h.codes; repeat--) h.length[node++] = last;
    }
    return !in.overflow() && chd_huffman_build(h);
}
