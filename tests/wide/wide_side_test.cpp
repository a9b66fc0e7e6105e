// Side capture: the fetch and DMA hooks on their own, and the whole flow from
// the graphics ASIC's side samples through word RAM's return, the DMA into a
// VRAM image buffer and the plane that shows it.
#include "wide_disc.h"
#include "wide_rig.h"
#include "console/asic.h"
#include "console/sub_map.h"
#include <gtest/gtest.h>
#include <cstring>

namespace {

// A control word with the top bits 10 writes a register: number in bits 8 up, value in the low
// byte. Register 12 with 0 is sent as 0x8C00.
inline void vdp_reg(int r, uint8_t v) { vdp_write_control(uint16_t(0x8000 | r << 8 | v)); }

// A four-bit pattern that differs between neighbouring bytes, neighbouring rows and the two slots,
// so an index that is off by one gives another value. Slot 0, row 95, byte 47 is 712 & 15 = 8.
static uint8_t slot_byte(int slot, int row, int b) { return uint8_t((slot * 5 + row * 7 + b) & 15); }

struct side_fixture : ::testing::Test {
    void SetUp() override
    {
        power_on_clean();
        vdp_reg(12, 0x00);   // H32: 256 columns
        wide.side_capture = 1;
        wide.capture_plane = 0;
        wide.capture_row_base = 0;
        for (int s = 0; s < 2; s++)
            for (int row = 0; row < WIDE_SNAPSHOT_LINES; row++)
                for (int b = 0; b < WIDE_SIDE_ROW; b++) wide.side_slots[s][row * WIDE_SIDE_ROW + b] = slot_byte(s, row, b);
        // Both slots hold data but just the first is marked valid. A fetch that lands in the
        // second has to be turned down by the flag, not by missing data.
        wide.slot_valid[0] = 1;
        wide.slot_valid[1] = 0;
    }
};

struct fetch_case {
    const char* name; bool plane_a; int x; int hscroll; int py; int row_base; uint8_t capture;
    int want_row, want_byte;   // -1: falls back
};
// Samples are stored outwards from the picture: column x on the left is byte -1 - x, so -48 is
// byte 47, and on the right it is x - 256 + 48, so 303 is byte 95. The sample row is py less the
// row base, and must be 0 to 95.
static const fetch_case fetches[] = {
    {"first left sample", false, -1, 0, 0, 0, 1, 0, 0},
    {"48th left sample", false, -48, 0, 95, 0, 1, 95, 47},
    {"beyond 48 on the left", false, -49, 0, 10, 0, 1, -1, -1},
    {"first right sample", false, 256, 0, 10, 0, 1, 10, 48},
    {"48th right sample", false, 303, 0, 10, 0, 1, 10, 95},
    {"beyond 48 on the right", false, 304, 0, 10, 0, 1, -1, -1},
    {"plane row past the picture", false, -1, 0, 96, 0, 1, -1, -1},
    {"the other plane", true, -1, 0, 10, 0, 1, -1, -1},
    {"scroll selects the unbound buffer", false, -1, 0x100, 10, 0, 1, -1, -1},
    {"bit 9 of the scroll does not select", false, -1, 0x200, 10, 0, 1, 10, 0},
    {"capture off", false, -1, 0, 10, 0, 0, -1, -1},
    {"row base 128: row 127 is outside", false, -1, 0, 127, 128, 1, -1, -1},
    {"row base 128: row 128 is the first", false, -1, 0, 128, 128, 1, 0, 0},
    {"row base 128: row 223 is the last", false, -1, 0, 223, 128, 1, 95, 0},
    {"row base 128: row 224 is outside", false, -1, 0, 224, 128, 1, -1, -1},
};

TEST_F(side_fixture, fetch_hook_answers_only_for_the_captured_picture)
{
    for (const fetch_case& c : fetches) {
        SCOPED_TRACE(c.name);
        wide.side_capture = c.capture;
        wide.capture_row_base = c.row_base;
        // The expected value is taken from slot 0 in each case, as no case may be answered from
        // slot 1. A result of -1 leaves the pixel to the plane's own cells.
        int want = c.want_row < 0 ? -1 : slot_byte(0, c.want_row, c.want_byte);
        EXPECT_EQ(wide_hook_plane_fetch(c.plane_a, 0, c.x, c.hscroll, c.py), want);
    }
}

struct bind_case { const char* name; uint32_t destination; uint8_t capture; int want_slot; };
// The two buffers follow each other from 0x0020, each 0x3000 bytes long: 256 by 96 pixels at two
// pixels a byte is 12288 bytes. The cases sit on both sides of each edge.
static const bind_case binds[] = {
    {"below the first buffer", 0x001F, 1, -1},
    {"start of the first buffer", 0x0020, 1, 0},
    {"end of the first buffer", 0x301F, 1, 0},
    {"start of the second buffer", 0x3020, 1, 1},
    {"end of the second buffer", 0x601F, 1, 1},
    {"past the second buffer", 0x6020, 1, -1},
    {"top of VRAM", 0xFFFF, 1, -1},
    {"capture off", 0x0020, 0, -1},
};

TEST_F(side_fixture, dma_hook_binds_the_snapshot_to_the_filled_buffer)
{
    for (const bind_case& c : binds) {
        SCOPED_TRACE(c.name);
        wide.side_capture = c.capture;
        memset(wide.side_slots, 0, sizeof wide.side_slots);
        wide.slot_valid[0] = wide.slot_valid[1] = 0;
        // The values run from 1 to 13 and are never 0, so a cleared slot cannot equal the snapshot
        // by chance.
        for (int i = 0; i < WIDE_SNAPSHOT_SIZE; i++) wide.side_snapshot[i] = uint8_t(i % 13 + 1);
        wide_hook_vram_write(c.destination, 0x230000, 0x1800);
        for (int s = 0; s < 2; s++) {
            bool bound = s == c.want_slot;
            EXPECT_EQ(wide.slot_valid[s], bound ? 1 : 0) << s;
            EXPECT_EQ(memcmp(wide.side_slots[s], wide.side_snapshot, WIDE_SNAPSHOT_SIZE) == 0, bound) << s;
        }
    }
}

TEST_F(side_fixture, snapshot_keeps_the_first_96_lines_while_capturing)
{
    for (int i = 0; i < WIDE_SIDE_LINES * WIDE_SIDE_ROW; i++) wide.side_sample_buffer[i] = uint8_t(i % 11 + 1);
    // Capture is off first, while the snapshot is still zero from power-on; the non-zero samples
    // would show if they were copied.
    wide.side_capture = 0;
    wide_side_snapshot();
    EXPECT_EQ(wide.side_snapshot[0], 0);
    wide.side_capture = 1;
    wide_side_snapshot();
    EXPECT_EQ(memcmp(wide.side_snapshot, wide.side_sample_buffer, WIDE_SNAPSHOT_SIZE), 0);
}

// ASIC scene: a 256-dot repeating map of 16-dot stamps, one colour per stamp
// column; line l is traced rightwards from x = 100 + l, 16 pixels long.
constexpr int TRACE_LINES = 96;
constexpr int TRACE_LENGTH = 16;
// Colours run from 1 to 15, since 0 is transparent. With 16 columns the last one gets colour 1
// again, like the first.
static int stamp_colour(int column) { return column % 15 + 1; }
// The second modulo brings negative positions into the map: -1 becomes 255, which is stamp column
// 15.
static int map_colour(int x) { return stamp_colour((((x % 256) + 256) % 256) >> 4); }
// Each line starts one dot further right, so samples taken from a neighbouring line show up at the
// stamp edges.
static int trace_start(int line) { return 100 + line; }

static void asic_scene()
{
    // A 16-dot stamp takes 16 * 16 / 2 = 128 bytes, so stamp n starts at n * 128. Multiplying by
    // 0x11 puts the colour in both pixels of a byte. Numbering starts at 1, which keeps stamp 0
    // out of the map.
    for (int n = 1; n <= 16; n++) memset(machine.word_ram + n * 128, stamp_colour(n - 1) * 0x11, 128);
    for (int r = 0; r < 16; r++)
        for (int c = 0; c < 16; c++) set_wram_word(0x10000 + 2u * uint32_t(r * 16 + c), uint16_t(c + 1));
    for (int l = 0; l < TRACE_LINES; l++) {
        uint32_t v = 0x20000 + 8u * uint32_t(l);
        // A trace vector is four words. The start position is in eighths of a dot, hence the
        // factor 8, and the step of 0x0800 is one whole dot to the right per pixel, with no
        // vertical step.
        set_wram_word(v, uint16_t(trace_start(l) * 8));
        set_wram_word(v + 2, uint16_t(l * 8));
        set_wram_word(v + 4, 0x0800);
        set_wram_word(v + 6, 0);
    }
    asic_write_reg(0, 1);                 // repeat, 16-dot stamps, 256-dot map
    asic_write_reg(1, 0x10000 / 4);
    asic_write_reg(2, 1);
    asic_write_reg(3, 0xC000);            // image at word-RAM byte 0x30000
    asic_write_reg(4, 0);
    asic_write_reg(5, TRACE_LENGTH);
    asic_write_reg(6, TRACE_LINES);
    // This write starts the drawing, so the registers above and the vectors in word RAM have to be
    // ready before it.
    asic_write_reg(7, 0x20000 / 4);
    // Bit 15 of register 0 stays set while the ASIC draws. The loop is bounded, so a drawing that
    // never ends leaves the bit set for the caller's check and does not hang the test.
    for (int i = 0; i < 1000 && (asic_read_reg(0) & 0x8000); i++) asic_run(1000);
}

// A 68000-to-VRAM DMA from word RAM, as the game copies its picture.
static void dma_picture_to(uint16_t destination)
{
    vdp_reg(1, 0x54);                     // display and DMA on
    vdp_reg(19, 0x10);
    vdp_reg(20, 0x00);
    // The VDP takes the source as a word address: 0x230000 becomes 0x118000, sent as 0x00, 0x80
    // and 0x11. That source is word-RAM byte 0x30000, where the ASIC put its image.
    uint32_t source = 0x230000 >> 1;
    vdp_reg(21, uint8_t(source));
    vdp_reg(22, uint8_t(source >> 8));
    vdp_reg(23, uint8_t(source >> 16));
    // The destination is split: its low 14 bits go in the first word, its top two in the second,
    // whose bit 7 asks for DMA. For 0x0020 the words are 0x4020 and 0x0080, and the second starts
    // the copy.
    vdp_write_control(uint16_t(0x4000 | (destination & 0x3FFF)));
    vdp_write_control(uint16_t(0x0080 | (destination >> 14)));
}

TEST(wide_side_flow, title_picture_samples_reach_the_extra_columns)
{
    power_on_clean();
    std::string path = open_module_disc({module_file("TITLEM.MMD", 4096)});
    ASSERT_FALSE(path.empty());
    wide_set_enabled(1);
    vdp_reg(1, 0x44);
    vdp_reg(15, 2);
    vdp_reg(12, 0x00);
    vdp_reg(16, 0x01);
    // Plane B's cells at 7 << 13 = 0xE000; the next line puts the scroll table at 0x3F << 10 =
    // 0xFC00, so plane B's scroll word is at 0xFC02.
    vdp_reg(4, 0x07);
    vdp_reg(13, 0x3F);
    ASSERT_TRUE(drive_reading("TITLEM.MMD"));
    // The setup must see the title module on the drive before the ASIC runs, because the 48
    // samples on each side are taken during the trace.
    wide_frame_setup();
    ASSERT_EQ(wide.side_sample_width, 48);

    // The sub CPU owns word RAM while the ASIC draws, then returns it.
    machine.ret = 0;
    asic_scene();
    ASSERT_EQ(asic_read_reg(0) & 0x8000, 0) << "the ASIC finished";
    sub_write8(0xFF8003, 0x01);
    ASSERT_EQ(machine.ret, 1);

    uint8_t line[VDP_MAX_LINE_WIDTH];
    vdp_render_plane_line(line, 10, false, 0, 0);
    // The 42 extra columns come first in the line, so index 42 is the picture's first column and
    // 41 the one left of it. Bit 7 is what the checks here use to tell a sampled pixel from the
    // empty plane.
    EXPECT_EQ(line[42 - 1] & 0x80, 0) << "no buffer bound yet: the plane's own (empty) cells";

    dma_picture_to(0x0020);
    EXPECT_EQ(wide.slot_valid[0], 1);
    EXPECT_EQ(wide.slot_valid[1], 0);
    wide_frame_setup();   // the next frame keeps the capture and its slots
    EXPECT_EQ(wide.slot_valid[0], 1);

    for (int l : {0, 10, 95}) {
        SCOPED_TRACE(l);
        memset(line, 0, sizeof line);
        vdp_render_plane_line(line, l, false, 0, 0);
        for (int g = 0; g < 42; g++) {
            int left = map_colour(trace_start(l) - 1 - g);
            int right = map_colour(trace_start(l) + TRACE_LENGTH + g);
            ASSERT_EQ(line[42 - 1 - g], 0x80 | left) << "left " << g;
            ASSERT_EQ(line[42 + 256 + g], 0x80 | right) << "right " << g;
        }
    }
    // Line 96 shows plane row 96, past the sampled picture.
    vdp_render_plane_line(line, 96, false, 0, 0);
    EXPECT_EQ(line[41] & 0x80, 0);
    // Showing the other buffer (scroll bit 8): nothing bound there.
    vdp.vram[0xFC02] = 0x01;
    vdp.vram[0xFC03] = 0x00;
    vdp_render_plane_line(line, 10, false, 0, 0);
    EXPECT_EQ(line[41] & 0x80, 0);

    disc_close();
    unlink(path.c_str());
}

TEST(wide_side_flow, turning_off_on_the_title_screen_empties_every_hook)
{
    power_on_clean();
    std::string path = open_module_disc({module_file("TITLEM.MMD", 4096)});
    ASSERT_FALSE(path.empty());
    wide_set_enabled(1);
    vdp_reg(12, 0x00);
    ASSERT_TRUE(drive_reading("TITLEM.MMD"));
    wide_frame_setup();
    ASSERT_NE(vdp_wide.fetch_hook, nullptr);
    // The setting alone does not touch the VDP; the frame setup after it has to take the hooks
    // out, even with the title module still on the drive.
    wide_set_enabled(0);
    wide_frame_setup();
    EXPECT_EQ(vdp_wide.extra_left + vdp_wide.extra_right, 0);
    EXPECT_EQ(vdp_wide.column_hook, nullptr);
    EXPECT_EQ(vdp_wide.fetch_hook, nullptr);
    EXPECT_EQ(vdp_wide.dma_hook, nullptr);
    EXPECT_EQ(wide.side_sample_width, 0);
    disc_close();
    unlink(path.c_str());
}

TEST(wide_side_flow, power_on_ends_capture_and_clears_the_vdp_controls)
{
    power_on_clean();
    // Fields in both wide and vdp_wide are set by hand, as if power were cycled during a capture.
    // A hook left in vdp_wide would go on being called while the capture state behind it is gone.
    wide.side_capture = 1;
    wide.side_sample_width = 48;
    vdp_wide.extra_left = 42;
    vdp_wide.fetch_hook = wide_hook_plane_fetch;
    vdp_wide.dma_hook = wide_hook_vram_write;
    vdp_wide.column_hook = wide_hook_title_columns;
    sys_power_on();
    EXPECT_EQ(wide.side_capture, 0);
    EXPECT_EQ(wide.side_sample_width, 0);
    EXPECT_EQ(vdp_wide.extra_left, 0);
    EXPECT_EQ(vdp_wide.fetch_hook, nullptr);
    EXPECT_EQ(vdp_wide.dma_hook, nullptr);
    EXPECT_EQ(vdp_wide.column_hook, nullptr);
}

}  // namespace
