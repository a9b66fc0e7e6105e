// The pixel-art upscalers against pictures worked out by hand.
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include "ui/upscale.h"

namespace {

// Colours that differ only in alpha: the rules compare all 32 bits.
const uint32_t a = 0xFF336699u;
const uint32_t b = 0x7F336699u;

// A picture written as rows of 'a'/'b' characters.
std::vector<uint32_t> picture(std::initializer_list<const char*> rows)
{
    // The rows are joined without recording a width, so each case must state its own size. Any
    // character other than 'a' becomes b.
    std::vector<uint32_t> p;
    for (const char* r : rows)
        for (const char* c = r; *c; c++) p.push_back(*c == 'a' ? a : b);
    return p;
}

// One upscale with its expected result. The want picture must hold width x height x factor x
// factor pixels, because its size also sets the size of the output buffer.
struct upscale_case {
    const char* name;
    int factor;
    int width, height;
    std::vector<uint32_t> in, want;
};

}  // namespace

TEST(upscale, hand_worked_pictures)
{
    // In the 2x staircase the centre 'a' has 'b' above and to the right, and 'a' to the left and
    // below. Its top right corner therefore turns to 'b', giving "ab" over "aa" in the middle of
    // the third and fourth rows.
    const upscale_case cases[] = {
        {"2x: one pixel becomes a 2x2 block", 2, 1, 1, picture({"b"}), picture({"bb", "bb"})},
        {"2x: a staircase becomes a diagonal (corners take the agreeing neighbour)", 2, 3, 3,
         picture({"abb", "aab", "aaa"}),
         picture({"aabbbb", "aaabbb", "aaabbb", "aaaaab", "aaaaaa", "aaaaaa"})},
        {"2x: a lone pixel stays a square", 2, 3, 3, picture({"aaa", "aba", "aaa"}),
         picture({"aaaaaa", "aaaaaa", "aabbaa", "aabbaa", "aaaaaa", "aaaaaa"})},
        {"2x: a checkerboard's edge pixels count themselves as the missing neighbours", 2, 3, 2,
         picture({"aba", "bab"}), picture({"aabbaa", "abbbba", "baaaab", "bbaabb"})},
        {"3x: a staircase becomes a diagonal", 3, 3, 3, picture({"abb", "aab", "aaa"}),
         picture({"aaabbbbbb", "aaaabbbbb", "aaaabbbbb", "aaaaabbbb", "aaaaaabbb", "aaaaaaaab", "aaaaaaaaa",
                  "aaaaaaaaa", "aaaaaaaaa"})},
        {"3x: a lone pixel stays a square", 3, 3, 3, picture({"aaa", "aba", "aaa"}),
         picture({"aaaaaaaaa", "aaaaaaaaa", "aaaaaaaaa", "aaabbbaaa", "aaabbbaaa", "aaabbbaaa", "aaaaaaaaa",
                  "aaaaaaaaa", "aaaaaaaaa"})},
        {"factor 1 copies", 1, 3, 2, picture({"abb", "baa"}), picture({"abb", "baa"})},
    };
    for (const upscale_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Zero is neither a nor b, so a pixel the upscaler fails to write shows up as a mismatch.
        std::vector<uint32_t> out(c.want.size(), 0u);
        pixel_upscale(c.in.data(), c.width, c.height, out.data(), c.factor);
        EXPECT_EQ(out, c.want);
    }
}

// A busy picture: stripes, a diagonal and noise in three colours.
static std::vector<uint32_t> busy_picture(int w, int h)
{
    std::vector<uint32_t> p(size_t(w) * h);
    // A fixed seed gives the same picture on every run, so a failure can be repeated.
    uint32_t seed = 12345;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // Unsigned arithmetic wraps at 32 bits, which the generator relies on.
            seed = seed * 1103515245u + 12345u;
            uint32_t v = (x + y) % 7 == 0 ? 0xFFFFFFFFu : (x / 5 % 2 ? 0xFF0000FFu : 0xFF00FF00u);
            // Uses the top byte, as the low bits of such a generator repeat quickly. About 20 in
            // 256 pixels turn black, over stripe and diagonal alike.
            if ((seed >> 24) < 20) v = 0xFF000000u;
            p[size_t(y) * w + x] = v;
        }
    return p;
}

TEST(upscale, factor_four_is_two_times_two)
{
    const int w = 320, h = 224;
    std::vector<uint32_t> src = busy_picture(w, h);
    std::vector<uint32_t> twice(size_t(w) * h * 16), once(size_t(w) * h * 4), four(size_t(w) * h * 16, 0u);
    scale2x(src.data(), w, h, once.data());
    // The second pass must be given the doubled size, 640 x 448, or it would read the rows at the
    // wrong stride.
    scale2x(once.data(), w * 2, h * 2, twice.data());
    pixel_upscale(src.data(), w, h, four.data(), 4);
    EXPECT_EQ(four, twice);

    // A smaller picture after a bigger one reuses the scratch buffer correctly.
    std::vector<uint32_t> small = busy_picture(8, 5), small4(8 * 5 * 16), small2(8 * 5 * 4), small22(8 * 5 * 16);
    pixel_upscale(small.data(), 8, 5, small4.data(), 4);
    scale2x(small.data(), 8, 5, small2.data());
    scale2x(small2.data(), 16, 10, small22.data());
    EXPECT_EQ(small4, small22);
}

TEST(upscale, uniform_pictures_and_unknown_factors)
{
    // With all neighbours equal no corner rule can change a colour, so each factor must return the
    // same flat picture.
    std::vector<uint32_t> flat(7 * 4, 0xFF123456u);
    for (int factor : {2, 3, 4}) {
        SCOPED_TRACE(factor);
        std::vector<uint32_t> out(flat.size() * factor * factor, 0u);
        pixel_upscale(flat.data(), 7, 4, out.data(), factor);
        // ASSERT stops at the first wrong pixel instead of reporting hundreds.
        for (uint32_t v : out) ASSERT_EQ(v, 0xFF123456u);
    }
    // Factor 5 copies the picture as it is and leaves the rest of dst alone.
    std::vector<uint32_t> src = busy_picture(6, 3), out(6 * 3 * 25, 0xDEADBEEFu);
    pixel_upscale(src.data(), 6, 3, out.data(), 5);
    EXPECT_TRUE(std::equal(src.begin(), src.end(), out.begin()));
    // Index 18 is the first pixel after the 6 x 3 copy; the filler value there is not a colour
    // busy_picture makes.
    EXPECT_EQ(out[src.size()], 0xDEADBEEFu);
}
