// Version 5 compressed hunks of data: header, metadata chain and hunk reads.
// All numbers in the file are big-endian.
#include <cstdlib>
#include <cstring>

#include "disc/chd_internal.h"

uint32_t chd_max_hunks(uint32_t hunk_bytes)
{
    // A hunk smaller than a frame counts as one: such a file is no CD, and is refused
    // as one later, but its map is still kept small.
    uint32_t frames_per_hunk = hunk_bytes / chd_cd_frame_bytes;
    if (frames_per_hunk == 0) frames_per_hunk = 1;
    return (chd_max_cd_frames + frames_per_hunk - 1) / frames_per_hunk;
}

// Uncompressed: a table of block numbers, 0 for a hunk of zeros, read in one go.
static chd_error read_raw_map(chd_file* chd)
{
    const chd_header& h = chd->header;
    size_t bytes = (size_t)h.hunk_count * 4;
    chd->raw_map = (uint32_t*)malloc(bytes + 4);
    if (!chd->raw_map) return CHDERR_OUT_OF_MEMORY;
    uint8_t* raw = (uint8_t*)chd->raw_map;
    if (!chd_read_at(chd->fp, h.map_offset, raw, bytes)) return CHDERR_READ_ERROR;
    for (uint32_t i = 0; i < h.hunk_count; i++) {
        uint32_t block = chd_be32(raw + 4 * (size_t)i);
        chd->raw_map[i] = block;
        uint64_t at = (uint64_t)block * h.hunk_bytes;
        if (block != 0 && (at > chd->file_size || chd->file_size - at < h.hunk_bytes)) return CHDERR_TRUNCATED;
    }
    return CHDERR_NONE;
}

// The metadata chain, walked once: every item's head read a single time, so that
// looking items up costs no walk. A chain that comes back to an item it has passed
// would never end, and a long one would cost a read an item on every open: both are
// refused here.
static chd_error read_metadata_chain(chd_file* chd)
{
    for (uint64_t pos = chd->header.meta_offset; pos != 0;) {
        for (uint32_t k = 0; k < chd->meta_count; k++)
            if (chd->meta[k].offset == pos) return CHDERR_METADATA_LOOP;
        if (chd->meta_count == chd_max_metadata_items) return CHDERR_METADATA_TOO_MANY;
        uint8_t head[16];
        if (pos > chd->file_size || chd->file_size - pos < 16) return CHDERR_TRUNCATED;
        if (!chd_read_at(chd->fp, pos, head, 16)) return CHDERR_READ_ERROR;
        chd_meta_entry& m = chd->meta[chd->meta_count++];
        m.tag = chd_be32(head);
        m.length = (uint32_t)head[5] << 16 | (uint32_t)head[6] << 8 | head[7];
        m.offset = pos;
        if (chd->file_size - pos - 16 < m.length) return CHDERR_TRUNCATED;
        pos = chd_be64(head + 8);
    }
    return CHDERR_NONE;
}

chd_error chd_open_file(FILE* fp, chd_file** out)
{
    *out = nullptr;
    if (!fp) return CHDERR_INVALID_FILE;
    uint8_t raw[124];
    if (fseeko(fp, 0, SEEK_END) != 0) return CHDERR_READ_ERROR;
    off_t size = ftello(fp);
    if (size < 0) return CHDERR_READ_ERROR;
    if (!chd_read_at(fp, 0, raw, 16)) return CHDERR_INVALID_FILE;
    if (memcmp(raw, "MComprHD", 8) != 0) return CHDERR_INVALID_FILE;
    if (chd_be32(raw + 12) != 5) return CHDERR_UNSUPPORTED_VERSION;
    if (chd_be32(raw + 8) != 124 || !chd_read_at(fp, 0, raw, 124)) return CHDERR_INVALID_FILE;

    chd_header h;
    memset(&h, 0, sizeof h);
    h.length = 124;
    h.version = 5;
    for (int i = 0; i < 4; i++) h.compressors[i] = chd_be32(raw + 16 + 4 * i);
    h.logical_bytes = chd_be64(raw + 32);
    h.map_offset = chd_be64(raw + 40);
    h.meta_offset = chd_be64(raw + 48);
    h.hunk_bytes = chd_be32(raw + 56);
    h.unit_bytes = chd_be32(raw + 60);
    memcpy(h.parent_sha1, raw + 104, 20);
    if (h.hunk_bytes == 0 || h.hunk_bytes > chd_max_hunk_bytes || h.unit_bytes == 0 || h.hunk_bytes % h.unit_bytes != 0)
        return CHDERR_INVALID_FILE;
    // Everything the map costs follows from the hunk count, so it is bounded before
    // anything is allocated or read: a few bytes of header cannot buy a long open.
    uint64_t hunks = (h.logical_bytes + h.hunk_bytes - 1) / h.hunk_bytes;
    if (hunks > chd_max_hunks(h.hunk_bytes)) return CHDERR_TOO_LARGE;
    h.hunk_count = (uint32_t)hunks;
    static const uint8_t no_parent[20] = {};
    if (memcmp(h.parent_sha1, no_parent, 20) != 0) return CHDERR_REQUIRES_PARENT;
    // The map (an uncompressed one whole, a compressed one's 16-byte head) and the first
    // metadata item's head lie inside the file.
    uint64_t file_size = (uint64_t)size;
    uint64_t map_bytes = h.compressors[0] == 0 ? 4ull * h.hunk_count : 16;
    if (h.map_offset > file_size || map_bytes > file_size - h.map_offset) return CHDERR_TRUNCATED;
    if (h.meta_offset != 0 && (h.meta_offset > file_size || file_size - h.meta_offset < 16)) return CHDERR_TRUNCATED;

    chd_file* chd = (chd_file*)calloc(1, sizeof(chd_file));
    if (!chd) return CHDERR_OUT_OF_MEMORY;
    chd->fp = fp;
    chd->file_size = file_size;
    chd->header = h;
    chd_error e = CHDERR_NONE;
    chd->compressed = (uint8_t*)malloc(h.hunk_bytes);
    if (!chd->compressed) e = CHDERR_OUT_OF_MEMORY;
    else if (h.compressors[0] == 0) e = read_raw_map(chd);
    else if (!(chd->codecs = chd_codecs_create(h.hunk_bytes))) e = CHDERR_OUT_OF_MEMORY;
    else e = chd_decode_compressed_map(chd);
    if (e == CHDERR_NONE) e = read_metadata_chain(chd);
    if (e != CHDERR_NONE) {
        chd_close(chd);
        return e;
    }
    *out = chd;
    return CHDERR_NONE;
}

const chd_header* chd_get_header(const chd_file* chd) { return &chd->header; }

chd_error chd_get_metadata(chd_file* chd, uint32_t tag, uint32_t index, char* out, uint32_t out_size, uint32_t* result_len)
{
    for (uint32_t k = 0; k < chd->meta_count; k++) {
        const chd_meta_entry& m = chd->meta[k];
        if (m.tag != tag) continue;
        if (index-- != 0) continue;
        if (out_size == 0) return CHDERR_INVALID_DATA;
        uint32_t n_copy = m.length < out_size - 1 ? m.length : out_size - 1;
        if (!chd_read_at(chd->fp, m.offset + 16, out, n_copy)) return CHDERR_READ_ERROR;
        out[n_copy] = 0;
        if (result_len) *result_len = m.length;
        return CHDERR_NONE;
    }
    return CHDERR_METADATA_NOT_FOUND;
}

static bool read_hunk(chd_file* chd, uint32_t hunk, uint8_t* out)
{
    const chd_header& h = chd->header;
    if (hunk >= h.hunk_count) {
        chd->last_error = CHDERR_HUNK_OUT_OF_RANGE;
        return false;
    }
    // A repeat names the hunk it repeats, which may be a repeat too: followed in a loop,
    // not by recursion, so a long chain in a crafted file costs no stack. Every step goes
    // to an earlier hunk (the map decoder refuses anything else), so the chain ends.
    while (chd->map && chd->map[hunk].type == chd_map_self) hunk = (uint32_t)chd->map[hunk].offset;
    if (chd->raw_map) {
        uint64_t block = chd->raw_map[hunk];
        if (block == 0) {
            memset(out, 0, h.hunk_bytes);
            return true;
        }
        if (!chd_read_at(chd->fp, block * h.hunk_bytes, out, h.hunk_bytes)) {
            chd->last_error = CHDERR_READ_ERROR;
            return false;
        }
        return true;
    }
    const chd_map_entry& m = chd->map[hunk];
    switch (m.type) {
    case chd_map_codec0: case chd_map_codec1: case chd_map_codec2: case chd_map_codec3:
        if (!chd_read_at(chd->fp, m.offset, chd->compressed, m.length)) {
            chd->last_error = CHDERR_READ_ERROR;
            return false;
        }
        if (!chd_decompress(chd->codecs, h.compressors[m.type], chd->compressed, m.length, out, h.hunk_bytes)) {
            chd->last_error = CHDERR_DECOMPRESSION_ERROR;
            return false;
        }
        break;
    case chd_map_none:
        if (!chd_read_at(chd->fp, m.offset, out, h.hunk_bytes)) {
            chd->last_error = CHDERR_READ_ERROR;
            return false;
        }
        break;
    default:
        chd->last_error = CHDERR_REQUIRES_PARENT;
        return false;
    }
    if (chd_crc16(out, h.hunk_bytes) != m.crc) {
        chd->last_error = CHDERR_HUNK_CHECKSUM;
        return false;
    }
    return true;
}

bool chd_read(chd_file* chd, uint32_t hunk, uint8_t* out)
{
    chd->last_error = CHDERR_NONE;
    return read_hunk(chd, hunk, out);
}

chd_error chd_last_error(const chd_file* chd) { return chd->last_error; }

void chd_close(chd_file* chd)
{
    if (!chd) return;
    free(chd->map);
    free(chd->raw_map);
    free(chd->compressed);
    chd_codecs_destroy(chd->codecs);
    free(chd);
}

const char* chd_error_string(chd_error err)
{
    switch (err) {
    case CHDERR_NONE: return "no error";
    case CHDERR_NO_INTERFACE: return "no drive interface";
    case CHDERR_OUT_OF_MEMORY: return "out of memory";
    case CHDERR_INVALID_FILE: return "invalid file";
    case CHDERR_INVALID_DATA: return "invalid data";
    case CHDERR_READ_ERROR: return "read error";
    case CHDERR_UNSUPPORTED_VERSION: return "unsupported CHD version";
    case CHDERR_UNSUPPORTED_FORMAT: return "unsupported format";
    case CHDERR_REQUIRES_PARENT: return "requires parent";
    case CHDERR_HUNK_OUT_OF_RANGE: return "hunk out of range";
    case CHDERR_DECOMPRESSION_ERROR: return "decompression error";
    case CHDERR_METADATA_NOT_FOUND: return "metadata not found";
    case CHDERR_HUNK_CHECKSUM: return "hunk checksum mismatch";
    case CHDERR_TOO_LARGE: return "it claims more hunks than a CD holds";
    case CHDERR_TRUNCATED: return "the file is shorter than its header says";
    case CHDERR_MAP_TOO_LONG: return "its map is longer than its hunks can need";
    case CHDERR_METADATA_LOOP: return "its metadata items form a loop";
    case CHDERR_METADATA_TOO_MANY: return "it holds more metadata items than a CD needs";
    }
    return "unknown error";
}

bool chd_hunk_location(const chd_file* chd, uint32_t hunk, uint8_t* type, uint64_t* offset, uint32_t* length)
{
    if (!chd->map || hunk >= chd->header.hunk_count) return false;
    *type = chd->map[hunk].type;
    *offset = chd->map[hunk].offset;
    *length = chd->map[hunk].length;
    return true;
}
