// A reference page with every widget of the kit, drawn at factors 3 and 2.
// A person looked at the pictures when this test was written (they are in
// build/pictures); the colours at points the layout fixes are checked here,
// and the whole factor-3 picture is held by a checksum, so any change to what
// the kit draws shows first. When a change is meant, look at the new picture
// and take its checksum.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/page_headless.h"
#include "ui/gfx_kit.h"
#include "tools/png_file.h"

namespace {

const uint32_t red = 0xFFE4202A, yellow = 0xFFFFDD00, blue = 0xFF0B4FCF, green = 0xFF00965A, black = 0xFF000000,
               white = 0xFFFFFFFF;

int32_t every_widget()
{
    gfx_title_badge(8, 2);
    gfx_panel(8, 36, 304, 116, 0xFFFFFF, 0);
    gfx_tag(16, 30, "WIDGETS");
    gfx_label(18, 42, 0, 0, "Heading style");
    gfx_label(18, 66, 1, 0x2A20E4, "Body style in red");
    gfx_label(18, 80, 2, 0x606060, "Hint style in grey");
    gfx_label(18, 94, 3, 0, "NARROW STYLE 3");
    gfx_panel(180, 66, 120, 12, 0xEEEEEE, 0);
    gfx_box(182, 68, 60, 8, 0xCF4F0B);
    gfx_box(180, 86, 20, 20, 0x5A9600);
    gfx_label(206, 90, 1, 0, "Vasko CD \xC3\xA9t\xC3\xA9");
    gfx_button(18, 130, 84, "Focused");
    gfx_button(108, 130, 84, "Plain");
    gfx_button(198, 130, 84, "Another one");
    return 1;
}

// Draws the page once on a desktop of that height and returns the frame shown.
std::vector<uint32_t> draw(int desktop_height)
{
    page_headless_begin(1920, desktop_height);
    gfx_run("Widgets", 320, 160, every_widget);
    std::vector<uint32_t> pixels = page_headless_state().pixels;
    page_headless_end();
    return pixels;
}

uint64_t checksum(const std::vector<uint32_t>& pixels)
{
    uint64_t h = 1469598103934665603ull;
    for (uint32_t p : pixels) {
        for (int i = 0; i < 4; i++) {
            h ^= (p >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    }
    return h;
}

void save(const char* name, const std::vector<uint32_t>& pixels, int w, int h)
{
    std::filesystem::create_directories(CK_PICTURE_DIR);
    std::string path = std::string(CK_PICTURE_DIR) + "/" + name;
    char err[256];
    ASSERT_TRUE(png_write(path.c_str(), pixels.data(), w, h, err, sizeof err)) << err;
}

struct spot {
    const char* what;
    float x, y;          // logical units
    uint32_t colour;
};

// Points whose colour the layout fixes (away from anti-aliased edges).
const spot spots[] = {
    {"background", 316, 60, white},
    {"yellow circle", 2, 10, yellow},
    {"wave", 196.3f, 13.3f, black},
    {"first square", 297.5f, 24.5f, black},
    {"last square", 312.5f, 24.5f, black},
    {"panel shadow", 314, 154, blue},
    {"panel border", 8.7f, 100, black},
    {"panel fill", 100, 120, white},
    {"short panel: no shadow", 302, 80, white},
    {"short panel border", 250, 66.7f, black},
    {"short panel fill", 250, 72, 0xFFEEEEEE},
    {"box turns 0xCF4F0B into blue", 200, 72, blue},
    {"green box", 190, 96, green},
    {"tag", 20, 36, black},
    {"focused button body", 21, 137, black},
    {"focused button's red shadow", 60, 145.8f, red},
    {"plain button frame", 109.8f, 137, black},
    {"plain button inside", 111.5f, 137, white},
    {"plain button casts no shadow", 150, 145.8f, white},
};

TEST(gfx_picture, a_page_with_every_widget)
{
    for (int factor : {3, 2}) {
        SCOPED_TRACE(factor);
        std::vector<uint32_t> px = draw(factor == 3 ? 1080 : 600);
        const int w = 320 * factor, h = 160 * factor;
        ASSERT_EQ(px.size(), size_t(w) * size_t(h));
        save(factor == 3 ? "gfx_widgets_x3.png" : "gfx_widgets_x2.png", px, w, h);
        for (const spot& s : spots) {
            int x = int(s.x * float(factor)), y = int(s.y * float(factor));
            EXPECT_EQ(px[size_t(y) * size_t(w) + size_t(x)], s.colour) << s.what << " at " << x << "," << y;
        }
        // The badge: black with white letters, its red shadow showing below and right.
        int reds = 0, whites = 0;
        for (int y = 2 * factor; y < 30 * factor; y++)
            for (int x = 8 * factor; x < 150 * factor; x++) {
                uint32_t p = px[size_t(y) * size_t(w) + size_t(x)];
                reds += p == red;
                whites += p == white;
            }
        EXPECT_GT(reds, 40 * factor * factor);
        EXPECT_GT(whites, 100 * factor * factor);
        if (factor == 3) {
            EXPECT_EQ(checksum(px), 13523900051083268929ull) << "look at " CK_PICTURE_DIR "/gfx_widgets_x3.png";
        }
    }
}

}  // namespace
