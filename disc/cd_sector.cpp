// CD-ROM sector framing. The ECC is a product code over GF(2^8) (x^8+x^4+x^3+x^2+1):
// the 2 x 1032 bytes from the header on form 24x43 matrices of 16-bit words; P
// covers the 43 columns (26,24) and Q the 26 diagonals (45,43), one byte plane at a time.
#include "disc/cd_sector.h"

#include <cstring>

const uint8_t cd_sync_pattern[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};

namespace {

struct ecc_tables {
    uint8_t mul2[256];     // x * 2 in the field
    uint8_t div3[256];     // y such that y * 3 == x
    uint32_t edc[256];
    ecc_tables()
    {
        for (int i = 0; i < 256; i++) {
            uint32_t doubled = (uint32_t)(i << 1) ^ ((i & 0x80) ? 0x11D : 0);
            mul2[i] = (uint8_t)doubled;
            div3[(uint8_t)(i ^ doubled)] = (uint8_t)i;
            // The EDC polynomial x^32+x^31+x^16+x^15+x^4+x^3+x+1, reflected.
            uint32_t e = (uint32_t)i;
            for (int b = 0; b < 8; b++) e = (e >> 1) ^ ((e & 1) ? 0xD8018001u : 0);
            edc[i] = e;
        }
    }
};
const ecc_tables tables;

// Two parity bytes for each of `vectors` codewords of `length` bytes, laid out as the
// standard describes: codeword v starts at word (v / 2) * step and advances by stride.
void ecc_block(const uint8_t* src, int vectors, int length, int step, int stride, uint8_t* parity)
{
    int size = vectors * length;
    for (int v = 0; v < vectors; v++) {
        int index = (v >> 1) * step + (v & 1);
        uint8_t a = 0, b = 0;
        for (int k = 0; k < length; k++) {
            uint8_t x = src[index];
            index += stride;
            if (index >= size) index -= size;
            a ^= x;
            b ^= x;
            a = tables.mul2[a];
        }
        a = tables.div3[tables.mul2[a] ^ b];
        parity[v] = a;
        parity[v + vectors] = a ^ b;
    }
}

}  // namespace

uint32_t cd_edc_compute(const uint8_t* data, size_t len)
{
    uint32_t e = 0;
    for (size_t i = 0; i < len; i++) e = (e >> 8) ^ tables.edc[(e ^ data[i]) & 0xFF];
    return e;
}

void cd_ecc_generate(uint8_t* sector)
{
    ecc_block(sector + 12, 86, 24, 2, 86, sector + 2076);
    ecc_block(sector + 12, 52, 43, 86, 88, sector + 2248);
}

static uint8_t bcd(int v) { return (uint8_t)((v / 10) << 4 | (v % 10)); }

void cd_build_mode1_sector(int32_t lba, const uint8_t* user, uint8_t* out)
{
    memcpy(out, cd_sync_pattern, 12);
    int32_t t = lba + 150;
    out[12] = bcd(t / 4500);
    out[13] = bcd(t / 75 % 60);
    out[14] = bcd(t % 75);
    out[15] = 1;
    memcpy(out + 16, user, 2048);
    uint32_t edc = cd_edc_compute(out, 2064);
    for (int i = 0; i < 4; i++) out[2064 + i] = (uint8_t)(edc >> (8 * i));
    memset(out + 2068, 0, 8);
    cd_ecc_generate(out);
}
