// The BMP and WAV layouts the runner writes.
#include "app/media_files.h"
#include <gtest/gtest.h>
#include <vector>

// Puts the lowest byte first whatever the host's byte order: 33 22 11 FF gives 0xFF112233. Each
// byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would not fit a
// signed int.
static uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

TEST(media_files, wav_header)
{
    uint8_t h[44];
    wav_header(h, 4800);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(h), 4), "RIFF");
    // The RIFF size leaves out its own 8 bytes: 44 + 4800 - 8 = 4836.
    EXPECT_EQ(le32(h + 4), 4800u + 36);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(h + 8), 8), "WAVEfmt ");
    EXPECT_EQ(le32(h + 24), 48000u);
    // 48,000 frames of 4 bytes, two 16-bit channels, make 192,000 bytes a second.
    EXPECT_EQ(le32(h + 28), 192000u);
    EXPECT_EQ(h[32], 4);
    EXPECT_EQ(h[34], 16);
    EXPECT_EQ(le32(h + 40), 4800u);
}

TEST(media_files, bmp_is_top_down_32_bit)
{
    const uint32_t pixels[6] = {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC, 0xFFDDEEFF, 0xFF000000};
    FILE* f = tmpfile();
    ASSERT_TRUE(bmp_write(f, pixels, 3, 2));
    // 54 header bytes and 6 pixels of 4 bytes, 78 in all; rows of 32-bit pixels need no padding.
    std::vector<uint8_t> b(54 + 24);
    rewind(f);
    ASSERT_EQ(fread(b.data(), 1, b.size(), f), b.size());
    EXPECT_EQ(fgetc(f), EOF);
    fclose(f);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(le32(&b[2]), 78u);
    EXPECT_EQ(le32(&b[10]), 54u);
    // A negative height marks the rows as stored from the top down.
    EXPECT_EQ(int32_t(le32(&b[22])), -2);
    EXPECT_EQ(b[28], 32);
    EXPECT_EQ(le32(&b[54]), 0xFF112233u) << "first row first, bytes blue green red alpha";
    EXPECT_EQ(b[54], 0x33);

    FILE* g = tmpfile();
    EXPECT_FALSE(bmp_write(g, pixels, 0, 1)) << "no picture";
    EXPECT_FALSE(bmp_write(g, pixels, BMP_MAX_SIDE + 1, 1)) << "no window is that wide";
    fclose(g);
}

TEST(media_files, bmp_of_a_window_wider_than_the_console)
{
    // A window read-back: rows far wider than the buffer the writer works through.
    const int32_t w = 1283, h = 3;
    std::vector<uint32_t> pixels(size_t(w) * h);
    // Colours vary with the index, so a chunk written twice, dropped or shifted shows up as a
    // mismatch.
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    FILE* f = tmpfile();
    ASSERT_TRUE(bmp_write(f, pixels.data(), w, h));
    std::vector<uint8_t> b(54 + pixels.size() * 4);
    rewind(f);
    ASSERT_EQ(fread(b.data(), 1, b.size(), f), b.size());
    EXPECT_EQ(fgetc(f), EOF);
    fclose(f);
    EXPECT_EQ(le32(&b[18]), uint32_t(w));
    for (size_t i = 0; i < pixels.size(); i++)
        ASSERT_EQ(le32(&b[54 + 4 * i]), pixels[i]) << "pixel " << i;
}
