// movie/movie_frame.cpp — what a decoded picture's planes look like: the
// description handed to the presenter, and the RGB conversion of the
// thumbnail. Both read three separate planes of 8-bit samples or 16-bit
// little-endian words; any other layout is refused rather than misread.
#include "movie/movie_player_internal.h"
#include <cmath>

// Gatekeeps pixel formats for the two functions that use picture data, returning null unless the
// first three components sit in planes 0, 1 and 2 with equal depth and tightly spaced samples.
// Both callers ask it first, then check size, plane pointers and strides. The describing path
// copies only pointers, so its result is good only while the frame's buffers live; the RGB path
// samples the planes into the caller's array.
const AVPixFmtDescriptor* movie_yuv_layout(int format, bool strict)
{
    const AVPixFmtDescriptor* d = ff.av_pix_fmt_desc_get(AVPixelFormat(format));
    // Grey formats, with or without alpha, stop here, before the loop below reads a third
    // component.
    if (!d || d->nb_components <= 2) return nullptr;
    const uint64_t kinds = AV_PIX_FMT_FLAG_BE | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PLANAR | AV_PIX_FMT_FLAG_RGB;
    int depth = d->comp[0].depth;
    if (strict) {
        if ((d->flags & kinds) != AV_PIX_FMT_FLAG_PLANAR) return nullptr;
    } else {
        if (!(d->flags & AV_PIX_FMT_FLAG_PLANAR) || (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_HWACCEL)))
            return nullptr;
        if (depth >= 9 && (d->flags & AV_PIX_FMT_FLAG_BE)) return nullptr;
    }
    // Semi-planar and packed-in-plane formats pass the flags above but have no
    // third plane of their own: reading one would run off the picture.
    if (depth < 1 || depth > 16) return nullptr;
    // A 10-bit sample must fill the low bits of its own two-byte word, hence step 2 and shift 0.
    int step = depth > 8 ? 2 : 1;
    for (int i = 0; i < 3; i++) {
        const AVComponentDescriptor& c = d->comp[i];
        if (c.plane != i || c.step != step || c.offset != 0 || c.shift != 0 || c.depth != depth) return nullptr;
    }
    return d;
}

bool movie_frame_bt709(const AVFrame* frame)
{
    // An untagged picture is judged by height: 720 lines count as BT.709, 576 do not.
    return frame->colorspace == AVCOL_SPC_BT709 || (frame->colorspace == AVCOL_SPC_UNSPECIFIED && frame->height > 719);
}

bool movie_describe_frame(const AVFrame* frame, yuv_frame* out)
{
    const AVPixFmtDescriptor* d = movie_yuv_layout(frame->format, false);
    if (!d || frame->width <= 0 || frame->height <= 0) return false;
    for (int i = 0; i < 3; i++) {
        // A zero or negative stride is refused too. Failing on a later plane leaves the earlier
        // ones already written to `out`, so it counts only after true.
        if (!frame->data[i] || frame->linesize[i] <= 0) return false;
        out->plane[i] = frame->data[i];
        out->stride[i] = frame->linesize[i];
    }
    out->width = frame->width;
    out->height = frame->height;
    // Width 5 with halved chroma gives -5 >> 1 = -3, so 3 columns; a plain shift would lose the
    // last one.
    out->chroma_width = -((-frame->width) >> d->log2_chroma_w);    // rounded up
    out->chroma_height = -((-frame->height) >> d->log2_chroma_h);
    out->bit_depth = d->comp[0].depth;
    out->full_range = frame->color_range == AVCOL_RANGE_JPEG || frame->format == AV_PIX_FMT_YUVJ420P;
    out->bt709 = movie_frame_bt709(frame);
    return true;
}

static int sample_at(const AVFrame* frame, int plane, int row, int column, int depth)
{
    const uint8_t* line = frame->data[plane] + ptrdiff_t(row) * frame->linesize[plane];
    if (depth <= 8) return line[column];
    int word = line[2 * column] | line[2 * column + 1] << 8;
    // Scales deeper samples to the 8-bit range: a 10-bit 940 becomes 235.
    return word >> (depth - 8);
}

static uint32_t channel(double value)
{
    double v = std::trunc(value * 255.0 + 0.5);
    return v < 0 ? 0 : v > 255 ? 255 : uint32_t(v);
}

// Every check comes before the first write, so false leaves `pixels` untouched; it needs room for
// w * h entries.
bool movie_frame_to_rgb(const AVFrame* frame, uint32_t* pixels, int32_t w, int32_t h)
{
    const AVPixFmtDescriptor* d = movie_yuv_layout(frame->format, true);
    if (!d || w <= 0 || h <= 0 || frame->width <= 0 || frame->height <= 0) return false;
    for (int i = 0; i < 3; i++)
        if (!frame->data[i] || frame->linesize[i] <= 0) return false;
    const int depth = d->comp[0].depth;
    const bool full = frame->color_range == AVCOL_RANGE_JPEG;   // the format alone does not count here
    const bool bt709 = movie_frame_bt709(frame);
    for (int32_t j = 0; j < h; j++) {
        // Takes the sample nearest the output pixel's centre, without averaging: 1080 lines into
        // 270 read rows 2, 6 and so on to 1078, always inside the picture.
        int sy = int(double(frame->height) * (j + 0.5) / h);
        int cy = sy >> d->log2_chroma_h;
        for (int32_t k = 0; k < w; k++) {
            int sx = int((k + 0.5) * frame->width / w);
            int cx = sx >> d->log2_chroma_w;
            double y = sample_at(frame, 0, sy, sx, depth) / 255.0;
            double u = sample_at(frame, 1, cy, cx, depth) / 255.0 - 0.5;
            double v = sample_at(frame, 2, cy, cx, depth) / 255.0 - 0.5;
            if (!full) {
                // Stretches limited range: luma 16 becomes 0 and 235 becomes about 1.
                y = (y - 0.0627451) * 1.1643835;
                u *= 1.1383928;
                v *= 1.1383928;
            }
            double r, g, b;
            if (bt709) {
                r = y + 1.5748 * v;
                g = y - 0.1873 * u - 0.4681 * v;
                b = y + 1.8556 * u;
            } else {
                r = y + 1.402 * v;
                g = y - 0.3441 * u - 0.7141 * v;
                b = y + 1.772 * u;
            }
            pixels[size_t(j) * size_t(w) + size_t(k)] = 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
        }
    }
    return true;
}
