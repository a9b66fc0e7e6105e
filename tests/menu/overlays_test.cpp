// The toast's text and time, and the caption badge's fading, without a window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/menu/menu_rig.h"
#include "ui/canvas.h"
#include "screens/overlays.h"

namespace {

// Checks the toast's text, timing, wrapping and fading on plain memory: the text in
// overlays.toast, line offsets from toast_wrap and pixel buffers filled by toast_render. Time
// passes only when a test writes rig_now, so the limits can be probed to the millisecond.
// rig_reset runs before each test, putting the fake clock in place and emptying the toast that the
// tests share.
class overlays_cpu : public testing::Test {
protected:
    void SetUp() override { rig_reset(); }
};

TEST_F(overlays_cpu, a_toast_is_cut_at_159_bytes_and_lasts_2_5_seconds)
{
    // With the "!" the formatted text is 301 bytes, well past the limit, so the cut takes the "!"
    // and 141 of the x's.
    const std::string long_text(300, 'x');
    rig_now = 100;
    toast_show("%s!", long_text.c_str());
    EXPECT_EQ(strlen(overlays.toast), 159u);
    EXPECT_EQ(std::string(overlays.toast), long_text.substr(0, 159));
    // The end is exclusive: a toast shown at 100 is visible at 102.499 and gone at exactly 102.5.
    rig_now = 102.499;
    EXPECT_TRUE(toast_visible());
    rig_now = 102.5;
    EXPECT_FALSE(toast_visible());

    rig_now = 200;
    toast_text("100% sure");   // the input layer's texts are not formats
    EXPECT_STREQ(overlays.toast, "100% sure");
    rig_now = 202;
    // The text set at 200 would end at 202.5. Being visible at 204.4 shows that this call moved
    // the end to 204.5.
    toast_show("State slot %d", 4);   // a new toast replaces the old and restarts the time
    EXPECT_STREQ(overlays.toast, "State slot 4");
    rig_now = 204.4;
    EXPECT_TRUE(toast_visible());
    // Null is accepted and empties the text, even while the previous toast still has time left.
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
    // The alpha byte is scaled and truncated: 255 x 0.5 = 127.5 gives 0x7F. Factors above 1 act as
    // 1 and those below 0 as 0. The colour bytes stay even at alpha 0, so the pixels are not
    // premultiplied.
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
    // The text width plus 40 is scaled first and rounded up afterwards; rounding before the
    // scaling could give another width. The height of 45 is 36 x 1.25.
    EXPECT_EQ(w, int32_t(std::ceil((canvas_measure_text(3, 16, "remastered") + 40) * 1.25f)));
    EXPECT_EQ(h, 45);
    std::vector<uint32_t> full(size_t(w) * h), half(size_t(w) * h);
    toast_render(full.data(), w, h, 1.25f, "remastered");
    toast_render(half.data(), w, h, 1.25f, "remastered");
    overlay_fade(half.data(), half.size(), 0.5f);
    int opaque = 0;
    for (size_t i = 0; i < full.size(); i++) {
        ASSERT_EQ(half[i] & 0xFFFFFF, full[i] & 0xFFFFFF) << i;
        // Integer division truncates as the fade does, so 255 must become 127.
        ASSERT_EQ(half[i] >> 24, (full[i] >> 24) / 2) << i;
        // Two blank buffers would also pass the comparisons above, so opaque pixels are counted to
        // prove that something was drawn.
        opaque += (full[i] >> 24) == 0xFF;
    }
    EXPECT_GT(opaque, 500) << "the badge has a body";
}

TEST_F(overlays_cpu, a_cut_never_splits_a_character)
{
    struct cut_case {
        const char* name;
        size_t pad;         // bytes of 'x' before the character
        const char* tail;   // a multi-byte character
        size_t want;        // bytes kept
    };
    static const cut_case cases[] = {
        {"a two-byte character across the cut goes", 158, "\u00E9", 158},
        {"a two-byte character ending at the cut stays", 157, "\u00E9", 159},
        {"a three-byte character across the cut goes", 157, "\u30DD", 157},
        {"a three-byte character ending at the cut stays", 156, "\u30DD", 159},
    };
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The "!" makes the text too long even where the character ends exactly at byte 159. With
        // 158 x's a two-byte character would end at 160 and is dropped whole, leaving 158; with
        // 157 it ends at 159 and stays.
        toast_show("%s%s!", std::string(c.pad, 'x').c_str(), c.tail);
        EXPECT_EQ(strlen(overlays.toast), c.want);
    }
}

// Long toasts wrap into lines no wider than a line: at spaces, a path after
// a folder, anything else between characters; nothing is lost but the
// spaces where a line breaks.
TEST_F(overlays_cpu, a_long_toast_wraps_into_lines_that_fit)
{
    std::string dashes;
    for (int i = 0; i < 53; i++) dashes += "\u2014";   // 159 bytes of wide three-byte characters
    struct wrap_case {
        const char* name;
        std::string text;
        int32_t lines;             // 0: not checked
        const char* first_line;    // null: not checked
    };
    const wrap_case cases[] = {
        {"a short toast is one line", "Saved state 3", 1, "Saved state 3"},
        {"a settings failure just fits one line", "settings not saved: can't write copperkettle.ini: Permission denied",
         1, "settings not saved: can't write copperkettle.ini: Permission denied"},
        {"a backup RAM failure breaks at a space", "backup RAM not saved: Permission denied; the old file is unchanged",
         2, "backup RAM not saved: Permission denied; the old file is"},
        {"a path wider than a line breaks after a folder",
         "/home/someone/.local/share/copperkettle/screenshots/copied-from-the-old-computer/2024-05-01_12-00-00.png", 2,
         "/home/someone/.local/share/copperkettle/screenshots/"},
        {"159 bytes of the widest letter break between letters", std::string(159, 'W'), 0, nullptr},
        {"wide characters are never split", dashes, 0, nullptr},
        {"an empty toast has no lines", "", 0, nullptr},
    };
    for (const wrap_case& c : cases) {
        SCOPED_TRACE(c.name);
        toast_line lines[TOAST_MAX_LINES];
        int32_t n = toast_wrap(c.text.c_str(), lines, TOAST_MAX_LINES);
        if (c.lines) {
            EXPECT_EQ(n, c.lines);
        }
        if (c.text.empty()) {
            EXPECT_EQ(n, 0);
            continue;
        }
        ASSERT_GE(n, 1);
        if (c.first_line) {
            EXPECT_EQ(c.text.substr(0, size_t(lines[0].length)), c.first_line);
        }
        // Covers the long texts whose exact line count is not fixed in the table, since it depends
        // on measured letter widths.
        if (c.text.size() > 100) {
            EXPECT_GE(n, 2);
        }
        // Walks the text by byte offset to prove that the lines cover it. In the backup RAM case
        // the first line is bytes 0 to 55, the space at 56 is skipped and the second line starts
        // at 57. Its 9 bytes bring pos to 66, the text's size.
        int32_t pos = 0;
        for (int32_t i = 0; i < n; i++) {
            SCOPED_TRACE(i);
            while (i > 0 && pos < lines[i].start && c.text[size_t(pos)] == ' ') pos++;
            ASSERT_EQ(lines[i].start, pos) << "only spaces between two lines";
            // An empty line would make no progress, and one at the end of the text would have no
            // first byte to test below.
            ASSERT_GT(lines[i].length, 0);
            // In UTF-8 a byte of the form 10xxxxxx continues a character, so a line starting with
            // one would have split it.
            EXPECT_NE(static_cast<unsigned char>(c.text[size_t(pos)]) & 0xC0, 0x80) << "a line starts a character";
            std::string line = c.text.substr(size_t(pos), size_t(lines[i].length));
            EXPECT_LE(canvas_measure_text(2, 20, line.c_str()), TOAST_LINE_WIDTH) << line;
            pos += lines[i].length;
        }
        EXPECT_EQ(size_t(pos), c.text.size()) << "the last line ends the text";
    }
}

}  // namespace
