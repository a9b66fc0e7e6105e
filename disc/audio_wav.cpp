// WAV track samples: the "fmt " chunk's sample form, and frames of any of those
// forms (PCM, floating point, A-law, µ-law) read as signed 16-bit.
#include <cmath>
#include <cstring>

#include "disc/audio_tracks.h"
#include "disc/disc.h"

// Turns a WAV "fmt " chunk into a sample form kept in disc_file, then reads frames of that form
// and converts them to signed 16-bit. wav_read_format must have succeeded before wav_read_frames
// is called: it sets the form that wav_convert switches on and the frame size that the reading
// divides by. The file handle and data offset are not set here and must already be in place.
// Multi-byte values are put together byte by byte, least significant first, so the host's byte
// order does not matter.
static uint16_t le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
static uint32_t le32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

constexpr uint16_t wav_tag_pcm = 1, wav_tag_float = 3, wav_tag_alaw = 6, wav_tag_mulaw = 7, wav_tag_extensible = 0xFFFE;
// The tail every sub-format GUID of the extensible form shares; its first two bytes are the plain tag.
static const uint8_t wav_guid_tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// A frame may be no larger than one read holds.
constexpr int wav_read_bytes = 16384;

bool wav_read_format(disc_file& f, const uint8_t* fmt, uint32_t size, char* why, size_t why_size)
{
    uint16_t tag = le16(fmt), channels = le16(fmt + 2), block_align = le16(fmt + 12), bits = le16(fmt + 14);
    uint32_t rate = le32(fmt + 4);
    // Capped so that a rate above INT32_MAX does not turn negative. It is stored even when the
    // format is refused further down.
    f.rate = rate > INT32_MAX ? INT32_MAX : (int32_t)rate;
    if (tag == wav_tag_extensible) {
        uint16_t sub = le16(fmt + 24);
        if (size < 40 || memcmp(fmt + 26, wav_guid_tail, sizeof wav_guid_tail) != 0 ||
            (sub != wav_tag_pcm && sub != wav_tag_float && sub != wav_tag_alaw && sub != wav_tag_mulaw)) {
            snprintf(why, why_size, "its samples are in an extensible form other than PCM, floating point, A-law or µ-law");
            return false;
        }
        // From here on an extensible file is checked just like a plain one.
        tag = sub;
    }
    if (tag != wav_tag_pcm && tag != wav_tag_float && tag != wav_tag_alaw && tag != wav_tag_mulaw) {
        snprintf(why, why_size, "its samples are in a form (format tag %u) other than PCM, floating point, A-law or µ-law",
                 tag);
        return false;
    }
    if (channels == 0) {
        snprintf(why, why_size, "its format says it has no channels");
        return false;
    }
    // PCM samples of an odd width fill whole bytes, the sound in their upper bits.
    int bytes = (bits + 7) / 8;
    // The range keeps bytes - 1 within the four forms: 12 bits take 2 bytes and pick wav_s16, 20
    // bits take 3 and pick wav_s24.
    if (tag == wav_tag_pcm && bits >= 1 && bits <= 32) {
        const wav_sample_form forms[] = {wav_u8, wav_s16, wav_s24, wav_s32};
        f.wav_sample = forms[bytes - 1];
    } else if (tag == wav_tag_float && (bits == 32 || bits == 64)) {
        f.wav_sample = bits == 32 ? wav_f32 : wav_f64;
    } else if ((tag == wav_tag_alaw || tag == wav_tag_mulaw) && bits == 8) {
        f.wav_sample = tag == wav_tag_alaw ? wav_alaw : wav_mulaw;
    } else {
        const char* form = tag == wav_tag_pcm ? "PCM" : tag == wav_tag_float ? "floating-point" : tag == wav_tag_alaw ? "A-law" : "µ-law";
        snprintf(why, why_size, "its %u-bit %s samples cannot be read", bits, form);
        return false;
    }
    // wav_convert finds channel k at k times the sample size, so frames must be packed without
    // padding: 24-bit stereo has to say 6.
    if (block_align != channels * bytes) {
        snprintf(why, why_size, "its block align of %u bytes does not match %u channels of %d bytes", block_align, channels,
                 bytes);
        return false;
    }
    // Keeps per_read in wav_read_frames at 1 or more; at 0 its loop would ask for nothing and
    // never end.
    if (block_align > wav_read_bytes) {
        snprintf(why, why_size, "its frames of %u bytes are larger than a track's may be", block_align);
        return false;
    }
    f.channels = channels;
    f.frame_bytes = block_align;
    return true;
}

// Rounding can step just past the top: 24-bit 0x7FFFFF rounds to 32768 and is held at 32767.
static int16_t clamp16(int64_t v) { return (int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }
static int16_t from_float(double v)
{
    v *= 32768.0;
    // Written as a negated comparison so that NaN lands here too. Both limits are applied before
    // lrint, whose result then fits 16 bits.
    if (!(v > -32768.0)) return v == v ? -32768 : 0;  // NaN is silence
    return v >= 32767.0 ? 32767 : (int16_t)std::lrint(v);
}

// The telephone codings' 8-bit logarithmic samples, expanded to linear 16-bit ones.
static int16_t from_alaw(uint8_t a)
{
    // A-law is stored with every other bit flipped. 0xD5 becomes 0x80, segment 0 and positive, and
    // gives 8; 0x55 gives -8.
    a ^= 0x55;
    int segment = (a >> 4) & 7, v = (a & 0x0F) << 4;
    // Segments 0 and 1 both step by 16 (8 to 248, then 264 to 504); each later segment doubles the
    // step, up to 32256.
    v = segment == 0 ? v + 8 : (v + 0x108) << (segment - 1);
    return (int16_t)(a & 0x80 ? v : -v);
}
static int16_t from_mulaw(uint8_t u)
{
    u = (uint8_t)~u;
    // The bias 0x84 is added before the shift and taken off after it, so 0xFF decodes to 0 and
    // 0x00 to -32124.
    int v = ((((u & 0x0F) << 3) + 0x84) << ((u >> 4) & 7)) - 0x84;
    return (int16_t)(u & 0x80 ? -v : v);
}

// The first `kept` samples of each of n frames of the file's form into out, stride apart.
static void wav_convert(const disc_file& f, const uint8_t* in, int64_t n, int16_t* out, int stride, int kept)
{
    // The input advances by the file's whole frame, the output by stride, so channels past kept
    // are skipped. kept must not exceed the file's channels.
    const int fb = f.frame_bytes;
    switch (f.wav_sample) {
    case wav_s16:
        for (int64_t i = 0; i < n; i++)
            for (int k = 0; k < kept; k++) out[i * stride + k] = (int16_t)le16(in + i * fb + 2 * k);
        break;
    case wav_u8:
        // Unsigned samples centre on 128: 0 becomes -32768 and 255 becomes 32512.
        for (int64_t i = 0; i < n; i++)
            for (int k = 0; k < kept; k++) out[i * stride + k] = (int16_t)((in[i * fb + k] - 128) * 256);
        break;
    case wav_s24:
        for (int64_t i = 0; i < n; i++)
            for (int k = 0; k < kept; k++) {
                const uint8_t* p = in + i * fb + 3 * k;
                // Loading the sample into the upper three bytes lets the shift back down carry its
                // sign: FF FF FF becomes -1.
                int32_t v = (int32_t)((uint32_t)p[0] << 8 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 24) >> 8;
                out[i * stride + k] = clamp16((v + 0x80) >> 8);
            }
        break;
    case wav_s32:
        // The half added for rounding would overflow 32 bits near the top, hence the 64-bit sum.
        for (int64_t i = 0; i < n; i++)
            for (int k = 0; k < kept; k++)
                out[i * stride + k] = clamp16(((int64_t)(int32_t)le32(in + i * fb + 4 * k) + 0x8000) >> 16);
        break;
    case wav_f32:
        for (int64_t i = 0; i < n; i++)
            for (int k = 0; k < kept; k++) {
                uint32_t u = le32(in + i * fb + 4 * k);
                float v;
                memcpy(&v, &u, 4);
                out[i * stride + k] = from_float(v);
            }
        break;
    case wav_f64:
        for (int64_t i = 0; i < n; i++)
            for (int k = 0; k < kept; k++) {
                const uint8_t* p = in + i * fb + 8 * k;
                uint64_t u = (uint64_t)le32(p) | (uint64_t)le32(p + 4) << 32;
                double v;
                memcpy(&v, &u, 8);
                out[i * stride + k] = from_float(v);
            }
        break;
    case wav_alaw:
        for (int64_t i = 0; i < n; i++)
            for (int k = 0; k < kept; k++) out[i * stride + k] = from_alaw(in[i * fb + k]);
        break;
    case wav_mulaw:
        for (int64_t i = 0; i < n; i++)
            for (int k = 0; k < kept; k++) out[i * stride + k] = from_mulaw(in[i * fb + k]);
        break;
    }
}

int64_t wav_read_frames(disc_file& f, int64_t frame, int16_t* samples, int stride, int kept, int64_t frames)
{
    // Seeks on every call, so the result does not depend on where an earlier read left the file.
    if (frame < 0 || fseeko(f.fp, (off_t)(f.data_offset + frame * f.frame_bytes), SEEK_SET) != 0) return 0;
    uint8_t bytes[wav_read_bytes];
    // Whole frames only, so none straddles two reads: 6-byte frames go 2730 at a time.
    int64_t per_read = wav_read_bytes / f.frame_bytes, got = 0;
    while (got < frames) {
        int64_t want = frames - got < per_read ? frames - got : per_read;
        // The division drops a frame cut off by the end of the file.
        int64_t whole = (int64_t)fread(bytes, 1, (size_t)(want * f.frame_bytes), f.fp) / f.frame_bytes;
        wav_convert(f, bytes, whole, samples + got * stride, stride, kept);
        got += whole;
        if (whole < want) break;
    }
    return got;
}
