// ui/upscale.cpp — the 2x and 3x pixel-art rules. Each output block looks at
// its source pixel E and the neighbours around it; where a pair of neighbours
// on one side agree, the corner between them takes their colour, which turns
// staircases into diagonals while flat areas and straight edges stay as they
// are.
#include "ui/upscale.h"
#include <cstring>
#include <vector>

// Rows above and below, clamped at the picture's edge.
static inline const uint32_t* row_above(const uint32_t* src, int32_t width, int32_t y)
{
    return src + size_t(y > 0 ? y - 1 : 0) * size_t(width);
}

static inline const uint32_t* row_below(const uint32_t* src, int32_t width, int32_t height, int32_t y)
{
    return src + size_t(y + 1 < height ? y + 1 : y) * size_t(width);
}

void scale2x(const uint32_t* src, int32_t width, int32_t height, uint32_t* dst)
{
    if (width <= 0 || height <= 0) return;
    size_t out_w = size_t(width) * 2;
    for (int32_t y = 0; y < height; y++) {
        const uint32_t* up = row_above(src, width, y);
        const uint32_t* mid = src + size_t(y) * size_t(width);
        const uint32_t* down = row_below(src, width, height, y);
        uint32_t* o0 = dst + size_t(y) * 2 * out_w;
        uint32_t* o1 = o0 + out_w;
        for (int32_t x = 0; x < width; x++) {
            int32_t xl = x > 0 ? x - 1 : 0, xr = x + 1 < width ? x + 1 : x;
            uint32_t B = up[x], D = mid[xl], E = mid[x], F = mid[xr], H = down[x];
            uint32_t e0 = E, e1 = E, e2 = E, e3 = E;
            if (B != H && D != F) {
                if (B == D) e0 = D;
                if (B == F) e1 = F;
                if (H == D) e2 = D;
                if (H == F) e3 = F;
            }
            o0[2 * x] = e0;
            o0[2 * x + 1] = e1;
            o1[2 * x] = e2;
            o1[2 * x + 1] = e3;
        }
    }
}

void scale3x(const uint32_t* src, int32_t width, int32_t height, uint32_t* dst)
{
    if (width <= 0 || height <= 0) return;
    size_t out_w = size_t(width) * 3;
    for (int32_t y = 0; y < height; y++) {
        const uint32_t* up = row_above(src, width, y);
        const uint32_t* mid = src + size_t(y) * size_t(width);
        const uint32_t* down = row_below(src, width, height, y);
        uint32_t* o0 = dst + size_t(y) * 3 * out_w;
        uint32_t* o1 = o0 + out_w;
        uint32_t* o2 = o1 + out_w;
        for (int32_t x = 0; x < width; x++) {
            int32_t xl = x > 0 ? x - 1 : 0, xr = x + 1 < width ? x + 1 : x;
            uint32_t A = up[xl], B = up[x], C = up[xr];
            uint32_t D = mid[xl], E = mid[x], F = mid[xr];
            uint32_t G = down[xl], H = down[x], I = down[xr];
            uint32_t e[9] = {E, E, E, E, E, E, E, E, E};
            if (B != H && D != F) {
                if (D == B) e[0] = D;
                if ((D == B && E != C) || (B == F && E != A)) e[1] = B;
                if (B == F) e[2] = F;
                if ((D == B && E != G) || (D == H && E != A)) e[3] = D;
                if ((B == F && E != I) || (H == F && E != C)) e[5] = F;
                if (D == H) e[6] = D;
                if ((D == H && E != I) || (H == F && E != G)) e[7] = H;
                if (H == F) e[8] = F;
            }
            for (int k = 0; k < 3; k++) {
                o0[3 * x + k] = e[k];
                o1[3 * x + k] = e[3 + k];
                o2[3 * x + k] = e[6 + k];
            }
        }
    }
}

// Grows to the largest 2x intermediate seen and is never shrunk, so the
// per-frame Scale4x pass allocates only when a bigger picture first arrives.
static std::vector<uint32_t> scale4x_scratch;

void pixel_upscale(const uint32_t* src, int32_t width, int32_t height, uint32_t* dst, int32_t factor)
{
    if (width <= 0 || height <= 0) return;
    switch (factor) {
    case 2:
        scale2x(src, width, height, dst);
        break;
    case 3:
        scale3x(src, width, height, dst);
        break;
    case 4: {
        size_t need = size_t(width) * size_t(height) * 4;
        if (scale4x_scratch.size() < need) scale4x_scratch.resize(need);
        scale2x(src, width, height, scale4x_scratch.data());
        scale2x(scale4x_scratch.data(), width * 2, height * 2, dst);
        break;
    }
    default:
        memcpy(dst, src, size_t(width) * size_t(height) * sizeof(uint32_t));
        break;
    }
}
