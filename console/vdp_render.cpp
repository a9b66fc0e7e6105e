// console/vdp_render.cpp — per-line interrupt timing, and the drawing of an
// active line: planes, window, sprites, then priority and shadow/highlight
// composition into the frame buffer.
#include "console/vdp_line.h"
#include "console/z80_bus.h"
#include <cassert>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static uint8_t line_a[VDP_MAX_LINE_WIDTH];
static uint8_t line_b[VDP_MAX_LINE_WIDTH];
static uint8_t line_s[VDP_MAX_LINE_WIDTH];

// Colours of the 64 CRAM entries for the line being drawn, so a CRAM change
// shows from the next line on.
static uint32_t palette_normal[64];
static uint32_t palette_shadow[64];
static uint32_t palette_highlight[64];

static inline unsigned cram_colour_index(uint16_t w)
{
    return ((w >> 9) & 7) * 64 + ((w >> 5) & 7) * 8 + ((w >> 1) & 7);
}

int vdp_line_width()
{
    return vdp_extra_left() + vdp.active_width + vdp_extra_right();
}

void vdp_frame_start()
{
    vdp.odd_field ^= 1;
    vdp.active_height = (vdp.regs[1] & 8) ? 240 : 224;
}

static void build_palette(bool shadow_highlight)
{
    for (int i = 0; i < 64; i++) palette_normal[i] = colour_tables.normal[cram_colour_index(vdp.cram[i])];
    if (!shadow_highlight) return;
    for (int i = 0; i < 64; i++) {
        unsigned k = cram_colour_index(vdp.cram[i]);
        palette_shadow[i] = colour_tables.shadow[k];
        palette_highlight[i] = colour_tables.highlight[k];
    }
}

#if defined(__SSE2__)
// The priority choice without shadow/highlight for 16 pixels at once, as
// masks: a high-priority opaque plane A pixel, else plane B's, else the low
// ones in the same order, else the background; an opaque sprite pixel shows
// when it has priority or no plane pixel has. Gives the CRAM index (0-63).
static inline __m128i compose_indices(__m128i a, __m128i b, __m128i s, __m128i background)
{
    const __m128i bit7 = _mm_set1_epi8(char(0x80)), top = _mm_set1_epi8(char(0xC0));
    const __m128i bit6 = _mm_set1_epi8(0x40);
    auto is = [](__m128i v, __m128i bits) { return _mm_cmpeq_epi8(_mm_and_si128(v, bits), bits); };
    auto pick = [](__m128i m, __m128i x, __m128i y) { return _mm_or_si128(_mm_and_si128(m, x), _mm_andnot_si128(m, y)); };
    __m128i high_a = is(a, top), high_b = is(b, top);
    __m128i p = pick(is(b, bit7), b, background);
    p = pick(is(a, bit7), a, p);
    p = pick(high_b, b, p);
    p = pick(high_a, a, p);
    __m128i plane_high = _mm_or_si128(high_a, high_b);
    __m128i sprite_shows = _mm_and_si128(is(s, bit7), _mm_or_si128(is(s, bit6), _mm_xor_si128(plane_high, _mm_set1_epi8(-1))));
    return _mm_and_si128(pick(sprite_shows, s, p), _mm_set1_epi8(63));
}
#endif

static void compose(uint32_t* row, int n, bool shadow_highlight)
{
    uint8_t background = vdp.regs[7] & 63;
    int j = 0;
#if defined(__SSE2__)
    if (!shadow_highlight) {
        const __m128i bg = _mm_set1_epi8(char(background));
        alignas(16) uint8_t index[16];
        for (; j + 16 <= n; j += 16) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line_a + j));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line_b + j));
            __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line_s + j));
            _mm_store_si128(reinterpret_cast<__m128i*>(index), compose_indices(a, b, s, bg));
            for (int k = 0; k < 16; k++) row[j + k] = palette_normal[index[k]];
        }
    }
#endif
    for (; j < n; j++) {
        uint8_t a = line_a[j], b = line_b[j], s = line_s[j];
        uint8_t p;
        bool plane_high = true;
        if (a >= 0xC0) p = a;
        else if (b >= 0xC0) p = b;
        else {
            plane_high = false;
            if (a & 0x80) p = a;
            else if (b & 0x80) p = b;
            else p = background;
        }
        bool sprite_shows = (s & 0x80) && ((s & 0x40) || !plane_high);
        if (!shadow_highlight) {
            row[j] = palette_normal[(sprite_shows ? s : p) & 63];
            continue;
        }
        bool q = (a | b) & 0x40;
        p &= 63;
        if (!sprite_shows) {
            row[j] = q ? palette_normal[p] : palette_shadow[p];
        } else if ((s & 63) == 62) {
            row[j] = q ? palette_highlight[p] : palette_normal[p];
        } else if ((s & 63) == 63) {
            row[j] = palette_shadow[p];
        } else if ((s & 0x40) || (s & 15) == 14 || q) {
            row[j] = palette_normal[s & 63];
        } else {
            row[j] = palette_shadow[s & 63];
        }
    }
}

// The window's span [start, end) in screen columns for a line; empty when start == end.
static void window_span(int line, int& start, int& end)
{
    int aw = vdp.active_width;
    int split = (vdp.regs[18] & 31) * 8;
    bool whole = (vdp.regs[18] & 0x80) ? line >= split : line < split;
    start = end = 0;
    if (whole) {
        end = aw;
        return;
    }
    int h = vdp.regs[17] & 31;
    if (h == 0) return;
    int p = h * 16 < aw ? h * 16 : aw;
    if (vdp.regs[17] & 0x80) {
        start = p;
        end = aw;
    } else {
        end = p;
    }
}

static void update_interrupts(int line)
{
    if (line < vdp.active_height) {
        if (vdp.hcounter) {
            vdp.hcounter--;
        } else {
            vdp.hint_pending = 1;
            vdp.hcounter = vdp.regs[10];
        }
    } else {
        vdp.hcounter = vdp.regs[10];
    }
    if (line == vdp.active_height) {
        vdp.vint_pending = 1;
        z80_irq();
    }
}

void vdp_render_line(int line)
{
    assert(line >= 0 && line < 262);
    vdp.render_line = line;
    update_interrupts(line);
    if (line < 0 || line >= vdp.active_height || line >= VDP_MAX_LINES) return;

    int n = vdp_line_width();
    frame_buffer.row_width[line] = n;
    uint32_t* row = frame_buffer.pixels[line];
    if (!(vdp.regs[1] & 0x40)) {
        uint32_t c = colour_tables.normal[cram_colour_index(vdp.cram[vdp.regs[7] & 63])];
        for (int j = 0; j < n; j++) row[j] = c;
        return;
    }

    int ws, we;
    window_span(line, ws, we);
    memset(line_a, 0, size_t(n));
    memset(line_b, 0, size_t(n));
    vdp_render_plane_line(line_b, line, false, 0, 0);
    vdp_render_plane_line(line_a, line, true, ws, we);
    if (ws < we) vdp_render_window_line(line_a, line, ws, we);
    vdp_render_sprite_line(line_s, line);

    bool shadow_highlight = vdp.regs[12] & 8;
    build_palette(shadow_highlight);
    compose(row, n, shadow_highlight);
}
