// Keys under real keyboard layouts, on a private X display: the layout is
// switched as a user would (setxkbmap) and the keys are pressed through the X
// test extension, by their place on the board. Each key must arrive with the
// code of the symbol it types, every key of the character block with a code
// of its own, and its name as its key cap shows it. The US layout keeps the
// codes saved bindings were made with.
#include "platform/platform.h"
#include "tests/platform/x_window_rig.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace xwin;

struct key_seen {
    int kind, vk;
};

// The keys of the character block by their X key code (the place on the
// board), row by row, with the code each had before keys followed the layout.
struct place {
    int x_code;
    int us_vk;
};
const place places[] = {
    {49, 192}, {10, '1'}, {11, '2'}, {12, '3'}, {13, '4'}, {14, '5'}, {15, '6'}, {16, '7'}, {17, '8'}, {18, '9'},
    {19, '0'}, {20, 189}, {21, 187},
    {24, 'Q'}, {25, 'W'}, {26, 'E'}, {27, 'R'}, {28, 'T'}, {29, 'Y'}, {30, 'U'}, {31, 'I'}, {32, 'O'}, {33, 'P'},
    {34, 219}, {35, 221}, {51, 220},
    {38, 'A'}, {39, 'S'}, {40, 'D'}, {41, 'F'}, {42, 'G'}, {43, 'H'}, {44, 'J'}, {45, 'K'}, {46, 'L'}, {47, 186},
    {48, 222},
    {94, 226}, {52, 'Z'}, {53, 'X'}, {54, 'C'}, {55, 'V'}, {56, 'B'}, {57, 'N'}, {58, 'M'}, {59, 188}, {60, 190},
    {61, 191},
};

class key_layout : public testing::Test {
protected:
    x_display x;
    std::vector<key_seen> seen;

    void SetUp() override
    {
        ASSERT_NE(x.d, nullptr);
        char err[256] = "";
        ASSERT_TRUE(win_create_window(err, sizeof err)) << err;
        win_handlers h = {};
        h.user = &seen;
        h.key = [](void* u, int kind, int vk, bool) { static_cast<std::vector<key_seen>*>(u)->push_back({kind, vk}); };
        win_set_handlers(h);
        Window w = 0;
        ASSERT_TRUE(within(5, [&] {
            win_pump_messages();
            return (w = find_window(x.d, DefaultRootWindow(x.d), "Vasko CD")) != 0;
        }));
        XSetInputFocus(x.d, w, RevertToParent, CurrentTime);
        XSync(x.d, False);
        ASSERT_TRUE(within(5, [&] {
            win_pump_messages();
            return SDL_GetKeyboardFocus() != nullptr;
        }));
    }
    void TearDown() override
    {
        set_layout({"us"});
        win_set_handlers(win_handlers{});
        win_destroy_window();
    }

    // Switches the layout and waits until the program has seen it: the key
    // at that place types that character.
    void use_layout(const std::vector<std::string>& args, SDL_Scancode probe, SDL_Keycode types)
    {
        ASSERT_TRUE(set_layout(args));
        ASSERT_TRUE(within(5, [&] {
            win_pump_messages();
            return SDL_GetKeyFromScancode(probe) == types;
        })) << "the program did not see the layout " << args[0];
    }

    void key_event(int x_code, bool down)
    {
        XTestFakeKeyEvent(x.d, unsigned(x_code), down ? True : False, 0);
        XSync(x.d, False);
    }

    // One press of the key at that place: the code it arrived with (down and up agree), 0 for none.
    int press(int x_code)
    {
        seen.clear();
        key_event(x_code, true);
        key_event(x_code, false);
        if (!within(2, [&] {
                win_pump_messages();
                return seen.size() >= 2;
            }))
            return 0;
        EXPECT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].kind, WIN_KEY_DOWN);
        EXPECT_EQ(seen[1].kind, WIN_KEY_UP);
        EXPECT_EQ(seen[0].vk, seen[1].vk) << "a key comes up with the code it went down with";
        return seen[0].vk;
    }

    std::string name_of(int vk)
    {
        char name[32];
        return win_key_display_name(vk, name, sizeof name) ? name : "(none)";
    }

    // Every key of the character block has a code of its own, and that code
    // names the key.
    void every_key_has_its_own_code()
    {
        std::set<int> codes;
        for (const place& p : places) {
            int vk = press(p.x_code);
            EXPECT_NE(vk, 0) << "X key " << p.x_code;
            EXPECT_TRUE(codes.insert(vk).second) << "X key " << p.x_code << " shares code " << vk;
            EXPECT_NE(name_of(vk), "(none)") << vk;
        }
    }
};

TEST_F(key_layout, the_us_layout_keeps_the_codes_of_the_keys_places)
{
    use_layout({"us"}, SDL_SCANCODE_Q, 'q');
    for (const place& p : places) EXPECT_EQ(press(p.x_code), p.us_vk) << "X key " << p.x_code;
    struct name_case {
        int vk;
        const char* want;
    };
    static const name_case names[] = {{'Q', "Q"}, {'1', "1"}, {222, "'"}, {186, ";"}, {192, "`"}, {220, "\\"},
                                      {226, "<"}};
    for (const name_case& n : names) EXPECT_EQ(name_of(n.vk), n.want) << n.vk;
}

// A key by its place, and what it must give under the layout.
struct layout_key_case {
    const char* what;
    int x_code;
    int vk;
    const char* name;
};

struct layout_case {
    std::vector<std::string> args;
    SDL_Scancode probe;
    SDL_Keycode types;
    std::vector<layout_key_case> keys;
};

TEST_F(key_layout, keys_have_the_code_of_their_symbol_and_its_name)
{
    const layout_case layouts[] = {
        {{"us", "dvorak"}, SDL_SCANCODE_Q, '\'',
         {{"the apostrophe on the Q place", 24, 222, "'"},
          {"Q on the X place", 53, 'Q', "Q"},
          {"minus on the apostrophe place", 48, 189, "-"},
          {"left bracket on the minus place", 20, 219, "["},
          {"semicolon on the Z place", 52, 186, ";"},
          {"S on the semicolon place", 47, 'S', "S"}}},
        {{"fr"}, SDL_SCANCODE_Q, 'a',
         {{"A on the Q place", 24, 'A', "A"},
          {"Q on the A place", 38, 'Q', "Q"},
          {"M on the semicolon place", 47, 'M', "M"},
          {"comma on the M place", 58, 188, ","},
          {"semicolon on the comma place", 59, 186, ";"},
          {"the é key is the digit printed on it", 11, '2', "2"},
          {"ù keeps its place, small as on its cap (Shift gives %)", 48, 222, "ù"},
          {"the dead circumflex keeps its place and shows its accent", 34, 219, "^"},
          {"dollar, a symbol without a code, keeps its place", 35, 221, "$"},
          {"colon keeps its place", 60, 190, ":"},
          {"exclamation mark keeps its place", 61, 191, "!"},
          {"superscript two keeps its place", 49, 192, "²"}}},
        {{"de"}, SDL_SCANCODE_Y, 'z',
         {{"Z on the Y place", 29, 'Z', "Z"},
          {"Y on the Z place", 52, 'Y', "Y"},
          {"ö on the semicolon place, as its cap shows it", 47, 186, "Ö"},
          {"ä on the apostrophe place", 48, 222, "Ä"},
          {"ü on the left bracket place", 34, 219, "Ü"},
          {"minus on the slash place takes the code of minus", 61, 189, "-"},
          {"so ß on the minus place gets the first spare code", 20, 223, "ß"},
          {"plus takes the code of plus", 35, 187, "+"},
          {"so the dead acute on the equals place gets the next", 21, 225, "´"},
          {"the dead circumflex keeps its place", 49, 192, "^"}}},
    };
    for (const layout_case& l : layouts) {
        SCOPED_TRACE(l.args[0] + (l.args.size() > 1 ? " " + l.args[1] : ""));
        use_layout(l.args, l.probe, l.types);
        for (const layout_key_case& k : l.keys) {
            SCOPED_TRACE(k.what);
            EXPECT_EQ(press(k.x_code), k.vk);
            EXPECT_EQ(name_of(k.vk), k.name);
        }
        every_key_has_its_own_code();
    }
}

TEST_F(key_layout, a_key_held_while_the_layout_changes_comes_up_with_its_code)
{
    use_layout({"us"}, SDL_SCANCODE_Q, 'q');
    seen.clear();
    key_event(24, true);
    ASSERT_TRUE(within(2, [&] {
        win_pump_messages();
        return !seen.empty();
    }));
    EXPECT_EQ(seen[0].vk, 'Q');
    use_layout({"us", "dvorak"}, SDL_SCANCODE_Q, '\'');
    key_event(24, false);
    ASSERT_TRUE(within(2, [&] {
        win_pump_messages();
        return seen.size() >= 2;
    }));
    EXPECT_EQ(seen.back().kind, WIN_KEY_UP);
    EXPECT_EQ(seen.back().vk, 'Q') << "Q would stay held for ever";
    EXPECT_EQ(press(24), 222) << "the next press follows the new layout";
}

}  // namespace
