// disc/sha1.h — SHA-1 (FIPS 180-1) and identification of the known release.
#pragma once
#include <cstddef>
#include <cstdint>

struct sha1_ctx {
    uint32_t h[5];
    uint64_t bytes;
    uint8_t block[64];
};

void sha1_init(sha1_ctx& ctx);
void sha1_transform(sha1_ctx& ctx, const uint8_t* block64);   // the compression function
void sha1_update(sha1_ctx& ctx, const void* data, size_t count);
void sha1_final_hex(sha1_ctx& ctx, char* out41);              // 40 lowercase hex digits

struct known_release {
    const char* name;
    const char* sha1;
};
extern const known_release known_release_table[];             // ended by a row with a null name

void disc_sha1_hex(char* out41);                              // digest of the open image's volume
const known_release* known_release_find(const char* digest);  // exact match in known_release_table, or null
const known_release* known_release_find_in(const known_release* table, const char* digest);  // same over any table
