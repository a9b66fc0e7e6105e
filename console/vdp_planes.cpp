// console/vdp_planes.cpp — the scrolling planes A and B and the window, one line
// at a time into a line buffer indexed by screen column + extra_left.
#include "console/vdp_line.h"
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static const int plane_cells[4] = {32, 64, 32, 128};

struct plane_geometry {
    int width_mask;     // plane width in pixels - 1
    int height_mask;    // plane height in pixels - 1
    int width_cells;
    uint32_t base;      // name table
    int hscroll;
    const uint16_t* vscroll;   // vsram entry of column 0 for this plane
    bool column_scroll;
};

static plane_geometry plane_setup(int line, bool plane_a)
{
    plane_geometry g;
    int w = plane_cells[vdp.regs[16] & 3];
    int h = plane_cells[(vdp.regs[16] >> 4) & 3];
    if (w * h > 4096) h = 4096 / w;
    g.width_cells = w;
    g.width_mask = w * 8 - 1;
    g.height_mask = h * 8 - 1;
    g.base = plane_a ? (vdp.regs[2] & 0x38u) * 1024 : (vdp.regs[4] * 8192u) & 0xFFFF;
    int row = 0;
    switch (vdp.regs[11] & 3) {
    case 1: row = line & 7; break;
    case 2: row = line & ~7; break;
    case 3: row = line; break;
    default: break;
    }
    uint32_t ha = ((((vdp.regs[13] & 0x3Fu) * 256 + uint32_t(row)) & 0x3FFF) * 4) + (plane_a ? 0 : 2);
    g.hscroll = vdp_vram_word(ha) & 0x3FF;
    g.vscroll = &vdp.vsram[plane_a ? 0 : 1];
    g.column_scroll = vdp.regs[11] & 4;
    return g;
}

static inline uint16_t plane_entry(const plane_geometry& g, int px, int py)
{
    return vdp_vram_word(g.base + uint32_t(((px >> 3) + g.width_cells * (py >> 3)) * 2));
}

// Tiles t = 0 ... count - 1 of a name-table row, from column `column` on
// (wrapping with column_mask), at tile row r before flips, into
// out[8t ... 8t + 7] as vdp_tile_row_bits gives them. Rounds count up to a
// multiple of 4: out must have room for that many.
static void decode_tiles(uint8_t* out, uint32_t row_base, int column, int column_mask, int r, int count)
{
#if defined(__SSE2__)
    // Four tiles at a time: their pattern rows are split into nibbles in SSE2
    // registers and each tile's palette and priority are spread over its eight
    // bytes; a horizontal flip is done on the pattern row before.
    const __m128i nibble = _mm_set1_epi8(15), priority_only = _mm_set1_epi8(char(0xBF));
    // Pattern row and look byte of one tile; kept in registers (an array
    // stored and read back as one vector would stall the load).
    auto tile = [&](int t, uint32_t& look) {
        uint16_t entry = vdp_vram_word(row_base + uint32_t(((column + t) & column_mask) * 2));
        int rr = (entry & 0x1000) ? 7 - r : r;
        uint32_t p;
        memcpy(&p, &vdp.vram[(entry & 0x7FF) * 32 + rr * 4], 4);
        uint32_t q = __builtin_bswap32(p);
        q = ((q >> 4) & 0x0F0F0F0Fu) | ((q & 0x0F0F0F0Fu) << 4);
        look = uint32_t(0x80 | ((entry >> 9) & 0x70));
        return uint64_t((entry & 0x0800) ? q : p);
    };
    for (int t = 0; t < count; t += 4) {
        uint32_t l0, l1, l2, l3;
        uint64_t lo = tile(t, l0) | tile(t + 1, l1) << 32;
        uint64_t hi = tile(t + 2, l2) | tile(t + 3, l3) << 32;
        uint32_t looks = l0 | l1 << 8 | l2 << 16 | l3 << 24;
        __m128i v = _mm_set_epi64x(int64_t(hi), int64_t(lo));
        __m128i high = _mm_and_si128(_mm_srli_epi16(v, 4), nibble), low = _mm_and_si128(v, nibble);
        __m128i look = _mm_cvtsi32_si128(int(looks));
        look = _mm_unpacklo_epi8(look, look);
        look = _mm_unpacklo_epi16(look, look);
        __m128i pixels[2] = {_mm_unpacklo_epi8(high, low), _mm_unpackhi_epi8(high, low)};
        __m128i looks2[2] = {_mm_unpacklo_epi32(look, look), _mm_unpackhi_epi32(look, look)};
        for (int h = 0; h < 2; h++) {
            // A transparent pixel keeps only the priority bit of the look.
            __m128i clear = _mm_and_si128(_mm_cmpeq_epi8(pixels[h], _mm_setzero_si128()), priority_only);
            __m128i bytes = _mm_or_si128(pixels[h], _mm_andnot_si128(clear, looks2[h]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * t + 16 * h), bytes);
        }
    }
#else
    for (int t = 0; t < count; t++)
        vdp_put_pixels(out + 8 * t, vdp_tile_row_bits(vdp_vram_word(row_base + uint32_t(((column + t) & column_mask) * 2)), r), 0, 8);
#endif
}

// Columns [x0, x1) of a line from a name-table row whose tile column
// `column` starts at line column x0 - c.
static void tile_span(uint8_t* out, uint32_t row_base, int column, int column_mask, int r, int c, int x0, int x1)
{
    if (x0 >= x1) return;
    uint8_t tiles[((VDP_MAX_LINE_WIDTH + 14) / 8 + 3) / 4 * 4 * 8];
    decode_tiles(tiles, row_base, column, column_mask, r, (c + x1 - x0 + 7) / 8);
    memcpy(out + x0, tiles + c, size_t(x1 - x0));
}

// Columns [x0, x1) of a plane at plane row py.
static void plane_span(uint8_t* out, const plane_geometry& g, int py, int x0, int x1)
{
    int px = (x0 - g.hscroll) & g.width_mask;
    uint32_t row_base = g.base + uint32_t(g.width_cells * (py >> 3) * 2);
    tile_span(out, row_base, px >> 3, g.width_cells - 1, py & 7, px & 7, x0, x1);
}

// Screen columns outside 0 ... active_width - 1, where the widescreen hooks may
// say what the plane shows; without hooks the plane simply continues.
static void extra_columns(uint8_t* out, int line, bool plane_a, const plane_geometry& g, int el, int er)
{
    int aw = vdp.active_width;
    int last_k = (aw >> 4) - 1;
    if (!vdp_wide.fetch_hook && !vdp_wide.column_hook) {
        plane_span(out, g, (line + g.vscroll[0]) & g.height_mask, -el, 0);
        plane_span(out, g, (line + g.vscroll[g.column_scroll ? last_k * 2 : 0]) & g.height_mask, aw, aw + er);
        return;
    }
    for (int x = -el; x < aw + er; x++) {
        if (x == 0) x = aw;
        if (x >= aw + er) break;
        int k = x < 0 ? 0 : last_k;
        int v = g.vscroll[g.column_scroll ? k * 2 : 0];
        int py = (line + v) & g.height_mask;
        if (vdp_wide.fetch_hook) {
            int c = vdp_wide.fetch_hook(plane_a, line, x, g.hscroll, py);
            if (c >= 0) {
                int edge = x < 0 ? 0 : aw - 1;
                uint8_t b = uint8_t(plane_entry(g, (edge - g.hscroll) & g.width_mask, py) >> 8);
                c &= 15;
                out[x] = c ? uint8_t(0x80 | ((b >> 1) & 0x40) | ((b >> 1) & 0x30) | c) : uint8_t((b >> 1) & 0x40);
                continue;
            }
        }
        int column = x;
        if (vdp_wide.column_hook) {
            int dy = 0;
            column = vdp_wide.column_hook(plane_a, x, line, dy);
            if (column == VDP_TRANSPARENT_COLUMN) {
                out[x] = 0;
                continue;
            }
            py = (py + dy) & g.height_mask;
        }
        int px = (column - g.hscroll) & g.width_mask;
        out[x] = vdp_tile_pixel(plane_entry(g, px, py), py & 7, px & 7);
    }
}

void vdp_render_plane_line(uint8_t* buffer, int line, bool plane_a, int window_start, int window_end)
{
    plane_geometry g = plane_setup(line, plane_a);
    int el = vdp_extra_left(), er = vdp_extra_right();
    uint8_t* out = buffer + el;
    int aw = vdp.active_width;
    int ws = plane_a ? window_start : 0, we = plane_a ? window_end : 0;
    if (ws >= we) ws = we = aw;

    if (!g.column_scroll) {
        int py = (line + g.vscroll[0]) & g.height_mask;
        plane_span(out, g, py, 0, ws);
        plane_span(out, g, py, we, aw);
        if (el + er > 0) extra_columns(out, line, plane_a, g, el, er);
        return;
    }

    // Each two-cell column has its own vertical scroll.
    for (int x = 0; x < aw; x += 16) {
        int py = (line + g.vscroll[(x >> 4) * 2]) & g.height_mask;
        int x1 = x + 16 < aw ? x + 16 : aw;
        plane_span(out, g, py, x, x1 < ws ? x1 : ws);
        plane_span(out, g, py, x > we ? x : we, x1);
    }

    if (el + er > 0) extra_columns(out, line, plane_a, g, el, er);
}

void vdp_render_window_line(uint8_t* buffer, int line, int window_start, int window_end)
{
    bool h40 = vdp.regs[12] & 1;
    uint32_t base = ((vdp.regs[3] >> 1) & (h40 ? 30u : 31u)) * 2048;
    uint32_t row = uint32_t(line >> 3) * (h40 ? 64 : 32);
    uint8_t* out = buffer + vdp_extra_left();
    // The window starts on a tile boundary and never wraps.
    tile_span(out, base + row * 2, window_start >> 3, 0x7F, line & 7, window_start & 7, window_start, window_end);
}
