// The per-frame set-up: the module list and the module the drive reads, each
// screen's extra widths and hooks, and the plane treatments in VRAM.
#include "wide_disc.h"
#include "wide_rig.h"
#include <gtest/gtest.h>
#include <cstring>

namespace {

// Writes a register through the control port: register 12 with 0x81 becomes the word 0x8C81. r
// must stay below 32 so that the top bits still mark a register write.
inline void vdp_reg(int r, uint8_t v) { vdp_write_control(uint16_t(0x8000 | r << 8 | v)); }

static std::vector<iso_file> game_files()
{
    return {
        module_file("ABS.TXT", 100),
        module_file("DEMO11A.MMD", 5000),   // three sectors
        module_file("OPN.STM", 2048),
        module_file("STSEL_.MMD", 2048),
        module_file("SOSEL_.MMD", 2048),
        module_file("DUMMY4.MMD", 2048),
        module_file("KETTLE_M.MMD", 4096),
        module_file("SPMM__.MMD", 2048),
        module_file("TITLEM.MMD", 2049),    // two sectors
        module_file("A.MMD", 10),
        module_file("MMD.BIN", 10),
    };
}

// Each test starts from power-on with the module disc open and the wide picture enabled. Tests
// then choose registers, VRAM and drive position before they run the set-up.
struct frame_fixture : ::testing::Test {
    std::string path;
    void SetUp() override
    {
        power_on_clean();
        path = open_module_disc(game_files());
        // A failure here skips the test body, but TearDown still runs, which is why it checks for
        // an empty path.
        ASSERT_FALSE(path.empty());
        wide_set_enabled(1);
        vdp_reg(1, 0x44);
        vdp_reg(15, 2);
    }
    void TearDown() override
    {
        disc_close();
        if (!path.empty()) unlink(path.c_str());
    }
    // Gives "" while no module is known (index -1), so string comparisons need no special case.
    const char* current()
    {
        return wide.current_module >= 0 ? wide.module_list[wide.current_module].name : "";
    }
    // A frame of the named module's screen.
    void frame_of(const char* module, bool h40)
    {
        // The width register and the drive position must be in place first, because the set-up
        // picks the screen from both.
        vdp_reg(12, h40 ? 0x81 : 0x00);
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(drive_reading(module));
        wide_frame_setup();
        ASSERT_STREQ(current(), module);
    }
};

TEST_F(frame_fixture, modules_are_the_mmd_files_in_directory_order)
{
    // The drive has not been placed on a file yet, so the list is made without a current module.
    wide_frame_setup();
    const char* want[] = {"DEMO11A.MMD", "STSEL_.MMD", "SOSEL_.MMD", "DUMMY4.MMD", "KETTLE_M.MMD",
                          "SPMM__.MMD", "TITLEM.MMD", "A.MMD"};
    ASSERT_EQ(wide.module_count, 8);
    for (int i = 0; i < 8; i++) EXPECT_STREQ(wide.module_list[i].name, want[i]);
    EXPECT_EQ(wide.current_module, -1) << "the drive is not reading";
}

TEST_F(frame_fixture, module_list_is_made_once_per_power_on)
{
    wide_frame_setup();
    // With the disc closed a new scan would find nothing, so a count that stays at 8 proves that
    // the list was kept. After wide_reset the scan runs again and the count drops to 0.
    disc_close();
    wide_frame_setup();
    EXPECT_EQ(wide.module_count, 8);
    wide_reset();
    wide_frame_setup();
    EXPECT_EQ(wide.module_count, 0);
}

// The sector counts from the start of the file. want is the module current after the set-up;
// KETTLE_M.MMD means that the earlier module was kept.
struct drive_case { const char* name; const char* file; int32_t sector; int32_t state; const char* want; };
static const drive_case drive_cases[] = {
    {"first sector of a module", "DEMO11A.MMD", 0, cdd_reading, "DEMO11A.MMD"},
    {"last sector of a module", "DEMO11A.MMD", 2, cdd_reading, "DEMO11A.MMD"},
    {"second sector of a module one byte over a sector", "TITLEM.MMD", 1, cdd_reading, "TITLEM.MMD"},
    {"past a module's end, in a file of another kind", "DEMO11A.MMD", 3, cdd_reading, "KETTLE_M.MMD"},
    {"a file of another kind", "ABS.TXT", 0, cdd_reading, "KETTLE_M.MMD"},
    {"a module while playing", "SPMM__.MMD", 0, cdd_playing, "KETTLE_M.MMD"},
    {"a module while seeking", "SPMM__.MMD", 0, cdd_seek_read, "KETTLE_M.MMD"},
    {"a module while stopped", "SPMM__.MMD", 0, cdd_stopped, "KETTLE_M.MMD"},
};

TEST_F(frame_fixture, module_follows_the_drive_while_it_reads)
{
    for (const drive_case& c : drive_cases) {
        SCOPED_TRACE(c.name);
        // Each case first makes KETTLE_M.MMD current, so a case that must change nothing has a
        // known module to keep.
        ASSERT_TRUE(drive_reading("KETTLE_M.MMD"));
        wide_frame_setup();
        ASSERT_STREQ(current(), "KETTLE_M.MMD");
        ASSERT_TRUE(drive_reading(c.file, c.sector, c.state));
        wide_frame_setup();
        EXPECT_STREQ(current(), c.want);
    }
}

TEST_F(frame_fixture, forgotten_module_stays_unknown_until_the_drive_reads)
{
    frame_of("TITLEM.MMD", false);
    wide_forget_module();
    // The drive still points into TITLEM.MMD; if it were reading, the set-up would find the module
    // again.
    cd_drive.state = cdd_paused;
    wide_frame_setup();
    EXPECT_EQ(wide.current_module, -1);
    EXPECT_EQ(wide.side_capture, 0) << "no title without a module";
}

// The column hook a screen should get: none, the repeat of the outermost columns, or the title
// picture's own mapping.
enum hook_kind { NONE, WRAP, TITLE };
// planes is the value for register 16: 1 makes the planes 64 cells wide, 0 makes them 32. capture
// stands for the fetch hook, the DMA hook and the side sampling, which are expected together.
struct screen_case {
    const char* name; const char* module; bool h40; uint8_t planes; bool on;
    int32_t want_left, want_right; hook_kind column; bool capture;
};
// The extra columns are 54 a side in H40, 320 + 108 = 428 in all, and 42 a side in H32, 256 + 84 =
// 340. The module alone is not enough: the stage also needs H32 and a plane 64 cells wide, while
// the third selection screen gets its columns with 32 cells too.
static const screen_case screens[] = {
    {"selection screen in H40", "STSEL_.MMD", true, 1, true, 54, 54, WRAP, false},
    {"selection screen in H32", "SOSEL_.MMD", false, 1, true, 42, 42, WRAP, false},
    {"third selection screen", "DUMMY4.MMD", true, 0, true, 54, 54, WRAP, false},
    {"stage plane 64 cells wide", "KETTLE_M.MMD", false, 1, true, 42, 42, NONE, false},
    {"stage plane 32 cells wide", "KETTLE_M.MMD", false, 0, true, 0, 0, NONE, false},
    {"stage module in H40", "KETTLE_M.MMD", true, 1, true, 0, 0, NONE, false},
    {"special stage in H32", "SPMM__.MMD", false, 1, true, 42, 42, NONE, true},
    {"special stage in H40", "SPMM__.MMD", true, 1, true, 0, 0, NONE, false},
    {"title screen in H32", "TITLEM.MMD", false, 1, true, 42, 42, TITLE, true},
    {"title module in H40", "TITLEM.MMD", true, 1, true, 0, 0, NONE, false},
    {"level without patch", "DEMO11A.MMD", true, 1, true, 0, 0, NONE, false},
    {"selection screen, True16:9 off", "STSEL_.MMD", true, 1, false, 0, 0, NONE, false},
    {"title screen, True16:9 off", "TITLEM.MMD", false, 1, false, 0, 0, NONE, false},
    {"special stage, True16:9 off", "SPMM__.MMD", false, 1, false, 0, 0, NONE, false},
};

TEST_F(frame_fixture, each_screen_gets_its_widths_and_hooks)
{
    for (const screen_case& c : screens) {
        SCOPED_TRACE(c.name);
        // Drops what the previous row left behind, such as its module and its capture.
        wide_reset();
        wide_set_enabled(c.on);
        // Set before the frame, since the set-up looks at the plane width.
        vdp_reg(16, c.planes);
        frame_of(c.module, c.h40);
        EXPECT_EQ(vdp_wide.extra_left, c.want_left);
        EXPECT_EQ(vdp_wide.extra_right, c.want_right);
        vdp_column_hook_fn want_column = c.column == WRAP ? wide_hook_column_wrap
                                       : c.column == TITLE ? wide_hook_title_columns : nullptr;
        EXPECT_EQ(vdp_wide.column_hook, want_column);
        EXPECT_EQ(vdp_wide.fetch_hook, c.capture ? wide_hook_plane_fetch : nullptr);
        EXPECT_EQ(vdp_wide.dma_hook, c.capture ? wide_hook_vram_write : nullptr);
        EXPECT_EQ(wide.side_capture, c.capture ? 1 : 0);
        EXPECT_EQ(wide.side_sample_width, c.capture ? 48 : 0);
    }
}

// Plane B of 64 x 32 cells at 0xE000; tile 1 + c in cell c of row 0, whose
// pixel p has colour (c * 8 + p) % 15 + 1, so neighbouring columns differ.
static void column_scene()
{
    // Register 4 holds the address divided by 0x2000: 7 * 0x2000 = 0xE000.
    vdp_reg(4, 0x07);
    vdp_reg(2, 0x30);   // plane A at 0xC000, all cells tile 0
    // Puts the horizontal scroll table at 0xFC00, clear of plane B, which ends at 0xEFFF.
    vdp_reg(13, 0x3F);
    vdp_reg(16, 0x01);
    for (int c = 0; c < 64; c++) {
        // Tile 0 is left blank, because plane A shows it everywhere and must stay transparent.
        uint32_t t = uint32_t(1 + c) * 32;
        for (int row = 0; row < 8; row++)
            for (int p = 0; p < 8; p += 2) {
                // Two pixels share a byte, the left one in the high half. The colours run from 1
                // to 15, as 0 would be transparent. They repeat after 15 columns: columns 0 and 15
                // both have colour 1.
                int hi = (c * 8 + p) % 15 + 1, lo = (c * 8 + p + 1) % 15 + 1;
                vdp.vram[t + uint32_t(row) * 4 + uint32_t(p / 2)] = uint8_t(hi << 4 | lo);
            }
        // A high byte of 0 means palette 0, no flip and low priority; the tile number, at most 64,
        // fits in the low byte.
        vdp.vram[0xE000 + 2 * c] = 0;
        vdp.vram[0xE000 + 2 * c + 1] = uint8_t(1 + c);
    }
}

TEST_F(frame_fixture, selection_screen_repeats_the_outermost_56_columns)
{
    column_scene();
    // Installs the column hook and the extra widths that the two render calls below use.
    frame_of("STSEL_.MMD", true);
    uint8_t b[VDP_MAX_LINE_WIDTH] = {}, a[VDP_MAX_LINE_WIDTH] = {};
    vdp_render_plane_line(b, 0, false, 0, 0);
    vdp_render_plane_line(a, 0, true, 0, 0);
    // The buffer starts at the leftmost extra column, so screen column -54 is index 0 and column 0
    // is index 54.
    auto at = [&](const uint8_t* line, int x) { return line[x + 54]; };
    struct shown { int screen, plane; };
    // On the left the plane column is x + 56, so -54 shows 2. On the right it is x - 56, so 373
    // shows 317.
    const shown cases[] = {{-1, 55}, {-2, 54}, {-54, 2}, {320, 264}, {321, 265}, {373, 317}};
    for (const shown& s : cases) {
        SCOPED_TRACE(s.screen);
        EXPECT_EQ(at(b, s.screen), at(b, s.plane));
        // The next column must differ, which catches a picture that is off by one or all one
        // colour.
        EXPECT_NE(at(b, s.screen), at(b, s.plane + 1));
        EXPECT_EQ(at(a, s.screen), 0) << "plane A shows nothing there";
    }
}

// want is the plane column to show at screen column x, or the marker for a transparent column.
struct wrap_case { const char* name; bool plane_a; int width; int x; int want; };
// Left of the screen the columns 0 to 55 repeat: -56 gives 0 and -57 starts over at 55. On the
// right the last 56 columns repeat: 375 gives 319 and 376 starts over at 264. In H32 the right
// part begins at 256 - 56 = 200.
static const wrap_case wraps[] = {
    {"plane A is transparent", true, 320, -1, VDP_TRANSPARENT_COLUMN},
    {"-1 shows column 55", false, 320, -1, 55},
    {"-56 shows column 0", false, 320, -56, 0},
    {"-57 wraps to 55", false, 320, -57, 55},
    {"320 shows column 264", false, 320, 320, 264},
    {"375 shows column 319", false, 320, 375, 319},
    {"376 wraps to 264", false, 320, 376, 264},
    {"H32: 256 shows column 200", false, 256, 256, 200},
};

TEST_F(frame_fixture, column_wrap_hook)
{
    // Set by hand because the hook is called directly here, without a frame set-up.
    wide.wrap_width = 56;
    for (const wrap_case& c : wraps) {
        SCOPED_TRACE(c.name);
        vdp_reg(12, c.width == 320 ? 0x81 : 0x00);
        // The hook may change dy through the reference; for this one it must stay 0.
        int dy = 0;
        EXPECT_EQ(wide_hook_column_wrap(c.plane_a, c.x, 100, dy), c.want);
        EXPECT_EQ(dy, 0);
    }
}

// VRAM words are stored high byte first. a must be below 0xFFFF, as a + 1 does not wrap.
static uint16_t vram_word16(uint32_t a) { return uint16_t(vdp.vram[a] << 8 | vdp.vram[a + 1]); }

// Every cell of rows 0-31 of the plane at base holds (row << 8) | cell.
static void number_plane(uint32_t base)
{
    // A row takes 64 cells of 2 bytes, 128 in all. With row and cell both in the value, a check
    // can tell where a copied cell came from.
    for (uint32_t row = 0; row < 32; row++)
        for (uint32_t cell = 0; cell < 64; cell++) {
            vdp.vram[base + row * 128 + cell * 2] = uint8_t(row);
            vdp.vram[base + row * 128 + cell * 2 + 1] = uint8_t(cell);
        }
}
// Keeps the low byte only, which is the number of the cell that was copied here.
static int cell_at(uint32_t base, int row, int cell) { return vram_word16(base + uint32_t(row) * 128 + uint32_t(cell) * 2) & 0xFF; }

TEST_F(frame_fixture, stage_plane_gets_its_right_half_from_the_left)
{
    vdp_reg(4, 0x06);
    vdp_reg(16, 0x01);
    // Numbered before the frame, because the set-up copies cells inside VRAM.
    number_plane(0xC000);
    frame_of("KETTLE_M.MMD", false);
    EXPECT_EQ(vdp_wide.extra_left, 42);
    for (int row = 0; row < 32; row++) {
        SCOPED_TRACE(row);
        for (int cell = 0; cell < 64; cell++) {
            int want = cell;
            // Rows 22 to 31 and the left half must stay as they were.
            if (row <= 21 && cell >= 32) {
                // These four rows are pieced together: cells 32-42 come from 21-31, 43-47 from
                // 21-25, 48-52 from 6-10 and 53-63 from 0-10. The other treated rows copy cells
                // 0-31 straight across.
                if (row >= 17 && row <= 20)
                    want = cell <= 42 ? cell - 11 : cell <= 47 ? cell - 22 : cell <= 52 ? cell - 42 : cell - 53;
                else
                    want = cell - 32;
            }
            ASSERT_EQ(cell_at(0xC000, row, cell), want) << "cell " << cell;
            // The high byte proves that each cell came from its own row.
            ASSERT_EQ(vram_word16(0xC000 + uint32_t(row) * 128 + uint32_t(cell) * 2) >> 8, row);
        }
    }
}

TEST_F(frame_fixture, stage_plane_32_cells_wide_is_left_alone)
{
    vdp_reg(4, 0x06);
    vdp_reg(16, 0x00);
    number_plane(0xC000);
    // A copy of all of VRAM, so that a write outside the plane is caught as well.
    std::vector<uint8_t> before(vdp.vram, vdp.vram + 65536);
    frame_of("KETTLE_M.MMD", false);
    EXPECT_EQ(memcmp(before.data(), vdp.vram, 65536), 0);
    EXPECT_EQ(vdp_wide.extra_left + vdp_wide.extra_right, 0);
}

// Puts the eight words by which the title plane is recognised at work RAM offsets 0x2000 to
// 0x200F.
static void title_code()
{
    const uint16_t code[8] = {0x21FC, 0x00FF, 0x2170, 0xFD08, 0x41F8, 0x8000, 0x3E3C, 0x1EFF};
    for (int i = 0; i < 8; i++) set_work_word(0x2000 + 2u * uint32_t(i), code[i]);
}

TEST_F(frame_fixture, h40_title_plane_is_recognised_by_its_code)
{
    // The extra widths are expected for both plane widths, but the copy of cells only for planes
    // 64 cells wide.
    for (uint8_t planes : {uint8_t(1), uint8_t(0)}) {
        SCOPED_TRACE(planes);
        vdp_reg(16, planes);
        number_plane(0xE000);
        // The plane ends at 0xE000 + 32 * 128 = 0xF000, so this byte changes if the copy runs one
        // row too far.
        vdp.vram[0xF000] = 0x5A;   // just past row 31
        title_code();
        // A level's module is current on purpose: the code in work RAM must be enough, whatever
        // the drive last read.
        frame_of("DEMO11A.MMD", true);
        EXPECT_EQ(vdp_wide.extra_left, 54);
        EXPECT_EQ(vdp_wide.extra_right, 54);
        // With 64 cells, the cells 40-63 beyond the 320 visible pixels repeat cells 0-23: cell 40
        // holds 0 and cell 63 holds 23.
        for (int row = 0; row < 32; row++)
            for (int cell = 0; cell < 64; cell++)
                ASSERT_EQ(cell_at(0xE000, row, cell), planes == 1 && cell >= 40 ? cell - 40 : cell) << row << " " << cell;
        EXPECT_EQ(vdp.vram[0xF000], 0x5A);

        // One word of the code differs: an ordinary H40 frame.
        set_work_word(0x200E, 0x1EFE);
        wide_frame_setup();
        EXPECT_EQ(vdp_wide.extra_left + vdp_wide.extra_right, 0);
        // Puts the code back, so that the switch to H32 is the only reason left for the widths to
        // go.
        title_code();
        vdp_reg(12, 0x00);
        wide_frame_setup();
        EXPECT_EQ(vdp_wide.extra_left + vdp_wide.extra_right, 0) << "only in H40";
    }
}

TEST_F(frame_fixture, special_stage_plane_repeats_rows_16_to_27)
{
    vdp_reg(4, 0x07);
    vdp_reg(16, 0x01);
    number_plane(0xE000);
    frame_of("SPMM__.MMD", false);
    for (int row = 0; row < 32; row++)
        for (int cell = 0; cell < 64; cell++)
            ASSERT_EQ(cell_at(0xE000, row, cell), row >= 16 && row <= 27 && cell >= 32 ? cell - 32 : cell) << row << " " << cell;
    EXPECT_EQ(wide.capture_plane, 1);
    // 128 is 16 rows of 8 lines, where the repeated rows begin.
    EXPECT_EQ(wide.capture_row_base, 128);
}

// 1,024 bytes whose FNV-1a hash is the title picture's: bytes k * 7 + 3, with
// the last five chosen to reach the hash.
static void title_block(uint32_t at)
{
    // The mask wraps the address at 64 KB, so a block placed near the end of VRAM continues at 0.
    for (uint32_t k = 0; k < 1019; k++) vdp.vram[(at + k) & 0xFFFF] = uint8_t(k * 7 + 3);
    const uint8_t tail[5] = {0x80, 0xEE, 0x01, 0x27, 0xCF};
    for (uint32_t k = 0; k < 5; k++) vdp.vram[(at + 1019 + k) & 0xFFFF] = tail[k];
}

// changed_byte is an offset into the block of 1,024 bytes, or -1 to leave the block whole.
struct title_case { const char* name; uint8_t reg4; uint8_t planes; int32_t changed_byte; uint8_t want; };
// 0x27 * 0x2000 = 0x4E000, which within 64 KB is 0xE000 again, so the picture is still found. With
// 0x06 plane B is at 0xC000 and the block is not in it.
static const title_case titles[] = {
    {"title picture recognised", 0x07, 1, -1, 1},
    {"register 4's high bits wrap around VRAM", 0x27, 1, -1, 1},
    {"one byte differs", 0x07, 1, 1023, 0},
    {"planes 32 cells wide", 0x07, 0, -1, 0},
    {"plane B elsewhere", 0x06, 1, -1, 0},
};

TEST_F(frame_fixture, title_picture_is_recognised_by_its_hash)
{
    for (const title_case& c : titles) {
        SCOPED_TRACE(c.name);
        // Each case needs clean VRAM, free of the changes made by the case before.
        memset(vdp.vram, 0, sizeof vdp.vram);
        title_block(0xE600);
        // Flips a single bit. Offset 1023 is the last byte, so the hash must reach to the end of
        // the block.
        if (c.changed_byte >= 0) vdp.vram[0xE600 + c.changed_byte] ^= 1;
        vdp_reg(4, c.reg4);
        vdp_reg(16, c.planes);
        frame_of("TITLEM.MMD", false);
        EXPECT_EQ(wide.title_match, c.want);
    }
}

// want is the plane column and want_dy the line offset the hook hands back. An unchanged column
// gives x itself with an offset of 0.
struct title_column_case { const char* name; bool plane_a; int line; int x; uint8_t match; int want; int want_dy; };
static const title_column_case title_columns[] = {
    {"line 95 unchanged", false, 95, -1, 1, -1, 0},
    {"line 96 left", false, 96, -1, 1, 105, 0},
    {"line 131 far left", false, 131, -42, 1, 64, 0},
    {"line 132 left mirrored", false, 132, -1, 1, 68, 3},
    {"line 132 far left mirrored", false, 132, -42, 1, 109, 3},
    {"line 140 left", false, 140, -1, 1, 231, -1},
    {"line 146 right mirrored", false, 146, 256, 1, 203, 0},
    {"line 146 far right mirrored", false, 146, 297, 1, 162, 0},
    {"line 150 right", false, 150, 256, 1, 76, -1},
    {"line 159 left", false, 159, -1, 1, 213, 0},
    {"line 159 right", false, 159, 300, 1, 122, -1},
    {"line 160 unchanged", false, 160, -1, 1, -1, 0},
    {"plane A unchanged", true, 100, -1, 1, -1, 0},
    {"not the title picture", false, 100, -1, 0, -1, 0},
};

TEST_F(frame_fixture, title_columns_hook)
{
    vdp_reg(12, 0x00);
    for (const title_column_case& c : title_columns) {
        SCOPED_TRACE(c.name);
        // Set directly, so the hook is tested without the picture in VRAM.
        wide.title_match = c.match;
        int dy = 0;
        EXPECT_EQ(wide_hook_title_columns(c.plane_a, c.x, c.line, dy), c.want);
        EXPECT_EQ(dy, c.want_dy);
    }
}

// Every way out of the title screen ends the capture; the title module in H40
// keeps it.
struct leave_case { const char* name; const char* module; bool h40; bool title_code; bool on; uint8_t want_capture; };
// Each row leaves from the title screen in H32. Rows two and six differ only in the title code,
// which decides whether the capture ends or goes on.
static const leave_case leaves[] = {
    {"to a selection screen", "STSEL_.MMD", true, false, true, 0},
    {"to the H40 title plane", "TITLEM.MMD", true, true, true, 0},
    {"to the stage in H32", "KETTLE_M.MMD", false, false, true, 0},
    {"to a level", "DEMO11A.MMD", true, false, true, 0},
    {"True16:9 turned off", "TITLEM.MMD", false, false, false, 0},
    {"title module in H40", "TITLEM.MMD", true, false, true, 1},
};

TEST_F(frame_fixture, leaving_the_title_screen_ends_the_capture)
{
    vdp_reg(16, 0x01);
    for (const leave_case& c : leaves) {
        SCOPED_TRACE(c.name);
        wide_reset();
        wide_set_enabled(1);
        // Removes the title code of an earlier row. Left in place, it would turn the later H40
        // rows into the title plane, and the last row would lose its capture.
        memset(machine.work_ram, 0, sizeof machine.work_ram);
        // Starts the capture that the second frame then ends or keeps.
        frame_of("TITLEM.MMD", false);
        ASSERT_EQ(wide.side_capture, 1);
        if (c.title_code) title_code();
        wide_set_enabled(c.on);
        frame_of(c.module, c.h40);
        EXPECT_EQ(wide.side_capture, c.want_capture);
        EXPECT_EQ(wide.side_sample_width, c.want_capture ? 48 : 0);
        EXPECT_EQ(vdp_wide.fetch_hook != nullptr, c.want_capture == 1);
        EXPECT_EQ(vdp_wide.dma_hook != nullptr, c.want_capture == 1);
    }
}

TEST_F(frame_fixture, capture_moving_to_another_plane_forgets_the_slots)
{
    frame_of("TITLEM.MMD", false);
    // Marks both slots by hand, so that no real capture has to fill them.
    wide.slot_valid[0] = wide.slot_valid[1] = 1;
    frame_of("TITLEM.MMD", false);
    EXPECT_EQ(wide.slot_valid[0] + wide.slot_valid[1], 2) << "same picture: the slots stay";
    // The special stage captures from another place, so what the slots hold no longer belongs to
    // the picture.
    frame_of("SPMM__.MMD", false);
    EXPECT_EQ(wide.slot_valid[0] + wide.slot_valid[1], 0);
    EXPECT_EQ(wide.capture_plane, 1);
    EXPECT_EQ(wide.capture_row_base, 128);
}

TEST(wide_modules, at_most_160_are_kept)
{
    power_on_clean();
    std::vector<iso_file> files;
    char name[16];
    // Ten files more than the list holds. The numbered names show which ones were kept.
    for (int i = 0; i < 170; i++) {
        snprintf(name, sizeof name, "M%03d.MMD", i);
        files.push_back(module_file(name, 100));
    }
    std::string path = open_module_disc(files);
    ASSERT_FALSE(path.empty());
    // The drive is placed through the disc's directory, not the module list, so it can read a
    // module that the list has no room for. Such a module stays unknown, with index -1.
    ASSERT_TRUE(drive_reading("M165.MMD"));
    wide_frame_setup();
    EXPECT_EQ(wide.module_count, 160);
    EXPECT_STREQ(wide.module_list[159].name, "M159.MMD");
    EXPECT_EQ(wide.current_module, -1);
    // The last module kept must still be found, so the search has to include index 159.
    ASSERT_TRUE(drive_reading("M159.MMD"));
    wide_frame_setup();
    EXPECT_EQ(wide.current_module, 159);
    // There is no fixture here, so the test closes the disc and deletes its image itself.
    disc_close();
    unlink(path.c_str());
}

}  // namespace
