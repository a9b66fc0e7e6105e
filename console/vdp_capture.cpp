// console/vdp_capture.cpp — the finished frame as an ARGB picture. Rows drawn
// narrower than the widest row (a frame that changed its extra columns part
// way) are stretched by nearest sampling so every row spans the picture.
#include "console/vdp.h"
#include <cassert>

void vdp_capture_argb(uint32_t* pixels, int32_t& width, int32_t& height)
{
    assert(pixels);
    int h = vdp.active_height;
    if (h < 0) h = 0;
    if (h > VDP_MAX_LINES) h = VDP_MAX_LINES;
    int w = 0;
    for (int y = 0; y < h; y++)
        if (frame_buffer.row_width[y] > w) w = frame_buffer.row_width[y];
    if (w == 0) w = 320;
    if (w > VDP_MAX_LINE_WIDTH) w = VDP_MAX_LINE_WIDTH;

    for (int y = 0; y < h; y++) {
        const uint32_t* src = frame_buffer.pixels[y];
        uint32_t* dst = pixels + size_t(y) * size_t(w);
        int rw = frame_buffer.row_width[y];
        if (rw > 0 && rw != w && rw <= VDP_MAX_LINE_WIDTH) {
            for (int j = 0; j < w; j++) dst[j] = src[rw * j / w] | 0xFF000000u;
        } else {
            for (int j = 0; j < w; j++) dst[j] = src[j] | 0xFF000000u;
        }
    }
    width = w;
    height = h;
}

void vdp_capture_image(argb_image& image)
{
    vdp_capture_argb(image.pixels, image.width, image.height);
}
