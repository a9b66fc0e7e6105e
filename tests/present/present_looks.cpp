// present_looks SHOT WIDE_SHOT OUTDIR: draws a test-disc frame in every look
// and aspect at 1280 x 800 and writes each window as a picture for a person
// to look at. WIDE_SHOT is the same frame captured with True16:9 on.
#include <cstdio>
#include <string>
#include "gl_rig.h"
#include "present_settings.h"
#include "ui/upscale.h"

namespace {

struct look_row {
    const char* name;
    present_look look;
    bool wide;      // draw the True16:9 capture
    bool scale4x;   // upload the 4x pixel-art copy
    bool fixed;     // no GLSL
    gl_rect r;      // empty: the whole window
    float s0, t0, s1, t1;
};

// present_settings(filter, crt_mask, crt_curvature, crt_scanlines, crt_glow, screen, wide_fill, integer_scale)
const look_row rows[] = {
    {"sharp", present_settings(0, 0, 1, 70, 40, 0, 1, 0), false, false, false, {}, 0, 0, 1, 1},
    {"smooth", present_settings(1, 0, 1, 70, 40, 0, 1, 0), false, false, false, {}, 0, 0, 1, 1},
    {"scale4x", present_settings(2, 0, 1, 70, 40, 0, 1, 0), false, true, false, {}, 0, 0, 1, 1},
    {"crt_grille", present_settings(3, 0, 1, 70, 40, 0, 1, 0), false, false, false, {}, 0, 0, 1, 1},
    {"crt_shadow", present_settings(3, 1, 1, 70, 40, 0, 1, 0), false, false, false, {}, 0, 0, 1, 1},
    {"crt_slot", present_settings(3, 2, 1, 70, 40, 0, 1, 0), false, false, false, {}, 0, 0, 1, 1},
    {"crt_flat_integer", present_settings(3, 0, 0, 70, 40, 0, 1, 1), false, false, false, {}, 0, 0, 1, 1},
    {"aspect_4x3_integer", present_settings(1, 0, 1, 70, 40, 0, 1, 1), false, false, false, {}, 0, 0, 1, 1},
    {"aspect_blur_fill", present_settings(1, 0, 1, 70, 40, 1, 1, 0), false, false, false, {}, 0, 0, 1, 1},
    {"aspect_true169", present_settings(1, 0, 1, 70, 40, 2, 1, 0), true, false, false, {}, 0, 0, 1, 1},
    {"aspect_true169_bars", present_settings(1, 0, 1, 70, 40, 2, 0, 0), true, false, false, {}, 0, 0, 1, 1},
    {"crt_magnifier", present_settings(3, 0, 1, 70, 40, 0, 1, 0), false, false, false, {880, 500, 360, 260}, 0.42f, 0.22f, 0.58f, 0.40f},
    {"fixed_function_smooth_blur_fill", present_settings(1, 0, 1, 70, 40, 1, 1, 0), false, false, true, {}, 0, 0, 1, 1},
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: present_looks SHOT WIDE_SHOT OUTDIR\n");
        return 2;
    }
    std::vector<uint32_t> shot, wide;
    int32_t sw, sh, ww, wh;
    if (!rig_read_bmp(argv[1], shot, sw, sh) || !rig_read_bmp(argv[2], wide, ww, wh)) {
        fprintf(stderr, "present_looks: can't read the shots\n");
        return 1;
    }
    char err[256] = "";
    if (!rig_window(err, sizeof err)) {
        fprintf(stderr, "present_looks: %s\n", err);
        return 1;
    }
    const int32_t W = 1280, H = 800;
    std::vector<uint32_t> big;
    for (const look_row& row : rows) {
        if (!rig_start(row.fixed, W, H)) return 1;
        const std::vector<uint32_t>& pic = row.wide ? wide : shot;
        int32_t pw = row.wide ? ww : sw, ph = row.wide ? wh : sh;
        if (row.scale4x) {
            big.resize(pic.size() * 16);
            pixel_upscale(pic.data(), pw, ph, big.data(), 4);
            gl_upload_frame(big.data(), pw * 4, ph * 4);
        } else {
            gl_upload_frame(pic.data(), pw, ph);
        }
        gl_begin_frame(0, 0, 0, 0);
        if (row.r.width > 0) {
            // A magnifier over the whole picture, as the menu draws one.
            present_look whole = row.look;
            gl_draw_frame(whole, {0, 0, W, H}, 0, 0, 1, 1);
            std::vector<uint32_t> frame(size_t(row.r.width + 8) * (row.r.height + 8), 0xFFFFDD00u);
            gl_draw_overlay(frame.data(), row.r.width + 8, row.r.height + 8,
                            {row.r.x - 4, row.r.y - 4, row.r.width + 8, row.r.height + 8}, false);
            gl_draw_frame(row.look, row.r, row.s0, row.t0, row.s1, row.t1);
        } else {
            gl_draw_frame(row.look, {0, 0, W, H}, 0, 0, 1, 1);
        }
        std::vector<uint32_t> px = rig_read();
        std::string path = std::string(argv[3]) + "/" + row.name + ".png";
        if (!rig_picture(path.c_str(), px, W, H)) {
            fprintf(stderr, "present_looks: can't write %s\n", path.c_str());
            return 1;
        }
        // A look that drew nothing is a fault, whatever it looks like.
        if (px[size_t(H / 2) * W + W / 2] == 0xFF000000u) {
            fprintf(stderr, "present_looks: %s left the middle of the window black\n", row.name);
            return 1;
        }
        gl_swap();
    }
    printf("present_looks: %zu pictures in %s\n", sizeof rows / sizeof rows[0], argv[3]);
    return 0;
}
