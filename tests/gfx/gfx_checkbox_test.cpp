// The installer's two additions to the kit on the headless page window: the
// check box (its hit box, focus mark, flip) and the label that shows the end
// of a text too wide for its room.
#include <gtest/gtest.h>

#include <string>

#include "tests/gfx/gfx_rig.h"
#include "ui/canvas.h"

namespace {

const uint32_t red = 0xFFE4202A, black = 0xFF000000, white = 0xFFFFFFFF;
const char label[] = "Desktop shortcut";

struct box_page {
    int32_t flag = 1;
    std::vector<int32_t> activated;     // per frame: 1 when the box was activated
    std::vector<int32_t> flags;         // per frame: the flag after it
};
box_page* box_current = nullptr;

// A button first, so the box is the second widget.
int32_t box_page_call()
{
    gfx_button(18, 130, 84, "Button");
    bool hit = gfx_checkbox(26, 86, label, &box_current->flag);
    box_current->activated.push_back(hit ? 1 : 0);
    box_current->flags.push_back(box_current->flag);
    return box_current->flags.size() >= 6 ? 1 : 0;
}

struct gfx_checkbox_test : ::testing::Test {
    void SetUp() override { page_headless_begin(1280, 720); }
    void TearDown() override { page_headless_end(); }
};

TEST_F(gfx_checkbox_test, a_click_on_the_box_or_its_label_flips_the_flag)
{
    int32_t hit_width = int32_t(gfx_text_width(1, label) + 0.99f) + 16;
    struct click_case {
        const char* name;
        int x, y;      // logical
        bool hits;
    };
    const click_case cases[] = {
        {"on the box", 30, 92, true},
        {"on the label's end", 26 + hit_width - 1, 92, true},
        {"just past the label", 26 + hit_width, 92, false},
        {"just left of the box", 25, 92, false},
        {"on the top row", 30, 86, true},
        {"below the hit box", 30, 99, false},
    };
    for (const click_case& c : cases) {
        SCOPED_TRACE(c.name);
        page_headless_begin(1280, 720);
        box_page p;
        box_current = &p;
        rig_at(2, rig_press(c.x * 2, c.y * 2));
        EXPECT_EQ(gfx_run("Box", 320, 160, box_page_call), 1);
        EXPECT_EQ(p.activated[1], c.hits ? 1 : 0);
        EXPECT_EQ(p.flags[1], c.hits ? 0 : 1);
    }
}

TEST_F(gfx_checkbox_test, drawn_with_its_mark_and_focus)
{
    box_page p;
    box_current = &p;
    // Frame 1 as it opens: set, not focused. Tab focuses it; Space flips it.
    std::vector<std::vector<uint32_t>> seen;
    page_headless_on_frame([](void* user, int) { static_cast<std::vector<std::vector<uint32_t>>*>(user)->push_back(page_headless_state().pixels); }, &seen);
    rig_at(2, rig_key(9));
    rig_at(3, rig_key(32));
    rig_at(4, rig_key(13));
    EXPECT_EQ(gfx_run("Box", 320, 160, box_page_call), 1);
    page_headless_on_frame(nullptr, nullptr);
    EXPECT_EQ(p.flags, (std::vector<int32_t>{1, 1, 0, 1, 1, 1}));
    ASSERT_GE(seen.size(), 4u);
    auto pixel = [&](size_t frame, float x, float y) {
        return seen[frame][size_t(int(y * 2)) * size_t(page_headless_state().pixel_width) + size_t(int(x * 2))];
    };
    // The frame, the inner white and the mark of a set box.
    EXPECT_EQ(pixel(0, 26.5f, 92), black);
    EXPECT_EQ(pixel(0, 28.5f, 92), white);
    EXPECT_EQ(pixel(0, 31, 92), black);
    EXPECT_EQ(pixel(0, 21, 92), white);    // no focus mark
    // Focused: the red mark left of the box. A box flips after it is drawn,
    // so the frame after the Space shows it cleared.
    EXPECT_EQ(pixel(1, 21, 92), red);
    EXPECT_EQ(pixel(2, 31, 92), black);
    EXPECT_EQ(pixel(3, 31, 92), white);
    EXPECT_EQ(pixel(3, 21, 92), red);
}

// A text too wide for its room loses whole characters from its start to
// "..." until it fits; one that fits is drawn as it is.
TEST_F(gfx_checkbox_test, a_clipped_label_shows_the_end_of_a_long_text)
{
    const char* texts[] = {
        "/home/user/.local/opt/copperkettle",
        "/home/someone with a long name/Games and more games/and even more/copperkettle",
        "/home/ユーザー/ゲーム/とても長いフォルダーの名前です/copperkettle",
        "/home/ü/ääääääääääääääääääääääääääääääääääääääääääääääääääääää/copperkettle",
        "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW",
    };
    const int32_t room = 214;
    static std::string text, want;
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        text = t;
        // The longest end of the text, on a character boundary, that fits after "...".
        want = text;
        if (int32_t(gfx_text_width(1, text.c_str()) + 0.99f) > room) {
            for (size_t i = 1; i <= text.size(); i++) {
                if ((uint8_t(text[i]) & 0xC0) == 0x80) continue;
                want = "..." + text.substr(i);
                if (int32_t(gfx_text_width(1, want.c_str()) + 0.99f) <= room) break;
            }
        }
        EXPECT_LE(int32_t(gfx_text_width(1, want.c_str()) + 0.99f), want == text ? 100000 : room);
        page_headless_begin(1280, 720);
        gfx_run("Clipped", 320, 160, [] { gfx_label_clipped(22, 62, room, 1, 0xCF4F0B, text.c_str()); return 1; });
        std::vector<uint32_t> clipped = page_headless_state().pixels;
        page_headless_begin(1280, 720);
        gfx_run("Plain", 320, 160, [] { gfx_label(22, 62, 1, 0xCF4F0B, want.c_str()); return 1; });
        EXPECT_TRUE(clipped == page_headless_state().pixels) << "drawn differently from \"" << want << "\"";
    }
    // Nothing fits: only the dots are left.
    page_headless_begin(1280, 720);
    gfx_run("Clipped", 320, 160, [] { gfx_label_clipped(22, 62, 5, 1, 0, "abc"); return 1; });
    std::vector<uint32_t> clipped = page_headless_state().pixels;
    page_headless_begin(1280, 720);
    gfx_run("Plain", 320, 160, [] { gfx_label(22, 62, 1, 0, "..."); return 1; });
    EXPECT_TRUE(clipped == page_headless_state().pixels);
}

// Text that is no UTF-8 (a folder named in Latin-1, say) is shown with
// U+FFFD for what cannot be decoded: one mark for each longest run of bytes
// that began a character and could not finish it.
TEST_F(gfx_checkbox_test, bytes_that_are_no_utf8_show_as_replacement_marks)
{
    const std::string mark = "\uFFFD";
    const std::pair<const char*, std::string> rows[] = {
        {"caf\xC3\xA9 \xE3\x82\xB2 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE3\x82\xB2 \xF0\x9F\x98\x80"},
        {"Spiele f\xFCr alle", "Spiele f" + mark + "r alle"},
        {"\xE9t\xE9", mark + "t" + mark},
        {"\xE3\x83", mark},                            // cut at the end
        {"\xE3\x83x", mark + "x"},                     // cut before a letter
        {"\x85", mark},                                 // a stray continuation byte
        {"\xC0\xAF", mark + mark},                     // an overlong "/"
        {"\xED\xA0\x80", mark + mark + mark},         // a surrogate
        {"\xF4\x90\x80\x80", mark + mark + mark + mark},   // past U+10FFFF
        {"\xF0\x9F\x98", mark},                       // four bytes cut after three
        {"", ""},
    };
    for (const auto& [bytes, shown] : rows) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(gfx_text_shown(bytes), shown);
    }
    EXPECT_EQ(gfx_text_shown(nullptr), "");

    // Drawn and measured as the marks; clipped, a mark goes whole.
    static std::string text, want;
    text = "/home/ren\xE9/Spiele f\xFCr alle/und noch viel mehr Spiele/copperkettle";
    want = gfx_text_shown(text.c_str());
    EXPECT_FLOAT_EQ(gfx_text_width(1, text.c_str()), gfx_text_width(1, want.c_str()));
    for (int32_t room : {1000, 214, 120}) {
        SCOPED_TRACE(room);
        static int32_t r;
        r = room;
        page_headless_begin(1280, 720);
        gfx_run("Latin-1", 320, 160, [] { gfx_label_clipped(22, 62, r, 1, 0xCF4F0B, text.c_str()); return 1; });
        std::vector<uint32_t> raw = page_headless_state().pixels;
        page_headless_begin(1280, 720);
        gfx_run("Marks", 320, 160, [] { gfx_label_clipped(22, 62, r, 1, 0xCF4F0B, want.c_str()); return 1; });
        EXPECT_TRUE(raw == page_headless_state().pixels);
    }
}

}  // namespace
