// disc/chd.h — reader for compressed hunks of data files, version 5, as used for CDs.
// Hunks are decompressed on demand; CD hunks hold frames of 2352 sector bytes and
// 96 subchannel bytes.
#pragma once
#include <cstdint>
#include <cstdio>

enum chd_error : int {
    CHDERR_NONE = 0,
    CHDERR_NO_INTERFACE,
    CHDERR_OUT_OF_MEMORY,
    CHDERR_INVALID_FILE,
    CHDERR_INVALID_DATA,
    CHDERR_READ_ERROR,
    CHDERR_UNSUPPORTED_VERSION,
    CHDERR_UNSUPPORTED_FORMAT,
    CHDERR_REQUIRES_PARENT,
    CHDERR_HUNK_OUT_OF_RANGE,
    CHDERR_DECOMPRESSION_ERROR,
    CHDERR_METADATA_NOT_FOUND,
    CHDERR_HUNK_CHECKSUM,      // the hunk decoded, but not to the bytes the map's checksum names
    CHDERR_TOO_LARGE,          // the header claims more hunks than any CD fills
    CHDERR_TRUNCATED,          // the header places its map or metadata past the file's end
    CHDERR_MAP_TOO_LONG,       // the compressed map claims more bytes than its hunks can need
    CHDERR_METADATA_LOOP,      // a metadata item's chain leads back to an item already passed
    CHDERR_METADATA_TOO_MANY,  // more metadata items than a CD needs
};

struct chd_header {
    uint32_t length;
    uint32_t version;
    uint32_t compressors[4];
    uint64_t logical_bytes;
    uint64_t map_offset;
    uint64_t meta_offset;
    uint32_t hunk_bytes;
    uint32_t unit_bytes;
    uint32_t hunk_count;
    uint8_t parent_sha1[20];
};

constexpr uint32_t chd_tag(char a, char b, char c, char d)
{
    return (uint32_t)(uint8_t)a << 24 | (uint32_t)(uint8_t)b << 16 | (uint32_t)(uint8_t)c << 8 | (uint8_t)d;
}
constexpr uint32_t CDROM_TRACK_METADATA2_TAG = chd_tag('C', 'H', 'T', '2');
constexpr uint32_t CDROM_TRACK_METADATA_TAG = chd_tag('C', 'H', 'T', 'R');
constexpr uint32_t CHD_CODEC_CD_ZLIB = chd_tag('c', 'd', 'z', 'l');
constexpr uint32_t CHD_CODEC_CD_LZMA = chd_tag('c', 'd', 'l', 'z');
constexpr uint32_t CHD_CODEC_CD_ZSTD = chd_tag('c', 'd', 'z', 's');
constexpr uint32_t CHD_CODEC_CD_FLAC = chd_tag('c', 'd', 'f', 'l');
constexpr uint32_t CHD_CODEC_ZLIB = chd_tag('z', 'l', 'i', 'b');
constexpr uint32_t CHD_CODEC_LZMA = chd_tag('l', 'z', 'm', 'a');
constexpr uint32_t CHD_CODEC_ZSTD = chd_tag('z', 's', 't', 'd');
constexpr uint32_t CHD_CODEC_HUFFMAN = chd_tag('h', 'u', 'f', 'f');
constexpr uint32_t CHD_CODEC_FLAC = chd_tag('f', 'l', 'a', 'c');
constexpr uint32_t chd_cd_frame_bytes = 2448;

struct chd_file;

chd_error chd_open_file(FILE* fp, chd_file** out);      // reads header and map; the caller keeps fp open and closes it
const chd_header* chd_get_header(const chd_file* chd);
chd_error chd_get_metadata(chd_file* chd, uint32_t tag, uint32_t index, char* out, uint32_t out_size,
                           uint32_t* result_len);        // index-th item of the tag, zero-terminated text
bool chd_read(chd_file* chd, uint32_t hunk, uint8_t* out);  // one decompressed hunk; false on any fault
chd_error chd_last_error(const chd_file* chd);           // why the latest chd_read failed
void chd_close(chd_file* chd);
const char* chd_error_string(chd_error err);

// Codec building blocks (chd_codecs.cpp).
struct chd_codecs;
chd_codecs* chd_codecs_create(uint32_t hunk_bytes);
void chd_codecs_destroy(chd_codecs* c);
bool chd_codec_supported(uint32_t codec);
bool chd_decompress(chd_codecs* c, uint32_t codec, const uint8_t* src, uint32_t src_len, uint8_t* dst, uint32_t dst_len);
uint16_t chd_crc16(const uint8_t* data, size_t len);

// Where a hunk's bytes lie in the file (for diagnostics): map type 0-3 codec slot, 4 stored
// as is, 5 a repeat of another hunk (offset: the hunk that holds the bytes); false for
// uncompressed files and hunks out of range.
bool chd_hunk_location(const chd_file* chd, uint32_t hunk, uint8_t* type, uint64_t* offset, uint32_t* length);
