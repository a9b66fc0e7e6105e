// Canonical Huffman codes for the hunk map and the Huffman codec: lengths from symbol
// counts, codes numbered as the reader numbers them, and both stored forms of the lengths.
#include <cassert>
#include <cstring>

#include "tools/chd_writer/chd_writer_internal.h"

void chd_huffman_lengths(const uint32_t* counts, uint32_t symbols, int max_bits, uint8_t* lengths)
{
    std::vector<uint32_t> weight(counts, counts + symbols);
    for (;;) {
        // Nodes: the used symbols, then one a merge. Each merge takes the two lightest
        // free nodes, the earlier on a tie, so the code is the same on every machine.
        std::vector<uint64_t> w;
        std::vector<int32_t> parent, leaf_of(symbols, -1);
        std::vector<bool> free_node;
        for (uint32_t i = 0; i < symbols; i++) {
            if (weight[i] == 0) continue;
            leaf_of[i] = (int32_t)w.size();
            w.push_back(weight[i]);
            parent.push_back(-1);
            free_node.push_back(true);
        }
        memset(lengths, 0, symbols);
        size_t leaves = w.size();
        if (leaves <= 1) {
            for (uint32_t i = 0; i < symbols; i++)
                if (leaf_of[i] >= 0) lengths[i] = 1;
            return;
        }
        assert(leaves <= (size_t)1 << max_bits);
        for (size_t m = 0; m + 1 < leaves; m++) {
            int32_t a = -1, b = -1;
            for (int32_t k = 0; k < (int32_t)w.size(); k++) {
                if (!free_node[k]) continue;
                if (a < 0 || w[k] < w[a]) {
                    b = a;
                    a = k;
                } else if (b < 0 || w[k] < w[b]) {
                    b = k;
                }
            }
            free_node[a] = free_node[b] = false;
            parent[a] = parent[b] = (int32_t)w.size();
            w.push_back(w[a] + w[b]);
            parent.push_back(-1);
            free_node.push_back(true);
        }
        int deepest = 0;
        for (uint32_t i = 0; i < symbols; i++) {
            if (leaf_of[i] < 0) continue;
            int depth = 0;
            for (int32_t n = leaf_of[i]; parent[n] >= 0; n = parent[n]) depth++;
            lengths[i] = (uint8_t)(depth < 255 ? depth : 255);
            if (depth > deepest) deepest = depth;
        }
        if (deepest <= max_bits) return;
        // Too deep: flatten the counts and build again; counts of 1 alone give a
        // balanced code, which fits as long as the symbols do.
        for (uint32_t& c : weight)
            if (c != 0) c = c / 2 + 1;
    }
}

void chd_huffman_codes(const uint8_t* lengths, uint32_t symbols, uint32_t* codes)
{
    // The longest codes come first, numbered from 0; each shorter length starts where
    // the longer ones leave off, halved.
    uint32_t start_of[33] = {};
    for (uint32_t i = 0; i < symbols; i++) start_of[lengths[i]]++;
    uint32_t start = 0;
    for (int len = 32; len > 0; len--) {
        uint32_t next = (start + start_of[len]) >> 1;
        start_of[len] = start;
        start = next;
    }
    for (uint32_t i = 0; i < symbols; i++) codes[i] = lengths[i] ? start_of[lengths[i]]++ : 0;
}

void chd_huffman_write_rle_lengths(chd_bit_writer& out, const uint8_t* lengths, uint32_t symbols, int max_bits)
{
    int width = max_bits >= 16 ? 5 : max_bits >= 8 ? 4 : 3;
    uint32_t longest_run = 3 + (1u << width) - 1;
    for (uint32_t i = 0; i < symbols;) {
        uint8_t v = lengths[i];
        uint32_t run = 1;
        while (i + run < symbols && lengths[i + run] == v && run < longest_run) run++;
        if (v == 1) {
            // 1 is the escape, so a real 1 is written twice.
            out.put(1, width);
            out.put(1, width);
            i++;
        } else if (run >= 3) {
            out.put(1, width);
            out.put(v, width);
            out.put(run - 3, width);
            i += run;
        } else {
            out.put(v, width);
            i++;
        }
    }
}

void chd_huffman_write_coded_lengths(chd_bit_writer& out, const uint8_t* lengths, uint32_t symbols)
{
    // The lengths as tokens of a small code: 0 repeats the last length (3 bits of count,
    // more bits for a long run), k > 0 is length k - 1.
    int run_bits = 0;
    for (uint32_t t = symbols > 9 ? symbols - 9 : 0; t != 0; t >>= 1) run_bits++;
    uint32_t longest_run = 9 + (1u << run_bits) - 1;
    struct token { uint8_t symbol; uint32_t extra; int extra_bits; };
    std::vector<token> tokens;
    uint8_t last = 0;
    for (uint32_t i = 0; i < symbols;) {
        uint32_t run = 0;
        while (i + run < symbols && lengths[i + run] == last && run < longest_run) run++;
        if (run >= 2) {
            if (run <= 8) {
                tokens.push_back({0, run - 2, 3});
            } else {
                tokens.push_back({0, 7, 3});
                tokens.push_back({0xFF, run - 9, run_bits});  // the long run's extra count
            }
            i += run;
            continue;
        }
        last = lengths[i++];
        tokens.push_back({(uint8_t)(last + 1), 0, 0});
    }

    const uint32_t small_symbols = 24;
    uint32_t counts[small_symbols] = {};
    for (const token& t : tokens)
        if (t.symbol != 0xFF) counts[t.symbol]++;
    uint8_t small[small_symbols];
    uint32_t codes[small_symbols];
    chd_huffman_lengths(counts, small_symbols, 6, small);
    chd_huffman_codes(small, small_symbols, codes);
    // The small code's lengths, 3 bits each: symbol 0's, then from the first used
    // symbol on (at most 8), until a 7 ends them.
    uint32_t first = 1, end = small_symbols;
    while (first < 8 && small[first] == 0) first++;
    while (end > first && small[end - 1] == 0) end--;
    out.put(small[0], 3);
    out.put(first - 1, 3);
    for (uint32_t i = first; i < end; i++) out.put(small[i], 3);
    if (end < small_symbols) out.put(7, 3);
    for (const token& t : tokens) {
        if (t.symbol != 0xFF) out.put(codes[t.symbol], small[t.symbol]);
        out.put(t.extra, t.extra_bits);
    }
}
