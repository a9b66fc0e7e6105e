// disc/chd_huffman.h — the bit reader and canonical Huffman decoder that the hunk map
// and the Huffman hunk codec share. Codes are read most significant bit first.
#pragma once
#include <cstdint>

struct chd_bits {
    const uint8_t* data;
    uint32_t size;
    uint32_t next;  // next byte to load into acc
    uint64_t acc;   // unread bits, left-aligned
    int count;      // bits in acc

    uint32_t peek(int n)  // n in 1..32; bits past the end read as 0
    {
        while (count < n) {
            acc |= (uint64_t)(next < size ? data[next] : 0) << (56 - count);
            next++;
            count += 8;
        }
        return (uint32_t)(acc >> (64 - n));
    }
    void skip(int n)  // after a peek of at least n bits
    {
        acc <<= n;
        count -= n;
    }
    uint32_t read(int n)  // n in 0..32
    {
        if (n == 0) return 0;
        uint32_t v = peek(n);
        skip(n);
        return v;
    }
    bool overflow() const { return (uint64_t)next * 8 - (uint64_t)count > (uint64_t)size * 8; }
};

inline chd_bits chd_bits_over(const uint8_t* data, uint32_t size) { return chd_bits{data, size, 0, 0, 0}; }

// A code of `codes` symbols, none longer than `max_bits` (at most 16); the caller owns
// `lookup`, 1 << max_bits entries.
struct chd_huffman {
    uint32_t codes;
    int max_bits;
    uint8_t length[256];  // code length per symbol, 0 for a symbol that never occurs
    uint16_t* lookup;     // by the next max_bits input bits: symbol << 5 | code length; 0 where no code starts
};

bool chd_huffman_build(chd_huffman& h);                          // canonical codes from length[]; false if they do not form a code
bool chd_huffman_read_rle_lengths(chd_huffman& h, chd_bits& in);   // the lengths as 4-bit runs (the hunk map's form)
bool chd_huffman_read_coded_lengths(chd_huffman& h, chd_bits& in); // the lengths under a small code of their own (the codec's form)

inline bool chd_huffman_decode(const chd_huffman& h, chd_bits& in, uint32_t* symbol)
{
    uint16_t e = h.lookup[in.peek(h.max_bits)];
    if (e == 0) return false;
    in.skip(e & 31);
    *symbol = e >> 5;
    return true;
}
