// tests/app/fresh_folder.h — tests that run the program in this process, in a
// working folder of their own: made empty and entered before each test, left
// and removed after it.
#pragma once
#include <gtest/gtest.h>
#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "app/previews.h"

class fresh_folder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(getcwd(home, sizeof home));
        std::string t = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/ck_app.XXXXXX";
        ASSERT_TRUE(mkdtemp(t.data()));
        dir = t;
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(chdir(home), 0);
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    char home[PATH_MAX];
    std::string dir;
};

// Previews the menu can show at once for the disc, so a windowed run on it
// does not wait for a capture.
inline void write_preview_cache(const char* disc)
{
    ASSERT_TRUE(previews_allocate());
    ASSERT_TRUE(preview_disc_identify(disc)) << disc;
    for (int s = 0; s < 2; s++) {
        previews.buf.scene_width[s] = 320;
        for (int i = 0; i < PREVIEW_PIXELS; i++) previews.buf.scene[s][i] = s ? 0xFF2040C0 : 0xFFC04020;
    }
    previews.buf.title_width = 320;
    char err[256];
    ASSERT_TRUE(preview_cache_save(PREVIEW_CACHE_FILE, err, sizeof err)) << err;
}
