// tools/chd_writer/chd_writer_internal.h — the writer's building blocks: the bit
// writer and Huffman codes its map and Huffman codec share, and the hunk codecs.
#pragma once
#include <cstdint>
#include <vector>

// Bits most significant first, as chd_bits reads them.
struct chd_bit_writer {
    std::vector<uint8_t> bytes;
    int used = 8;  // bits taken in the last byte

    void put(uint32_t value, int count)  // count in 0..32
    {
        for (int i = count - 1; i >= 0; i--) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            bytes.back() |= (uint8_t)((value >> i & 1) << (7 - used++));
        }
    }
};

// Code lengths for symbols of the given counts, none longer than max_bits (0 for a
// symbol that never occurs, 1 for a symbol that is alone).
void chd_huffman_lengths(const uint32_t* counts, uint32_t symbols, int max_bits, uint8_t* lengths);
// The canonical codes of those lengths, numbered as chd_huffman_build numbers them.
void chd_huffman_codes(const uint8_t* lengths, uint32_t symbols, uint32_t* codes);
// The lengths in the two stored forms chd_huffman_read_rle_lengths and
// chd_huffman_read_coded_lengths read.
void chd_huffman_write_rle_lengths(chd_bit_writer& out, const uint8_t* lengths, uint32_t symbols, int max_bits);
void chd_huffman_write_coded_lengths(chd_bit_writer& out, const uint8_t* lengths, uint32_t symbols);

// One hunk packed with a codec (disc/chd.h tags); false when the codec cannot hold it.
bool chd_pack_hunk(uint32_t codec, const uint8_t* hunk, uint32_t hunk_bytes, std::vector<uint8_t>& out);
