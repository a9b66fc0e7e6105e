// ui/yuv_frame.h — one decoded movie picture as the movie player hands it to
// the presenter: the planes stay the decoder's, nothing is copied.
#pragma once
#include <cstdint>

struct yuv_frame {
    int32_t width, height;                // luma plane
    int32_t chroma_width, chroma_height;  // U and V planes
    int32_t bit_depth;                    // 8; 9..16 stored in 16-bit words
    const uint8_t* plane[3];              // Y, U, V
    int32_t stride[3];                    // bytes per row of each plane
    uint8_t bt709;                        // 1 BT.709 matrix, 0 BT.601
    uint8_t full_range;                   // 1 full range, 0 limited (video) range
    int32_t serial;                       // changes whenever the picture changes
};
