// game/wide_screens.cpp — screens whose extra columns come from their own
// plane: columns repeated (selection screens), copied into the unused half of
// a 64-cell plane (title in H40, a stage in H32), or picked per line from the
// title screen's picture.
#include "console/vdp.h"
#include "game/wide_frame.h"
#include "game/wide_state.h"
#include <array>

constexpr int ROW_BYTES = 128;   // a 64-cell plane row

static bool planes_64_cells()
{
    return (vdp.regs[16] & 3) == 1;
}

static uint32_t plane_b_base()
{
    return uint32_t(vdp.regs[4] & 7) * 8192;
}

static void copy_cells(uint32_t row_address, int from_cell, int to_cell, int count)
{
    for (int i = 0; i < count * 2; i++) {
        uint16_t to = uint16_t(row_address + uint32_t(to_cell * 2 + i));
        vdp_vram_write8(to, vdp.vram[uint16_t(row_address + uint32_t(from_cell * 2 + i))]);
    }
}

void wide_fix_title_plane()
{
    if (planes_64_cells())
        for (int row = 0; row < 32; row++) copy_cells(0xE000 + uint32_t(row) * ROW_BYTES, 0, 40, 24);
    vdp_wide.extra_left = vdp_wide.extra_right = 54;
}

void wide_mirror_stage_plane()
{
    if (!planes_64_cells()) return;
    uint32_t base = plane_b_base();
    for (int row = 0; row < 22; row++) {
        uint32_t r = base + uint32_t(row) * ROW_BYTES;
        if (row >= 17 && row <= 20) {
            // These rows hold scenery that a plain copy would cut in half.
            copy_cells(r, 21, 32, 11);
            copy_cells(r, 21, 43, 5);
            copy_cells(r, 6, 48, 5);
            copy_cells(r, 0, 53, 11);
        } else {
            copy_cells(r, 0, 32, 32);
        }
    }
    vdp_wide.extra_left = vdp_wide.extra_right = 42;
}

int wide_hook_column_wrap(bool plane_a, int x, int line, int& dy)
{
    if (plane_a) return VDP_TRANSPARENT_COLUMN;
    int c = wide.wrap_width;
    int w = vdp.active_width;
    if (c <= 0) return x;
    if (x < 0) return ((x % c) + c) % c;
    if (x >= w) return w - c + (x - w) % c;
    return x;
}

namespace {

struct title_column { int8_t dy; uint8_t mirror; int16_t base; };
struct title_span { int first, last; title_column left, right; };

// Lines 96-159 of the title picture: where each side's extra columns are
// taken from so that the picture continues.
constexpr title_span title_spans[] = {
    {96, 131, {0, 0, 106}, {0, 0, 64}},
    {132, 132, {3, 1, 68}, {0, 0, 64}},
    {133, 133, {9, 0, 232}, {0, 0, 64}},
    {134, 134, {5, 1, 72}, {0, 0, 67}},
    {135, 135, {4, 1, 72}, {0, 0, 71}},
    {136, 136, {0, 1, 68}, {0, 0, 71}},
    {137, 137, {0, 1, 69}, {0, 0, 72}},
    {138, 138, {3, 1, 74}, {0, 0, 73}},
    {139, 139, {2, 1, 74}, {0, 0, 76}},
    {140, 140, {-1, 0, 232}, {0, 0, 77}},
    {141, 142, {0, 1, 74}, {0, 0, 78}},
    {143, 145, {0, 1, 74}, {0, 0, 160}},
    {146, 149, {1, 1, 78}, {0, 1, 204}},
    {150, 150, {2, 1, 78}, {-1, 0, 76}},
    {151, 151, {1, 1, 78}, {-1, 0, 76}},
    {152, 152, {1, 1, 78}, {0, 0, 78}},
    {153, 158, {1, 0, 214}, {-1, 0, 78}},
    {159, 159, {0, 0, 214}, {-1, 0, 78}},
};

constexpr int TITLE_FIRST_LINE = 96, TITLE_LINES = 64;

struct title_tables { std::array<title_column, TITLE_LINES> left, right; };

constexpr title_tables build_title_tables()
{
    title_tables t{};
    for (const title_span& s : title_spans)
        for (int line = s.first; line <= s.last; line++) {
            t.left[size_t(line - TITLE_FIRST_LINE)] = s.left;
            t.right[size_t(line - TITLE_FIRST_LINE)] = s.right;
        }
    return t;
}

constexpr title_tables title = build_title_tables();

}  // namespace

int wide_hook_title_columns(bool plane_a, int x, int line, int& dy)
{
    int i = line - TITLE_FIRST_LINE;
    if (plane_a || i < 0 || i >= TITLE_LINES || !wide.title_match) return x;
    int w = vdp.active_width;
    if (x >= 0 && x < w) return x;
    const title_column& e = x < 0 ? title.left[size_t(i)] : title.right[size_t(i)];
    int d = x < 0 ? x : x - w;
    dy = e.dy;
    return e.mirror ? e.base - d - 1 : e.base + d;
}
