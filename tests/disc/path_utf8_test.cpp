// UTF-8 path helpers: limits, and real file operations on non-ASCII names.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "disc/path_utf8.h"
#include "disc_fixtures.h"

namespace {

// Drives the UTF-8 path helpers through a file's life: create, rename, replace, delete, then fail
// to reopen. Each step depends on what the one before left in the scratch directory. A second test
// feeds the same helpers malformed or overlong paths and expects failure from each.
TEST(path_utf8, open_remove_replace_with_cyrillic_names)
{
    scratch_dir d;
    std::string a = d.file("Пользователь.sav"), b = d.file("Диск.sav");
    FILE* fp = fopen_utf8(a.c_str(), "wb");
    ASSERT_NE(nullptr, fp);
    fputs("one", fp);
    fclose(fp);
    EXPECT_TRUE(replace_file_utf8(a.c_str(), b.c_str())) << "onto a missing target: a rename";
    EXPECT_NE(0, access(a.c_str(), F_OK));
    EXPECT_EQ("one", read_bytes_text(b));
    d.text("Пользователь.sav", "two");
    EXPECT_TRUE(replace_file_utf8(a.c_str(), b.c_str())) << "onto an existing target";
    EXPECT_EQ("two", read_bytes_text(b));
    EXPECT_TRUE(remove_utf8(b.c_str()));
    EXPECT_FALSE(remove_utf8(b.c_str()));
    EXPECT_EQ(nullptr, fopen_utf8(b.c_str(), "rb"));
}

TEST(path_utf8, rejected_paths_touch_nothing)
{
    struct row { const char* name; std::string path; };
    // The limit counts UTF-16 units, not bytes or characters: 512 supplementary characters take a
    // surrogate pair each, so they reach 1024 units and leave no room for the terminator. C0 AF
    // would decode to 2F, a slash, and ED A0 80 to the surrogate D800.
    const row rows[] = {
        {"1024 UTF-16 units", std::string(1024, 'a')},
        {"1024 two-byte characters", [] { std::string s; for (int i = 0; i < 1024; i++) s += "\xD0\x96"; return s; }()},
        {"512 supplementary characters", [] { std::string s; for (int i = 0; i < 512; i++) s += "\xF0\x9F\x98\x80"; return s; }()},
        {"stray continuation byte", "bad\x80name"},
        {"overlong encoding of a slash", "a\xC0\xAF" "b"},
        {"encoded surrogate", "a\xED\xA0\x80"},
        {"cut sequence", "a\xE2\x82"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(nullptr, fopen_utf8(r.path.c_str(), "wb"));
        EXPECT_FALSE(remove_utf8(r.path.c_str()));
        EXPECT_FALSE(replace_file_utf8(r.path.c_str(), "x"));
        EXPECT_FALSE(replace_file_utf8("x", r.path.c_str()));
    }
    EXPECT_TRUE(utf8_path_valid(std::string(1023, 'a').c_str(), 1024)) << "1023 units and the terminator fit";
    // The path here is well formed, so the mode string alone causes the refusal.
    EXPECT_EQ(nullptr, fopen_utf8("/tmp/x", "rbbbbbbbbbbbbbbbbbbbbbbbbbb")) << "mode longer than 15 characters";
}

}  // namespace
