// tests/vdp/vdp_sprites_test.cpp — sprite cells and flips, overlap order and
// collision, priority against the planes, the per-line and dot limits, X = 0
// masking, the link chain, wrap into the extra columns, and the sprite cache.
#include <gtest/gtest.h>
#include "vdp_scene.h"

namespace {

// SPRITES must match register 5 in setup(), where 0x6C * 512 = 0xD800. Some tests patch table
// words through this constant, while sprite_set works the address out from the register.
constexpr uint32_t PLANE_A = 0xC000, PLANE_B = 0xE000, SPRITES = 0xD800;

// Pattern p (1-40): colour at row r, column c, never transparent.
int pattern_colour(int p, int r, int c) { return (r * 8 + c + p * 3) % 15 + 1; }

class vdp_sprites : public ::testing::Test {
protected:
    void SetUp() override { setup(true); }
    // Registers 5 and 12 must be set before any sprite_set call, which reads both to find the
    // table. Register 5 also decides which VRAM writes reach the sprite cache, so sprites written
    // earlier would be missed.
    void setup(bool h40)
    {
        scene_reset(h40);
        reg(2, 0x30);
        reg(4, 0x07);
        reg(5, 0x6C);       // sprites at 0xD800
        reg(13, 0x3F);
        reg(16, 0x01);
        reg(7, 0x21);
        scene_distinct_palette();
        for (int p = 1; p <= 40; p++)
            for (int r = 0; r < 8; r++)
                for (int c = 0; c < 8; c++) tile_pixel_set(p, r, c, pattern_colour(p, r, c));
        // Two solid tiles outside patterns 1-40. Their colours 9 and 10 let a test tell
        // neighbouring or overlapping sprites apart by counting columns.
        tile_solid(60, 9);
        tile_solid(61, 10);
    }
    uint32_t colour(int palette, int index) const { return rgb_of(vdp.cram[palette * 16 + index]); }
    uint32_t background() const { return rgb_of(vdp.cram[0x21]); }
    // Count of columns in [from, to) of a line that show a colour.
    int count(int line, int from, int to, uint32_t c) const
    {
        // Each comparison adds 0 or 1. Bounds are screen columns and may be negative, down to
        // minus the left extra width.
        int n = 0;
        for (int x = from; x < to; x++) n += screen_pixel(line, x) == c;
        return n;
    }
};

TEST_F(vdp_sprites, cells_and_flips)
{
    struct row { const char* name; int w, h; bool hflip, vflip; };
    const row rows[] = {
        {"1 x 1", 1, 1, false, false},
        {"3 x 2", 3, 2, false, false},
        {"3 x 2 flipped horizontally", 3, 2, true, false},
        {"2 x 4 flipped vertically", 2, 4, false, true},
        {"4 x 4 flipped both ways", 4, 4, true, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        setup(true);
        // 37 is not a multiple of 8, so the sprite's cells do not line up with the plane's. The
        // largest sprite uses patterns 3-18, all inside the filled range.
        const int sx = 37, sy = 20, base = 3;
        sprite_set(0, sx, sy, r.w, r.h, 0, name_entry(base, 1, false, r.vflip, r.hflip));
        // The loops go one line and two columns beyond the sprite on each side, so a sprite drawn
        // too large or shifted fails against the background.
        for (int line = sy - 1; line <= sy + r.h * 8; line++) {
            vdp_render_line(line);
            for (int x = sx - 2; x < sx + r.w * 8 + 2; x++) {
                uint32_t want = background();
                int dx = x - sx, dy = line - sy;
                if (dx >= 0 && dx < r.w * 8 && dy >= 0 && dy < r.h * 8) {
                    // A flip mirrors the whole sprite, including the order of its cells. In the
                    // flipped 3 x 2 case the leftmost column becomes dx = 23, so the top row
                    // starts with pattern 3 + 2 * 2 = 7, read at its column 7.
                    if (r.hflip) dx = r.w * 8 - 1 - dx;
                    if (r.vflip) dy = r.h * 8 - 1 - dy;
                    int pattern = base + (dx >> 3) * r.h + (dy >> 3);   // cells run down each column
                    want = colour(1, pattern_colour(pattern, dy & 7, dx & 7));
                }
                ASSERT_EQ(screen_pixel(line, x), want) << "line " << line << " x " << x;
            }
        }
    }
}

TEST_F(vdp_sprites, first_in_link_order_wins_and_sets_collision)
{
    // The sprites cover 100-107 and 104-111. The shared columns 104-107 go to the earlier one in
    // spite of its low priority, which leaves the second only four columns.
    sprite_set(0, 100, 50, 1, 1, 1, name_entry(60, 0));      // colour 9, first in the chain
    sprite_set(1, 104, 50, 1, 1, 0, name_entry(61, 1, true)); // higher priority, but later
    vdp.sprite_collision = 0;
    vdp_render_line(50);
    EXPECT_EQ(vdp.sprite_collision, 1);
    EXPECT_EQ(count(50, 100, 108, colour(0, 9)), 8);
    EXPECT_EQ(count(50, 108, 112, colour(1, 10)), 4);
    EXPECT_EQ(screen_pixel(50, 112), background());
    // Bit 5 of the status word is the collision flag. The read has a side effect, so it must come
    // after the direct check of the flag above.
    EXPECT_EQ(vdp_read_word(0xC00004) & 0x20, 0x20);
    EXPECT_EQ(vdp.sprite_collision, 0);                       // the status read cleared it
}

TEST_F(vdp_sprites, transparent_pixels_do_not_collide)
{
    // With the right half transparent, the first sprite is opaque at 100-103 only. Its empty
    // columns 104-107 lie over the second sprite, which must show all eight of its pixels.
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++) tile_pixel_set(62, r, c, c < 4 ? 5 : 0);   // left half only
    sprite_set(0, 100, 50, 1, 1, 1, name_entry(62, 0));
    sprite_set(1, 104, 50, 1, 1, 0, name_entry(61, 1));
    vdp_render_line(50);
    EXPECT_EQ(vdp.sprite_collision, 0);
    EXPECT_EQ(count(50, 100, 104, colour(0, 5)), 4);
    EXPECT_EQ(count(50, 104, 112, colour(1, 10)), 8);
}

TEST_F(vdp_sprites, priority_against_planes)
{
    struct row { const char* name; bool plane_high, sprite_high; bool sprite_shows; };
    const row rows[] = {
        {"low sprite over low plane", false, false, true},
        {"high plane over low sprite", true, false, false},
        {"high sprite over high plane", true, true, true},
        {"high sprite over low plane", false, true, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        setup(true);
        // The whole top row of plane B is opaque, so each pixel checked is either plane or sprite.
        // Column 39 is just left of the sprite and proves the plane is there.
        for (int cx = 0; cx < 64; cx++) vram_word(PLANE_B + uint32_t(cx) * 2, name_entry(60, 2, r.plane_high));
        sprite_set(0, 40, 0, 1, 1, 0, name_entry(61, 3, r.sprite_high));
        vdp_render_line(4);
        EXPECT_EQ(screen_pixel(4, 43), r.sprite_shows ? colour(3, 10) : colour(2, 9));
        EXPECT_EQ(screen_pixel(4, 39), colour(2, 9));
    }
}

// Lays n one-cell sprites on line 30, linked in order, at x = 10 * i.
void sprite_row(int n, int cells = 1, int first_x = 0, int step = 10)
{
    // The last sprite gets link 0, which ends the chain. Tiles 60 and 61 alternate so that
    // touching sprites can still be counted one by one.
    for (int i = 0; i < n; i++)
        sprite_set(i, first_x + i * step, 30, cells, 1, i + 1 < n ? i + 1 : 0, name_entry(60 + (i & 1), 0));
}

TEST_F(vdp_sprites, per_line_limit)
{
    // The limits equal the full line width divided by 16, rounded down: 320 gives 20, 256 gives 16
    // and 428 gives 26. The one-cell sprites use at most 216 dots, so the dot limit plays no part.
    struct row { const char* name; bool h40; int el, er; int sprites; int drawn; bool overflow; };
    const row rows[] = {
        {"H40: 20 sprites fit", true, 0, 0, 20, 20, false},
        {"H40: the 21st sets overflow", true, 0, 0, 21, 20, true},
        {"H32: the 17th sets overflow", false, 0, 0, 17, 16, true},
        {"H32: 16 sprites fit", false, 0, 0, 16, 16, false},
        {"H40 with 108 extra columns: 26 fit", true, 54, 54, 26, 26, false},
        {"H40 with 108 extra columns: the 27th sets overflow", true, 54, 54, 27, 26, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        setup(r.h40);
        vdp_wide.extra_left = r.el;
        vdp_wide.extra_right = r.er;
        sprite_row(r.sprites, 1, -r.el, 8);
        vdp.sprite_overflow = 0;
        vdp_render_line(30);
        EXPECT_EQ(vdp.sprite_overflow, r.overflow ? 1 : 0);
        int drawn = 0;
        for (int i = 0; i < r.sprites; i++) {
            uint32_t c = colour(0, (i & 1) ? 10 : 9);
            // A sprite counts as drawn only when all eight of its columns show its colour.
            drawn += count(30, -r.el + i * 8, -r.el + i * 8 + 8, c) == 8;
        }
        EXPECT_EQ(drawn, r.drawn);
        vdp_render_line(29);               // another line: nothing there, no overflow
        EXPECT_EQ(vdp.sprite_overflow, r.overflow ? 1 : 0);   // the flag stays until read
    }
}

TEST_F(vdp_sprites, dot_limit)
{
    // Overflow needs a sprite with cells left when the budget is spent. Thirteen 3-cell sprites
    // use 312 dots; the 14th draws one cell to reach 320, and its second finds nothing left. Ten
    // 4-cell sprites end on 320 exactly, so the walk stops before the eleventh without the flag.
    struct row { const char* name; bool h40; int el, er; int sprites, cells; int want_cells; bool overflow; };
    const row rows[] = {
        {"ten 4-cell sprites use the 320 dots exactly", true, 0, 0, 10, 4, 40, false},
        {"an eleventh 4-cell sprite is not drawn, without overflow", true, 0, 0, 11, 4, 40, false},
        {"a 3-cell sprite crossing the budget sets overflow", true, 0, 0, 14, 3, 40, true},
        // 108 extra columns: 428 dots, so 13 sprites of 4 cells (416 dots),
        // two cells of the 14th, and the third cell finds the budget spent.
        {"108 extra columns: a 4-cell sprite crosses 428 dots", true, 54, 54, 15, 4, 54, true},
        {"108 extra columns all on the left: the same budget", true, 108, 0, 15, 4, 54, true},
        {"108 extra columns all on the right: the same budget", true, 0, 108, 15, 4, 54, true},
        // 17 sprites of 3 cells use 408 dots; the 18th ends at 432, past 428, so the walk stops quietly.
        {"108 extra columns: a sprite ending past 428 dots stops without overflow", true, 54, 54, 19, 3, 54, false},
        {"H32 with 64 extra columns: 320 dots", false, 32, 32, 11, 4, 40, false},
    };
    // Each cell (patterns 63-66) shows one pixel (column 0), so sprite i at
    // x = i % 8 + 32 * (i / 8) puts every cell's pixel on a column of its own
    // and the drawn cells can be counted.
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        setup(r.h40);
        vdp_wide.extra_left = r.el;
        vdp_wide.extra_right = r.er;
        // Only column 0 of each pattern row is set, so a cell contributes a single visible pixel.
        for (int p = 63; p < 67; p++)
            for (int row_ = 0; row_ < 8; row_++) tile_pixel_set(p, row_, 0, 9);
        // Sprite 9 starts at 33 and marks 33, 41, 49 and 57. All the marks fall within the first
        // 96 screen columns, so the extra widths change the budget and never hide a cell. The
        // sprite counts also stay within the per-line limit.
        for (int i = 0; i < r.sprites; i++)
            sprite_set(i, i % 8 + 32 * (i / 8), 30, r.cells, 1, i + 1 < r.sprites ? i + 1 : 0, name_entry(63, 0));
        vdp.sprite_overflow = 0;
        vdp_render_line(30);
        EXPECT_EQ(vdp.sprite_overflow, r.overflow ? 1 : 0);
        EXPECT_EQ(count(30, -r.el, vdp.active_width + r.er, colour(0, 9)), r.want_cells);
    }
}

TEST_F(vdp_sprites, x_zero_masking)
{
    struct row { const char* name; int first_x; bool second_masks; };
    const row rows[] = {
        {"X = 0 after a sprite with X != 0 hides the later sprites", 50, true},
        {"X = 0 as the first sprite hides nothing", -128, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        setup(true);
        sprite_set(0, r.first_x, 30, 1, 1, 1, name_entry(60, 0));
        // sprite_set stores x + 128, so -128 becomes the stored X of 0 that triggers masking.
        sprite_set(1, -128, 30, 1, 1, 2, name_entry(61, 0));      // X = 0
        sprite_set(2, 200, 30, 1, 1, 3, name_entry(61, 1));
        sprite_set(3, 250, 25, 1, 2, 0, name_entry(61, 2));       // 16 lines tall, row 5 of pattern 61
        vdp_render_line(30);
        EXPECT_EQ(count(30, 200, 208, colour(1, 10)), r.second_masks ? 0 : 8);
        EXPECT_EQ(count(30, 250, 258, colour(2, 10)), r.second_masks ? 0 : 8);
        // With first_x at -128 the sprite lies left of the screen, and those columns must not be
        // looked up in the row.
        if (r.first_x >= 0) {
            EXPECT_EQ(count(30, r.first_x, r.first_x + 8, colour(0, 9)), 8);
        }
    }
}

TEST_F(vdp_sprites, masked_sprites_count_toward_the_line_limit)
{
    sprite_set(0, 50, 30, 1, 1, 1, name_entry(60, 0));
    sprite_set(1, -128, 30, 1, 1, 2, name_entry(61, 0));
    // With sprites 0 and 1 in front and sprite 21 at the end, 22 sprites lie on the line. Those
    // after sprite 1 are masked and draw nothing, yet they still use up the limit of 20.
    for (int i = 2; i <= 20; i++) sprite_set(i, 100, 30, 1, 1, i + 1, name_entry(61, 1));
    sprite_set(21, 100, 30, 1, 1, 0, name_entry(61, 1));
    vdp.sprite_overflow = 0;
    vdp_render_line(30);
    EXPECT_EQ(vdp.sprite_overflow, 1);     // 22 sprites on the line, 20 allowed
    EXPECT_EQ(count(30, 100, 108, colour(1, 10)), 0);
}

TEST_F(vdp_sprites, link_chain_ends)
{
    // H40 has 80 table entries and H32 has 64, so link 70 is valid only in H40, and 63 is the last
    // valid link in H32.
    struct row { const char* name; bool h40; int link; bool second_drawn; };
    const row rows[] = {
        {"link 0 ends the chain", true, 0, false},
        {"link 70 is followed in H40", true, 70, true},
        {"link 70 ends the chain in H32", false, 70, false},
        {"link 63 is followed in H32", false, 63, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        setup(r.h40);
        reg(5, 0x6C);
        sprite_set(0, 10, 30, 1, 1, r.link, name_entry(60, 0));
        // With link 0 this call would overwrite sprite 0 itself, so it is skipped and columns
        // 30-37 stay empty.
        if (r.link) sprite_set(r.link, 30, 30, 1, 1, 0, name_entry(61, 0));
        vdp_render_line(30);
        EXPECT_EQ(count(30, 10, 18, colour(0, 9)), 8);
        EXPECT_EQ(count(30, 30, 38, colour(0, 10)), r.second_drawn ? 8 : 0);
    }
}

TEST_F(vdp_sprites, a_link_cycle_ends_after_the_table_size)
{
    sprite_set(0, 10, 100, 1, 1, 1, name_entry(60, 0));
    // The chain never reaches link 0, so only a bound on the walk can end it: the table size when
    // nothing is on the line, or the sprite limit when the sprites are.
    sprite_set(1, 30, 100, 1, 1, 0 + 1, name_entry(61, 0));   // links to itself
    vdp_render_line(30);                                       // not on this line: walks 80 entries and stops
    EXPECT_EQ(vdp.sprite_overflow, 0);
    vdp_render_line(100);                                      // on the line: the limit stops it
    EXPECT_EQ(vdp.sprite_overflow, 1);
}

TEST_F(vdp_sprites, sprites_wrap_into_the_right_extra_columns)
{
    vdp_wide.extra_left = 0;
    vdp_wide.extra_right = 108;
    // Sprite positions repeat every 512 columns, so -124 is also 388. The line here ends at column
    // 427, which includes 388-395 but not 452, where the second sprite would land.
    sprite_set(0, -124, 30, 1, 1, 1, name_entry(60, 0));   // columns -124 ... -117 wrap to 388 ... 395
    sprite_set(1, -60, 30, 1, 1, 0, name_entry(61, 0));    // 452 ... beyond the line: not drawn
    vdp_render_line(30);
    EXPECT_EQ(count(30, 388, 396, colour(0, 9)), 8);
    EXPECT_EQ(count(30, 0, 428, colour(0, 10)), 0);

    vdp_wide.extra_left = 54;
    vdp_wide.extra_right = 54;
    // Entry 0 is replaced and its link is now 0, so the second sprite from above is no longer
    // reached. The line starts at -54, which cuts off the first six of the eight columns.
    sprite_set(0, -60, 30, 1, 1, 0, name_entry(61, 0));    // -60 ... -55 wrap away, -54 and -53 stay
    vdp_render_line(30);
    EXPECT_EQ(count(30, -54, 374, colour(0, 10)), 2);
    EXPECT_EQ(screen_pixel(30, -54), colour(0, 10));
}

TEST_F(vdp_sprites, sprite_cache_follows_writes_only)
{
    // Entry 0 written at 0xD800, then the table moves to 0xDC00 whose bytes
    // 4-7 say pattern 61 at x 40; Y, size and link still come from the cache.
    sprite_set(0, 10, 30, 1, 1, 0, name_entry(60, 0));
    vdp.vram[0xDC00] = 0;                  // a direct store does not reach the cache
    vdp.vram[0xDC01] = 0;
    vdp.vram[0xDC04] = 0x00;
    vdp.vram[0xDC05] = 61;
    vdp.vram[0xDC06] = 0x00;
    vdp.vram[0xDC07] = 40 + 128;
    // 0x6E * 512 = 0xDC00. Moving the table does not reload the cache, so Y, size and link stay
    // those of the entry written at 0xD800.
    reg(5, 0x6E);
    vdp_render_line(30);
    EXPECT_EQ(count(30, 40, 48, colour(0, 10)), 8);
}

TEST_F(vdp_sprites, the_chain_follows_cache_writes_and_the_width_between_lines)
{
    // Sprite 0 (x 10) links to 70 (x 100), which links to 1 (x 40, line 200).
    // Each row draws line 30, changes one thing, and draws it again.
    struct row { const char* name; void (*change)(); bool first, second, third; };
    const row rows[] = {
        {"sprite 0 moved down leaves the line", [] { vram_word(SPRITES, 100 + 128); }, false, true, false},
        {"sprite 1 moved onto the line shows", [] { vram_word(SPRITES + 8, 30 + 128); }, true, true, true},
        {"a link cut ends the chain", [] { vram_word(SPRITES + 2, 0x0000); }, true, false, false},
        {"H40 to H32: link 70 is no longer followed", [] { reg(12, 0x00); }, true, false, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        setup(true);
        sprite_set(0, 10, 30, 1, 1, 70, name_entry(60, 0));
        sprite_set(70, 100, 30, 1, 1, 1, name_entry(61, 0));
        sprite_set(1, 40, 200, 1, 1, 0, name_entry(61, 1));
        // The first draw confirms the starting picture and lets the renderer walk the chain once.
        // Anything it kept from that walk must not survive the change made before the second draw.
        vdp_render_line(30);
        EXPECT_EQ(count(30, 10, 18, colour(0, 9)), 8);
        EXPECT_EQ(count(30, 100, 108, colour(0, 10)), 8);
        EXPECT_EQ(count(30, 40, 48, colour(1, 10)), 0);
        r.change();
        vdp_render_line(30);
        EXPECT_EQ(count(30, 10, 18, colour(0, 9)), r.first ? 8 : 0);
        EXPECT_EQ(count(30, 100, 108, colour(0, 10)), r.second ? 8 : 0);
        EXPECT_EQ(count(30, 40, 48, colour(1, 10)), r.third ? 8 : 0);
    }
}

TEST_F(vdp_sprites, cache_window_by_mode)
{
    // A slot is entry * 4 + byte, since only the first four of an entry's eight bytes are cached,
    // and -1 means no slot changes. In H40, 0x6D is used as 0x6C, so 0xD808 is entry 1 byte 0,
    // slot 4. In H32, 0xFF keeps its low seven bits and gives base 0xFE00.
    struct row { const char* name; bool h40; uint8_t reg5; uint16_t address; int slot; };
    const row rows[] = {
        {"H40 entry 79 byte 3", true, 0x6C, 0xD800 + 79 * 8 + 3, 79 * 4 + 3},
        {"H40 clears base bit 9", true, 0x6D, 0xD800 + 8, 4},
        {"H40 beyond entry 79 is not cached", true, 0x6C, 0xD800 + 80 * 8, -1},
        {"H32 entry 63 byte 0", false, 0x6D, 0xDA00 + 63 * 8, 63 * 4},
        {"H32 beyond entry 63 is not cached", false, 0x6D, 0xDA00 + 64 * 8, -1},
        {"bytes 4-7 are not cached", true, 0x6C, 0xD800 + 4, -1},
        {"register 5 bit 7 lies beyond 64 KiB", false, 0xFF, 0xFE00 + 16 * 8 + 1, 16 * 4 + 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        setup(r.h40);
        reg(5, r.reg5);
        // 320 bytes hold 80 entries of 4 bytes. The copy is taken after register 5 is written, so
        // later differences come from the single write alone.
        uint8_t before[320];
        memcpy(before, vdp.sprite_cache, 320);
        vdp_vram_write8(r.address, 0xA5);
        // VRAM receives the byte whether or not the address is cached. The loop below then checks
        // every slot, so a write landing in the wrong one is caught as well.
        EXPECT_EQ(vdp.vram[r.address], 0xA5);
        for (int i = 0; i < 320; i++) EXPECT_EQ(vdp.sprite_cache[i], i == r.slot ? 0xA5 : before[i]) << i;
    }
}

}  // namespace
