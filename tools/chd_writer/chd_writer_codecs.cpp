// The hunk codecs, packing: raw deflate, raw LZMA, Zstandard, Huffman-coded bytes,
// FLAC over the hunk as 16-bit stereo samples, and the CD codecs that split a hunk into
// sector and subchannel data, pack them apart, and leave out the sync and ECC of every
// sector whose ECC the reader can regenerate exactly.
#include <FLAC/stream_encoder.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <cstring>

#include "disc/cd_sector.h"
#include "disc/chd.h"
#include "tools/chd_writer/chd_writer_internal.h"

namespace {

bool deflate_raw(const uint8_t* src, uint32_t len, std::vector<uint8_t>& out)
{
    z_stream z;
    memset(&z, 0, sizeof z);
    if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    size_t base = out.size();
    out.resize(base + deflateBound(&z, len));
    z.next_in = const_cast<Bytef*>(src);
    z.avail_in = len;
    z.next_out = out.data() + base;
    z.avail_out = (uInt)(out.size() - base);
    bool ok = deflate(&z, Z_FINISH) == Z_STREAM_END;
    out.resize(base + z.total_out);
    deflateEnd(&z);
    return ok;
}

// No end marker: the reader knows every stream's decoded length. Its dictionary is
// the hunk's size rounded up to a power of two, so any match this one finds is in reach.
bool lzma_raw(const uint8_t* src, uint32_t len, uint32_t hunk_bytes, std::vector<uint8_t>& out)
{
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, 9)) return false;
    options.dict_size = 4096;
    while (options.dict_size < hunk_bytes) options.dict_size <<= 1;
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    options.ext_flags = 0;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&s, filters) != LZMA_OK) return false;
    size_t base = out.size();
    out.resize(base + len + len / 2 + 1024);
    s.next_in = src;
    s.avail_in = len;
    s.next_out = out.data() + base;
    s.avail_out = out.size() - base;
    lzma_ret r = LZMA_OK;
    while (r == LZMA_OK) r = lzma_code(&s, LZMA_FINISH);
    out.resize(base + s.total_out);
    lzma_end(&s);
    return r == LZMA_STREAM_END;
}

bool zstd_frame(const uint8_t* src, uint32_t len, std::vector<uint8_t>& out)
{
    size_t base = out.size();
    out.resize(base + ZSTD_compressBound(len));
    size_t n = ZSTD_compress(out.data() + base, out.size() - base, src, len, 19);
    if (ZSTD_isError(n)) return false;
    out.resize(base + n);
    return true;
}

bool base_pack(uint32_t codec, const uint8_t* src, uint32_t len, uint32_t hunk_bytes, std::vector<uint8_t>& out)
{
    switch (codec) {
    case CHD_CODEC_ZLIB: case CHD_CODEC_CD_ZLIB: return deflate_raw(src, len, out);
    case CHD_CODEC_LZMA: case CHD_CODEC_CD_LZMA: return lzma_raw(src, len, hunk_bytes, out);
    case CHD_CODEC_ZSTD: case CHD_CODEC_CD_ZSTD: return zstd_frame(src, len, out);
    default: return false;
    }
}

// The code's lengths, then every byte under that code.
bool huffman_bytes(const uint8_t* src, uint32_t len, std::vector<uint8_t>& out)
{
    uint32_t counts[256] = {};
    for (uint32_t i = 0; i < len; i++) counts[src[i]]++;
    uint8_t lengths[256];
    uint32_t codes[256];
    chd_huffman_lengths(counts, 256, 16, lengths);
    chd_huffman_codes(lengths, 256, codes);
    chd_bit_writer bits;
    chd_huffman_write_coded_lengths(bits, lengths, 256);
    for (uint32_t i = 0; i < len; i++) bits.put(codes[src[i]], lengths[src[i]]);
    out.insert(out.end(), bits.bytes.begin(), bits.bytes.end());
    return true;
}

// ---- FLAC frames without the stream's header, which the reader makes up --------

struct flac_sink {
    std::vector<uint8_t>* out;
};

FLAC__StreamEncoderWriteStatus flac_write(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                          uint32_t samples, uint32_t, void* data)
{
    // Metadata (the stream marker, STREAMINFO, comments) comes without samples.
    if (samples != 0) {
        std::vector<uint8_t>& out = *((flac_sink*)data)->out;
        out.insert(out.end(), buffer, buffer + bytes);
    }
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

// The block size the reader assumes for an area of `bytes` bytes: a quarter of it (one
// stereo frame is 4 bytes), halved down to 2048 at most.
uint32_t flac_block_size(uint32_t bytes)
{
    uint32_t block = bytes / 4;
    while (block > 2048) block /= 2;
    return block;
}

bool flac_frames(const uint8_t* src, uint32_t len, bool big_endian, std::vector<uint8_t>& out)
{
    if (len % 4 != 0 || len == 0) return false;
    uint32_t frames = len / 4;
    std::vector<FLAC__int32> samples((size_t)frames * 2);
    int hi = big_endian ? 0 : 1;
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = (int16_t)(src[i * 2 + hi] << 8 | src[i * 2 + (hi ^ 1)]);
    FLAC__StreamEncoder* e = FLAC__stream_encoder_new();
    if (!e) return false;
    flac_sink sink = {&out};
    bool ok = FLAC__stream_encoder_set_channels(e, 2) && FLAC__stream_encoder_set_bits_per_sample(e, 16) &&
              FLAC__stream_encoder_set_sample_rate(e, 44100) && FLAC__stream_encoder_set_compression_level(e, 8) &&
              FLAC__stream_encoder_set_blocksize(e, flac_block_size(len)) &&
              FLAC__stream_encoder_init_stream(e, flac_write, nullptr, nullptr, nullptr, &sink) ==
                  FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    ok = ok && FLAC__stream_encoder_process_interleaved(e, samples.data(), frames);
    ok = FLAC__stream_encoder_finish(e) && ok;
    FLAC__stream_encoder_delete(e);
    return ok;
}

// The whole hunk as stereo samples in whichever byte order packs smaller, named by a
// first byte 'L' or 'B'.
bool flac_hunk(const uint8_t* src, uint32_t len, std::vector<uint8_t>& out)
{
    std::vector<uint8_t> little = {'L'}, big = {'B'};
    if (!flac_frames(src, len, false, little) || !flac_frames(src, len, true, big)) return false;
    const std::vector<uint8_t>& best = big.size() < little.size() ? big : little;
    out.insert(out.end(), best.begin(), best.end());
    return true;
}

// ---- CD codecs ------------------------------------------------------------------

// Whether the reader rebuilds the sector exactly from its sync pattern and ECC.
bool ecc_restorable(const uint8_t* sector)
{
    if (memcmp(sector, cd_sync_pattern, 12) != 0) return false;
    uint8_t copy[2352];
    memcpy(copy, sector, sizeof copy);
    cd_ecc_generate(copy);
    return memcmp(copy + 2076, sector + 2076, 2352 - 2076) == 0;
}

bool cd_pack(uint32_t codec, const uint8_t* hunk, uint32_t hunk_bytes, std::vector<uint8_t>& out)
{
    uint32_t frames = hunk_bytes / chd_cd_frame_bytes;
    if (frames == 0 || hunk_bytes % chd_cd_frame_bytes != 0) return false;
    std::vector<uint8_t> sectors((size_t)frames * 2352), sub((size_t)frames * 96);
    for (uint32_t f = 0; f < frames; f++) {
        memcpy(&sectors[(size_t)f * 2352], hunk + (size_t)f * chd_cd_frame_bytes, 2352);
        memcpy(&sub[(size_t)f * 96], hunk + (size_t)f * chd_cd_frame_bytes + 2352, 96);
    }
    if (codec == CHD_CODEC_CD_FLAC) {
        // CD audio samples are stored most significant byte first; the subchannel
        // stream follows the last FLAC frame directly.
        return flac_frames(sectors.data(), (uint32_t)sectors.size(), true, out) &&
               deflate_raw(sub.data(), (uint32_t)sub.size(), out);
    }
    std::vector<uint8_t> flags((frames + 7) / 8, 0);
    for (uint32_t f = 0; f < frames; f++) {
        uint8_t* s = &sectors[(size_t)f * 2352];
        if (!ecc_restorable(s)) continue;
        flags[f / 8] |= (uint8_t)(1u << (f % 8));
        memset(s, 0, 12);
        memset(s + 2076, 0, 2352 - 2076);
    }
    std::vector<uint8_t> base;
    if (!base_pack(codec, sectors.data(), (uint32_t)sectors.size(), hunk_bytes, base)) return false;
    uint32_t length_bytes = hunk_bytes < 65536 ? 2 : 3;
    if (base.size() >> (8 * length_bytes) != 0) return false;
    out.insert(out.end(), flags.begin(), flags.end());
    for (int i = (int)length_bytes - 1; i >= 0; i--) out.push_back((uint8_t)(base.size() >> (8 * i)));
    out.insert(out.end(), base.begin(), base.end());
    // The subchannel data goes through deflate, except with Zstandard.
    uint32_t sub_codec = codec == CHD_CODEC_CD_ZSTD ? CHD_CODEC_ZSTD : CHD_CODEC_ZLIB;
    return base_pack(sub_codec, sub.data(), (uint32_t)sub.size(), hunk_bytes, out);
}

}  // namespace

bool chd_pack_hunk(uint32_t codec, const uint8_t* hunk, uint32_t hunk_bytes, std::vector<uint8_t>& out)
{
    out.clear();
    switch (codec) {
    case CHD_CODEC_ZLIB: case CHD_CODEC_LZMA: case CHD_CODEC_ZSTD:
        return base_pack(codec, hunk, hunk_bytes, hunk_bytes, out);
    case CHD_CODEC_HUFFMAN:
        return huffman_bytes(hunk, hunk_bytes, out);
    case CHD_CODEC_FLAC:
        return flac_hunk(hunk, hunk_bytes, out);
    case CHD_CODEC_CD_ZLIB: case CHD_CODEC_CD_LZMA: case CHD_CODEC_CD_ZSTD: case CHD_CODEC_CD_FLAC:
        return cd_pack(codec, hunk, hunk_bytes, out);
    default:
        return false;
    }
}
