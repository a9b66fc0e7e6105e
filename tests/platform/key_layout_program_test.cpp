// The controls page of the game program under French and Dvorak layouts, on a
// private X display: the user (played through the X test extension) rebinds
// three actions by pressing keys at places where the layout puts other
// symbols than a US board, and the settings file then holds the code of each
// key's symbol. The page is in build/pictures/key_layout_*.png, with the names
// as the key caps show them.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <unistd.h>

#include "tests/platform/file_rig.h"
#include "tests/platform/program_run_rig.h"
#include "tests/platform/x_window_rig.h"

namespace {

using namespace xwin;

// A key by its place on the board (X key code), pressed and let go.
void tap(Display* d, unsigned x_code)
{
    XTestFakeKeyEvent(d, x_code, True, 0);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    XTestFakeKeyEvent(d, x_code, False, 0);
    XSync(d, False);
}

void tap_sym(Display* d, KeySym key) { tap(d, XKeysymToKeycode(d, key)); }

// The controls page's rows: row i's middle, in window pixels (the window is
// 1,280 x 800, so the page's logical units are pixels).
int row_y(int row) { return 341 + row * 218 / 10; }

// The keyboard cell of a row, where its key's name shows.
std::vector<uint32_t> key_cell(const frame_grab& g, int row)
{
    std::vector<uint32_t> cell;
    for (int y = row_y(row) - 8; y <= row_y(row) + 8; y++)
        for (int x = 466; x < 780; x++) cell.push_back(g.pixels[size_t(y) * size_t(g.w) + size_t(x)]);
    return cell;
}

// The columns left of x_end: the list page's previews beside them may move.
std::vector<uint32_t> left_part(const frame_grab& g, int x_end)
{
    std::vector<uint32_t> part;
    for (int y = 0; y < g.h; y++)
        part.insert(part.end(), g.pixels.begin() + y * g.w, g.pixels.begin() + y * g.w + std::min(x_end, g.w));
    return part;
}

// Waits until the window shows what the condition asks for and its left
// x_end columns have stopped changing (the highlight slides), so the next key
// meets a settled page. However slowly the program draws, each key is seen.
template <typename F>
bool shows(Display* d, F condition, int x_end = 1280)
{
    frame_grab g;
    std::vector<uint32_t> before;
    return within(30, [&] {
        if (!grab(d, "Vasko CD", g)) return false;
        std::vector<uint32_t> now = left_part(g, x_end);
        bool settled = condition(g) && now == before;
        before = now;
        if (!settled) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return settled;
    });
}

// The list page's highlight is on that row (of the 19 before a game starts).
bool list_selected(const frame_grab& g, int row)
{
    auto black_at = [&](int r) { return g.pixels[size_t(296 + r * 2242 / 100 + 11) * size_t(g.w) + 70] == 0xFF000000; };
    return black_at(row) && !black_at(row == 0 ? 1 : row - 1);
}

// The keyboard cell of that row has the focus (yellow).
bool focused(const frame_grab& g, int row) { return g.pixels[size_t(row_y(row)) * size_t(g.w) + 700] == 0xFFFFDD00; }

// The value of "name = value" in the settings file, -1 without one.
int setting(const std::string& ini, const std::string& name)
{
    size_t at = ini.find("\n" + name + " = ");
    return at == std::string::npos ? -1 : atoi(ini.c_str() + at + name.size() + 4);
}

struct binding_case {
    const char* what;
    unsigned x_code;   // the key's place
    int vk;            // the code the settings file must hold
};

struct layout_case {
    const char* picture;
    std::vector<std::string> layout;
    binding_case up, down, left;   // the first three actions, rebound in this order
};

TEST(key_layout_program, the_controls_page_binds_the_symbol_each_key_types)
{
    x_display x;
    ASSERT_NE(x.d, nullptr);
    const layout_case layouts[] = {
        {"key_layout_fr.png", {"fr"},
         {"ù, a letter without a code, on the apostrophe place", 48, 222},
         {"the dead circumflex on the left bracket place", 34, 219},
         {"A on the Q place", 24, 'A'}},
        {"key_layout_dvorak.png", {"us", "dvorak"},
         {"the apostrophe on the Q place", 24, 222},
         {"Q on the X place", 53, 'Q'},
         {"minus on the apostrophe place", 48, 189}},
    };
    for (const layout_case& l : layouts) {
        SCOPED_TRACE(l.picture);
        ASSERT_TRUE(set_layout(l.layout));
        rig::scratch dir;
        rig::program program;
        // With a disc named, the program keeps its settings in the folder it starts in.
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        bool started = program.start({CK_PROGRAM, CK_TEST_DISC}, rig::environment_with({}), dir.path + "/stderr.txt");
        ASSERT_EQ(chdir("/"), 0);
        ASSERT_TRUE(started);

        Window w = 0;
        ASSERT_TRUE(within(30, [&] { return (w = find_window(x.d, DefaultRootWindow(x.d), "Vasko CD")) != 0; }))
            << rig::read_file(dir.path + "/stderr.txt");
        frame_grab g;
        ASSERT_TRUE(within(30, [&] { return grab(x.d, "Vasko CD", g) && g.pixels[0] == 0xFFFFFFFF; }));
        // SDL may have made the window anew while it opened: the focus goes to the one shown now.
        w = find_window(x.d, DefaultRootWindow(x.d), "Vasko CD");
        XSetInputFocus(x.d, w, RevertToParent, CurrentTime);
        XSync(x.d, False);

        // A click on "Controls" opens the page on "Up". (Keys would do too,
        // but the menu takes a key again only after frames without it, which
        // a slow program draws seldom.)
        ASSERT_TRUE(shows(x.d, [](const frame_grab& f) { return list_selected(f, 0); }, 640));
        click(x.d, g.x + 150, g.y + 296 + 17 * 2242 / 100 + 11);
        if (!shows(x.d, [](const frame_grab& f) { return focused(f, 0); })) {
            if (grab(x.d, "Vasko CD", g)) save(CK_PICTURE_DIR, "key_layout_failed.png", g);
            FAIL() << "the controls page on Up; program running: " << program.running() << "\n"
                   << rig::read_file(dir.path + "/stderr.txt");
        }
        int row = 0;
        for (const binding_case* b : {&l.up, &l.down, &l.left}) {
            SCOPED_TRACE(b->what);
            ASSERT_TRUE(grab(x.d, "Vasko CD", g));
            std::vector<uint32_t> name = key_cell(g, row);
            tap_sym(x.d, XK_Return);   // "Press a key"
            ASSERT_TRUE(shows(x.d, [&](const frame_grab& f) { return key_cell(f, row) != name; }));
            ASSERT_TRUE(grab(x.d, "Vasko CD", g));
            std::vector<uint32_t> waiting = key_cell(g, row);
            tap(x.d, b->x_code);
            ASSERT_TRUE(shows(x.d, [&](const frame_grab& f) { return key_cell(f, row) != waiting; }));
            tap_sym(x.d, XK_Down);
            row++;
            ASSERT_TRUE(shows(x.d, [&](const frame_grab& f) { return focused(f, row); }));
        }
        ASSERT_TRUE(grab(x.d, "Vasko CD", g));
        save(CK_PICTURE_DIR, l.picture, g);

        ask_to_close(x.d, find_window(x.d, DefaultRootWindow(x.d), "Vasko CD"));
        ASSERT_EQ(program.wait(30), 0) << rig::read_file(dir.path + "/stderr.txt");
        std::string ini = "\n" + rig::read_file(dir.path + "/copperkettle.ini");
        int slot = 0;
        for (const binding_case* b : {&l.up, &l.down, &l.left}) {
            SCOPED_TRACE(b->what);
            EXPECT_EQ(setting(ini, "key_" + std::to_string(slot++)), b->vk);
        }
        EXPECT_EQ(setting(ini, "key_3"), 39) << "Right keeps its default";
    }
    set_layout({"us"});
}

}  // namespace
