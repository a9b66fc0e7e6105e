// Hunk codecs: raw deflate, raw LZMA, Zstandard, Huffman-coded bytes, FLAC over the
// hunk taken as 16-bit stereo samples, and the CD codecs that split a hunk into sector
// data and subchannel data, compress them apart and strip sync and ECC from sectors
// that can be regenerated.
#include <FLAC/stream_decoder.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdlib>
#include <cstring>

#include "disc/cd_sector.h"
#include "disc/chd.h"
#include "disc/chd_huffman.h"

struct chd_codecs {
    uint32_t hunk_bytes;
    z_stream inflater;
    bool inflater_ready;
    lzma_stream lzma;
    ZSTD_DCtx* zstd;
    FLAC__StreamDecoder* flac;
    uint8_t* split;  // sector bytes of all frames, then subchannel bytes of all frames
    uint16_t* huffman_lookup;  // the byte code's table, 1 << 16 entries
    // The FLAC pass: the input (a made-up stream header, then the hunk's frames) and the output.
    const uint8_t* flac_src;
    uint32_t flac_src_len;
    uint64_t flac_pos;
    uint8_t flac_header[42];
    uint8_t* flac_out;
    uint32_t flac_out_frames;
    uint32_t flac_done;
    bool flac_big_endian;
    bool flac_bad;
};

// CRC-16/CCITT (polynomial 0x1021, start 0xFFFF), a byte at a time.
struct crc16_table {
    uint16_t t[256];
    crc16_table()
    {
        for (int i = 0; i < 256; i++) {
            uint16_t c = (uint16_t)(i << 8);
            for (int b = 0; b < 8; b++) c = (uint16_t)((c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1);
            t[i] = c;
        }
    }
};
static const crc16_table crc16;

uint16_t chd_crc16(const uint8_t* data, size_t len)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < len; i++) crc = (uint16_t)(crc << 8 ^ crc16.t[(crc >> 8 ^ data[i]) & 0xFF]);
    return crc;
}

chd_codecs* chd_codecs_create(uint32_t hunk_bytes)
{
    chd_codecs* c = (chd_codecs*)calloc(1, sizeof(chd_codecs));
    if (!c) return nullptr;
    c->hunk_bytes = hunk_bytes;
    c->split = (uint8_t*)malloc(hunk_bytes);
    c->huffman_lookup = (uint16_t*)malloc(sizeof(uint16_t) << 16);
    c->inflater_ready = inflateInit2(&c->inflater, -MAX_WBITS) == Z_OK;
    c->lzma = LZMA_STREAM_INIT;
    c->zstd = ZSTD_createDCtx();
    c->flac = FLAC__stream_decoder_new();
    if (!c->split || !c->huffman_lookup || !c->inflater_ready || !c->zstd || !c->flac) {
        chd_codecs_destroy(c);
        return nullptr;
    }
    return c;
}

void chd_codecs_destroy(chd_codecs* c)
{
    if (!c) return;
    if (c->inflater_ready) inflateEnd(&c->inflater);
    lzma_end(&c->lzma);
    if (c->zstd) ZSTD_freeDCtx(c->zstd);
    if (c->flac) FLAC__stream_decoder_delete(c->flac);
    free(c->split);
    free(c->huffman_lookup);
    free(c);
}

bool chd_codec_supported(uint32_t codec)
{
    switch (codec) {
    case CHD_CODEC_ZLIB: case CHD_CODEC_LZMA: case CHD_CODEC_ZSTD: case CHD_CODEC_HUFFMAN: case CHD_CODEC_FLAC:
    case CHD_CODEC_CD_ZLIB: case CHD_CODEC_CD_LZMA: case CHD_CODEC_CD_ZSTD: case CHD_CODEC_CD_FLAC:
        return true;
    default:
        return false;
    }
}

static bool inflate_raw(chd_codecs* c, const uint8_t* src, uint32_t src_len, uint8_t* dst, uint32_t dst_len)
{
    if (inflateReset(&c->inflater) != Z_OK) return false;
    c->inflater.next_in = const_cast<Bytef*>(src);
    c->inflater.avail_in = src_len;
    c->inflater.next_out = dst;
    c->inflater.avail_out = dst_len;
    int z = inflate(&c->inflater, Z_FINISH);
    return (z == Z_STREAM_END || z == Z_OK || z == Z_BUF_ERROR) && c->inflater.total_out == dst_len;
}

// The streams carry no header: the properties are those the writer always uses
// (lc 3, lp 0, pb 2); any dictionary at least as large as the hunk decodes them.
static bool lzma_raw(chd_codecs* c, const uint8_t* src, uint32_t src_len, uint8_t* dst, uint32_t dst_len)
{
    lzma_options_lzma options;
    memset(&options, 0, sizeof options);
    options.dict_size = 4096;
    while (options.dict_size < c->hunk_bytes) options.dict_size <<= 1;
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_raw_decoder(&c->lzma, filters) != LZMA_OK) return false;
    c->lzma.next_in = src;
    c->lzma.avail_in = src_len;
    c->lzma.next_out = dst;
    c->lzma.avail_out = dst_len;
    lzma_ret r = LZMA_OK;
    while (c->lzma.avail_out > 0 && r == LZMA_OK) {
        size_t before_in = c->lzma.avail_in, before_out = c->lzma.avail_out;
        r = lzma_code(&c->lzma, LZMA_RUN);
        if (c->lzma.avail_in == before_in && c->lzma.avail_out == before_out) break;
    }
    return c->lzma.avail_out == 0 && (r == LZMA_OK || r == LZMA_STREAM_END);
}

static bool zstd_frame(chd_codecs* c, const uint8_t* src, uint32_t src_len, uint8_t* dst, uint32_t dst_len)
{
    size_t n = ZSTD_decompressDCtx(c->zstd, dst, dst_len, src, src_len);
    return !ZSTD_isError(n) && n == dst_len;
}

// The code's lengths, then every byte of the hunk under that code.
static bool huffman_bytes(chd_codecs* c, const uint8_t* src, uint32_t src_len, uint8_t* dst, uint32_t dst_len)
{
    chd_bits in = chd_bits_over(src, src_len);
    chd_huffman code = {256, 16, {}, c->huffman_lookup};
    if (!chd_huffman_read_coded_lengths(code, in)) return false;
    for (uint32_t i = 0; i < dst_len; i++) {
        uint32_t v;
        if (!chd_huffman_decode(code, in, &v)) return false;
        dst[i] = (uint8_t)v;
    }
    return !in.overflow();
}

// ---- FLAC pass over frames whose stream header the writer left out -------------

static FLAC__StreamDecoderReadStatus flac_read(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
{
    chd_codecs* c = (chd_codecs*)data;
    uint64_t total = sizeof c->flac_header + (uint64_t)c->flac_src_len;
    size_t n = 0;
    while (n < *bytes && c->flac_pos < total) {
        buffer[n++] = c->flac_pos < sizeof c->flac_header ? c->flac_header[c->flac_pos]
                                                          : c->flac_src[c->flac_pos - sizeof c->flac_header];
        c->flac_pos++;
    }
    *bytes = n;
    return n ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

static FLAC__StreamDecoderTellStatus flac_tell(const FLAC__StreamDecoder*, FLAC__uint64* pos, void* data)
{
    *pos = ((chd_codecs*)data)->flac_pos;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

static FLAC__StreamDecoderWriteStatus flac_write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                 const FLAC__int32* const buffer[], void* data)
{
    chd_codecs* c = (chd_codecs*)data;
    if (frame->header.channels != 2 || frame->header.bits_per_sample != 16) {
        c->flac_bad = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    int hi = c->flac_big_endian ? 0 : 1;
    for (uint32_t i = 0; i < frame->header.blocksize && c->flac_done < c->flac_out_frames; i++, c->flac_done++) {
        uint8_t* p = c->flac_out + (size_t)c->flac_done * 4;
        for (int ch = 0; ch < 2; ch++) {
            int32_t s = buffer[ch][i];
            p[ch * 2 + hi] = (uint8_t)(s >> 8);
            p[ch * 2 + (hi ^ 1)] = (uint8_t)s;
        }
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

static void flac_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
{
    ((chd_codecs*)data)->flac_bad = true;
}

static void put_bits(uint8_t* p, int& bit, uint64_t value, int count)
{
    for (int i = count - 1; i >= 0; i--, bit++) {
        if ((value >> i) & 1) p[bit >> 3] |= (uint8_t)(0x80 >> (bit & 7));
    }
}

// The block size the writer chose for a hunk area of `bytes` bytes: a quarter of it
// (one stereo frame is 4 bytes), halved down to 2048 at most.
static uint32_t flac_block_size(uint32_t bytes)
{
    uint32_t block = bytes / 4;
    while (block > 2048) block /= 2;
    return block;
}

// Decodes audio_frames stereo frames into dst, each sample in the byte order asked
// for; *used = bytes of src the frames took.
static bool flac_frames(chd_codecs* c, const uint8_t* src, uint32_t src_len, uint8_t* dst, uint32_t audio_frames,
                        bool big_endian, uint32_t* used)
{
    uint32_t block_size = flac_block_size(audio_frames * 4);
    memset(c->flac_header, 0, sizeof c->flac_header);
    memcpy(c->flac_header, "fLaC", 4);
    c->flac_header[4] = 0x80;  // last metadata block, STREAMINFO
    c->flac_header[7] = 34;
    int bit = 8 * 8;
    put_bits(c->flac_header, bit, block_size, 16);
    put_bits(c->flac_header, bit, block_size, 16);
    put_bits(c->flac_header, bit, 0, 24);
    put_bits(c->flac_header, bit, 0, 24);
    put_bits(c->flac_header, bit, 44100, 20);
    put_bits(c->flac_header, bit, 1, 3);
    put_bits(c->flac_header, bit, 15, 5);
    c->flac_src = src;
    c->flac_src_len = src_len;
    c->flac_pos = 0;
    c->flac_out = dst;
    c->flac_out_frames = audio_frames;
    c->flac_done = 0;
    c->flac_big_endian = big_endian;
    c->flac_bad = false;
    FLAC__stream_decoder_finish(c->flac);
    if (FLAC__stream_decoder_init_stream(c->flac, flac_read, nullptr, flac_tell, nullptr, nullptr, flac_write, nullptr,
                                         flac_error, c) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return false;
    if (!FLAC__stream_decoder_process_until_end_of_metadata(c->flac)) return false;
    while (c->flac_done < audio_frames && !c->flac_bad) {
        uint32_t before = c->flac_done;
        if (!FLAC__stream_decoder_process_single(c->flac)) break;
        if (FLAC__stream_decoder_get_state(c->flac) == FLAC__STREAM_DECODER_END_OF_STREAM) break;
        if (c->flac_done == before && c->flac_pos >= sizeof c->flac_header + (uint64_t)src_len) break;
    }
    FLAC__uint64 pos = 0;
    bool ok = c->flac_done == audio_frames && !c->flac_bad && FLAC__stream_decoder_get_decode_position(c->flac, &pos) &&
              pos >= sizeof c->flac_header && pos - sizeof c->flac_header <= src_len;
    *used = ok ? (uint32_t)(pos - sizeof c->flac_header) : 0;
    FLAC__stream_decoder_finish(c->flac);
    return ok;
}

// The whole hunk as stereo samples; a first byte 'L' or 'B' says in which byte order
// they are stored (the writer keeps whichever compressed better).
static bool flac_hunk(chd_codecs* c, const uint8_t* src, uint32_t src_len, uint8_t* dst, uint32_t dst_len)
{
    if (src_len < 1 || (src[0] != 'L' && src[0] != 'B') || dst_len % 4 != 0) return false;
    uint32_t used = 0;
    return flac_frames(c, src + 1, src_len - 1, dst, dst_len / 4, src[0] == 'B', &used) && used == src_len - 1;
}

// ---- CD codecs ------------------------------------------------------------------

static bool base_decompress(chd_codecs* c, uint32_t codec, const uint8_t* src, uint32_t n, uint8_t* dst, uint32_t len)
{
    switch (codec) {
    case CHD_CODEC_ZLIB: case CHD_CODEC_CD_ZLIB: return inflate_raw(c, src, n, dst, len);
    case CHD_CODEC_LZMA: case CHD_CODEC_CD_LZMA: return lzma_raw(c, src, n, dst, len);
    case CHD_CODEC_ZSTD: case CHD_CODEC_CD_ZSTD: return zstd_frame(c, src, n, dst, len);
    default: return false;
    }
}

// Interleaves the split sector and subchannel areas back into 2448-byte frames.
static void join_frames(const uint8_t* split, uint32_t frames, uint8_t* dst)
{
    for (uint32_t f = 0; f < frames; f++) {
        memcpy(dst + f * chd_cd_frame_bytes, split + f * 2352, 2352);
        memcpy(dst + f * chd_cd_frame_bytes + 2352, split + frames * 2352 + f * 96, 96);
    }
}

static bool cd_decompress(chd_codecs* c, uint32_t codec, const uint8_t* src, uint32_t src_len, uint8_t* dst, uint32_t dst_len)
{
    uint32_t frames = dst_len / chd_cd_frame_bytes;
    if (frames == 0 || dst_len != frames * chd_cd_frame_bytes || dst_len > c->hunk_bytes) return false;
    uint8_t* split = c->split;
    if (codec == CHD_CODEC_CD_FLAC) {
        // CD audio samples are stored most significant byte first.
        uint32_t used = 0;
        if (!flac_frames(c, src, src_len, split, frames * 588, true, &used)) return false;
        if (!inflate_raw(c, src + used, src_len - used, split + frames * 2352, frames * 96)) return false;
        join_frames(split, frames, dst);
        return true;
    }
    uint32_t ecc_bytes = (frames + 7) / 8;
    uint32_t length_bytes = dst_len < 65536 ? 2 : 3;
    uint32_t header_bytes = ecc_bytes + length_bytes;
    if (src_len < header_bytes) return false;
    uint32_t base_len = (uint32_t)src[ecc_bytes] << 8 | src[ecc_bytes + 1];
    if (length_bytes > 2) base_len = base_len << 8 | src[ecc_bytes + 2];
    if (base_len > src_len - header_bytes) return false;
    if (!base_decompress(c, codec, src + header_bytes, base_len, split, frames * 2352)) return false;
    // The subchannel data always goes through deflate, except with Zstandard.
    uint32_t sub_codec = codec == CHD_CODEC_CD_ZSTD ? CHD_CODEC_ZSTD : CHD_CODEC_ZLIB;
    if (!base_decompress(c, sub_codec, src + header_bytes + base_len, src_len - header_bytes - base_len,
                         split + frames * 2352, frames * 96))
        return false;
    join_frames(split, frames, dst);
    for (uint32_t f = 0; f < frames; f++) {
        if (src[f / 8] & (1u << (f % 8))) {
            uint8_t* sector = dst + f * chd_cd_frame_bytes;
            memcpy(sector, cd_sync_pattern, 12);
            cd_ecc_generate(sector);
        }
    }
    return true;
}

bool chd_decompress(chd_codecs* c, uint32_t codec, const uint8_t* src, uint32_t src_len, uint8_t* dst, uint32_t dst_len)
{
    switch (codec) {
    case CHD_CODEC_ZLIB: case CHD_CODEC_LZMA: case CHD_CODEC_ZSTD:
        return base_decompress(c, codec, src, src_len, dst, dst_len);
    case CHD_CODEC_HUFFMAN:
        return huffman_bytes(c, src, src_len, dst, dst_len);
    case CHD_CODEC_FLAC:
        return flac_hunk(c, src, src_len, dst, dst_len);
    case CHD_CODEC_CD_ZLIB: case CHD_CODEC_CD_LZMA: case CHD_CODEC_CD_ZSTD: case CHD_CODEC_CD_FLAC:
        return cd_decompress(c, codec, src, src_len, dst, dst_len);
    default:
        return false;
    }
}
