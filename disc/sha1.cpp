// SHA-1 of the data track's volume, and the table of releases the program knows.
#include "disc/sha1.h"

#include <cstdio>
#include <cstring>

#include "disc/disc.h"

// Hashes the data track's volume sector by sector and looks the resulting digest up in a table of
// releases. Input of any length is gathered in a 64-byte block that is folded into five state
// words each time it fills. A context must go through init, any number of updates, then one final,
// which pads through update itself and so leaves the context spent.
static uint32_t rol(uint32_t x, int n) { return x << n | x >> (32 - n); }

void sha1_init(sha1_ctx& ctx)
{
    static const uint32_t start[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    memcpy(ctx.h, start, sizeof start);
    ctx.bytes = 0;
    memset(ctx.block, 0, sizeof ctx.block);
}

void sha1_transform(sha1_ctx& ctx, const uint8_t* p)
{
    uint32_t w[80];
    for (int i = 0; i < 16; i++) w[i] = (uint32_t)p[4 * i] << 24 | (uint32_t)p[4 * i + 1] << 16 | (uint32_t)p[4 * i + 2] << 8 | p[4 * i + 3];
    // Needs w[i - 16] to w[i - 3] filled already, so the words are extended in ascending order.
    for (int i = 16; i < 80; i++) w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = ctx.h[0], b = ctx.h[1], c = ctx.h[2], d = ctx.h[3], e = ctx.h[4];
    for (int i = 0; i < 80; i++) {
        uint32_t f, k;
        if (i < 20) { f = (b & c) | (~b & d); k = 0x5A827999; }
        else if (i < 40) { f = b ^ c ^ d; k = 0x6ED9EBA1; }
        else if (i < 60) { f = (b & c) | (b & d) | (c & d); k = 0x8F1BBCDC; }
        else { f = b ^ c ^ d; k = 0xCA62C1D6; }
        uint32_t t = rol(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rol(b, 30);
        b = a;
        a = t;
    }
    // The block's result is added to the previous state, not stored over it, which chains each
    // block to those before it.
    ctx.h[0] += a;
    ctx.h[1] += b;
    ctx.h[2] += c;
    ctx.h[3] += d;
    ctx.h[4] += e;
}

void sha1_update(sha1_ctx& ctx, const void* data, size_t count)
{
    const uint8_t* p = (const uint8_t*)data;
    while (count > 0) {
        size_t used = ctx.bytes % 64;
        // Takes what fits in the block or what is left: 70 bytes into a new context go in as 64,
        // which triggers a transform, then 6 that wait in the block.
        size_t n = 64 - used < count ? 64 - used : count;
        memcpy(ctx.block + used, p, n);
        ctx.bytes += n;
        p += n;
        count -= n;
        if (ctx.bytes % 64 == 0) sha1_transform(ctx, ctx.block);
    }
}

void sha1_final_hex(sha1_ctx& ctx, char* out)
{
    // The bit count is taken before padding, because the updates below also advance ctx.bytes.
    uint64_t bits = ctx.bytes * 8;
    uint8_t pad = 0x80;
    sha1_update(ctx, &pad, 1);
    pad = 0;
    while (ctx.bytes % 64 != 56) sha1_update(ctx, &pad, 1);
    uint8_t length[8];
    for (int i = 0; i < 8; i++) length[i] = (uint8_t)(bits >> (56 - 8 * i));
    sha1_update(ctx, length, 8);
    // Each piece's terminator is overwritten by the next piece; the last lands at out[40], so out
    // needs 41 bytes.
    for (int i = 0; i < 5; i++) snprintf(out + 8 * i, 9, "%08x", ctx.h[i]);
}

// The release's digest is not known yet: an empty digest never matches.
const known_release known_release_table[] = {
    {"Vasko the Thimblor CD (Japan)", ""},
    {nullptr, nullptr},
};

void disc_sha1_hex(char* out)
{
    uint8_t sector[2048];
    uint32_t n = 0;
    // The volume's size in sectors, little-endian at byte 80 of sector 16. If that sector can't be
    // read, n stays 0 and the digest is that of empty input.
    if (disc_read_data(16, sector))
        n = (uint32_t)sector[80] | (uint32_t)sector[81] << 8 | (uint32_t)sector[82] << 16 | (uint32_t)sector[83] << 24;
    // A volume cannot be larger than the image: a bogus size must not hash gigabytes of zeros.
    int32_t lead_out = disc_get_toc().lead_out;
    if (n > (uint32_t)(lead_out > 0 ? lead_out : 0)) n = (uint32_t)(lead_out > 0 ? lead_out : 0);
    sha1_ctx ctx;
    sha1_init(ctx);
    for (uint32_t lba = 0; lba < n; lba++) {
        disc_read_data((int32_t)lba, sector);
        sha1_update(ctx, sector, sizeof sector);
    }
    sha1_final_hex(ctx, out);
}

const known_release* known_release_find(const char* digest) { return known_release_find_in(known_release_table, digest); }

const known_release* known_release_find_in(const known_release* table, const char* digest)
{
    if (!digest) return nullptr;
    for (const known_release* r = table; r->name; r++) {
        if (r->sha1[0] && strcmp(r->sha1, digest) == 0) return r;
    }
    return nullptr;
}
