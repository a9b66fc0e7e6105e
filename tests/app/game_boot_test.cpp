// Booting the player's disc image: each way it can fail, worded for the
// player with the file's name, and the test disc that boots.
#include "app/game_boot.h"
#include "game/game_attach.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    fclose(f);
}

std::vector<uint8_t> random_bytes(size_t n)
{
    std::vector<uint8_t> b(n);
    uint32_t x = 99;
    for (uint8_t& v : b) v = uint8_t((x = x * 1664525u + 1013904223u) >> 24);
    return b;
}

// A first sector with the boot header's mark but an initial program that
// reaches far beyond the boot area.
std::vector<uint8_t> damaged_header()
{
    std::vector<uint8_t> b(32 * 2048, 0);
    const char mark[] = "ORVADISCSYSTEM";
    std::copy(mark, mark + 14, b.begin());
    b[0x30 + 2] = 0x02;            // initial program at 0x200 ...
    b[0x34 + 2] = 0xF0;            // ... 0xF000 bytes long
    return b;
}

}  // namespace

TEST(game_boot, failures_name_the_file_and_the_reason)
{
    char t[] = "/tmp/ck_boot.XXXXXX";
    ASSERT_TRUE(mkdtemp(t));
    const std::string dir = t;
    write_file(dir + "/noise.iso", random_bytes(100 * 2048));
    write_file(dir + "/blank.iso", std::vector<uint8_t>(100 * 2048, 0));
    write_file(dir + "/header.iso", damaged_header());

    struct row { const char* name; std::string file; int32_t want; std::string said; };
    const row rows[] = {
        {"no such file", "missing.iso", GAME_NO_IMAGE, "can't open " + dir + "/missing.iso"},
        {"random bytes", "noise.iso", GAME_NOT_A_DISC,
         "Can't start " + dir + "/noise.iso: this file is not a game disc for the Tarn-CD."},
        {"an empty image", "blank.iso", GAME_NOT_A_DISC,
         "Can't start " + dir + "/blank.iso: this file is not a game disc for the Tarn-CD."},
        {"a damaged boot header says what is damaged", "header.iso", GAME_NOT_A_DISC,
         "Can't start " + dir + "/header.iso: this file is not a game disc for the Tarn-CD (bad disc header: "
         "initial program at 00000200, 61440 bytes)."},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        char err[512] = "";
        EXPECT_EQ(game_boot((dir + "/" + r.file).c_str(), err, sizeof err), r.want);
        EXPECT_EQ(std::string(err), r.said);
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(game_boot, the_test_disc_boots)
{
    game_attach();
    char err[512] = "";
    EXPECT_EQ(game_boot(CK_TEST_DISC, err, sizeof err), GAME_BOOTED) << err;
}
