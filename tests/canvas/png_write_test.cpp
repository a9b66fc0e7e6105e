// The PNG writer: a picture a standard decoder reads back pixel for pixel.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "tools/png_file.h"

static uint32_t be32(const uint8_t* p) { return (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

TEST(png_write, chunks_and_pixels_read_back) {
    const int32_t w = 5, h = 3;
    std::vector<uint32_t> px(w * h);
    // Every pixel differs in all four channels, with alpha running from 0 to 14 * 17 = 238, so
    // swapped channels or colours scaled by alpha would show. Pixel 1 is 0x11010203.
    for (int i = 0; i < w * h; i++) px[i] = 0x01000000u * (uint32_t)(i * 17) | (uint32_t)(i * 0x010203);
    std::vector<uint8_t> png;
    ASSERT_TRUE(png_encode(px.data(), w, h, png));
    ASSERT_EQ(memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    // Walk the chunks, checking each CRC and gathering the compressed data.
    std::vector<uint8_t> idat;
    size_t at = 8;
    std::vector<std::string> types;
    // A chunk without data still takes 12 bytes: length, type and CRC.
    while (at + 12 <= png.size()) {
        uint32_t len = be32(&png[at]);
        ASSERT_LE(at + 12 + len, png.size());
        std::string type((const char*)&png[at + 4], 4);
        types.push_back(type);
        // The CRC covers the type and the data but not the length field, hence the start at +4 and
        // the length of len + 4.
        EXPECT_EQ(be32(&png[at + 8 + len]), (uint32_t)crc32(0, &png[at + 4], len + 4)) << type;
        if (type == "IHDR") {
            EXPECT_EQ(be32(&png[at + 8]), (uint32_t)w);
            EXPECT_EQ(be32(&png[at + 12]), (uint32_t)h);
            EXPECT_EQ(png[at + 16], 8);   // bits per channel
            EXPECT_EQ(png[at + 17], 6);   // RGBA
        }
        if (type == "IDAT") idat.insert(idat.end(), &png[at + 8], &png[at + 8 + len]);
        at += 12 + len;
    }
    // Ending exactly at the size means no stray bytes follow the last chunk.
    EXPECT_EQ(at, png.size());
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    // Each row is one filter byte and four bytes a pixel, so (5 * 4 + 1) * 3 = 63 bytes.
    std::vector<uint8_t> raw((w * 4 + 1) * h);
    uLongf raw_len = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &raw_len, idat.data(), idat.size()), Z_OK);
    ASSERT_EQ(raw_len, raw.size());
    for (int y = 0; y < h; y++) {
        const uint8_t* row = &raw[y * (w * 4 + 1)];
        EXPECT_EQ(row[0], 0) << "no filter";
        for (int x = 0; x < w; x++) {
            uint32_t p = px[y * w + x];
            const uint8_t* q = row + 1 + 4 * x;
            // The file holds red, green, blue, alpha, while the source word has alpha on top and
            // blue lowest: 0x11010203 is stored as 01 02 03 11.
            EXPECT_EQ((uint32_t)(q[0] << 16 | q[1] << 8 | q[2] | q[3] << 24), p);
        }
    }
}

TEST(png_write, failures_say_why_and_leave_nothing) {
    // The process id keeps test runs at the same time out of each other's folder.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ck_png_test_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    uint32_t px[4] = {0};
    char err[256] = "";
    EXPECT_FALSE(png_write((dir / "none.png").c_str(), px, 0, 2, err, sizeof err));
    EXPECT_NE(strstr(err, "0 x 2"), nullptr) << err;
    EXPECT_FALSE(png_write((dir / "missing" / "a.png").c_str(), px, 2, 2, err, sizeof err));
    EXPECT_NE(strstr(err, "missing"), nullptr) << err;
    // A file that is there is replaced whole.
    std::string target = (dir / "a.png").string();
    FILE* f = fopen(target.c_str(), "wb");
    fputs("old", f);
    fclose(f);
    ASSERT_TRUE(png_write(target.c_str(), px, 2, 2, err, sizeof err)) << err;
    // The old content was 3 bytes, so a size above 50 can only come from the new picture.
    EXPECT_GT(std::filesystem::file_size(target), 50u);
    int files = 0;
    // Counts leftovers of the two failed writes as well as of the good one.
    for (auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 1) << "no temporary file stays behind";
    std::filesystem::remove_all(dir);
}
