// tests/vdp/vdp_line_paths_test.cpp — whole frames of busy random scenes drawn
// by vdp_render_line and by the plain pixel-by-pixel reference, compared bit
// for bit with the sprite flags of every line: planes in every scroll mode
// (two-cell columns included) around the window, the extra columns, sprites
// that collide, wrap, straddle edges, mask and overflow, and shadow/highlight
// with its operator colours.
#include <gtest/gtest.h>
#include "vdp_line_reference.h"
#include "vdp_scene.h"
#include "tests/fuzz_random.h"

namespace {

enum sprite_mix { NONE, SCATTERED, CROWDED, MASKING, EDGES };

struct scene {
    const char* name;
    bool h40;
    uint8_t reg11;          // scroll modes; bit 2 scrolls two-cell columns
    bool shadow_highlight;
    uint8_t reg17, reg18;   // window
    int extra_left, extra_right;
    sprite_mix sprites;
    int clear_percent;      // pattern pixels left transparent
};

constexpr uint32_t SPRITES = 0xD800;

void build(const scene& c, fuzz_random& r)
{
    scene_reset(c.h40);
    reg(2, 0x30);
    reg(3, 0x2C);
    reg(4, 0x07);
    reg(5, 0x6C);
    reg(7, uint8_t(r.below32(64)));
    reg(11, c.reg11);
    reg(12, uint8_t((c.h40 ? 0x81 : 0) | (c.shadow_highlight ? 8 : 0)));
    reg(13, 0x3F);
    reg(16, 0x01);
    reg(17, c.reg17);
    reg(18, c.reg18);
    vdp_wide.extra_left = c.extra_left;
    vdp_wide.extra_right = c.extra_right;
    for (int i = 0; i < 64; i++) vdp.cram[i] = uint16_t(r.next32() & 0x0EEE);
    for (int i = 0; i < 40; i++) vdp.vsram[i] = uint16_t(r.next32() & 0x07FF);
    // Patterns, name tables and scroll tables: random bytes, with a share of
    // the pattern pixels cleared so the layers behind show through.
    for (int a = 0; a < 0xD800; a++) {
        uint8_t b = uint8_t(r.next32());
        if (int(r.below32(100)) < c.clear_percent) b &= 0x0F;
        if (int(r.below32(100)) < c.clear_percent) b &= 0xF0;
        vdp.vram[a] = b;
    }
    for (int a = 0xE000; a < 0x10000; a++) vdp.vram[a] = uint8_t(r.next32());

    int count = c.sprites == NONE ? 0 : c.sprites == SCATTERED ? 40 : 80;
    int aw = vdp.active_width, table = c.h40 ? 80 : 64;
    if (count > table) count = table;
    for (int i = 0; i < count; i++) {
        int y = int(r.below32(260)) - 30, x = int(r.below32(512)) - 128;
        if (c.sprites == CROWDED) y = 60 + int(r.below32(24));
        if (c.sprites == MASKING) {
            y = 40 + int(r.below32(40));
            if (i % 9 == 4) x = -128;   // X = 0
        }
        if (c.sprites == EDGES) x = (i & 1) ? -c.extra_left - 36 + int(r.below32(40)) : aw + c.extra_right - 28 + int(r.below32(40));
        uint16_t attr = uint16_t(r.next32());
        if (c.shadow_highlight && i % 3 == 0) attr |= 0x6000;   // palette 3: colours 14 and 15 are the operators
        sprite_set(i, x, y, 1 + int(r.below32(4)), 1 + int(r.below32(4)), i + 1 < count ? i + 1 : 0, attr);
    }
    if (count == 0) sprite_set(0, 0, 0x200, 1, 1, 0, 0);   // off every line
    vdp_frame_start();
}

TEST(vdp_line_paths, match_the_pixel_by_pixel_reference)
{
    const scene scenes[] = {
        {"H40, one scroll for the plane, no sprites", true, 0x00, false, 0, 0, 0, 0, NONE, 30},
        {"H40, per-line scroll, scattered sprites", true, 0x03, false, 0, 0, 0, 0, SCATTERED, 30},
        {"H32, per-cell scroll, scattered sprites", false, 0x02, false, 0, 0, 0, 0, SCATTERED, 50},
        {"two-cell columns, per-line scroll", true, 0x07, false, 0, 0, 0, 0, SCATTERED, 30},
        {"two-cell columns with the window on the left", true, 0x04, false, 0x06, 0, 0, 0, SCATTERED, 30},
        {"two-cell columns with the window on the right, H32", false, 0x05, false, 0x88, 0, 0, 0, SCATTERED, 30},
        {"window rows at the top", true, 0x03, false, 0, 0x0A, 0, 0, SCATTERED, 30},
        {"two-cell columns into 108 extra columns", true, 0x07, false, 0, 0, 54, 54, SCATTERED, 30},
        {"extra columns on one side, H32", false, 0x03, false, 0, 0, 120, 0, SCATTERED, 30},
        {"crowded lines: both sprite limits", true, 0x00, false, 0, 0, 0, 0, CROWDED, 40},
        {"crowded lines with extra columns", true, 0x00, false, 0, 0, 30, 78, CROWDED, 40},
        {"X = 0 masking", true, 0x03, false, 0, 0, 0, 0, MASKING, 40},
        {"sprites across the edges, wrapping", true, 0x00, false, 0, 0, 0, 0, EDGES, 40},
        {"sprites across the edges of extra columns", true, 0x00, false, 0, 0, 42, 42, EDGES, 40},
        {"shadow/highlight with operator sprites", true, 0x03, true, 0, 0, 0, 0, SCATTERED, 40},
        {"shadow/highlight, crowded, two-cell columns", true, 0x07, true, 0x05, 0, 0, 0, CROWDED, 60},
        {"shadow/highlight, H32 with extra columns", false, 0x02, true, 0, 0x8C, 64, 64, MASKING, 20},
        {"mostly transparent layers", true, 0x03, true, 0, 0, 0, 0, SCATTERED, 90},
    };
    reference_line want;
    for (const scene& c : scenes) {
        SCOPED_TRACE(c.name);
        fuzz_random r{0x9E3779B97F4A7C15ull ^ uint64_t(&c - scenes) * 7919u};
        build(c, r);
        int flagged = 0;
        for (int line = 0; line < vdp.active_height; line++) {
            reference_render_line(line, want);
            vdp.sprite_overflow = vdp.sprite_collision = 0;
            vdp_render_line(line);
            ASSERT_EQ(frame_buffer.row_width[line], want.width) << "line " << line;
            for (int j = 0; j < want.width; j++)
                ASSERT_EQ(frame_buffer.pixels[line][j], want.pixels[j]) << "line " << line << " column " << j - vdp_wide.extra_left;
            ASSERT_EQ(vdp.sprite_overflow, want.overflow) << "line " << line;
            ASSERT_EQ(vdp.sprite_collision, want.collision) << "line " << line;
            flagged += want.overflow + want.collision;
        }
        if (c.sprites == CROWDED) {
            EXPECT_GT(flagged, 0);   // the limits were reached somewhere
        }
    }
}

}  // namespace
