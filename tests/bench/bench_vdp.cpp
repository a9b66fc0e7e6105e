// tests/bench/bench_vdp.cpp — the line renderer on a busy scene: both planes
// full of varied tiles with per-line scroll, the window off, 80 sprites of
// 2 x 2 cells spread over the screen; H40, with and without the extra columns,
// with shadow/highlight, and with a vertical scroll per two-cell column.
#include "bench_vdp_scene.h"
#include <benchmark/benchmark.h>
#include "console/vdp.h"

static void vram_word(uint32_t a, uint16_t w)
{
    vdp_vram_write8(uint16_t(a), uint8_t(w >> 8));
    vdp_vram_write8(uint16_t(a + 1), uint8_t(w));
}

void busy_scene(int extra, bool shadow_highlight, bool column_scroll)
{
    vdp_reset();
    const uint8_t regs[][2] = {{1, 0x44}, {2, 0x30}, {4, 0x07}, {5, 0x6C}, {7, 0x01}, {11, 0x03},
                               {12, 0x81}, {13, 0x3F}, {15, 2}, {16, 0x01}};
    // A register write is 0x8000, the number in bits 8 and up, and the value: {12, 0x81} becomes
    // 0x8C81. The optional writes below replace registers 12 and 11.
    for (const auto& r : regs) vdp_write_control(uint16_t(0x8000 | r[0] << 8 | r[1]));
    if (shadow_highlight) vdp_write_control(0x8C89);
    if (column_scroll) {
        vdp_write_control(0x8B07);
        for (int i = 0; i < 40; i++) vdp.vsram[i] = uint16_t(i * 29) & 0x07FF;
    }
    vdp_frame_start();
    for (int i = 0; i < 64; i++) vdp.cram[i] = uint16_t(i * 0x123) & 0x0EEE;
    for (int i = 32; i < 32 * 300; i++) vdp.vram[i] = uint8_t(i * 37 + (i >> 5));   // patterns 1-299
    for (int cell = 0; cell < 64 * 32; cell++) {
        uint16_t a = uint16_t((1 + cell % 299) | (cell & 3) << 13 | (cell & 64) << 5 | (cell % 7 == 0) << 15);
        vram_word(0xC000 + uint32_t(cell) * 2, a);
        // The XOR toggles the horizontal flip and two pattern bits, so the planes differ: cell 0
        // has 0x8001 here and 0x8804 there.
        vram_word(0xE000 + uint32_t(cell) * 2, uint16_t(a ^ 0x0805));
    }
    for (int line = 0; line < 256; line++) {
        vram_word(0xFC00 + uint32_t(line) * 4, uint16_t(line * 3));
        vram_word(0xFC00 + uint32_t(line) * 4 + 2, uint16_t(line));
    }
    for (int i = 0; i < 80; i++) {
        uint32_t e = 0xD800 + uint32_t(i) * 8;
        vram_word(e, uint16_t(128 + (i * 37) % 224));
        // Each sprite links to the next; the last links to 0, which ends the list.
        vram_word(e + 2, uint16_t(0x0500 | (i + 1 < 80 ? i + 1 : 0)));
        vram_word(e + 4, uint16_t((10 + i * 4) | (i & 3) << 13));
        vram_word(e + 6, uint16_t(128 + (i * 53) % 320));
    }
    // An odd count gives its spare column to the right.
    vdp_wide.extra_left = extra / 2;
    vdp_wide.extra_right = extra - extra / 2;
}

static void render_lines(benchmark::State& state)
{
    busy_scene(int(state.range(0)), state.range(1) != 0, state.range(2) != 0);
    int line = 0;
    for (auto _ : state) {
        vdp_render_line(line);
        line = line == 223 ? 0 : line + 1;
        if (line == 0) vdp_frame_start();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetLabel("lines");
    // vdp_wide is global, so the extra columns are cleared for whatever runs next.
    vdp_wide = {};
}
BENCHMARK(render_lines)
    ->Args({0, 0, 0})
    ->Args({108, 0, 0})
    ->Args({0, 1, 0})
    ->Args({0, 0, 1})
    ->ArgNames({"extra", "shadow", "column"});
