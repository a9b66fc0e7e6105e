// The toast's text and time, and the caption badge's fading, without a window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/menu/menu_rig.h"
#include "ui/canvas.h"
#include "ui/overlays.h"

namespace {

class overlays_cpu : public testing::Test {
protected:
    void SetUp() override { rig_reset(); }
};

TEST_F(overlays_cpu, a_toast_is_cut_at_159_bytes_and_lasts_2_5_seconds)
{
    const std::string long_text(300, 'x');
    rig_now = 100;
    toast_show("%s!", long_text.c_str());
    EXPECT_EQ(strlen(overlays.toast), 159u);
    EXPECT_EQ(std::string(overlays.toast), long_text.substr(0, 159));
    rig_now = 102.499;
    EXPECT_TRUE(toast_visible());
    rig_now = 102.5;
    EXPECT_FALSE(toast_visible());

    rig_now = 200;
    toast_text("100% sure");   // the input layer's texts are not formats
    EXPECT_STREQ(overlays.toast, "100% sure");
    rig_now = 202;
    toast_show("State slot %d", 4);   // a new toast replaces the old and restarts the time
    EXPECT_STREQ(overlays.toast, "State slot 4");
    rig_now = 204.4;
    EXPECT_TRUE(toast_visible());
    toast_text(nullptr);
    EXPECT_STREQ(overlays.toast, "");
}

TEST_F(overlays_cpu, fading_scales_every_alpha_and_keeps_the_colours)
{
    struct fade_case {
        uint32_t pixel;
        float alpha;
        uint32_t want;
    };
    static const fade_case cases[] = {
        {0xFF123456, 0.5f, 0x7F123456}, {0x80ABCDEF, 0.5f, 0x40ABCDEF}, {0xFF123456, 1.0f, 0xFF123456},
        {0xFF123456, 2.0f, 0xFF123456}, {0xFF123456, 0.0f, 0x00123456}, {0xFF123456, -1.0f, 0x00123456},
        {0x00FFFFFF, 0.5f, 0x00FFFFFF},
    };
    for (const fade_case& c : cases) {
        SCOPED_TRACE(c.alpha);
        uint32_t p = c.pixel;
        overlay_fade(&p, 1, c.alpha);
        EXPECT_EQ(p, c.want);
    }

    // A whole badge at alpha 0.5 is the badge with every alpha halved.
    int32_t w, h;
    toast_measure("remastered", 1.25f, &w, &h);
    EXPECT_EQ(w, int32_t(std::ceil((canvas_measure_text(3, 16, "remastered") + 40) * 1.25f)));
    EXPECT_EQ(h, 45);
    std::vector<uint32_t> full(size_t(w) * h), half(size_t(w) * h);
    toast_render(full.data(), w, h, 1.25f, "remastered");
    toast_render(half.data(), w, h, 1.25f, "remastered");
    overlay_fade(half.data(), half.size(), 0.5f);
    int opaque = 0;
    for (size_t i = 0; i < full.size(); i++) {
        ASSERT_EQ(half[i] & 0xFFFFFF, full[i] & 0xFFFFFF) << i;
        ASSERT_EQ(half[i] >> 24, (full[i] >> 24) / 2) << i;
        opaque += (full[i] >> 24) == 0xFF;
    }
    EXPECT_GT(opaque, 500) << "the badge has a body";
}

}  // namespace
