// tests/vdp/vdp_render_test.cpp — planes, scrolling, window, layer priority,
// shadow/highlight, the extra columns with their hooks, the disabled display
// and the capture. Expected colours come from the scene as the test built it
// and from the colour levels, never from recorded output.
#include <gtest/gtest.h>
#include "vdp_scene.h"

namespace {

// These addresses must agree with the register values in setup(). The ranges are disjoint: a 64 x
// 32 plane takes 0x1000 bytes, so plane A ends at 0xCFFF and plane B at 0xEFFF, and 256 scroll
// entries of 4 bytes fill 0xFC00-0xFFFF exactly.
constexpr uint32_t PLANE_A = 0xC000, PLANE_B = 0xE000, WINDOW = 0xB000, HSCROLL = 0xFC00, SPRITES = 0xD800;

// Pattern p (1-40): colour at row r, column c. Pattern 0 stays transparent.
int pattern_colour(int p, int r, int c) { return p == 0 ? 0 : (r * 8 + c + p * 3) % 15 + 1; }

// Pattern 40 ends at byte 1311, far below the lowest name table used here. Adding 5 to the pattern
// number adds 15 before the modulo, so patterns five apart have the same pixels; choose two sets
// for one test with that in mind.
void write_patterns()
{
    for (int p = 1; p <= 40; p++)
        for (int r = 0; r < 8; r++)
            for (int c = 0; c < 8; c++) tile_pixel_set(p, r, c, pattern_colour(p, r, c));
}

// One plane as the test sees it: a grid of name-table entries.
struct plane_model {
    // Both must be powers of two, because at() wraps coordinates with a mask.
    int w, h;                     // cells
    // The test's own copy, row by row, so expected pixels come from what was set and not from
    // reading VRAM back.
    std::vector<uint16_t> cells;
    uint32_t base;

    // This fills the model only and writes nothing to VRAM, so a cell that was never set matches
    // the screen only while VRAM holds zero there.
    plane_model(uint32_t base_, int w_, int h_) : w(w_), h(h_), cells(size_t(w_ * h_), 0), base(base_) {}
    void set(int cx, int cy, uint16_t e)
    {
        // Model and VRAM are written together so that they cannot drift apart. Cell (3, 2) of a
        // 64-cell plane is index 131, and its word lies 262 bytes after the base.
        cells[size_t(cy * w + cx)] = e;
        vram_word(base + uint32_t(cy * w + cx) * 2, e);
    }
    // The palette-and-colour index shown at plane pixel (px, py), 0 when transparent,
    // with the priority bit as 0x40.
    uint8_t at(int px, int py) const
    {
        // The mask also wraps negative coordinates: in a 64-cell plane, pixel -8 becomes 504,
        // which is cell 63. Callers can therefore subtract a scroll value without normalising it.
        px &= w * 8 - 1;
        py &= h * 8 - 1;
        uint16_t e = cells[size_t((py >> 3) * w + (px >> 3))];
        int r = py & 7, c = px & 7;
        // A flip mirrors the pixel inside its cell, so row 0 reads pattern row 7. The cell itself
        // was already chosen and does not move.
        if (e & 0x1000) r = 7 - r;
        if (e & 0x0800) c = 7 - c;
        int colour = pattern_colour(e & 0x7FF, r, c);
        uint8_t prio = (e & 0x8000) ? 0x40 : 0;
        // 0x80 marks an opaque pixel, bits 4-5 hold the palette and bits 0-3 the colour. Entry
        // 0xA003 at its top left pixel has colour 10, palette 1 and priority, which gives 0xDA. A
        // transparent pixel of a high tile gives 0x40 alone.
        return colour ? uint8_t(0x80 | prio | ((e >> 13) & 3) << 4 | colour) : prio;
    }
};

// Fills a plane with a varied grid: patterns 1-5, palettes and flips by position.
void fill_varied(plane_model& m, int first_pattern = 1, bool priority = false)
{
    // The pattern steps by 3 across and by 1 down, so adjoining cells differ and a scroll that is
    // off by one cell shows. Rows alternate the vertical flip, and the horizontal flip changes
    // every two columns. Cell (3, 1) gets the first pattern, palette 0 and both flips.
    for (int cy = 0; cy < m.h; cy++)
        for (int cx = 0; cx < m.w; cx++)
            m.set(cx, cy, name_entry(first_pattern + (cx * 3 + cy) % 5, (cx + cy) & 3, priority, cy & 1, (cx >> 1) & 1));
}

// Clears every third cell so the plane behind shows through.
void thin_out(plane_model& m)
{
    // Call this after fill_varied, which would write the cleared cells again. The new entry also
    // drops the cell's priority bit.
    for (int cy = 0; cy < m.h; cy++)
        for (int cx = 0; cx < m.w; cx++)
            if ((cx + cy) % 3 == 0) m.set(cx, cy, name_entry(0));
}

void set_hscroll(int line, int a, int b)
{
    vram_word(HSCROLL + uint32_t(line) * 4, uint16_t(a));
    vram_word(HSCROLL + uint32_t(line) * 4 + 2, uint16_t(b));
}

class vdp_render : public ::testing::Test {
protected:
    void SetUp() override { setup(true); }
    // Table-driven tests call this again for each row, so no register, tile or extra-column
    // setting leaks from one case into the next. scene_reset must come first, since the registers
    // and patterns below are written on top of the fresh state.
    void setup(bool h40)
    {
        scene_reset(h40);
        // Base registers hold the address divided by a unit, for example 0x6C * 512 = 0xD800 for
        // the sprites and 0x3F * 0x400 = 0xFC00 for the scroll table. Changing one means changing
        // the matching constant above.
        reg(2, 0x30);       // plane A at 0xC000
        reg(4, 0x07);       // plane B at 0xE000
        reg(3, 0x2C);       // window at 0xB000
        reg(5, 0x6C);       // sprites at 0xD800
        reg(13, 0x3F);      // horizontal scroll at 0xFC00
        reg(16, 0x01);      // 64 x 32 cells
        reg(7, 0x21);       // background: palette 2 colour 1
        // Tests compare RGB values, so the entries must differ for a match to prove which palette
        // and colour were drawn.
        scene_distinct_palette();
        write_patterns();
    }
    // Drops the priority bit and resolves a transparent pixel through register 7 as it stands at
    // the call: 0xDA reads CRAM entry 26, while 0x40 gives the background. The result has the
    // normal shade, so tests with shadow/highlight on call rgb_of themselves.
    uint32_t colour_of(uint8_t line_pixel) const
    {
        return rgb_of(vdp.cram[(line_pixel & 0x80) ? (line_pixel & 63) : (vdp.regs[7] & 63)]);
    }
};

TEST_F(vdp_render, plane_b_with_scroll_modes)
{
    struct row { const char* name; uint8_t reg11; bool h40; };
    const row rows[] = {
        {"whole-screen scroll, H40", 0x00, true},
        {"whole-screen scroll, H32", 0x00, false},
        {"scroll per 8 lines from the first line of each", 0x02, true},
        {"scroll per line", 0x03, true},
        {"mode 1 repeats the first eight entries", 0x01, true},
        {"vertical scroll per 16-pixel column, per-line scroll", 0x07, true},
        {"vertical scroll per 16-pixel column, H32", 0x04, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        setup(r.h40);
        reg(11, r.reg11);
        plane_model b(PLANE_B, 64, 32);
        fill_varied(b);
        for (int line = 0; line < 256; line++) set_hscroll(line, 0, (line * 37 + 13) & 0x3FF);
        vdp.vsram[1] = 5;
        for (int k = 0; k < 20; k++) vdp.vsram[k * 2 + 1] = uint16_t(k * 11 + 5);
        vdp.vsram[1] = 0x7FB;             // 11-bit value: wraps inside the plane
        int aw = r.h40 ? 320 : 256;
        for (int line : {0, 1, 7, 8, 100, 223}) {
            vdp_render_line(line);
            ASSERT_EQ(frame_buffer.row_width[line], aw);
            int hrow = 0;
            switch (r.reg11 & 3) {
            case 1: hrow = line & 7; break;
            case 2: hrow = line & ~7; break;
            case 3: hrow = line; break;
            }
            int hs = (hrow * 37 + 13) & 0x3FF;
            int bad = 0;
            for (int x = 0; x < aw; x++) {
                // Odd VSRAM entries belong to plane B. With column scroll, x = 35 is in column 2
                // and uses entry 5, which holds 27.
                int v = (r.reg11 & 4) ? vdp.vsram[(x >> 4) * 2 + 1] : vdp.vsram[1];
                // A positive horizontal scroll moves the plane right, hence the subtraction. A
                // vertical scroll moves the plane up, hence the addition.
                uint32_t want = colour_of(b.at(x - hs, line + v));
                // Every mismatch is counted, but only the first five of a line are reported, to
                // keep a broken line readable.
                if (screen_pixel(line, x) != want && bad++ < 5)
                    ADD_FAILURE() << "line " << line << " x " << x;
            }
            EXPECT_EQ(bad, 0) << "line " << line;
        }
    }
}

TEST_F(vdp_render, plane_sizes)
{
    struct row { const char* name; uint8_t reg16; int w, h; };
    const row rows[] = {
        {"32 x 32", 0x00, 32, 32},
        {"128 x 32", 0x03, 128, 32},
        {"32 x 64", 0x10, 32, 64},
        {"64 x 128 is used as 64 x 64", 0x31, 64, 64},
        {"128 x 128 is used as 128 x 32", 0x33, 128, 32},
        {"code 2 means 32 cells", 0x22, 32, 32},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        setup(true);
        reg(16, r.reg16);
        // The largest sizes here, 64 x 64 and 128 x 32, need 4096 entries of two bytes. From
        // 0x8000 they end at 0x9FFF, below the other tables.
        reg(4, 0x04);                     // plane B at 0x8000: room for 8 KiB of names
        plane_model b(0x8000, r.w, r.h);
        fill_varied(b);
        // 0x3F0 is 16 less than 1024, so at each tested width the screen starts 16 pixels into the
        // plane. A 32-cell plane then wraps at x = 240.
        set_hscroll(0, 0, 0x3F0);
        vdp.vsram[1] = uint16_t(r.h * 8 - 3);   // the first lines come from the last plane rows
        for (int line : {0, 2, 3, 10}) {
            vdp_render_line(line);
            for (int x = 0; x < 320; x += 3)
                ASSERT_EQ(screen_pixel(line, x), colour_of(b.at(x - 0x3F0, line + r.h * 8 - 3))) << line << "," << x;
        }
    }
}

TEST_F(vdp_render, plane_priority_and_background)
{
    struct row { const char* name; uint16_t a, b; char want; };   // want: 'A', 'B' or 'G' (background)
    const uint16_t A_LOW = name_entry(3, 1), A_HIGH = name_entry(3, 1, true);
    const uint16_t B_LOW = name_entry(4, 2), B_HIGH = name_entry(4, 2, true);
    const uint16_t CLEAR_HIGH = name_entry(0, 0, true), CLEAR = name_entry(0);
    const row rows[] = {
        {"A low over B low", A_LOW, B_LOW, 'A'},
        {"B high over A low", A_LOW, B_HIGH, 'B'},
        {"A high over B high", A_HIGH, B_HIGH, 'A'},
        {"A high over B low", A_HIGH, B_LOW, 'A'},
        {"transparent high A shows B low", CLEAR_HIGH, B_LOW, 'B'},
        {"transparent A shows B", CLEAR, B_HIGH, 'B'},
        {"both transparent show the background", CLEAR_HIGH, CLEAR_HIGH, 'G'},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        setup(true);
        plane_model a(PLANE_A, 64, 32), b(PLANE_B, 64, 32);
        for (int cx = 0; cx < 64; cx++) {
            a.set(cx, 0, r.a);
            b.set(cx, 0, r.b);
        }
        vdp_render_line(2);
        // Plane B shares palette 2 with the background, but at these four columns its colours are
        // 14, 4, 14 and 6, never the background's 1, so the three sources stay distinguishable.
        for (int x : {0, 5, 160, 319}) {
            uint32_t want = r.want == 'A' ? colour_of(a.at(x, 2)) : r.want == 'B' ? colour_of(b.at(x, 2))
                                                                                 : rgb_of(vdp.cram[0x21]);
            EXPECT_EQ(screen_pixel(2, x), want) << x;
        }
    }
}

TEST_F(vdp_render, window)
{
    struct row { const char* name; uint8_t reg17, reg18; int line; int ws, we; };
    const row rows[] = {
        {"no window", 0x00, 0x00, 40, 0, 0},
        {"left 96 columns", 0x06, 0x00, 40, 0, 96},
        {"right of column 96", 0x86, 0x00, 40, 96, 320},
        {"horizontal position beyond the width is clamped", 0x1F, 0x00, 40, 0, 320},
        {"lines above 8 x 10 are window across the width", 0x06, 0x0A, 40, 0, 320},
        {"lines from 80 down use the horizontal split", 0x06, 0x0A, 80, 0, 96},
        {"lines from 80 down are window", 0x00, 0x8A, 80, 0, 320},
        {"lines above 80 are not, with bit 7", 0x00, 0x8A, 79, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        setup(true);
        plane_model a(PLANE_A, 64, 32), w(WINDOW, 64, 32);
        fill_varied(a, 1);
        fill_varied(w, 20);
        reg(17, r.reg17);
        reg(18, r.reg18);
        // Plane A is scrolled both ways so that a window drawn with plane A's scroll, or a plane A
        // that lost its own, fails the comparison.
        set_hscroll(0, 21, 0);
        vdp.vsram[0] = 9;
        vdp_render_line(r.line);
        int bad = 0;
        for (int x = 0; x < 320; x++) {
            bool in_window = x >= r.ws && x < r.we;
            uint8_t px = in_window ? w.at(x, r.line) : a.at(x - 21, r.line + 9);   // the window does not scroll
            if (screen_pixel(r.line, x) != colour_of(px) && bad++ < 5) ADD_FAILURE() << "x " << x;
        }
    }
}

TEST_F(vdp_render, window_rows_are_32_cells_in_h32)
{
    setup(false);
    reg(3, 0x2C);                       // (0x2C >> 1) & 31 = 22: window at 0xB000 in H32 too
    plane_model w(WINDOW, 32, 32);
    fill_varied(w, 20);
    reg(18, 0x1F);
    vdp_render_line(17);
    for (int x = 0; x < 256; x += 5) EXPECT_EQ(screen_pixel(17, x), colour_of(w.at(x, 17))) << x;
}

TEST_F(vdp_render, window_base_drops_bit_1_of_register_3_in_h40)
{
    // (0x2E >> 1) = 23: H40 keeps 22 (0xB000), H32 keeps 23 (0xB800). Row 2
    // of each candidate holds its own cells, so a wrong base shows other ones.
    struct row { const char* name; bool h40; };
    const row rows[] = {
        {"H40 masks with 30", true},
        {"H32 masks with 31", false},
    };
    const int line = 17;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        setup(r.h40);
        reg(3, 0x2E);
        reg(18, 0x1F);                  // window across the whole width
        // The two tables overlap, since 0xB800 is row 16 of the first. Only row 2 of each is
        // written, at 0xB100-0xB17F and 0xB880-0xB8BF, so neither destroys the other's cells.
        plane_model h40_window(0xB000, 64, 32), h32_window(0xB800, 32, 32);
        for (int cx = 0; cx < 64; cx++) h40_window.set(cx, line >> 3, name_entry(1 + cx % 7, cx & 3, false, cx & 1, false));
        for (int cx = 0; cx < 32; cx++) h32_window.set(cx, line >> 3, name_entry(10 + cx % 5, (cx + 1) & 3, false, false, cx & 1));
        const plane_model& want = r.h40 ? h40_window : h32_window;
        vdp_render_line(line);
        int bad = 0;
        for (int x = 0; x < vdp.active_width; x++)
            if (screen_pixel(line, x) != colour_of(want.at(x, line)) && bad++ < 5) ADD_FAILURE() << "x " << x;
    }
}

TEST_F(vdp_render, display_disabled_shows_background_across_extra_columns)
{
    plane_model b(PLANE_B, 64, 32);
    fill_varied(b);
    // Clears the display bit 0x40 and keeps mode 5. Plane B was filled beforehand so that any
    // plane pixel leaking through would be noticed.
    reg(1, 0x04);
    vdp_wide.extra_left = 30;
    vdp_wide.extra_right = 78;
    vdp_render_line(5);
    EXPECT_EQ(frame_buffer.row_width[5], 428);
    // Reads the row from its left end, where index 0 is screen column -30; 30 + 320 + 78 gives the
    // 428 pixels.
    for (int j = 0; j < 428; j++) ASSERT_EQ(frame_buffer.pixels[5][j], rgb_of(vdp.cram[0x21])) << j;
}

TEST_F(vdp_render, shadow_highlight)
{
    // Plane A entry, plane B entry, sprite palette/colour/priority; expected source and shade.
    struct row { const char* name; uint16_t a, b; int sprite_colour; bool sprite_high; char source; shade want; };
    const uint16_t A_LOW = name_entry(3, 1), A_HIGH = name_entry(3, 1, true), CLEAR = name_entry(0);
    const uint16_t B_HIGH_CLEAR = name_entry(0, 0, true);
    const row rows[] = {
        {"background without priority is shadowed", CLEAR, CLEAR, -1, false, 'G', SHADOW},
        {"low plane is shadowed", A_LOW, CLEAR, -1, false, 'A', SHADOW},
        {"high plane is normal", A_HIGH, CLEAR, -1, false, 'A', NORMAL},
        {"a transparent high tile lifts the shadow", CLEAR, B_HIGH_CLEAR, -1, false, 'G', NORMAL},
        {"low sprite over low plane is shadowed", A_LOW, CLEAR, 0x15, false, 'S', SHADOW},
        {"high sprite is normal", A_LOW, CLEAR, 0x15, true, 'S', NORMAL},
        {"low sprite of colour 14 is normal", A_LOW, CLEAR, 0x1E, false, 'S', NORMAL},
        {"low sprite over a transparent high tile is normal", CLEAR, B_HIGH_CLEAR, 0x15, false, 'S', NORMAL},
        {"colour 62 highlights a low plane to normal", A_LOW, CLEAR, 0x3E, false, 'A', NORMAL},
        {"colour 62 highlights a high plane", A_HIGH, CLEAR, 0x3E, true, 'A', HIGHLIGHT},
        {"colour 62 hidden behind a high plane", A_HIGH, CLEAR, 0x3E, false, 'A', NORMAL},
        {"colour 63 shadows the plane", A_HIGH, CLEAR, 0x3F, true, 'A', SHADOW},
        {"colour 63 shadows the background", CLEAR, CLEAR, 0x3F, false, 'G', SHADOW},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        setup(true);
        // 0x89 is the H40 value 0x81 with the shadow/highlight bit 0x08 added.
        reg(12, 0x89);
        plane_model a(PLANE_A, 64, 32), b(PLANE_B, 64, 32);
        for (int cx = 0; cx < 64; cx++) {
            a.set(cx, 0, r.a);
            b.set(cx, 0, r.b);
        }
        // sprite_colour is palette * 16 + colour, so 0x3E is palette 3 colour 14. For -1 this
        // yields 15 and the tile is still filled, but no sprite uses it.
        int colour = r.sprite_colour & 15;
        tile_solid(50, colour);
        if (r.sprite_colour >= 0)
            sprite_set(0, 0, 0, 1, 1, 0, name_entry(50, r.sprite_colour >> 4, r.sprite_high));
        vdp_render_line(3);
        for (int x : {0, 3, 7}) {
            // Operator colours 62 and 63 are never the expected source; the pixel beneath them is.
            // CRAM is indexed by sprite_colour only for 'S', so the -1 rows do not reach that
            // index.
            uint16_t w = r.source == 'A' ? vdp.cram[a.at(x, 3) & 63]
                       : r.source == 'S' ? vdp.cram[r.sprite_colour]
                                         : vdp.cram[0x21];
            EXPECT_EQ(screen_pixel(3, x), rgb_of(w, r.want)) << x;
        }
    }
}

TEST_F(vdp_render, palette_levels)
{
    // The wanted values are written out rather than computed, so they also check the level tables
    // behind rgb_of. Red 3, green 5 and blue 1 are levels 116, 172 and 52, or 0x74AC34.
    struct row { const char* name; uint16_t cram; shade s; uint32_t want; };
    const row rows[] = {
        {"black", 0x0000, NORMAL, 0x000000},
        {"white", 0x0EEE, NORMAL, 0xFFFFFF},
        {"red 3 green 5 blue 1", cram_word(3, 5, 1), NORMAL, 0x74AC34},
        {"shadowed white", 0x0EEE, SHADOW, 0x828282},
        {"highlighted black", 0x0000, HIGHLIGHT, 0x828282},
        {"highlighted blue 6", cram_word(0, 0, 6), HIGHLIGHT, 0x8282E4},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        setup(true);
        vdp.cram[0x21] = r.cram;
        if (r.s != NORMAL) {
            reg(12, 0x89);
            // Highlight takes two steps: the transparent high tile lifts the background from
            // shadow to normal, then the colour 62 sprite raises it once more. Without the tile
            // the result would be the normal shade.
            if (r.s == HIGHLIGHT) {
                plane_model a(PLANE_A, 64, 32);
                for (int cx = 0; cx < 64; cx++) a.set(cx, 0, name_entry(0, 0, true));
                vdp.cram[0x3E] = 0;
                tile_solid(50, 14);
                sprite_set(0, 0, 0, 1, 1, 0, name_entry(50, 3, true));
            }
        }
        vdp_render_line(0);
        EXPECT_EQ(screen_pixel(0, 0), r.want);
    }
}

TEST_F(vdp_render, cram_change_shows_from_the_next_line)
{
    vdp_render_line(0);
    uint32_t before = rgb_of(vdp.cram[0x21]);
    vdp.cram[0x21] = cram_word(7, 0, 7);
    vdp_render_line(1);
    EXPECT_EQ(screen_pixel(0, 10), before);
    EXPECT_EQ(screen_pixel(1, 10), rgb_of(cram_word(7, 0, 7)));
}

TEST_F(vdp_render, extra_columns_continue_the_plane_without_hooks)
{
    plane_model a(PLANE_A, 64, 32), b(PLANE_B, 64, 32);
    fill_varied(a, 1);
    thin_out(a);
    fill_varied(b, 6);
    reg(11, 0x04);                         // column scroll: extras use the edge columns' entries
    set_hscroll(0, 17, 250);
    for (int k = 0; k < 20; k++) {
        vdp.vsram[k * 2] = uint16_t(k * 3);
        vdp.vsram[k * 2 + 1] = uint16_t(100 + k * 5);
    }
    vdp_wide.extra_left = 54;
    vdp_wide.extra_right = 54;
    vdp_render_line(9);
    EXPECT_EQ(frame_buffer.row_width[9], 428);
    for (int x = -54; x < 374; x++) {
        // Columns left of the screen use VSRAM column 0 and those right of it column 19, while the
        // horizontal position simply runs on. At x = 330 plane B uses scroll 195 and shows row
        // 204.
        int k = x < 0 ? 0 : x >= 320 ? 19 : x >> 4;
        uint8_t pa = a.at(x - 17, 9 + vdp.vsram[k * 2]);
        uint8_t pb = b.at(x - 250, 9 + vdp.vsram[k * 2 + 1]);
        // All entries here are low priority, so plane A covers plane B wherever it is opaque and
        // no priority test is needed.
        uint8_t shown = (pa & 0x80) ? pa : (pb & 0x80) ? pb : 0;
        ASSERT_EQ(screen_pixel(9, x), colour_of(shown)) << "x " << x;
    }
}

// Column hook: plane A transparent outside the screen, plane B reads column
// x mod 56 on the left and shifts its row down by 8 on the right.
int column_hook(bool plane_a, int x, int line, int& dy)
{
    if (plane_a) return VDP_TRANSPARENT_COLUMN;
    // % keeps the sign of a negative operand, so 56 is added before the second modulo: x = -1
    // gives 55 and x = -40 gives 16.
    if (x < 0) return ((x % 56) + 56) % 56;
    dy = 8;
    return x;
}

TEST_F(vdp_render, column_hook)
{
    plane_model a(PLANE_A, 64, 32), b(PLANE_B, 64, 32);
    fill_varied(a, 1);
    thin_out(a);
    fill_varied(b, 6);
    set_hscroll(0, 0, 3);
    vdp_wide.extra_left = 40;
    vdp_wide.extra_right = 20;
    vdp_wide.column_hook = column_hook;
    vdp_render_line(4);
    for (int x = -40; x < 340; x++) {
        uint8_t pa = (x >= 0 && x < 320) ? a.at(x, 4) : 0;
        int column = x < 0 ? ((x % 56) + 56) % 56 : x;
        // Plane B's scroll still applies to the column the hook returns. x = -1 becomes column 55
        // and plane pixel 52; x = 320 reads pixel 317 in row 12 instead of row 4.
        uint8_t pb = b.at(column - 3, 4 + (x >= 320 ? 8 : 0));
        uint8_t shown = (pa & 0x80) ? pa : (pb & 0x80) ? pb : 0;
        ASSERT_EQ(screen_pixel(4, x), colour_of(shown)) << "x " << x;
    }
}

// Fetch hook: answers for plane B on the left only, with colour 0 at x = -1.
int fetch_hook(bool plane_a, int line, int x, int hscroll, int plane_row)
{
    // -1 means no answer, and the renderer then draws the plane itself. 0 is an answer too: a
    // transparent pixel.
    if (plane_a || x >= 0) return -1;
    return x == -1 ? 0 : (-x) % 15 + 1;
}

TEST_F(vdp_render, fetch_hook_takes_palette_and_priority_from_the_edge_tile)
{
    plane_model b(PLANE_B, 64, 32);
    fill_varied(b, 6);
    set_hscroll(0, 0, 8);                  // screen column 0 is plane column -8: cell 63
    // Has to follow fill_varied, which writes this cell as well. Palette 2 and high priority set
    // it apart from the low tiles around it.
    b.set(63, 0, name_entry(7, 2, true));
    reg(12, 0x89);                         // shadow/highlight shows the priority bit
    vdp_wide.extra_left = 10;
    vdp_wide.extra_right = 10;
    vdp_wide.fetch_hook = fetch_hook;
    vdp_render_line(1);
    for (int x = -10; x < -1; x++)
        EXPECT_EQ(screen_pixel(1, x), rgb_of(vdp.cram[0x20 | ((-x) % 15 + 1)], NORMAL)) << x;
    // Colour 0: transparent, but the edge tile's priority keeps the background unshadowed.
    EXPECT_EQ(screen_pixel(1, -1), rgb_of(vdp.cram[0x21], NORMAL));
    // The right side falls back to the plane, shadowed where the tile is low.
    for (int x = 320; x < 330; x++) EXPECT_EQ(screen_pixel(1, x), rgb_of(vdp.cram[b.at(x - 8, 1) & 63], SHADOW)) << x;
}

TEST_F(vdp_render, extra_widths_are_clamped_to_448)
{
    vdp_wide.extra_left = 100;
    vdp_wide.extra_right = 100;
    // 100 + 320 + 100 would be 520. The negative width further down counts as 0, leaving the plain
    // 320.
    vdp_render_line(0);
    EXPECT_EQ(frame_buffer.row_width[0], 448);
    vdp_wide.extra_left = -5;
    vdp_wide.extra_right = 0;
    vdp_render_line(1);
    EXPECT_EQ(frame_buffer.row_width[1], 320);
}

TEST_F(vdp_render, lines_below_the_active_area_draw_nothing)
{
    vdp_render_line(3);
    uint32_t before = frame_buffer.pixels[3][0];
    // A marker value: it would change if the renderer touched this row, which lies past the 224
    // active lines.
    frame_buffer.row_width[230] = 0;
    vdp_render_line(230);
    EXPECT_EQ(frame_buffer.row_width[230], 0);
    EXPECT_EQ(frame_buffer.pixels[3][0], before);
}

TEST_F(vdp_render, capture_stretches_narrow_rows)
{
    // Row 0 at 320 with a ramp, row 1 at 428.
    vdp_render_line(0);
    vdp_render_line(1);
    for (int j = 0; j < 320; j++) frame_buffer.pixels[0][j] = uint32_t(j);
    vdp_wide.extra_left = 54;
    vdp_wide.extra_right = 54;
    vdp_render_line(1);
    for (int j = 0; j < 428; j++) frame_buffer.pixels[1][j] = uint32_t(0x10000 + j);
    static argb_image image;
    vdp_capture_image(image);
    EXPECT_EQ(image.width, 428);
    EXPECT_EQ(image.height, 224);
    for (int j = 0; j < 428; j++) {
        // Each output column takes the source pixel at 320 * j / 428 rounded down, without
        // blending: j = 1 reads pixel 0, j = 2 pixel 1 and j = 427 pixel 319. The capture also
        // sets the top byte to 0xFF.
        ASSERT_EQ(image.pixels[j], 0xFF000000u | uint32_t(320 * j / 428)) << j;
        ASSERT_EQ(image.pixels[428 + j], 0xFF010000u + uint32_t(j)) << j;
    }
    // Row 2 was never drawn (width 0): copied as it is.
    EXPECT_EQ(image.pixels[2 * 428 + 5], 0xFF000000u);
}

TEST_F(vdp_render, capture_height_and_default_width)
{
    static argb_image image;
    vdp_capture_image(image);
    EXPECT_EQ(image.width, 320);           // nothing drawn yet
    EXPECT_EQ(image.height, 224);

    // 0x4C adds the 240-line bit 0x08 to 0x44. The register is written before vdp_frame_start,
    // which begins a frame with the new height.
    reg(1, 0x4C);
    vdp_frame_start();
    for (int line = 0; line < 240; line++) vdp_render_line(line);
    reg(1, 0x44);
    vdp_frame_start();
    // The switch to H32 comes after the frame start and still applies to every line drawn below.
    // Rows 224-239 stay 320 wide from the older frame, so a width of 256 shows they are left out
    // of the measurement too.
    reg(12, 0x00);
    for (int line = 0; line < 224; line++) vdp_render_line(line);
    vdp_capture_image(image);
    EXPECT_EQ(image.height, 224);          // rows 224-239 of the older frame are not shown
    EXPECT_EQ(image.width, 256);
    EXPECT_EQ(image.pixels[223 * 256 + 255], 0xFF000000u | rgb_of(vdp.cram[0x21]));
}

}  // namespace
