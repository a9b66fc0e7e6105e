// tests/bench/bench_vdp_scene.h — the busy VDP scene the renderer benchmarks
// draw: both planes full of patterns, per-line scrolling and 80 sprites.
#pragma once

// Resets the VDP and sets the scene up, display on.
void busy_scene(int extra, bool shadow_highlight, bool column_scroll = false);
