// The file: header, metadata chain, hunks and map, assembled in memory and written
// through a temporary file, so a failure leaves no half file behind.
//
// A compressed file holds the header, the metadata, the hunks in order and last the
// map: every hunk's type under a small Huffman code (with runs), then its length,
// checksum or the hunk it repeats. An uncompressed file holds the header, a map of
// block numbers, the metadata and the hunks, each on a multiple of the hunk size.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "disc/chd.h"
#include "disc/chd_internal.h"
#include "disc/safe_write.h"
#include "disc/sha1.h"
#include "tools/chd_writer/chd_writer.h"
#include "tools/chd_writer/chd_writer_internal.h"

namespace {

struct codec_name { const char* name; uint32_t tag; };
const codec_name codec_names[] = {
    {"zlib", CHD_CODEC_ZLIB}, {"lzma", CHD_CODEC_LZMA}, {"zstd", CHD_CODEC_ZSTD}, {"huff", CHD_CODEC_HUFFMAN},
    {"flac", CHD_CODEC_FLAC}, {"cdzl", CHD_CODEC_CD_ZLIB}, {"cdlz", CHD_CODEC_CD_LZMA}, {"cdzs", CHD_CODEC_CD_ZSTD},
    {"cdfl", CHD_CODEC_CD_FLAC},
};

bool is_cd_codec(uint32_t tag)
{
    return tag == CHD_CODEC_CD_ZLIB || tag == CHD_CODEC_CD_LZMA || tag == CHD_CODEC_CD_ZSTD || tag == CHD_CODEC_CD_FLAC;
}

void put_be(std::vector<uint8_t>& out, uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; i--) out.push_back((uint8_t)(v >> (8 * i)));
}

void set_be(std::vector<uint8_t>& out, size_t at, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; i++) out[at + i] = (uint8_t)(v >> (8 * (bytes - 1 - i)));
}

void sha1_of(const void* data, size_t size, uint8_t out[20])
{
    sha1_ctx ctx;
    sha1_init(ctx);
    sha1_update(ctx, data, size);
    char hex[41];
    sha1_final_hex(ctx, hex);
    for (int i = 0; i < 20; i++) {
        unsigned byte = 0;
        sscanf(hex + 2 * i, "%2x", &byte);
        out[i] = (uint8_t)byte;
    }
}

int bits_for(uint64_t v)
{
    int n = 0;
    for (; v != 0; v >>= 1) n++;
    return n;
}

// What the writer decided for a hunk.
struct hunk_plan {
    uint8_t type;            // chd_map_codec0..3, chd_map_none or chd_map_self
    uint32_t repeats;        // chd_map_self: the earlier hunk with the same bytes
    uint16_t crc;
    std::vector<uint8_t> packed;
};

uint64_t fnv1a(const uint8_t* p, size_t n)
{
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Each hunk packed with every codec, the smallest kept; repeats found by their bytes.
void plan_hunks(const chd_write_options& o, const std::vector<uint8_t>& padded, uint32_t hunks, bool compressed,
                std::vector<hunk_plan>& plan)
{
    const uint32_t hb = o.hunk_bytes;
    plan.resize(hunks);
    std::unordered_map<uint64_t, std::vector<uint32_t>> seen;
    std::vector<uint8_t> packed;
    for (uint32_t i = 0; i < hunks; i++) {
        const uint8_t* hunk = &padded[(size_t)i * hb];
        hunk_plan& p = plan[i];
        p.crc = chd_crc16(hunk, hb);
        std::vector<uint32_t>& same_hash = seen[fnv1a(hunk, hb)];
        p.type = chd_map_none;
        for (uint32_t earlier : same_hash) {
            if (memcmp(&padded[(size_t)earlier * hb], hunk, hb) == 0) {
                p.type = chd_map_self;
                p.repeats = earlier;
                break;
            }
        }
        if (p.type == chd_map_self) continue;
        same_hash.push_back(i);
        for (int slot = 0; compressed && slot < 4; slot++) {
            if (o.codecs[slot] == 0 || !chd_pack_hunk(o.codecs[slot], hunk, hb, packed)) continue;
            size_t best = p.type == chd_map_none ? hb : p.packed.size();
            if (packed.size() < best) {
                p.type = (uint8_t)slot;
                p.packed.swap(packed);
            }
        }
    }
}

// The compressed map, placed at map_offset: hunk data starts at first_offset.
void write_compressed_map(const std::vector<hunk_plan>& plan, uint32_t hunk_bytes, uint64_t first_offset,
                          std::vector<uint8_t>& file)
{
    // Types as stored: a repeat of the hunk the last repeat named, or of the one after
    // it, costs no offset.
    std::vector<uint8_t> stored(plan.size());
    uint64_t last_self = 0, longest = 0, farthest_self = 0;
    for (size_t i = 0; i < plan.size(); i++) {
        const hunk_plan& p = plan[i];
        stored[i] = p.type;
        if (p.type <= chd_map_codec3 && p.packed.size() > longest) longest = p.packed.size();
        if (p.type != chd_map_self) continue;
        if (p.repeats == last_self) {
            stored[i] = chd_map_self0;
        } else if (p.repeats == last_self + 1) {
            stored[i] = chd_map_self1;
        } else if (p.repeats > farthest_self) {
            farthest_self = p.repeats;
        }
        last_self = p.repeats;
    }
    const int length_bits = bits_for(longest), self_bits = bits_for(farthest_self);

    // The types with runs of the type before: a short run takes one symbol of count,
    // a long one two.
    std::vector<uint8_t> symbols;
    uint8_t last_type = 0;
    for (size_t i = 0; i < stored.size();) {
        size_t run = 0;
        while (i + run < stored.size() && stored[i + run] == last_type && run < 19 + 255) run++;
        if (run >= 19) {
            symbols.push_back(chd_map_rle_large);
            symbols.push_back((uint8_t)((run - 19) >> 4));
            symbols.push_back((uint8_t)((run - 19) & 15));
        } else if (run >= 3) {
            symbols.push_back(chd_map_rle_small);
            symbols.push_back((uint8_t)(run - 3));
        } else {
            last_type = stored[i];
            symbols.push_back(last_type);
            run = 1;
        }
        i += run;
    }
    uint32_t counts[16] = {};
    for (uint8_t s : symbols) counts[s]++;
    uint8_t lengths[16];
    uint32_t codes[16];
    chd_huffman_lengths(counts, 16, 8, lengths);
    chd_huffman_codes(lengths, 16, codes);
    chd_bit_writer bits;
    chd_huffman_write_rle_lengths(bits, lengths, 16, 8);
    for (uint8_t s : symbols) bits.put(codes[s], lengths[s]);

    // Lengths, checksums and repeats; the map's own checksum covers every entry as the
    // reader decodes it: type, length, offset (or repeated hunk) and checksum.
    std::vector<uint8_t> entries;
    uint64_t cursor = first_offset;
    for (size_t i = 0; i < plan.size(); i++) {
        const hunk_plan& p = plan[i];
        uint32_t length = 0;
        uint64_t offset = 0;
        uint16_t crc = 0;
        if (p.type <= chd_map_codec3) {
            length = (uint32_t)p.packed.size();
            bits.put(length, length_bits);
            bits.put(p.crc, 16);
        } else if (p.type == chd_map_none) {
            length = hunk_bytes;
            bits.put(p.crc, 16);
        } else {
            offset = p.repeats;
            if (stored[i] == chd_map_self) bits.put(p.repeats, self_bits);
        }
        if (p.type != chd_map_self) {
            offset = cursor;
            cursor += length;
            crc = p.crc;
        }
        entries.push_back(p.type);
        put_be(entries, length, 3);
        put_be(entries, offset, 6);
        put_be(entries, crc, 2);
    }
    put_be(file, bits.bytes.size(), 4);
    put_be(file, first_offset, 6);
    put_be(file, chd_crc16(entries.data(), entries.size()), 2);
    file.push_back((uint8_t)length_bits);
    file.push_back((uint8_t)self_bits);
    file.push_back(0);  // no parent
    file.push_back(0);
    file.insert(file.end(), bits.bytes.begin(), bits.bytes.end());
}

// The metadata chain at the end of file; returns where it starts.
uint64_t write_metadata(const std::vector<chd_meta_item>& meta, std::vector<uint8_t>& file)
{
    if (meta.empty()) return 0;
    uint64_t start = file.size();
    for (size_t i = 0; i < meta.size(); i++) {
        size_t at = file.size();
        put_be(file, meta[i].tag, 4);
        file.push_back(0x01);  // counted in the overall digest
        put_be(file, meta[i].text.size() + 1, 3);
        put_be(file, 0, 8);
        file.insert(file.end(), meta[i].text.begin(), meta[i].text.end());
        file.push_back(0);
        if (i + 1 < meta.size()) set_be(file, at + 8, file.size(), 8);
    }
    return start;
}

// The overall digest: the data's, then every item's tag and digest, in order of those.
void overall_sha1(const uint8_t raw_sha1[20], const std::vector<chd_meta_item>& meta, uint8_t out[20])
{
    std::vector<std::vector<uint8_t>> items;
    for (const chd_meta_item& m : meta) {
        std::vector<uint8_t> item;
        put_be(item, m.tag, 4);
        item.resize(24);
        sha1_of(m.text.c_str(), m.text.size() + 1, &item[4]);
        items.push_back(item);
    }
    std::sort(items.begin(), items.end());
    std::vector<uint8_t> all(raw_sha1, raw_sha1 + 20);
    for (const auto& item : items) all.insert(all.end(), item.begin(), item.end());
    sha1_of(all.data(), all.size(), out);
}

bool check_options(const chd_write_options& o, size_t data_size, const std::vector<chd_meta_item>& meta, char* err,
                   size_t err_size)
{
    if (o.hunk_bytes == 0 || o.unit_bytes == 0 || o.hunk_bytes % o.unit_bytes != 0 || o.hunk_bytes > chd_max_hunk_bytes) {
        snprintf(err, err_size, "a hunk of %u bytes is no whole number of %u-byte units (at most %u bytes)",
                 o.hunk_bytes, o.unit_bytes, chd_max_hunk_bytes);
        return false;
    }
    if (data_size == 0) {
        snprintf(err, err_size, "no data to write");
        return false;
    }
    // The reader takes no more hunks than the longest CD fills: the writer makes no file it refuses.
    if ((data_size + o.hunk_bytes - 1) / o.hunk_bytes > chd_max_hunks(o.hunk_bytes)) {
        snprintf(err, err_size, "%zu bytes are more hunks of %u bytes than a CD holds", data_size, o.hunk_bytes);
        return false;
    }
    for (uint32_t codec : o.codecs) {
        if (codec != 0 && o.codecs[0] == 0) {
            snprintf(err, err_size, "the codecs must fill the slots from the first");
            return false;
        }
        if (codec == 0) continue;
        if (!chd_codec_supported(codec)) {
            snprintf(err, err_size, "codec %08x is not one the reader knows", codec);
            return false;
        }
        if (is_cd_codec(codec) && o.hunk_bytes % chd_cd_frame_bytes != 0) {
            snprintf(err, err_size, "a CD codec needs hunks of whole %u-byte frames, not %u bytes", chd_cd_frame_bytes,
                     o.hunk_bytes);
            return false;
        }
        if (codec == CHD_CODEC_FLAC && o.hunk_bytes % 4 != 0) {
            snprintf(err, err_size, "flac needs hunks of whole 4-byte stereo frames, not %u bytes", o.hunk_bytes);
            return false;
        }
    }
    for (const chd_meta_item& m : meta) {
        if (m.text.size() + 1 >= 1u << 24) {
            snprintf(err, err_size, "a metadata item of %zu bytes is too long", m.text.size());
            return false;
        }
    }
    return true;
}

}  // namespace

bool chd_codec_list(const char* names, uint32_t codecs[4], char* err, size_t err_size)
{
    memset(codecs, 0, 4 * sizeof codecs[0]);
    if (*names == 0) names = "cdlz,cdzl,cdfl";
    if (strcmp(names, "none") == 0) return true;
    int count = 0;
    for (const char* p = names; *p;) {
        size_t n = strcspn(p, ",");
        uint32_t tag = 0;
        for (const codec_name& c : codec_names)
            if (strlen(c.name) == n && strncmp(c.name, p, n) == 0) tag = c.tag;
        if (tag == 0) {
            snprintf(err, err_size, "unknown codec \"%.*s\" in \"%s\"", (int)n, p, names);
            return false;
        }
        for (int i = 0; i < count; i++) {
            if (codecs[i] == tag) {
                snprintf(err, err_size, "codec \"%.*s\" named twice in \"%s\"", (int)n, p, names);
                return false;
            }
        }
        if (count == 4) {
            snprintf(err, err_size, "more than four codecs in \"%s\"", names);
            return false;
        }
        codecs[count++] = tag;
        p += n;
        if (*p == ',') p++;
    }
    return true;
}

bool chd_write(const char* path, const chd_write_options& o, const std::vector<uint8_t>& data,
               const std::vector<chd_meta_item>& meta, char* err, size_t err_size)
{
    if (!check_options(o, data.size(), meta, err, err_size)) return false;
    const uint32_t hunks = (uint32_t)((data.size() + o.hunk_bytes - 1) / o.hunk_bytes);
    std::vector<uint8_t> padded(data);
    padded.resize((size_t)hunks * o.hunk_bytes, 0);
    bool compressed = false;
    for (uint32_t codec : o.codecs) compressed |= codec != 0;
    std::vector<hunk_plan> plan;
    plan_hunks(o, padded, hunks, compressed, plan);

    std::vector<uint8_t> file(124, 0);
    uint64_t map_offset, meta_offset;
    if (compressed) {
        meta_offset = write_metadata(meta, file);
        uint64_t first_offset = file.size();
        for (uint32_t i = 0; i < hunks; i++) {
            const uint8_t* hunk = &padded[(size_t)i * o.hunk_bytes];
            if (plan[i].type <= chd_map_codec3) file.insert(file.end(), plan[i].packed.begin(), plan[i].packed.end());
            if (plan[i].type == chd_map_none) file.insert(file.end(), hunk, hunk + o.hunk_bytes);
        }
        map_offset = file.size();
        write_compressed_map(plan, o.hunk_bytes, first_offset, file);
    } else {
        // Block numbers: a hunk's offset over the hunk size; a repeat shares its block.
        map_offset = file.size();
        file.resize(file.size() + (size_t)hunks * 4);
        meta_offset = write_metadata(meta, file);
        file.resize((file.size() + o.hunk_bytes - 1) / o.hunk_bytes * o.hunk_bytes, 0);
        std::vector<uint32_t> block(hunks);
        for (uint32_t i = 0; i < hunks; i++) {
            if (plan[i].type == chd_map_self) {
                block[i] = block[plan[i].repeats];
            } else {
                block[i] = (uint32_t)(file.size() / o.hunk_bytes);
                file.insert(file.end(), padded.begin() + (size_t)i * o.hunk_bytes, padded.begin() + (size_t)(i + 1) * o.hunk_bytes);
            }
            set_be(file, map_offset + 4ull * i, block[i], 4);
        }
    }

    std::vector<uint8_t> head;
    head.insert(head.end(), {'M', 'C', 'o', 'm', 'p', 'r', 'H', 'D'});
    put_be(head, 124, 4);
    put_be(head, 5, 4);
    for (uint32_t codec : o.codecs) put_be(head, codec, 4);
    put_be(head, data.size(), 8);
    put_be(head, map_offset, 8);
    put_be(head, meta_offset, 8);
    put_be(head, o.hunk_bytes, 4);
    put_be(head, o.unit_bytes, 4);
    head.resize(124, 0);  // the digests, then no parent
    sha1_of(data.data(), data.size(), &head[64]);
    overall_sha1(&head[64], meta, &head[84]);
    memcpy(file.data(), head.data(), head.size());
    return safe_file_write(path, file.data(), file.size(), err, err_size);
}
