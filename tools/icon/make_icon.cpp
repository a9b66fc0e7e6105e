// tools/icon/make_icon.cpp — draws the program icon with the canvas: the
// kit's title badge (a slanted black plate with a red shadow, tilted a little)
// over its yellow sun, bearing "CK". Usage: make_icon SIZE OUT.png
#include "ui/canvas.h"
#include "tools/png_file.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const uint32_t red = 0xFFE4202A, yellow = 0xFFFFDD00, white = 0xFFFFFFFF, black = 0xFF000000;

void fill_quad(const canvas_point (&q)[4], float dx, float dy, uint32_t colour)
{
    const canvas_point moved[4] = {{q[0].x + dx, q[0].y + dy}, {q[1].x + dx, q[1].y + dy},
                                   {q[2].x + dx, q[2].y + dy}, {q[3].x + dx, q[3].y + dy}};
    canvas_begin_path();
    canvas_polygon(moved, 4);
    canvas_fill(colour);
}

// The icon on a 64-unit square, scaled to size pixels.
void draw_icon(uint32_t* pixels, int size)
{
    canvas_bind(pixels, size, size);
    canvas_clear(0);
    canvas_identity();
    canvas_scale(float(size) / 64.0f, float(size) / 64.0f);
    canvas_begin_path();
    canvas_circle(32, 28, 27);
    canvas_fill(yellow);
    // The badge, turned by -3 degrees about its middle as the kit's is.
    canvas_translate(32, 38);
    canvas_rotate(-3);
    canvas_translate(-32, -38);
    const canvas_point plate[4] = {{7, 24}, {61, 24}, {56, 52}, {2, 52}};
    fill_quad(plate, 2.5f, 2.5f, red);
    fill_quad(plate, 0, 0, black);
    const char* text = "CK";
    const float text_size = 26;
    float width = canvas_measure_text(0, text_size, text);
    canvas_begin_path();
    canvas_text(0, text_size, 31.5f - width / 2, 47, text);
    canvas_fill(white);
}

}  // namespace

int main(int argc, char** argv)
{
    int size = argc == 3 ? atoi(argv[1]) : 0;
    if (size < 16 || size > 1024) {
        fprintf(stderr, "usage: make_icon SIZE OUT.png (SIZE 16 to 1024)\n");
        return 2;
    }
    std::vector<uint32_t> pixels(size_t(size) * size_t(size));
    draw_icon(pixels.data(), size);
    char err[512];
    if (!png_write(argv[2], pixels.data(), size, size, err, sizeof err)) {
        fprintf(stderr, "make_icon: %s\n", err);
        return 1;
    }
    return 0;
}
