// The compressed hunk map: per-hunk types under a small canonical Huffman code,
// then lengths, offsets and checksums as fixed-width bit fields, guarded by a CRC.
#include <cstdlib>
#include <cstring>

#include "disc/chd_huffman.h"
#include "disc/chd_internal.h"

chd_error chd_decode_compressed_map(chd_file* chd)
{
    const chd_header& h = chd->header;
    uint8_t head[16];
    if (!chd_read_at(chd->fp, h.map_offset, head, 16)) return CHDERR_READ_ERROR;
    uint32_t map_bytes = chd_be32(head);
    uint64_t first_offset = chd_be48(head + 4);
    uint16_t map_crc = (uint16_t)(head[10] << 8 | head[11]);
    int length_bits = head[12], self_bits = head[13], parent_bits = head[14];
    if (length_bits > 32 || self_bits > 32 || parent_bits > 32) return CHDERR_INVALID_DATA;
    if (map_bytes > chd->file_size || h.map_offset + 16 > chd->file_size - map_bytes) return CHDERR_TRUNCATED;
    // Bounded by what the hunk count can need before anything is allocated or read:
    // a length field of 4 GB in a sparse file would otherwise be read whole.
    if (map_bytes > chd_max_map_bytes(h.hunk_count)) return CHDERR_MAP_TOO_LONG;
    // Only now, with the map's bytes known to be there, the table they fill.
    chd->map = (chd_map_entry*)calloc((size_t)h.hunk_count + 1, sizeof(chd_map_entry));
    if (!chd->map) return CHDERR_OUT_OF_MEMORY;
    uint8_t* packed = (uint8_t*)malloc(map_bytes ? map_bytes : 1);
    if (!packed) return CHDERR_OUT_OF_MEMORY;
    if (!chd_read_at(chd->fp, h.map_offset + 16, packed, map_bytes)) {
        free(packed);
        return CHDERR_READ_ERROR;
    }
    chd_bits in = chd_bits_over(packed, map_bytes);
    uint16_t table[1 << 8];
    chd_huffman huff = {16, 8, {}, table};
    chd_error result = CHDERR_NONE;
    if (!chd_huffman_read_rle_lengths(huff, in)) result = CHDERR_INVALID_DATA;

    // First pass: the type of every hunk, with runs of repeats.
    uint32_t repeat = 0;
    uint32_t last_type = 0;
    for (uint32_t i = 0; i < h.hunk_count && result == CHDERR_NONE; i++) {
        if (repeat > 0) {
            chd->map[i].type = (uint8_t)last_type;
            repeat--;
            continue;
        }
        uint32_t v, a, b;
        if (!chd_huffman_decode(huff, in, &v)) { result = CHDERR_INVALID_DATA; break; }
        if (v == chd_map_rle_small) {
            if (!chd_huffman_decode(huff, in, &a)) { result = CHDERR_INVALID_DATA; break; }
            chd->map[i].type = (uint8_t)last_type;
            repeat = 2 + a;
        } else if (v == chd_map_rle_large) {
            if (!chd_huffman_decode(huff, in, &a) || !chd_huffman_decode(huff, in, &b)) { result = CHDERR_INVALID_DATA; break; }
            chd->map[i].type = (uint8_t)last_type;
            repeat = 2 + 16 + (a << 4) + b;
        } else {
            chd->map[i].type = (uint8_t)(last_type = v);
        }
    }

    // Second pass: lengths, offsets and checksums; also the table the map CRC covers.
    uint64_t cursor = first_offset;
    uint64_t last_self = 0, last_parent = 0;
    uint8_t entry[12];
    uint16_t crc = 0xFFFF;
    for (uint32_t i = 0; i < h.hunk_count && result == CHDERR_NONE; i++) {
        chd_map_entry& m = chd->map[i];
        m.length = 0;
        m.offset = 0;
        m.crc = 0;
        switch (m.type) {
        case chd_map_codec0: case chd_map_codec1: case chd_map_codec2: case chd_map_codec3:
            m.length = in.read(length_bits);
            m.offset = cursor;
            cursor += m.length;
            m.crc = (uint16_t)in.read(16);
            break;
        case chd_map_none:
            m.length = h.hunk_bytes;
            m.offset = cursor;
            cursor += m.length;
            m.crc = (uint16_t)in.read(16);
            break;
        case chd_map_self:
            m.offset = last_self = in.read(self_bits);
            break;
        case chd_map_parent:
            m.offset = last_parent = in.read(parent_bits);
            break;
        case chd_map_self1:
            last_self++;
            m.type = chd_map_self;
            m.offset = last_self;
            break;
        case chd_map_self0:
            m.type = chd_map_self;
            m.offset = last_self;
            break;
        case chd_map_parent_self:
            m.type = chd_map_parent;
            m.offset = last_parent = (uint64_t)i * h.hunk_bytes / h.unit_bytes;
            break;
        case chd_map_parent1:
            last_parent += h.hunk_bytes / h.unit_bytes;
            m.type = chd_map_parent;
            m.offset = last_parent;
            break;
        case chd_map_parent0:
            m.type = chd_map_parent;
            m.offset = last_parent;
            break;
        default:
            result = CHDERR_INVALID_DATA;
            continue;
        }
        entry[0] = m.type;
        entry[1] = (uint8_t)(m.length >> 16);
        entry[2] = (uint8_t)(m.length >> 8);
        entry[3] = (uint8_t)m.length;
        for (int k = 0; k < 6; k++) entry[4 + k] = (uint8_t)(m.offset >> (40 - 8 * k));
        entry[10] = (uint8_t)(m.crc >> 8);
        entry[11] = (uint8_t)m.crc;
        for (int k = 0; k < 12; k++) {
            crc ^= (uint16_t)(entry[k] << 8);
            for (int b = 0; b < 8; b++) crc = (uint16_t)((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        }
        // Every reference must be resolvable without a loop: data inside the file,
        // a repeat of an earlier hunk.
        if (m.type <= chd_map_none && (m.offset > chd->file_size || m.length > chd->file_size - m.offset ||
                                   m.length > h.hunk_bytes))
            result = CHDERR_INVALID_DATA;
        if (m.type == chd_map_self && m.offset >= i) result = CHDERR_INVALID_DATA;
        if (m.type <= chd_map_codec3 && !chd_codec_supported(h.compressors[m.type])) result = CHDERR_UNSUPPORTED_FORMAT;
        // A repeat of a repeat is made a repeat of the hunk with the bytes (the checksum
        // above covers the entry as stored), so no read walks a chain: a file of a
        // million hunks each repeating the one before reads as fast as any other.
        if (result == CHDERR_NONE && m.type == chd_map_self && chd->map[m.offset].type == chd_map_self)
            m.offset = chd->map[m.offset].offset;
    }
    free(packed);
    if (result == CHDERR_NONE && (in.overflow() || crc != map_crc)) result = CHDERR_INVALID_DATA;
    return result;
}

