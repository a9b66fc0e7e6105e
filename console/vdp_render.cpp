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
// shows from the next line on: normal at 0-63, shadowed at 64-127 and
// highlighted at 128-191, so one index byte names both colour and shade.
static uint32_t palette[192];
constexpr uint8_t SHADOW = 64, HIGHLIGHT = 128;

// The composed line as palette indices; padded to whole 16-pixel groups.
alignas(16) static uint8_t line_index[VDP_MAX_LINE_WIDTH];
static_assert(VDP_MAX_LINE_WIDTH % 16 == 0, "the line buffers hold whole 16-pixel groups");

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

// The CRAM the palette was built from, and whether the shades were built too;
// most lines find both unchanged (the colour tables never change once built).
static uint16_t palette_cram[64];
static bool palette_built, palette_shades;

static void build_palette(bool shadow_highlight)
{
    bool same = palette_built && memcmp(palette_cram, vdp.cram, sizeof palette_cram) == 0;
    if (same && (palette_shades || !shadow_highlight)) return;
    memcpy(palette_cram, vdp.cram, sizeof palette_cram);
    palette_built = true;
    palette_shades = shadow_highlight;
    for (int i = 0; i < 64; i++) palette[i] = colour_tables.normal[cram_colour_index(vdp.cram[i])];
    if (!shadow_highlight) return;
    for (int i = 0; i < 64; i++) {
        unsigned k = cram_colour_index(vdp.cram[i]);
        palette[SHADOW + i] = colour_tables.shadow[k];
        palette[HIGHLIGHT + i] = colour_tables.highlight[k];
    }
}

// The palette index of one pixel from the plane A, plane B and sprite line
// bytes: a high-priority opaque plane A pixel, else plane B's, else the low
// ones in the same order, else the background; an opaque sprite pixel shows
// when it has priority or no plane pixel has. With shadow/highlight, a pixel
// is shadowed unless a plane pixel there has priority; sprite colours 62 and
// 63 are operators (highlight or shadow what is under them) and colour 14 of
// the other palettes is never shadowed.
static inline uint8_t compose_pixel(uint8_t a, uint8_t b, uint8_t s, uint8_t background, bool shadow_highlight)
{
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
    if (!shadow_highlight) return uint8_t((sprite_shows ? s : p) & 63);
    bool q = (a | b) & 0x40;
    p &= 63;
    if (!sprite_shows) return q ? p : uint8_t(SHADOW + p);
    if ((s & 63) == 62) return q ? uint8_t(HIGHLIGHT + p) : p;
    if ((s & 63) == 63) return uint8_t(SHADOW + p);
    if ((s & 0x40) || (s & 15) == 14 || q) return uint8_t(s & 63);
    return uint8_t(SHADOW + (s & 63));
}

#if defined(__SSE2__)
// compose_pixel for 16 pixels at once, as masks.
static inline __m128i compose_indices(__m128i a, __m128i b, __m128i s, __m128i background, bool shadow_highlight)
{
    const __m128i bit7 = _mm_set1_epi8(char(0x80)), top = _mm_set1_epi8(char(0xC0));
    const __m128i bit6 = _mm_set1_epi8(0x40), low6 = _mm_set1_epi8(63);
    auto is = [](__m128i v, __m128i bits) { return _mm_cmpeq_epi8(_mm_and_si128(v, bits), bits); };
    auto pick = [](__m128i m, __m128i x, __m128i y) { return _mm_or_si128(_mm_and_si128(m, x), _mm_andnot_si128(m, y)); };
    __m128i high_a = is(a, top), high_b = is(b, top);
    __m128i p = pick(is(b, bit7), b, background);
    p = pick(is(a, bit7), a, p);
    p = pick(high_b, b, p);
    p = pick(high_a, a, p);
    p = _mm_and_si128(p, low6);
    __m128i plane_high = _mm_or_si128(high_a, high_b);
    __m128i sprite_high = is(s, bit6);
    __m128i sprite_shows = _mm_and_si128(is(s, bit7), _mm_or_si128(sprite_high, _mm_xor_si128(plane_high, _mm_set1_epi8(-1))));
    __m128i sc = _mm_and_si128(s, low6);
    if (!shadow_highlight) return pick(sprite_shows, sc, p);

    __m128i q = is(_mm_or_si128(a, b), bit6);
    __m128i op_highlight = _mm_and_si128(sprite_shows, _mm_cmpeq_epi8(sc, _mm_set1_epi8(62)));
    __m128i op_shadow = _mm_and_si128(sprite_shows, _mm_cmpeq_epi8(sc, _mm_set1_epi8(63)));
    __m128i sprite_colour = _mm_andnot_si128(_mm_or_si128(op_highlight, op_shadow), sprite_shows);
    __m128i colour14 = _mm_cmpeq_epi8(_mm_and_si128(s, _mm_set1_epi8(15)), _mm_set1_epi8(14));
    __m128i sprite_lit = _mm_or_si128(_mm_or_si128(sprite_high, colour14), q);
    __m128i shadowed = _mm_or_si128(_mm_andnot_si128(_mm_or_si128(sprite_shows, q), _mm_set1_epi8(-1)), op_shadow);
    shadowed = _mm_or_si128(shadowed, _mm_andnot_si128(sprite_lit, sprite_colour));
    __m128i highlighted = _mm_and_si128(op_highlight, q);
    __m128i shade = _mm_or_si128(_mm_and_si128(shadowed, _mm_set1_epi8(char(SHADOW))),
                                 _mm_and_si128(highlighted, _mm_set1_epi8(char(HIGHLIGHT))));
    return _mm_or_si128(pick(sprite_colour, sc, p), shade);
}
#endif

static void compose(uint32_t* row, int n, bool shadow_highlight)
{
    uint8_t background = vdp.regs[7] & 63;
#if defined(__SSE2__)
    const __m128i bg = _mm_set1_epi8(char(background));
    for (int j = 0; j < n; j += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line_a + j));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line_b + j));
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line_s + j));
        __m128i index = shadow_highlight ? compose_indices(a, b, s, bg, true) : compose_indices(a, b, s, bg, false);
        _mm_store_si128(reinterpret_cast<__m128i*>(line_index + j), index);
    }
#else
    for (int j = 0; j < n; j++) line_index[j] = compose_pixel(line_a[j], line_b[j], line_s[j], background, shadow_highlight);
#endif
    for (int j = 0; j < n; j++) row[j] = palette[line_index[j]];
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
