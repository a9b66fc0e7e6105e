// Screenshots: named for the local time, and a second picture taken in the
// same second never replaces the first.
#include "app/screenshot.h"
#include "fresh_folder.h"
#include <gtest/gtest.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The expected names spell out UTC times, so this fixture pins the time zone before each test; a
// machine in another zone would otherwise get other names.
class screenshot : public fresh_folder {
protected:
    void SetUp() override
    {
        fresh_folder::SetUp();
        setenv("TZ", "UTC", 1);
        // localtime_r need not look at TZ again by itself, so the change is applied here.
        tzset();
    }
};

// A file that can't be opened gives an empty vector, so the size assertions stop the test before
// byte 54 is indexed.
std::vector<uint8_t> read_file(const char* path)
{
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path, "rb");
    if (!f) return bytes;
    // The int keeps a 0xFF byte apart from EOF.
    for (int c; (c = fgetc(f)) != EOF;) bytes.push_back(uint8_t(c));
    fclose(f);
    return bytes;
}

}  // namespace

TEST_F(screenshot, same_second_gets_a_suffix_and_keeps_the_first)
{
    const time_t when = 1797500000;   // 2026-12-17 09:33:20 UTC
    std::vector<uint32_t> a(320 * 224, 0xFF102030), b(256 * 224, 0xFFA0B0C0);
    struct row { const std::vector<uint32_t>* pixels; int32_t width; const char* want; };
    // The middle row differs in width and colour, so an overwritten first picture would show in
    // both its size and its pixels.
    const row rows[] = {
        {&a, 320, "screenshots/vasko_20261217_093320.bmp"},
        {&b, 256, "screenshots/vasko_20261217_093320_2.bmp"},
        {&a, 320, "screenshots/vasko_20261217_093320_3.bmp"},
    };
    for (const row& r : rows) {
        char path[128] = "x";
        ASSERT_TRUE(screenshot_save(r.pixels->data(), r.width, 224, when, path, sizeof path));
        EXPECT_STREQ(path, r.want);
    }
    std::vector<uint8_t> first = read_file(rows[0].want), second = read_file(rows[1].want);
    // 54 header bytes plus 320 * 224 * 4 pixel bytes make 286774.
    ASSERT_EQ(first.size(), 54u + 320 * 224 * 4) << "the first picture is whole";
    // Pixels are stored lowest byte first, so 0xFF102030 begins with 0x30.
    EXPECT_EQ(first[54], 0x30);
    ASSERT_EQ(second.size(), 54u + 256 * 224 * 4);
    EXPECT_EQ(second[54], 0xC0);

    char path[128];
    ASSERT_TRUE(screenshot_save(a.data(), 320, 224, when + 1, path, sizeof path));
    EXPECT_STREQ(path, "screenshots/vasko_20261217_093321.bmp") << "the next second starts without a suffix";
}

TEST_F(screenshot, nothing_written_reports_failure_and_why)
{
    std::vector<uint32_t> a(320 * 224, 0xFF000000);
    struct row {
        const char* name;
        bool folder_is_a_file;
        int32_t width;
        const char* why;
    };
    const row rows[] = {
        {"a file where the folder should be", true, 320, "screenshots: Not a directory"},
        {"a picture the writer refuses", false, 0, "screenshots: no picture to write"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.folder_is_a_file) {
            FILE* f = fopen("screenshots", "w");
            ASSERT_TRUE(f);
            fclose(f);
        }
        char path[128] = "x", err[256] = "";
        EXPECT_FALSE(screenshot_save(a.data(), r.width, 224, 1797500000, path, sizeof path, err, sizeof err));
        // The buffer held "x" before the call, so a failed save has to clear it.
        EXPECT_STREQ(path, "");
        EXPECT_STREQ(err, r.why);
        if (r.folder_is_a_file) {
            // The next row needs this name free for a folder.
            ASSERT_EQ(remove("screenshots"), 0);
        } else {
            // is_empty throws if the folder does not exist, so this row also needs the folder to
            // be there after the refusal.
            EXPECT_TRUE(std::filesystem::is_empty("screenshots")) << "no half picture, no temporary file";
        }
    }
}
